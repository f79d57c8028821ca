// Texture definitions and applications of a textured material, chained from height to diffuse.
#include "reader/texture_application.h"

#include "host/jx_global_data.h"
#include "host/jx_materials.h"

#include <assimp/material.h>

#include <cmath>

namespace {

// Pairs an Assimp texture type with the mapping value that ApplyTexture passes to the kernel's
// texture definition.
struct TTextureSlot {
    aiTextureType type;
    int mapping_bits;
};

// Made in this order, so that the diffuse application heads the chain.
constexpr TTextureSlot kSlots[] = {
    {aiTextureType_HEIGHT, 2},
    {aiTextureType_EMISSIVE, 0x100},
    {aiTextureType_DIFFUSE, 1},
};

// The comparison is exact and leaves alpha out: a component of 0.999 is not white, while any alpha
// is accepted.
bool IsWhite(const aiColor4D& color) {
    return color.r == 1.0f && color.g == 1.0f && color.b == 1.0f;
}

// FBX files with a white transparent colour keep their diffuse image in the specular slot.
bool SwapsDiffuseForSpecular(const aiMaterial& material, bool is_fbx) {
    aiColor4D transparent;
    // The colour is tested only after it was read successfully. Both textures must be present,
    // because with no specular texture the swapped lookup would find nothing and the existing
    // diffuse image would be lost.
    return is_fbx && aiGetMaterialColor(&material, AI_MATKEY_COLOR_TRANSPARENT, &transparent) == AI_SUCCESS &&
           IsWhite(transparent) && material.GetTextureCount(aiTextureType_DIFFUSE) != 0 &&
           material.GetTextureCount(aiTextureType_SPECULAR) != 0;
}

// The identity, or the slot's UV transform when all five of its values are stored.
JxMatrix TextureMatrix(const aiMaterial& material, aiTextureType type) {
    JxMatrix matrix;
    float values[5] = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
    // Holds the room in values on the way in and the number of floats read on the way out, so a
    // shorter stored property is recognised and gives the identity.
    unsigned count = 5;
    if (aiGetMaterialFloatArray(&material, AI_MATKEY_UVTRANSFORM(type, 0), values, &count) != AI_SUCCESS ||
        count != 5)
        return matrix;
    const float translation_x = values[0], translation_y = values[1];
    const float scaling_x = values[2], scaling_y = values[3], rotation = values[4];
    double* data = matrix.GetData();
    // The translation sits in elements 12 and 13, so elements 0, 1 and 4, 5 are the images of the
    // U and V axes: scaling comes first, then rotation, then translation. With scaling 2 and 3,
    // rotation 0 and translation 0.5 and 0.25, the point (1, 1) goes to (2.5, 3.25).
    data[0] = std::cos(rotation) * scaling_x;
    data[1] = std::sin(rotation) * scaling_x;
    data[4] = -std::sin(rotation) * scaling_y;
    data[5] = std::cos(rotation) * scaling_y;
    data[12] = translation_x;
    data[13] = translation_y;
    return matrix;
}

// A material without stored flags for this slot counts as not inverted. Other flag bits in the
// value do not affect the answer.
bool IsInverted(const aiMaterial& material, aiTextureType type) {
    int flags = 0;
    unsigned count = 1;
    if (aiGetMaterialIntegerArray(&material, AI_MATKEY_TEXFLAGS(type, 0), &flags, &count) != AI_SUCCESS ||
        count != 1)
        return false;
    return (flags & aiTextureFlags_Invert) != 0;
}

JxCountedPtr<JxTextureTransformation> MakeTransformation(const aiMaterial& material, aiTextureType type) {
    JxCountedPtr<JxTextureTransformation> transformation(
        new JxTextureTransformation(0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, false, false));
    bool inverted = IsInverted(material, type);
    transformation->SetMatrix(TextureMatrix(material, type), inverted, inverted, true);
    return transformation;
}

// The definition of the picture in the slot and its application to material_index; kTexturesFailed when the
// kernel refuses either.
int ApplyTexture(const aiMaterial& material, const TTextureSlot& slot, int picture_index, int material_index,
                 JxCountedPtr<JxTextureApplication>& application) {
    JxCountedPtr<JxTextureTransformation> transformation = MakeTransformation(material, slot.type);
    JxTArray<double> intensities;
    intensities.Add(1.0);
    JxTArray<std::uint8_t> components;
    components.Add(15);
    JxCountedPtr<JxTextureDefinition> definition;
    if (JxCreateTextureDefinition(picture_index, 2, 1, 0, JxCountedPtr<JxMemoryManageableObject>(),
                                  slot.mapping_bits, intensities, components, 0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0,
                                  0, 0, 0, 0.0, 0, 0, transformation, definition) != 0)
        return -1;
    // The application refers to its definition by index, so the definition has to be in the global
    // table first. It stays there when creating the application then fails.
    int definition_index = gJxGlobalData->AddTextureDefinition(definition, 0);
    if (JxCreateTextureApplication(material_index, definition_index, 0, application) != 0)
        return kTexturesFailed;
    return kTexturesApplied;
}

} // namespace

int MakeTextureApplication(const aiMaterial& material, int material_index, int& application_index,
                           TTextureCache& cache, const aiScene& scene, const std::string& model_directory,
                           TTextureCandidates& candidates, bool is_fbx, bool is3ds) {
    // Set before any work, so a material without textures returns kTexturesApplied with -1 here.
    application_index = -1;
    int result = kTexturesApplied;
    int previous = -1;
    const bool swap = SwapsDiffuseForSpecular(material, is_fbx);
    for (const TTextureSlot& slot : kSlots) {
        const bool is_diffuse = slot.type == aiTextureType_DIFFUSE;
        // The swap changes only where the path is fetched from; ApplyTexture still receives the
        // diffuse slot, and with it that slot's mapping bits and UV transform.
        aiTextureType fetched = is_diffuse && swap ? aiTextureType_SPECULAR : slot.type;
        aiString path;
        // Only texture 0 of each type is used. A type without a texture is no failure and leaves
        // result as it was.
        if (aiGetMaterialTexture(&material, fetched, 0, &path) != AI_SUCCESS)
            continue;
        int picture_index = -1;
        if (LoadTextureImage(path, picture_index, cache, scene, model_directory, candidates, is3ds) !=
            kTextureLoaded) {
            // The diffuse texture is the one the style shows; without it the plain material stands.
            result = is_diffuse ? kTexturesFailed : kTexturesApplied;
            continue;
        }
        result = kTexturesApplied;
        if (picture_index == -1)
            continue;
        JxCountedPtr<JxTextureApplication> application;
        // This return leaves application_index at the last application added before the refusal,
        // or at -1.
        if (ApplyTexture(material, slot, picture_index, material_index, application) != kTexturesApplied)
            return kTexturesFailed;
        // The link points backwards, to the application made before. If the table hands out 7, 8
        // and 9 for height, emissive and diffuse, then 9 links to 8, 8 links to 7, and
        // application_index ends as 9. A slot that was skipped leaves previous alone, so the chain
        // closes over the gap.
        if (previous != -1)
            application->SetNextTexture(previous);
        application_index = gJxGlobalData->AddMaterial(application, 0, 0);
        previous = application_index;
    }
    return result;
}
