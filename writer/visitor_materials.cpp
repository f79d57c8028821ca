// The scene's materials: one per colour, material or texture application, made the first time a mesh asks.
#include "writer/visitor_occurrence.h"

#include "base/format_codes.h"
#include "base/unit_clamp.h"
#include "host/jx_global_data.h"
#include "host/jx_materials.h"
#include "writer/assimp_names.h"

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// What a colour index outside the colour table shows.
constexpr float kUnknownColorGrey = 191.0f / 255.0f;
constexpr float kDefaultGrey = 0.5f;
constexpr float kColorAmbient = 0.2f;
constexpr float kMaxShininess = 1000.0f;

std::int64_t StyleKey(std::int32_t style_index, int is_material) {
    if (style_index == -1)
        return -1;
    // The kind above the whole 32-bit index: wires pass indices of any width, so colour 2^20 must not meet
    // material 0.
    return (static_cast<std::int64_t>(is_material != 0) << 32) |
           static_cast<std::int64_t>(static_cast<std::uint32_t>(style_index));
}

// Key, type and index as Assimp's AI_MATKEY_ macros give them. Host data may hold any float: the file gets
// channels in [0, 1] (glTF allows no others, and a NaN fails its writer).
void AddColor(aiMaterial& material, const char* key, unsigned type, unsigned index, float red, float green,
              float blue, float alpha) {
    const aiColor4D color(ClampUnit(red), ClampUnit(green), ClampUnit(blue), ClampAlpha(alpha));
    material.AddProperty(&color, 1, key, type, index);
}

void AddFloat(aiMaterial& material, const char* key, unsigned type, unsigned index, float value) {
    material.AddProperty(&value, 1, key, type, index);
}

// The material's specular exponent in [0, 1000], the range of MTL's Ns, which Assimp's glTF writer scales
// into its glossiness factor of [0, 1] (a negative one fails that writer); 0, which is not written, when it
// is not a number or infinite.
float ShininessOf(const JxMaterial& material) {
    const float shininess = material.GetShininess();
    if (!std::isfinite(shininess))
        return 0.0f;
    return std::clamp(shininess, 0.0f, kMaxShininess);
}

struct TTextureSlot {
    std::int32_t bits;
    aiTextureType type;
    bool blend;
};

// In the order they are tried; 0xC00 needs both bits.
constexpr TTextureSlot kTextureSlots[] = {
    {0x1, aiTextureType_DIFFUSE, true},     {0x100, aiTextureType_EMISSIVE, true},
    {0x2, aiTextureType_HEIGHT, true},      {0x200, aiTextureType_NORMALS, true},
    {0x40, aiTextureType_SPECULAR, true},   {0x4, aiTextureType_OPACITY, true},
    {0x80, aiTextureType_AMBIENT, true},    {0x8, aiTextureType_REFLECTION, true},
    {0x1000, aiTextureType_LIGHTMAP, true}, {0xC00, aiTextureType_BASE_COLOR, false},
};
constexpr std::int32_t kDiffuseBit = 0x1;

// The host's glTF values of a texture application and their keys. "AlphaMode" is not among them: Assimp's
// glTF writer reads its key only as a text and chooses the mode itself.
// The values glTF allows: a cut-off of 0 or more, factors in [0, 1].
struct TFactor {
    const char16_t* attribute;
    const char* key;
    double maximum;
};
constexpr TFactor kFactors[] = {
    {u"AlphaCutOff", "$mat.gltf.alphaCutoff", std::numeric_limits<float>::max()},
    {u"MetallicFactor", "$mat.metallicFactor", 1.0},
    {u"RoughnessFactor", "$mat.roughnessFactor", 1.0},
};

bool HasAttribute(const JxMaterial& material, const char16_t* name) {
    return material.FindAttribute(JxSharedWString::FromWide(name)) != nullptr;
}

