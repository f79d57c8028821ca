// Texture definitions and applications of a textured material, chained from height to diffuse.
#pragma once

#include "reader/texture_image.h"

#include <string>

struct aiMaterial;
struct aiScene;

inline constexpr int kTexturesApplied = 0;
inline constexpr int kTexturesFailed = -1;

// Makes a texture application of material_index (a JxMaterial) for each of the material's height, emissive
// and diffuse textures whose picture loads, in that order, each linked to the one made before it.
// application_index receives the last application made (the head of the chain), or -1 when none was.
// kTexturesFailed when the diffuse picture cannot be loaded or the kernel refuses a definition or an
// application (those made before stay in its tables); kTexturesApplied otherwise.
[[nodiscard]] int MakeTextureApplication(const aiMaterial& material, int material_index,
                                         int& application_index, TTextureCache& cache, const aiScene& scene,
                                         const std::string& model_directory, TTextureCandidates& candidates,
                                         bool is_fbx, bool is3ds);
