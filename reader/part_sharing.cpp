// Shared part definitions: each distinct list of a node's meshes becomes one part, held by a prototype
// occurrence whose instances are the nodes' occurrences.
#include "reader/part_sharing.h"

#include "base/file_utils.h"
#include "base/text_string.h"
#include "host/jx_graphics.h"
#include "host/jx_items.h"
#include "host/jx_scene_display.h"
#include "reader/ai_name.h"
#include "reader/mesh_convert.h"

#include <cstdio>

namespace {

// Occurrence flag bits that the reader sets and clears on prototypes and instances; their meaning is the
// kernel's.
constexpr std::uint32_t kOccurrenceFlagSet = 0x2;
constexpr std::uint32_t kOccurrenceFlagCleared = 0x20;

constexpr unsigned kPointMesh = aiPrimitiveType_POINT;
constexpr unsigned kLineMesh = aiPrimitiveType_LINE;
constexpr unsigned kTriangleMesh = aiPrimitiveType_TRIANGLE;

// The entity's record, attached from the module's heap when it has none; an existing one is never replaced.
JxGraphicsAttributes& AttachGraphics(JxGraphicsAttributes*& graphics) {
    if (graphics == nullptr)
        graphics = new JxGraphicsAttributes();
    return *graphics;
}

// The prototype and each of its instances get the same two changes.
void ShowOccurrence(JxProductOccurrence& occurrence) {
    JxGraphicsFlags& graphics = AttachGraphics(occurrence.graphics).graphicsFlags;
    graphics.flags = static_cast<std::uint16_t>((graphics.flags & ~kJxGraphicsRemoved) | kJxGraphicsShown);
}

void UpdateOccurrenceFlags(JxProductOccurrence& occurrence) {
    occurrence.flags.value = (occurrence.flags.value | kOccurrenceFlagSet) & ~kOccurrenceFlagCleared;
    occurrence.flags.Update();
}

void InstanceOccurrence(JxProductOccurrence& occurrence, const JxCountedPtr<JxProductOccurrence>& prototype) {
    (void)occurrence.SetPrototype(prototype, 0, true);
    UpdateOccurrenceFlags(occurrence);
    ShowOccurrence(occurrence);
}

// One mesh into the part; result becomes the converter's, and a skipped mesh leaves it as it was.
void ConvertMesh(const aiScene& scene, const aiMesh& mesh, const std::vector<std::int32_t>& style_table,
                 JxPartDefinition& part, int& result) {
    JxCountedPtr<JxRepresentationItem> item;
    switch (mesh.mPrimitiveTypes & ~unsigned{aiPrimitiveType_NGONEncodingFlag}) {
    case kPointMesh:
        result = ConvertPointMesh(mesh, scene.mMaterials, scene.mNumMaterials, item);
        break;
    case kLineMesh:
        result = ConvertLineMesh(mesh, scene.mMaterials, scene.mNumMaterials, item);
        break;
    case kTriangleMesh:
        result = ConvertTriangleMesh(mesh, style_table, item);
        break;
    default: // polygons and mixed kinds
        return;
    }
    if (!item.IsNull()) {
        AttachGraphics(item->graphics).graphicsFlags.flags = kJxGraphicsShown;
        (void)part.AddRepresentationItem(item, 0);
    }
}

// The pending result of the node's meshes in order: the last conversion's, 0 when none ran.
int ConvertMeshes(const aiScene& scene, const aiNode& node, const std::vector<std::int32_t>& style_table,
                  JxPartDefinition& part) {
    int result = 0;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        unsigned index = node.mMeshes[i];
        if (scene.mMeshes == nullptr || index >= scene.mNumMeshes || scene.mMeshes[index] == nullptr)
            continue;
        ConvertMesh(scene, *scene.mMeshes[index], style_table, part, result);
    }
    return result;
}

JxCountedPtr<JxProductOccurrence> MakePrototype(const aiString& name, const std::string& model_path,
                                                const JxCountedPtr<JxPartDefinition>& part) {
    JxCountedPtr<JxProductInformationGeneric> information(new JxProductInformationGeneric());
    // As the model's file name is made: the path's bytes as the module's text.
    information->SetName(JxSharedWString::FromTString(PathFromOsBytes(model_path)));
    JxCountedPtr<JxProductOccurrence> prototype(
        new JxProductOccurrence(information, JxCountedPtr<JxTransformation>(), 0));
    ShowOccurrence(*prototype);
    UpdateOccurrenceFlags(*prototype);
    prototype->SetName(SharedNameOf(name));
    prototype->part = part;
    return prototype;
}

bool HoldsCamera(const JxObjectArray<JxCountedPtr<JxCamera>>& cameras, const JxCountedPtr<JxCamera>& camera) {
    for (std::uint32_t i = 0; i < cameras.Count(); ++i) {
        if (cameras[i] == camera)
            return true;
    }
    return false;
}

} // namespace

std::string PartKeyOf(const aiNode& node) {
    std::string key;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        char piece[16];
        std::snprintf(piece, sizeof piece, "%s%d", i == 0 ? "" : ":", static_cast<int>(node.mMeshes[i]));
        key += piece;
    }
    return key;
}

void GatherPartCameras(const JxPartDefinition& part, JxProductOccurrence& prototype) {
    const JxObjectArray<JxCountedPtr<JxMemoryManageableObject>>& entries = part.thirdList;
    for (std::uint32_t i = 0; i < entries.Count(); ++i) {
        JxMemoryManageableObject* entry = entries[i].Get();
        if (!entry->IsA(JxSceneDisplayParameters::kClassId))
            continue;
        const JxCountedPtr<JxCamera>& camera = static_cast<JxSceneDisplayParameters*>(entry)->camera;
        if (!camera.IsNull() && !HoldsCamera(prototype.cameras, camera))
            prototype.cameras.Add(camera);
    }
}

int ConvertNodeMeshes(const aiScene& scene, const aiNode& node, const aiString& name,
                      const std::string& model_path, const std::vector<std::int32_t>& style_table,
                      TPartSharingMap& parts, JxCountedPtr<JxProductOccurrence> occurrence) {
    if (node.mNumMeshes == 0)
        return 0;

    std::string key = PartKeyOf(node);
    auto known = parts.find(key);
    if (known != parts.end()) {
        InstanceOccurrence(*occurrence, known->second);
        return 0;
    }

    JxCountedPtr<JxPartDefinition> part(new JxPartDefinition());
    part->representationItems.SetCapacity(node.mNumMeshes);
    int result = ConvertMeshes(scene, node, style_table, *part);

    JxCountedPtr<JxProductOccurrence> prototype = MakePrototype(name, model_path, part);
    GatherPartCameras(*part, *prototype);
    parts.emplace(std::move(key), prototype);
    InstanceOccurrence(*occurrence, prototype);
    return result;
}