// The definition's slots with its picture's file name; false, with nothing added, while the picture has no
// texture: an empty reference would give OBJ a bare "map_Kd" and FBX a video without a path.
bool AddDefinitionSlots(aiMaterial& material, const JxTextureDefinition& definition, bool alpha_cutoff,
                        const std::map<int, std::string>& texture_names) {
    const auto name = texture_names.find(definition.GetPictureIndex());
    if (name == texture_names.end())
        return false;
    aiString file;
    SetAssimpName(file, name->second);
    const int blend = 0;
    auto add = [&](aiTextureType type, bool with_blend) {
        material.AddProperty(&file, _AI_MATKEY_TEXTURE_BASE, type, 0);
        if (with_blend)
            material.AddProperty(&blend, 1, _AI_MATKEY_TEXBLEND_BASE, type, 0);
    };
    if (!definition.HasMappingAttributes()) {
        add(aiTextureType_DIFFUSE, true);
        return true;
    }
    for (const TTextureSlot& slot : kTextureSlots) {
        if (!definition.HasMappingAttribute(slot.bits))
            continue;
        // glTF takes a cut-off diffuse texture from the slot it reads as metallic-roughness.
        if (slot.bits == kDiffuseBit && alpha_cutoff)
            add(aiTextureType_UNKNOWN, false);
        else
            add(slot.type, slot.blend);
    }
    return true;
}

} // namespace

void TAssimpVisitorOccurrence::AssignMaterial(aiMesh& mesh, std::int32_t style_index, int is_material,
                                              float alpha) {
    unsigned material_index = 0;
    if (FindOrCreateMaterial(style_index, is_material, alpha, material_index))
        mesh.mMaterialIndex = material_index;
}

bool TAssimpVisitorOccurrence::AddTextureSlots(aiMaterial& material, std::int32_t first,
                                               JxCountedPtr<JxMaterial>& last) const {
    const JxGlobalData& data = *gJxGlobalData;
    bool complete = true;
    // The walk ends where the chain comes back on itself, runs into a plain material or reaches an
    // application without a definition.
    const TTextureChainEnd end = WalkTextureChain(
        first, [&](const JxCountedPtr<JxMaterial>& entry, const JxTextureApplication& application) {
            last = entry;
            const std::int32_t definition_index = application.GetTextureDefinitionIndex();
            if (definition_index == -1)
                return false;
            JxCountedPtr<JxTextureDefinition> definition;
            data.textureDefinitions.At(definition_index, definition);
            if (!AddDefinitionSlots(material, *definition, HasAttribute(application, u"AlphaCutOff"),
                                    texture_names_))
                complete = false;
            return true;
        });
    // As the table's own lookup answers an index outside it.
    if (end == TTextureChainEnd::kOutsideTable)
        ThrowStrongAssertFailed();
    return complete;
}

