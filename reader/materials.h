// Materials of an imported scene as the kernel's display styles, one per material.
#pragma once

#include "reader/texture_image.h"

#include <cstdint>
#include <string>
#include <vector>

struct aiMaterial;
struct aiScene;

// Fills style_table with one entry per material of the scene, in scene order: the 16-bit index of its
// display style in the kernel's line-style table, widened without sign. A scene without materials leaves the
// table untouched. model_directory is the model's folder ending with its separator, or empty. Always 0.
int ConvertMaterials(const aiScene& scene, std::vector<std::int32_t>& style_table, TTextureCache& cache,
                     const std::string& model_directory, bool is_dae, bool is_fbx, bool is3ds);

// Adds the material's four colours and a JxMaterial made of them; material_index receives its index, or -1
// when the kernel made none. Always 0.
int MakeMaterial(const aiMaterial& material, int& material_index);
