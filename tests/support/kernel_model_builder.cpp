// Kernel models for tests, through the kernel's public operations only.
#include "tests/support/kernel_model_builder.h"

#include <gtest/gtest.h>

namespace {

// A product information named as a reader names it would need the module base; tests leave it unnamed.
JxCountedPtr<JxProductInformation> NewInformation() {
    return JxCountedPtr<JxProductInformation>(new JxProductInformationGeneric());
}

// Keeps the order and any duplicates. An empty vector gives a default-made array whose capacity is
// left alone.
template <class T>
JxTArray<T> ArrayOf(const std::vector<T>& values) {
    JxTArray<T> array;
    if (!values.empty())
        array.SetCapacity(static_cast<std::uint32_t>(values.size()));
    for (const T& value : values)
        array.Add(value);
    return array;
}

// The pointer comes by reference so that a new record lands in the entity's own field. A record
// already there is kept, so repeated calls give the same one.
JxGraphicsAttributes& AttachGraphics(JxGraphicsAttributes*& graphics) {
    if (graphics == nullptr)
        graphics = new JxGraphicsAttributes();
    return *graphics;
}

// What a reader does to an occurrence it shares a part through.
void MarkShared(JxProductOccurrence& occurrence) {
    // Sets bit 0x2, clears bit 0x20 and leaves the other bits as they were: 0x21 becomes 0x03.
    occurrence.flags.value = (occurrence.flags.value | 0x2) & ~0x20u;
    // Has to follow the assignment, so that it sees the finished word.
    occurrence.flags.Update();
    JxGraphicsFlags& flags = AttachGraphics(occurrence.graphics).graphicsFlags;
    // Only the flag word is rewritten, so a style index set earlier survives. The cast is needed
    // because the bit operations are done in int.
    flags.flags = static_cast<std::uint16_t>((flags.flags & ~kJxGraphicsRemoved) | kJxGraphicsShown);
}

// Takes over the raw pointer at once, then names the item and attaches its record before the part
// receives it. A refusal by the part fails the test but does not stop it: the item is still
// returned.
template <class Item>
JxCountedPtr<Item> AddItem(const JxCountedPtr<JxPartDefinition>& part, Item* made, const char16_t* name) {
    JxCountedPtr<Item> item(made);
    item->SetName(name);
    AttachGraphics(item->graphics).graphicsFlags.flags = kJxGraphicsShown;
    EXPECT_EQ(part->AddRepresentationItem(JxCountedPtr<JxRepresentationItem>(item), 0), 0);
    return item;
}

// The index goes to either the material or the colour, never to both. A transparency of 0 is a
// defined value; just the negative ones leave it undefined. Values above 255 wrap in the cast, so
// 256 would be stored as 0.
std::uint16_t AddStyle(bool material, int index, int transparency) {
    JxCategory1LineStyle style;
    if (material)
        style.SetMaterialIndex(index);
    else
        style.SetColorIndex(index);
    if (transparency >= 0) {
        style.SetTransparencyDefined(true);
        style.SetTransparency(static_cast<std::uint8_t>(transparency));
    }
    return gJxGlobalData->AddLineStyle(style, 0);
}

} // namespace

TestModel::TestModel() : model(new JxModelFile()) {}

JxCountedPtr<JxProductOccurrence>
TestModel::AddProduct(const char16_t* name, const JxCountedPtr<JxTransformation>& transformation) {
    JxCountedPtr<JxProductOccurrence> product = MakeOccurrence(name, transformation);
    model->SetRootOccurrence(product, true);
    return product;
}

// The last three of the twelve values are the shift, as MakeTranslation shows; the nine before
// them are 1, 0, 0, 0, 1, 0, 0, 0, 1 when nothing is rotated or scaled.
JxCountedPtr<JxTransformation> MakeTransformation(const std::array<double, 12>& c) {
    return JxCreateTransformation(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11],
                                  1e-12);
}

// A shift of (0, 0, 0) is the identity, so the result is then null, as for MakeTransformation.
JxCountedPtr<JxTransformation> MakeTranslation(double x, double y, double z) {
    return MakeTransformation({1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z});
}

// Each call makes a new product information, so two occurrences built here do not share one.
JxCountedPtr<JxProductOccurrence> MakeOccurrence(const char16_t* name,
                                                 const JxCountedPtr<JxTransformation>& transformation) {
    JxCountedPtr<JxProductOccurrence> occurrence(
        new JxProductOccurrence(NewInformation(), transformation, 0));
    occurrence->SetName(name);
    return occurrence;
}

