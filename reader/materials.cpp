// Materials of an imported scene as the kernel's display styles, one per material.
#include "reader/materials.h"

#include "base/unit_clamp.h"
#include "host/jx_global_data.h"
#include "host/jx_styles.h"
#include "reader/ai_name.h"
#include "reader/reader_colors.h"
#include "reader/texture_application.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>

namespace {

// Bits 0 to 2 of the style's flag byte mark a one-sided material; bit 3 is cleared for both kinds.
constexpr std::uint8_t kOneSidedBits = 0x07;
constexpr std::uint8_t kSidednessBits = 0x0F;

// The texture types a material may carry; 21 and above are left out.
constexpr unsigned kLastTextureType = 20;

// The colour, or missing with alpha 1 when the material has none; its index in the colour table.
int AddMaterialColor(const aiMaterial& material, const char* key, unsigned type, unsigned index,
                     const aiColor4D& missing, float& alpha) {
    aiColor4D color = missing;
    // The fallback is assigned again after a failed lookup, so the result does not depend on what
    // that call may have left in color.
    if (aiGetMaterialColor(&material, key, type, index, &color) != AI_SUCCESS)
        color = missing;
    alpha = ClampAlpha(color.a);
    const float rgb[3] = {color.r, color.g, color.b};
    std::int32_t color_index = -1;
    return AddColor(rgb, color_index);
}

// "$mat.opacity" in [0, 1]; none when missing or not a number.
bool ReadOpacity(const aiMaterial& material, float& opacity) {
    float value = 0.0f;
    if (aiGetMaterialFloatArray(&material, AI_MATKEY_OPACITY, &value, nullptr) != AI_SUCCESS ||
        std::isnan(value))
        return false;
    // The clamp bounds what ConvertMaterial scales to a byte: a stored 1.7 becomes 1. When this
    // method returns false, opacity keeps the caller's value.
    opacity = ClampUnit(value);
    return true;
}

// Collada files from some writers store transparency where opacity belongs: when at least half the
// materials are fully transparent, every opacity is taken inverted.
bool InvertsOpacity(const aiScene& scene, bool is_dae) {
    if (!is_dae)
        return false;
    // Counts materials whose opacity is exactly 0. Null entries and materials without an opacity
    // are not counted here, yet they still belong to the total used below.
    unsigned zero = 0;
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
        float opacity = 0.0f;
        if (scene.mMaterials[i] != nullptr &&
            aiGetMaterialFloatArray(scene.mMaterials[i], AI_MATKEY_OPACITY, &opacity, nullptr) ==
                AI_SUCCESS &&
            opacity == 0.0f)
            ++zero;
    }
    // With four materials, two at 0 are enough: 2 >= 4 / 2. The test for zero != 0 matters for a
    // single material, where 1 / 2 is 0 and an opaque one would otherwise be inverted.
    return zero != 0 && zero >= scene.mNumMaterials / 2;
}

// FBX materials with a specular texture and a white transparent colour are opaque, whatever their opacity.
bool KeepsFbxOpaque(const aiMaterial& material, bool is_fbx) {
    if (!is_fbx)
        return false;
    aiString path;
    aiColor4D transparent;
    // The comparison is exact, so a transparent colour of 0.999 does not match and the material's
    // opacity is read as usual.
    return aiGetMaterialTexture(&material, aiTextureType_SPECULAR, 0, &path) == AI_SUCCESS &&
           aiGetMaterialColor(&material, AI_MATKEY_COLOR_TRANSPARENT, &transparent) == AI_SUCCESS &&
           transparent.r == 1.0f && transparent.g == 1.0f && transparent.b == 1.0f;
}

bool HasTexture(const aiMaterial& material) {
    // Type 0 is aiTextureType_NONE, so the search starts at 1. This only tells that a texture is
    // listed; whether it can be used is known after MakeTextureApplication.
    for (unsigned type = 1; type <= kLastTextureType; ++type) {
        if (material.GetTextureCount(static_cast<aiTextureType>(type)) != 0)
            return true;
    }
    return false;
}

bool IsTwoSided(const aiMaterial& material) {
    // Only a single stored integer equal to 0 makes a material one-sided; a missing property or
    // another count gives two-sided.
    int two_sided = 1;
    unsigned count = 1;
    if (aiGetMaterialIntegerArray(&material, AI_MATKEY_TWOSIDED, &two_sided, &count) != AI_SUCCESS ||
        count != 1)
        return true;
    return two_sided != 0;
}

// What ConvertMaterial gathers for AddMaterialStyle. The defaults describe an opaque, two-sided
// style. transparent is kept apart from alpha because it can be cleared while alpha stays 0, and
// alpha is then ignored.
struct TMaterialStyle {
    int style_index = -1;
    int pattern_index = 0;
    std::uint8_t alpha = 255;
    bool transparent = false;
    bool two_sided = true;
};

std::uint16_t AddMaterialStyle(const aiMaterial& material, const TMaterialStyle& values) {
    JxCategory1LineStyle style;
    style.SetMaterialIndex(values.style_index);
    style.SetLinePatternIndex(values.pattern_index);
    style.width = 0.1f;
    style.SetTransparencyDefined(values.transparent);
    if (values.transparent)
        style.SetTransparency(values.alpha);
    // The low four bits are cleared before any are set, so the style's initial flags cannot leak
    // in, and the high four are kept: 0xF8 becomes 0xF0 when two-sided and 0xF7 when one-sided.
    style.flags = static_cast<std::uint8_t>(style.flags & ~kSidednessBits);
    if (!values.two_sided)
        style.flags = static_cast<std::uint8_t>(style.flags | kOneSidedBits);
    style.SetStyleFlag(true);
    aiString name;
    if (aiGetMaterialString(&material, AI_MATKEY_NAME, &name) == AI_SUCCESS)
        style.SetName(SharedNameOf(name));
    return gJxGlobalData->AddLineStyle(style, 0);
}

