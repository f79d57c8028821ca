// The text form of a model for tests and `jxhost dump`: one line per entity in traversal order, the global
// tables' counts and a summary line.
#include "host/jx_global_data.h"
#include "host/jx_items.h"
#include "host/jx_model_file.h"
#include "host/jx_scene_display.h"
#include "host/jx_visitors.h"
#include "host/jx_wide.h"
#include "kernel/jx_kernel_testing.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

// A wide text in double quotes (quote and backslash escaped), or - for none.
std::string Quoted(const char16_t* text) {
    // A missing text gives a bare dash and an empty one gives a pair of quotes, so the two stay
    // distinct in the dump.
    if (text == nullptr)
        return "-";
    std::string utf8;
    JxAppendUtf8(utf8, text);
    std::string out = "\"";
    // Working byte by byte cannot split a character: in UTF-8 every byte of a multi-byte character
    // is 0x80 or above, so none equals a quote or a backslash. The text a"b comes out as "a\"b".
    for (char c : utf8) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Formats in two passes, first to measure and then to write, so the result has no length limit
// from a fixed buffer. The attribute lets the compiler check the arguments against the format as
// it does for printf.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The measuring pass uses up its argument list, so the writing pass needs a copy taken
    // beforehand.
    va_list again;
    va_copy(again, arguments);
    int n = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string out;
    // An empty result and a formatting error (negative n) both leave the string empty.
    if (n > 0) {
        // vsnprintf also writes a terminating null, hence one byte more, which the second resize
        // cuts off again. For "unit=1" n is 6: the string grows to 7 bytes and ends at 6.
        out.resize(std::size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(std::size_t(n));
    }
    va_end(again);
    return out;
}

std::string Numbers(const double* values, int n) {
    std::string out = "(";
    for (int i = 0; i < n; ++i)
        out += Format(i == 0 ? "%.9g" : " %.9g", values[i]);
    return out + ")";
}

// The result starts with a space, as Placement's does, so callers can append it directly to a
// line.
std::string Graphics(const JxGraphicsAttributes* record) {
    if (record == nullptr)
        return " graphics=-";
    return Format(" graphics=(style=%d flags=0x%x)", record->graphicsFlags.styleIndex,
                  unsigned{record->graphicsFlags.flags});
}

// The upper three rows column by column, as JxCreateTransformation takes them; nothing for none.
std::string Placement(const JxCountedPtr<JxTransformation>& transformation) {
    if (transformation.IsNull())
        return "";
    const double* m = transformation->GetMatrix().GetData();
    // Every fourth element (m[3], m[7], m[11], m[15]) is the bottom row and is dropped, so two
    // matrices that differ only there print alike. The last three numbers printed, m[12] to m[14],
    // are the fourth column.
    const double columns[12] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[12], m[13], m[14]};
    return " transformation=" + Numbers(columns, 12);
}

// Divides face by face, so vertices left over in one face do not combine with those of the next:
// two faces of 4 vertices each count as 2 triangles, not as 8 / 3.
std::uint64_t CountTriangles(const Jx3DTessData& tessellation) {
    std::uint64_t triangles = 0;
    for (std::uint32_t i = 0; i < tessellation.faces.Count(); ++i)
        triangles += tessellation.faces[i].CountVertices() / 3;
    return triangles;
}

// Segments as a writer draws them: headers of length L (bit 28 closed, bit 29 joins the previous) with their
// point words; without words one polyline through every point.
std::uint64_t CountSegments(const Jx3DWireTessData& wire) {
    const JxTArray<std::uint32_t>& words = wire.wireIndices;
    if (words.Count() == 0) {
        // Three coordinates make a point, so 12 coordinates are 4 points and 3 segments. The test
        // for more than one point also keeps 0 - 1 from wrapping around in unsigned arithmetic.
        std::uint32_t points = wire.coordinates.Count() / 3;
        return points > 1 ? points - 1 : 0;
    }
    std::uint64_t segments = 0;
    // The position is 64 bits wide because a length can be as large as 0x0FFFFFFF. In 32 bits the
    // sum could wrap to a small position and the loop might not end.
    for (std::uint64_t at = 0; at < words.Count();) {
        std::uint32_t header = words[static_cast<std::uint32_t>(at)];
        // Bits 28 to 31 are masked off, as the flags share the word with the length.
        std::uint32_t length = header & 0x0FFFFFFF;
        // A closed line has one more segment back to its start, and a joined one has one more from
        // the previous line. Header 0x30000004 has length 4 with both bits set: 3 + 1 + 1 = 5
        // segments. A zero length counts nothing, even with flags set, and would otherwise wrap at
        // length - 1.
        if (length > 0)
            segments += (length - 1) + ((header >> 28) & 1) + ((header >> 29) & 1);
        // Steps over the header and its point words. The 1 for the header makes the loop advance
        // even when the length is zero.
        at += 1 + std::uint64_t{length};
    }
    return segments;
}