bool TAssimpVisitorOccurrence::FindOrCreateMaterial(std::int32_t style_index, int is_material, float alpha,
                                                    unsigned& material_index) {
    const std::int64_t key = StyleKey(style_index, is_material);
    if (const auto found = materials_.find(key); found != materials_.end()) {
        material_index = found->second;
        // Made before its pictures were exported: the references they now have are added.
        if (const auto incomplete = incomplete_materials_.find(material_index);
            incomplete != incomplete_materials_.end()) {
            JxCountedPtr<JxMaterial> last;
            if (AddTextureSlots(*scene_->mMaterials[material_index], incomplete->second, last))
                incomplete_materials_.erase(incomplete);
        }
        return true;
    }

    const std::string name = style_index == -1 ? std::string("Material_default")
                                               : std::string(is_material != 0 ? "Material_" : "Color_") +
                                                     std::to_string(style_index);
    auto material = std::make_unique<aiMaterial>();
    aiString material_name;
    SetAssimpName(material_name, name);
    material->AddProperty(&material_name, AI_MATKEY_NAME);

    const bool with_opacity = alpha != 1.0f;
    // Assimp's glTF writer multiplies the diffuse alpha by the opacity: with an opacity, it alone carries
    // the alpha there.
    const bool opacity_carries_alpha = with_opacity && format_code_ == FormatGltf;
    bool complete = true;

    if (style_index == -1) {
        AddColor(*material, AI_MATKEY_COLOR_DIFFUSE, kDefaultGrey, kDefaultGrey, kDefaultGrey, alpha);
    } else if (is_material == 0) {
        const JxTArray<float>& colors = gJxGlobalData->colors;
        float red = kUnknownColorGrey;
        float green = kUnknownColorGrey;
        float blue = kUnknownColorGrey;
        if (style_index >= 0 && style_index % 3 == 0 &&
            static_cast<std::uint64_t>(style_index) + 2 < colors.Count()) {
            const auto c = static_cast<std::uint32_t>(style_index);
            red = colors[c];
            green = colors[c + 1];
            blue = colors[c + 2];
        }
        AddColor(*material, AI_MATKEY_COLOR_DIFFUSE, red, green, blue, opacity_carries_alpha ? 1.0f : alpha);
        if (with_opacity)
            AddFloat(*material, AI_MATKEY_OPACITY, alpha);
        AddColor(*material, AI_MATKEY_COLOR_AMBIENT, kColorAmbient, kColorAmbient, kColorAmbient, 1.0f);
        AddFloat(*material, AI_MATKEY_SHININESS, 0.0f);
        const int shading = aiShadingMode_Gouraud;
        material->AddProperty(&shading, 1, AI_MATKEY_SHADING_MODEL);
    } else {
        JxCountedPtr<JxMaterial> entry;
        gJxGlobalData->materials.At(style_index, entry);
        const JxMaterial& source = *entry;
        float red = 0.0f;
        float green = 0.0f;
        float blue = 0.0f;
        if (source.GetAmbient(red, green, blue))
            AddColor(*material, AI_MATKEY_COLOR_AMBIENT, red, green, blue,
                     ClampAlpha(source.GetAmbientAlpha()) * alpha);
        if (source.GetEmissive(red, green, blue))
            AddColor(*material, AI_MATKEY_COLOR_EMISSIVE, red, green, blue,
                     ClampAlpha(source.GetEmissiveAlpha()) * alpha);
        if (source.GetDiffuse(red, green, blue))
            AddColor(*material, AI_MATKEY_COLOR_DIFFUSE, red, green, blue,
                     opacity_carries_alpha ? ClampAlpha(source.GetDiffuseAlpha())
                                           : ClampAlpha(source.GetDiffuseAlpha()) * alpha);
        if (source.GetSpecular(red, green, blue))
            AddColor(*material, AI_MATKEY_COLOR_SPECULAR, red, green, blue,
                     ClampAlpha(source.GetSpecularAlpha()) * alpha);
        if (const float shininess = ShininessOf(source); shininess != 0.0f)
            AddFloat(*material, AI_MATKEY_SHININESS, shininess);
        if (with_opacity)
            AddFloat(*material, AI_MATKEY_OPACITY, alpha);

        if (IsTextureApplication(source)) {
            JxCountedPtr<JxMaterial> last;
            complete = AddTextureSlots(*material, style_index, last);
            for (const TFactor& factor : kFactors) {
                const JxAttribute* attribute =
                    last->FindAttribute(JxSharedWString::FromWide(factor.attribute));
                // A value that is not a real, or not a finite one, is left out: Assimp then takes its own
                // default.
                if (attribute == nullptr || attribute->GetValueCount() == 0 ||
                    attribute->GetValue(0).GetType() != JxAttributeValue::kTypeReal)
                    continue;
                const double value = attribute->GetValue(0).GetReal();
                if (std::isfinite(value))
                    AddFloat(*material, factor.key, 0, 0,
                             static_cast<float>(std::clamp(value, 0.0, factor.maximum)));
            }
        }
    }

    const unsigned count = scene_->mNumMaterials;
    auto** grown = new aiMaterial*[count + 1];
    if (count != 0)
        std::copy(scene_->mMaterials, scene_->mMaterials + count, grown);
    grown[count] = material.release();
    delete[] scene_->mMaterials;
    scene_->mMaterials = grown;
    scene_->mNumMaterials = count + 1;

    materials_[key] = count;
    if (!complete)
        incomplete_materials_[count] = style_index;
    material_index = count;
    return true;
}
