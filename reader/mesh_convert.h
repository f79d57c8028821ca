// Assimp meshes to the kernel's representation items: triangle models, wires and point sets.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_holders.h"
#include "host/jx_items.h"
#include "host/jx_tessellation.h"

#include <assimp/material.h>
#include <assimp/mesh.h>

#include <cstdint>
#include <vector>

// Each converter returns 0 and puts the new item into item, or returns -1, makes nothing and leaves item as
// it was. Refused: a mesh without vertices; a face with fewer indices than its kind needs (3, 2, 1) or one
// naming a vertex at or above the mesh's vertex count; a tessellation that the item refuses.

// A triangle mesh becomes a JxPolyBrepModel with one face group. The style table holds a line-style index
// per material (or -1); a material index outside it counts as -1. A mesh without normals is refused, since
// its index list would name normals it does not have. Each face counts one progress step.
[[nodiscard]] int ConvertTriangleMesh(const aiMesh& mesh, const std::vector<std::int32_t>& style_table,
                                      JxCountedPtr<JxRepresentationItem>& item);

// A line mesh becomes a JxPolyWire, a point mesh a JxPointSet of the first vertex of each face. Either item
// takes the diffuse colour of the mesh's material when materials (material_count entries, or null) holds
// one that has it.
[[nodiscard]] int ConvertLineMesh(const aiMesh& mesh, const aiMaterial* const* materials,
                                  unsigned material_count, JxCountedPtr<JxRepresentationItem>& item);
[[nodiscard]] int ConvertPointMesh(const aiMesh& mesh, const aiMaterial* const* materials,
                                   unsigned material_count, JxCountedPtr<JxRepresentationItem>& item);

// Appends one triangle's entries (the face's first three corners) for a face group of the given kind; the
// caller has checked the face's indices.
void PushFaceIndices(const aiMesh& mesh, std::uint16_t kind, const aiFace& face, Jx3DTessData& tessellation);
// Per corner: the normal, for kind 512 the texture position, then the point (textures -1 without a channel).
void PushTriangleIndices(Jx3DTessData& tessellation, std::uint16_t kind, const std::uint32_t points[3],
                         const std::uint32_t normals[3], const std::int64_t textures[3]);

// Appends the face group for the triangles counted since the last one. Afterwards triangle_count is 0, start
// lies past the group's index entries, style_index is -1 and colors is empty (its block kept). Colour bytes
// that do not fit the group are traced and stored as they are. Returns 0.
int CloseFaceGroup(Jx3DTessData& tessellation, std::uint32_t& triangle_count, std::uint32_t& start,
                   std::uint16_t kind, std::int32_t& style_index, JxTArray<std::uint8_t>& colors);