// Writes what all lights have in common first, then the fields of the concrete type found by
// dynamic_cast. A light of none of the three types keeps just the common part.
std::string Light(const JxLight& light) {
    std::string line =
        Format("%s %s colors=(%d %d %d)", light.GetClassName(), Quoted(light.GetName()).c_str(),
               light.ambientColor, light.diffuseColor, light.specularColor);
    if (const auto* directional = dynamic_cast<const JxDirectionalLight*>(&light)) {
        line += " direction=" + Numbers(directional->direction, 3) +
                Format(" intensity=%.9g", directional->intensity);
    } else if (const auto* point = dynamic_cast<const JxPointLight*>(&light)) {
        line += " position=" + Numbers(point->position, 3) + " attenuation=" + Numbers(point->attenuation, 3);
    } else if (const auto* spot = dynamic_cast<const JxSpotLight*>(&light)) {
        line += " direction=" + Numbers(spot->direction, 3) +
                Format(" cone=%.9g intensity=%.9g", spot->coneAngle, spot->intensity) +
                " position=" + Numbers(spot->position, 3) + " attenuation=" + Numbers(spot->attenuation, 3);
    }
    return line;
}

std::string Camera(const JxCamera& camera) {
    // The values are printed without labels, so this order is what tells a reader of the dump
    // which is which.
    const double values[6] = {camera.firstValue,   camera.fieldOfView, camera.aspectRatio,
                              camera.nearDistance, camera.farDistance, camera.lastValue};
    return Format("JxCamera %s", Quoted(camera.GetName()).c_str()) +
           " position=" + Numbers(camera.position, 3) + " look-at=" + Numbers(camera.lookAt, 3) +
           " up=" + Numbers(camera.up, 3) + " values=" + Numbers(values, 6) +
           Format(" flags=(%d %d)", int{camera.flags[0]}, int{camera.flags[1]});
}

// Collects the dump while a model is traversed: the Enter methods append lines to text and add to
// the totals, and JxKernelDump reads both once the walk is over. The text and most totals only
// grow, so each dump needs a new visitor.
class DumpVisitor : public PYRKVisitor {
public:
    explicit DumpVisitor(PYRKVisitorContainer* container) : PYRKVisitor("Dump", container) {}