std::uint16_t ConvertMaterial(const aiMaterial& material, bool invert_opacity, TTextureCache& cache,
                              const aiScene& scene, const std::string& model_directory,
                              TTextureCandidates& candidates, bool is_fbx, bool is3ds) {
    // The material is made first because its index is both an input to the texture application and
    // the style's fallback.
    int material_index = -1;
    (void)MakeMaterial(material, material_index);
    TMaterialStyle values;
    (void)AddDefaultLinePattern(values.pattern_index);

    float opacity = 1.0f;
    // If the FBX rule applies or no opacity can be read, alpha stays 255 and the style opaque.
    if (!KeepsFbxOpaque(material, is_fbx) && ReadOpacity(material, opacity)) {
        if (invert_opacity)
            opacity = 1.0f - opacity;
        // The cast truncates: 0.5 gives 127 and 0.999 gives 254, so only an opacity of 1 reaches
        // 255 and counts as opaque. Inversion keeps the value within 0 to 1, so the product fits a
        // byte.
        values.alpha = static_cast<std::uint8_t>(opacity * 255.0f);
        values.transparent = values.alpha != 255;
    }

    values.style_index = material_index;
    // The texture application replaces the plain material only when it succeeds and yields an
    // index; otherwise the style keeps material_index.
    if (HasTexture(material)) {
        int application_index = -1;
        if (MakeTextureApplication(material, material_index, application_index, cache, scene, model_directory,
                                   candidates, is_fbx, is3ds) == kTexturesApplied &&
            application_index != -1)
            values.style_index = application_index;
        else if (values.alpha == 0)
            // Fully transparent and untextured would hide the surface altogether.
            values.transparent = false;
    }
    values.two_sided = IsTwoSided(material);
    return AddMaterialStyle(material, values);
}

} // namespace

int ConvertMaterials(const aiScene& scene, std::vector<std::int32_t>& style_table, TTextureCache& cache,
                     const std::string& model_directory, bool is_dae, bool is_fbx, bool is3ds) {
    if (scene.mMaterials == nullptr || scene.mNumMaterials == 0)
        return 0;
    TTextureCandidates candidates;
    // Decided once for the whole scene, before the loop, since it depends on all materials
    // together.
    const bool invert_opacity = InvertsOpacity(scene, is_dae);
    style_table.resize(scene.mNumMaterials);
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
        // A null material keeps its slot, because meshes look up the table by material index. The
        // -1 makes CloseFaceGroup add no style, whereas the 0 that resize gives new entries would
        // read as a style index.
        style_table[i] = -1;
        if (scene.mMaterials[i] == nullptr)
            continue;
        // The 16-bit result widens to a non-negative number, so even 65535 stays distinct from the
        // -1 above.
        style_table[i] = ConvertMaterial(*scene.mMaterials[i], invert_opacity, cache, scene, model_directory,
                                         candidates, is_fbx, is3ds);
    }
    return 0;
}

int MakeMaterial(const aiMaterial& material, int& material_index) {
    material_index = -1;
    // Ambient alone falls back to grey; the other three colours fall back to black.
    const aiColor4D black(0.0f, 0.0f, 0.0f, 1.0f);
    const aiColor4D grey(0.2f, 0.2f, 0.2f, 1.0f);
    float specular_alpha = 1.0f, ambient_alpha = 1.0f, diffuse_alpha = 1.0f, emissive_alpha = 1.0f;
    // This order fixes the colours' indices.
    int specular = AddMaterialColor(material, AI_MATKEY_COLOR_SPECULAR, black, specular_alpha);
    int ambient = AddMaterialColor(material, AI_MATKEY_COLOR_AMBIENT, grey, ambient_alpha);
    int diffuse = AddMaterialColor(material, AI_MATKEY_COLOR_DIFFUSE, black, diffuse_alpha);
    int emissive = AddMaterialColor(material, AI_MATKEY_COLOR_EMISSIVE, black, emissive_alpha);
    constexpr float kDefaultShininess = 15.0f;
    float shininess = kDefaultShininess;
    // On input, count is the room for one float; on return, it is the number written.
    unsigned count = 1;
    // Infinite or not a number ("Ns nan", "Ns 1e40") counts as not given.
    if (aiGetMaterialFloatArray(&material, AI_MATKEY_SHININESS, &shininess, &count) != AI_SUCCESS ||
        count != 1 || !std::isfinite(shininess))
        shininess = kDefaultShininess;
    aiString name;
    if (aiGetMaterialString(&material, AI_MATKEY_NAME, &name) != AI_SUCCESS)
        name.Clear();
    // The arguments run ambient, diffuse, emissive, specular, unlike the order in which the
    // colours were added. The indices share one type and so do the alphas, so the compiler would
    // not notice a swap.
    material_index = JxCreateMaterial(ambient, diffuse, emissive, specular, shininess, ambient_alpha,
                                      diffuse_alpha, emissive_alpha, specular_alpha, SharedNameOf(name));
    return 0;
}