JxCountedPtr<JxProductOccurrence> AddChild(const JxCountedPtr<JxProductOccurrence>& parent,
                                           const char16_t* name,
                                           const JxCountedPtr<JxTransformation>& transformation) {
    JxCountedPtr<JxProductOccurrence> child = MakeOccurrence(name, transformation);
    EXPECT_EQ(parent->AddChild(child), 0);
    // Runs after each child, so the list is finished whenever a test looks at it, and adding three
    // children finishes it three times.
    parent->FinishChildren();
    return child;
}

// Safe to call repeatedly: the first call makes the part and later ones return it. It looks just
// at this occurrence's part field and does not go through a prototype.
JxCountedPtr<JxPartDefinition> OwnPart(const JxCountedPtr<JxProductOccurrence>& occurrence) {
    if (occurrence->part.IsNull())
        occurrence->part = JxCountedPtr<JxPartDefinition>(new JxPartDefinition());
    return occurrence->part;
}

// The result belongs to no tree; it is tied to a model through the occurrences passed to
// MakeInstance with it. Both sides go through MarkShared and so get the same flag bits.
JxCountedPtr<JxProductOccurrence> MakePrototype(const char16_t* name) {
    JxCountedPtr<JxProductOccurrence> prototype = MakeOccurrence(name);
    MarkShared(*prototype);
    OwnPart(prototype);
    return prototype;
}

void MakeInstance(const JxCountedPtr<JxProductOccurrence>& occurrence,
                  const JxCountedPtr<JxProductOccurrence>& prototype) {
    // The prototype is set first and the marking comes last, so the flags end as MarkShared leaves
    // them. A refused prototype fails the test, yet the occurrence is still marked.
    EXPECT_EQ(occurrence->SetPrototype(prototype, 0, true), 0);
    MarkShared(*occurrence);
}

// The reference is to the entity's live record, so writing through it changes the entity. Merely
// asking for it attaches a record, so a test that needs an entity without one must not call this.
JxGraphicsAttributes& GraphicsOf(JxProductOccurrence& occurrence) {
    return AttachGraphics(occurrence.graphics);
}
JxGraphicsAttributes& GraphicsOf(JxRepresentationItem& item) {
    return AttachGraphics(item.graphics);
}

// Replaces the style index and the whole flag word, unlike MarkShared, which keeps the other bits.
// Flags without kJxGraphicsShown therefore turn the shown bit off.
void SetGraphics(JxProductOccurrence& occurrence, std::int32_t style_index, std::uint16_t flags) {
    GraphicsOf(occurrence).graphicsFlags = JxGraphicsFlags{style_index, flags};
}
// Overwrites the shown flag that AddItem gave the item, so pass kJxGraphicsShown again if the item
// is to stay shown.
void SetGraphics(JxRepresentationItem& item, std::int32_t style_index, std::uint16_t flags) {
    GraphicsOf(item).graphicsFlags = JxGraphicsFlags{style_index, flags};
}

// Nothing is checked against anything else: indices past the coordinates or a wrong triangle count
// go in unchanged, so a test can build malformed data as well.
JxCountedPtr<Jx3DTessData> MakeTriangles(const TriangleSpec& spec) {
    JxCountedPtr<Jx3DTessData> tessellation(new Jx3DTessData());
    tessellation->coordinates = ArrayOf(spec.coordinates);
    tessellation->normals = ArrayOf(spec.normals);
    tessellation->textureCoordinates = ArrayOf(spec.textureCoordinates);
    tessellation->triangleIndices = ArrayOf(spec.indices);
    for (const FaceSpec& face_spec : spec.faces) {
        JxTessFaceData face;
        face.kind = face_spec.kind;
        face.start = face_spec.start;
        // Each face gets exactly one count, even when it is 0.
        face.triangleCounts.Add(face_spec.triangles);
        face.styles = ArrayOf(face_spec.styles);
        face.colors = ArrayOf(face_spec.colors);
        face.textureCoordinateCount = face_spec.textureCoordinateCount;
        // FaceSpec has no field for this; a test that needs another value must change the face
        // afterwards.
        face.groupValue = 1;
        tessellation->faces.Add(face);
    }
    return tessellation;
}