    int EnterModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext*, unsigned depth) override {
        const JxModelFile& m = *model;
        std::string line = Format("JxModelFile %s format=%d", Quoted(m.GetName()).c_str(), m.formatCode);
        double unit = 0.0;
        // The unit is used only when GetUnit returns 0; any other result prints a dash instead of
        // the initial 0.
        line += m.GetUnit(unit) == 0 ? Format(" unit=%.9g", unit) : std::string(" unit=-");
        line += " file=" + Quoted(m.GetFileName());
        if (!m.modellerInformation.IsNull()) {
            const JxTArray<EModellerType>& types = m.modellerInformation->modellerTypes;
            line += " modeller=(";
            for (std::uint32_t i = 0; i < types.Count(); ++i)
                line += Format(i == 0 ? "%d" : " %d", int{types[i]});
            line += ")";
        } else {
            line += " modeller=-";
        }
        // The count includes null entries but the load fields below skip them, so a line can show
        // loaded=3 with only two load values.
        line += Format(" loaded=%u", m.loadedProducts.Count());
        for (std::uint32_t i = 0; i < m.loadedProducts.Count(); ++i) {
            const JxCountedPtr<JxLoadedProduct>& loaded = m.loadedProducts[i];
            if (!loaded.IsNull())
                line += Format(" load=%llu", static_cast<unsigned long long>(loaded->loadValue));
        }
        line += Format(" post-process=%d completed=%d", m.postProcessRuns, m.postProcessCompletions);
        // The load value is printed only after at least one run, so a model that was not
        // post-processed has no such field.
        if (m.postProcessRuns > 0)
            line +=
                Format(" post-process-load=%llu", static_cast<unsigned long long>(m.postProcessLoadValue));
        Line(depth, line);
        if (!m.root.IsNull()) {
            // The root's figures are taken from the model here, not during the occurrence visits,
            // so lights and cameras on deeper occurrences stay out of the summary. Lights are
            // summed over all the root's display parameters: two sets with 2 and 3 lights give 5.
            rootLights = 0;
            for (std::uint32_t i = 0; i < m.root->displayParameters.Count(); ++i)
                rootLights += m.root->displayParameters[i].lights.Count();
            rootCameras = m.root->cameras.Count();
        }
        return 0;
    }

    int EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence, PYRKVisitContext*,
                               unsigned depth) override {
        const JxProductOccurrence& o = *occurrence;
        // Counts visits, so occurrences that share one part each add to this total, unlike the
        // totals made in CountPart.
        ++occurrences;
        std::string line =
            Format("JxProductOccurrence %s flags=0x%x", Quoted(o.GetName()).c_str(), o.flags.value);
        line += Graphics(o.graphics) + Placement(o.transformation);
        if (!o.prototype.IsNull())
            line += " prototype=" + Quoted(o.prototype->GetName());
        if (const JxPartDefinition* part = o.EffectivePart()) {
            line += Format(" part=%u", PartNumber(part));
            // insert reports true only for a pointer not yet in the set, so CountPart runs once
            // for each part. When two occurrences share a part of 10 triangles, both lines show
            // the same part number and the total grows by 10.
            if (parts.insert(part).second)
                CountPart(*part);
        }
        // The occurrence's own line must come before its sub-lines, which are indented one level
        // deeper, with lights two levels deeper under their display parameters.
        Line(depth, line);
        for (std::uint32_t i = 0; i < o.displayParameters.Count(); ++i) {
            const JxSceneDisplayParameters& display = o.displayParameters[i];
            std::string camera = display.camera.IsNull() ? "-" : Quoted(display.camera->GetName());
            Line(depth + 1, Format("JxSceneDisplayParameters %s flag=%d styles=(%u %u) lights=%u camera=%s",
                                   Quoted(display.GetName()).c_str(), int{display.flag},
                                   unsigned{display.styleIndices[0]}, unsigned{display.styleIndices[1]},
                                   display.lights.Count(), camera.c_str()));
            for (std::uint32_t k = 0; k < display.lights.Count(); ++k)
                Line(depth + 2, Light(*display.lights[k]));
        }
        for (std::uint32_t i = 0; i < o.cameras.Count(); ++i) {
            if (!o.cameras[i].IsNull())
                Line(depth + 1, Camera(*o.cameras[i]));
        }
        return 0;
    }

    int EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext*,
                                unsigned depth) override {
        const JxRepresentationItem& r = *item;
        std::string line = Format("%s %s", r.GetClassName(), Quoted(r.GetName()).c_str());
        // These three tests are independent and each adds its own field; an item that matches none
        // of them still gets the common fields that follow.
        if (const auto* brep = dynamic_cast<const JxBrepModel*>(&r))
            line += Format(" solid=%d shape=%s", int{brep->solid}, brep->shape.IsNull() ? "no" : "yes");
        if (const auto* poly = dynamic_cast<const JxPolyBrepModel*>(&r))
            line += Format(" kind=%d", poly->kind);
        if (const auto* points = dynamic_cast<const JxPointSet*>(&r))
            line += Format(" points=%u", points->points.Count());
        line += Graphics(r.graphics) + Format(" color=%d", r.colorIndex) + Placement(r.transformation);
        // Written only when it differs from 1, so lines of items with that weight stay short.
        if (r.progressWeight != 1)
            line += Format(" weight=%d", r.progressWeight);
        if (r.tessellationSkipped)
            line += " tessellation-skipped";
        const JxBaseTessData* tessellation = r.GetTessellation();
        // The fields depend on the concrete tessellation class. One that is neither triangles nor
        // wires is shown by its class id, and an item without a tessellation gets no field at all.
        if (const auto* triangles = dynamic_cast<const Jx3DTessData*>(tessellation)) {
            line += Format(" tessellation=(coordinates=%u normals=%u uvs=%u indices=%u faces=%u)",
                           triangles->coordinates.Count(), triangles->normals.Count(),
                           triangles->textureCoordinates.Count(), triangles->triangleIndices.Count(),
                           triangles->faces.Count());
        } else if (const auto* wire = dynamic_cast<const Jx3DWireTessData*>(tessellation)) {
            line += Format(" tessellation=(coordinates=%u words=%u colors=%u)", wire->coordinates.Count(),
                           wire->wireIndices.Count(), wire->colors.Count());
        } else if (tessellation != nullptr) {
            line += Format(" tessellation=(class=%d)", tessellation->GetClassId());
        }
        Line(depth, line);
        // The item's line is already written, so its faces can now follow as sub-lines. The cast
        // yields null for a missing tessellation too, which skips the loop.
        if (const auto* triangles = dynamic_cast<const Jx3DTessData*>(tessellation)) {
            for (std::uint32_t i = 0; i < triangles->faces.Count(); ++i) {
                const JxTessFaceData& face = triangles->faces[i];
                // Only the opening bracket is added here; the closing one stands in the format
                // string below, after styles=%s.
                std::string styles = "(";
                for (std::uint32_t k = 0; k < face.styles.Count(); ++k)
                    styles += Format(k == 0 ? "%u" : " %u", unsigned{face.styles[k]});
                Line(depth + 1,
                     Format("face kind=%u start=%u triangles=%llu styles=%s) colors=%u uv-count=%u",
                            unsigned{face.kind}, face.start,
                            static_cast<unsigned long long>(face.CountVertices() / 3), styles.c_str(),
                            face.colors.Count(), unsigned{face.textureCoordinateCount}));
            }
        }
        return 0;
    }

    std::string text;
    std::uint64_t occurrences = 0;
    // This total and those for triangles, wires and points are filled by CountPart alone, so they
    // cover distinct parts and not each placement of them.
    std::uint64_t items = 0;
    std::uint64_t triangles = 0;
    std::uint64_t wires = 0;
    std::uint64_t points = 0;
    // Set, not added to, when the model file is entered; both root figures stay 0 for a model
    // without a root.
    std::uint64_t rootLights = 0;
    std::uint64_t rootCameras = 0;
    // Serves two purposes: it tells whether a part was already counted, and its size is the number
    // of parts in the summary.
    std::set<const JxPartDefinition*> parts;

