// Shared part definitions: each distinct list of a node's meshes becomes one part, held by a prototype
// occurrence whose instances are the nodes' occurrences.
#pragma once

#include "host/jx_holders.h"
#include "host/jx_product.h"

#include <assimp/scene.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Part key (the node's mesh indices joined by ':') to its prototype occurrence; one map per conversion, so
// that sharing spans the nodes of one file.
using TPartSharingMap = std::unordered_map<std::string, JxCountedPtr<JxProductOccurrence>>;

// The key of the node's mesh list, in the node's order: 0, 3, 7 give "0:3:7".
[[nodiscard]] std::string PartKeyOf(const aiNode& node);

// Makes occurrence an instance of the prototype that holds the part for the node's meshes, converting the
// meshes into a new part (and prototype, entered in parts) the first time their key is met. Returns 0 for a
// node without meshes (left as it is) and for a key already known; otherwise the result of the last mesh
// conversion that ran, or 0 when none ran. Mesh indices outside the scene and meshes of other kinds than
// points, lines or triangles are skipped. The style table goes to the triangle conversion. A new prototype
// is named name: the node's name as its occurrence got it (a renamed root's new name).
[[nodiscard]] int ConvertNodeMeshes(const aiScene& scene, const aiNode& node, const aiString& name,
                                    const std::string& model_path,
                                    const std::vector<std::int32_t>& style_table, TPartSharingMap& parts,
                                    JxCountedPtr<JxProductOccurrence> occurrence);

// Adds to the prototype's camera list, once each, the cameras of the display parameters among the part's
// kernel entries (its third list). A null entry throws JxStrongAssertFailed.
void GatherPartCameras(const JxPartDefinition& part, JxProductOccurrence& prototype);