JxCountedPtr<Jx3DTessData> MakeSimpleTriangles(const std::vector<float>& points,
                                               const std::vector<std::uint32_t>& corners, int style) {
    TriangleSpec spec;
    spec.coordinates = points;
    // One normal for each complete point: 7 floats give 2 normals, and the seventh float stays in
    // the coordinates unused. Testing i + 2 also avoids the wrap that size() - 2 would have on an
    // empty list.
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        spec.normals.insert(spec.normals.end(), {0.0f, 0.0f, 1.0f});
    for (std::uint32_t corner : corners) {
        // Indices count floats, not points, so point 2 becomes 6. The same number is pushed twice,
        // first for the normal and then for the position, because both lists hold three floats per
        // point in the same order.
        spec.indices.push_back(3 * corner);
        spec.indices.push_back(3 * corner);
    }
    FaceSpec face;
    // The division drops an incomplete triangle: 7 corners count as 2 triangles, though all 14
    // indices stay in the list.
    face.triangles = static_cast<std::uint32_t>(corners.size() / 3);
    // Style 0 is a real style, so the test is for negative values and not for zero.
    if (style >= 0)
        face.styles.push_back(static_cast<std::uint16_t>(style));
    spec.faces.push_back(face);
    return MakeTriangles(spec);
}

JxCountedPtr<Jx3DWireTessData> MakeWire(const std::vector<float>& coordinates,
                                        const std::vector<std::uint32_t>& words,
                                        const std::vector<std::uint8_t>& colors) {
    JxCountedPtr<Jx3DWireTessData> wire(new Jx3DWireTessData());
    wire->coordinates = ArrayOf(coordinates);
    wire->wireIndices = ArrayOf(words);
    wire->colors = ArrayOf(colors);
    return wire;
}

JxCountedPtr<JxPolyBrepModel> AddPolyBrep(const JxCountedPtr<JxPartDefinition>& part, const char16_t* name,
                                          const JxCountedPtr<Jx3DTessData>& tessellation, std::int32_t kind) {
    // The item is already in the part when its kind and tessellation are set, so a refused
    // tessellation leaves it there, named and shown.
    JxCountedPtr<JxPolyBrepModel> item = AddItem(part, new JxPolyBrepModel(), name);
    item->SetKind(kind);
    EXPECT_EQ(item->SetTessellation(JxCountedPtr<JxBaseTessData>(tessellation)), 0);
    return item;
}

JxCountedPtr<JxBrepModel> AddBrep(const JxCountedPtr<JxPartDefinition>& part, const char16_t* name,
                                  const JxCountedPtr<Jx3DTessData>& tessellation,
                                  const JxCountedPtr<Jx3DTessData>& shape, bool solid) {
    JxCountedPtr<JxBrepModel> item = AddItem(part, new JxBrepModel(), name);
    // A null tessellation is not offered to the item at all, so its answer to one cannot fail the
    // test. shape and solid are plain fields and are set in either case.
    if (!tessellation.IsNull()) {
        EXPECT_EQ(item->SetTessellation(JxCountedPtr<JxBaseTessData>(tessellation)), 0);
    }
    item->shape = shape;
    item->solid = solid;
    return item;
}

JxCountedPtr<JxPolyWire> AddWire(const JxCountedPtr<JxPartDefinition>& part, const char16_t* name,
                                 const JxCountedPtr<Jx3DWireTessData>& wire) {
    JxCountedPtr<JxPolyWire> item = AddItem(part, new JxPolyWire(), name);
    EXPECT_EQ(item->SetTessellation(JxCountedPtr<JxBaseTessData>(wire)), 0);
    return item;
}

JxCountedPtr<JxPointSet> AddPointSet(const JxCountedPtr<JxPartDefinition>& part, const char16_t* name,
                                     const std::vector<double>& points) {
    JxObjectArray<double[3]> list;
    // Takes whole triples only: 5 numbers give one point and the last two are dropped.
    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
        const double point[3] = {points[i], points[i + 1], points[i + 2]};
        list.Add(point);
    }
    return AddItem(part, new JxPointSet(list), name);
}

int SetItemColor(JxRepresentationItem& item, float red, float green, float blue) {
    bool first = true;
    bool second = true;
    item.SetColor(JxRgbColor(red, green, blue), first, second);
    // Read back from the item after SetColor, so it is the index the item itself now uses.
    return item.colorIndex;
}