private:
    // Indents by two spaces for each level, so depth 3 gives six, and ends the line. Callers pass
    // lines without a line break.
    void Line(unsigned depth, const std::string& line) {
        text.append(2 * std::size_t{depth}, ' ');
        text += line;
        text += '\n';
    }

    // Parts are numbered from 1 in the order they are first met.
    unsigned PartNumber(const JxPartDefinition* part) {
        auto found = numbers.find(part);
        if (found == numbers.end())
            found = numbers.emplace(part, unsigned(numbers.size() + 1)).first;
        return found->second;
    }

    // A part shared by several occurrences counts once.
    void CountPart(const JxPartDefinition& part) {
        for (std::uint32_t i = 0; i < part.representationItems.Count(); ++i) {
            const JxRepresentationItem* item = part.representationItems[i].GetRaw();
            // Null entries are left out of the item total as well.
            if (item == nullptr)
                continue;
            ++items;
            const JxBaseTessData* tessellation = item->GetTessellation();
            // A missing tessellation fails both casts and adds nothing, but the item itself has
            // already been counted.
            if (const auto* t = dynamic_cast<const Jx3DTessData*>(tessellation))
                triangles += CountTriangles(*t);
            else if (const auto* w = dynamic_cast<const Jx3DWireTessData*>(tessellation))
                wires += CountSegments(*w);
            // Tested apart from the tessellation, since a point set's points are held by the item
            // itself.
            if (const auto* set = dynamic_cast<const JxPointSet*>(item))
                points += set->points.Count();
        }
    }

    // The pointers serve only for lookup. The printed numbers come from the order of insertion, so
    // the dump does not vary with memory addresses.
    std::map<const JxPartDefinition*, unsigned> numbers;
};

} // namespace

std::string JxKernelDump(const JxModelFile& model) {
    PYRKVisitorContainer container(0);
    // The pointer is kept because the text and totals are read from the visitor after the
    // traversal, while the container is still in scope.
    auto* dump = new DumpVisitor(&container);
    container.AddVisitor(dump);
    // The walk only lends the model to the visitor; it leaves it as it was.
    (void)const_cast<JxModelFile&>(model).Traverse(container);

    // These tables belong to the process and not to the model: their counts include entries added
    // for other models since the last reset.
    const JxGlobalData& tables = *gJxGlobalData;
    std::string text = dump->text;
    // Colours are stored as loose floats, three to a colour, so 12 floats are 4 colours.
    text += Format("colors: %u\n", tables.colors.Count() / 3);
    text += Format("line patterns: %u\n", tables.linePatterns.Count());
    text += Format("line styles: %u\n", tables.lineStyles.Count());
    text += Format("materials: %u\n", tables.materials.Count());
    text += Format("texture definitions: %u\n", tables.textureDefinitions.Count());
    text += Format("pictures: %u\n", tables.pictures.Count());
    text += Format(
        "summary: occurrences=%llu parts=%zu items=%llu triangles=%llu wires=%llu points=%llu styles=%u "
        "pictures=%u lights=%llu cameras=%llu\n",
        static_cast<unsigned long long>(dump->occurrences), dump->parts.size(),
        static_cast<unsigned long long>(dump->items), static_cast<unsigned long long>(dump->triangles),
        static_cast<unsigned long long>(dump->wires), static_cast<unsigned long long>(dump->points),
        tables.lineStyles.Count(), tables.pictures.Count(), static_cast<unsigned long long>(dump->rootLights),
        static_cast<unsigned long long>(dump->rootCameras));
    return text;
}
