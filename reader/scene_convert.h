// An imported Assimp scene as the model's product tree: materials first, then one occurrence per node.
#pragma once

#include "host/jx_holders.h"
#include "host/jx_model_file.h"
#include "host/jx_product.h"
#include "reader/part_sharing.h"

#include <assimp/scene.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Result of ConvertScene for a scene it refuses: a node's transformation is not finite.
inline constexpr int kSceneRefused = -1;

// Converts the materials into display styles, then the node tree into the model's root occurrence with the
// scene's lights and cameras. The flags tell the file's format. 0, or kSceneRefused when a node's
// transformation is not finite: the error callback has been told, the import phase of the progress ended,
// and nothing was built. The scene is only read.
[[nodiscard]] int ConvertScene(const aiScene& scene, JxModelFile& model, const std::string& model_path,
                               bool is_dae, bool is_fbx, bool is3ds);

// The node tree part of ConvertScene: ends the import phase of the progress, runs the conversion phase with
// CountFaces as its total (the mesh count under a synthetic root), walks, adds the scene display and installs
// the root. Returns the scene display's result (0).
int ConvertNodeTree(const aiScene& scene, const std::string& model_path,
                    const std::vector<std::int32_t>& style_table, JxModelFile& model);

// The faces of the meshes that node and its descendants list, a mesh listed twice counted twice; indices
// outside the scene count nothing. Wraps at 32 bits.
[[nodiscard]] std::uint32_t CountFaces(const aiScene& scene, const aiNode* node);

// The root's name for the model: the model's base name in place of exactly "RootNode" (when that is not
// empty), cut to the 1023 bytes an aiString holds; otherwise the node's own name.
[[nodiscard]] aiString EffectiveRootName(const aiString& root_name, const std::string& model_path);

// A node "Root" whose one child, named name, lists every mesh 0 to mesh_count - 1; both untransformed. For a
// scene whose meshes no node lists.
[[nodiscard]] std::unique_ptr<aiNode> MakeSyntheticRoot(const aiString& name, unsigned mesh_count);

// Converts node (named name, which for the root may differ from its own) and its subtree; occurrence then
// holds the node's occurrence. Each child is added once its subtree is complete, in the node's order, and
// every occurrence's children are finished. Returns the result of the node's own mesh conversion.
int WalkNode(const aiScene& scene, const aiNode& node, const aiString& name, const std::string& model_path,
             const std::vector<std::int32_t>& style_table, TPartSharingMap& parts,
             JxCountedPtr<JxProductOccurrence>& occurrence);

// A new occurrence named name with the transformation and a product information named after the model path,
// in occurrence (its old object released). Returns 0.
int MakeOccurrence(JxCountedPtr<JxProductOccurrence>& occurrence,
                   const JxCountedPtr<JxTransformation>& transformation, const aiString& name,
                   const std::string& model_path);

// The upper three rows of the matrix, column by column, as the kernel's transformation (null for the
// identity within 1e-12); the bottom row is ignored.
[[nodiscard]] JxCountedPtr<JxTransformation> MakeTransformation(const aiMatrix4x4& matrix);