int AddColor(float red, float green, float blue) {
    return gJxGlobalData->AddColor(JxRgbColor(red, green, blue));
}

std::uint16_t AddColorStyle(int color_index, int transparency) {
    return AddStyle(false, color_index, transparency);
}

std::uint16_t AddMaterialStyle(int material_index, int transparency) {
    return AddStyle(true, material_index, transparency);
}

int AddMaterial(const MaterialSpec& spec) {
    int index = JxCreateMaterial(spec.ambient, spec.diffuse, spec.emissive, spec.specular, spec.shininess,
                                 spec.alphas[0], spec.alphas[1], spec.alphas[2], spec.alphas[3],
                                 JxSharedWString::FromWide(spec.name));
    // A negative index fails the test but is still returned, so later steps may run with it.
    EXPECT_GE(index, 0);
    return index;
}

// The holder refers to the table's entry, so what a test sets through it changes the material that
// styles with this index name.
JxCountedPtr<JxMaterial> MaterialAt(int index) {
    JxCountedPtr<JxMaterial> material;
    gJxGlobalData->materials.At(index, material);
    return material;
}

int AddPicture(int code, const std::vector<std::uint8_t>& bytes, int width, int height) {
    // Stays -1 if the creation fails without giving an index.
    int index = -1;
    JxTArray<std::uint8_t> array = ArrayOf(bytes);
    // Both must be 0 for a coded picture; a width of 0 with a height of 5 takes the call with a
    // size.
    int result = width == 0 && height == 0 ? JxCreatePicture(code, array, index)
                                           : JxCreatePictureWithSize(code, array, width, height, index);
    EXPECT_EQ(result, 0);
    return index;
}

int AddTextureDefinition(int picture_index, int mapping_attributes,
                         const JxCountedPtr<JxTextureTransformation>& transformation) {
    JxCountedPtr<JxTextureDefinition> definition;
    // Just the picture, the mapping attributes and the transformation vary; the other arguments
    // are the same for every definition made here.
    int result =
        JxCreateTextureDefinition(picture_index, 2, 0, 0, {}, mapping_attributes, {}, {}, 0, 0.0, 0.0, 0.0,
                                  0.0, 0, 0, 0, 0, 0, 0, 0.0, 0, 0, transformation, definition);
    EXPECT_EQ(result, 0);
    // A definition that could not be made is kept out of the table, and the caller gets -1.
    return result == 0 ? gJxGlobalData->AddTextureDefinition(definition, 0) : -1;
}

int AddTextureApplication(int material_index, int definition_index, int next) {
    JxCountedPtr<JxTextureApplication> application;
    int result = JxCreateTextureApplication(material_index, definition_index, 0, application);
    EXPECT_EQ(result, 0);
    if (result != 0)
        return -1;
    // next is an index, so the application it names has to exist first. Build a chain from its
    // end: make the last one with -1, then pass its index when making the one before it.
    // MaterialAt can link them later instead.
    application->SetNextTexture(next);
    // The index counts in the same table as AddMaterial's, so the two kinds of entry share one
    // numbering.
    return gJxGlobalData->AddMaterial(JxCountedPtr<JxMaterial>(application), 0, 0);
}

void AddDisplay(JxProductOccurrence& occurrence, const std::vector<JxLight*>& lights,
                const JxCountedPtr<JxCamera>& camera) {
    JxSceneDisplayParameters parameters;
    // The flag and the bool passed below both follow from the camera: 1 and true with one, 0 and
    // false without. Keep them in step.
    parameters.flag = camera.IsNull() ? 0 : 1;
    // Ownership passes with each pointer, so a light must come from new, must not be deleted by
    // the test and must not be given to a second display.
    for (JxLight* light : lights)
        parameters.AddLight(light);
    parameters.camera = camera;
    occurrence.AddSceneDisplayParameters(parameters, !camera.IsNull());
}

JxCountedPtr<JxCamera> MakeCamera(const char16_t* name, double x, double y, double z) {
    // Only the first three arguments vary, so cameras made here differ just in those and in their
    // names.
    JxCountedPtr<JxCamera> camera(
        new JxCamera(x, y, z, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.8, 1.5, 0.0, 24690.0, 1.0, false, false));
    camera->SetName(name);
    return camera;
}
