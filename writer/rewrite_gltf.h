// glTF files as the library wrote them, text and binary, rewritten: the module's generator, the node matrices
// the library left out, no buffer that nothing points into, and the binary chunks padded and counted.
#pragma once

#include "writer/rewrite_splice.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The "generator" string of the top-level "asset" object becomes GltfGeneratorText, JSON-escaped. False,
// with the text unchanged, when the JSON has no such string where the library puts it.
[[nodiscard]] bool RewriteGltfGenerator(std::string& json);
// The top-level "buffers" member removed when there is no "bufferViews" member, so that nothing can point
// into a buffer: an empty scene gets a buffer of length 0 from the library, which glTF forbids. True when
// it was removed.
[[nodiscard]] bool DropUnusedGltfBuffers(std::string& json);
// A node's matrix that the library's glTF writer left out (it omits one within 0.01 of the identity): the
// node's index in the "nodes" array and its 16 numbers column after column, as glTF orders them.
struct TGltfNodeMatrix {
    std::size_t node;
    std::array<float, 16> columns;
};
// Each listed node without a "matrix" member gets one, its numbers written so that they read back exactly.
// False, with the text unchanged, when the JSON has no "nodes" array of objects holding every listed node.
[[nodiscard]] bool WriteGltfNodeMatrices(std::string& json, const std::vector<TGltfNodeMatrix>& matrices);
// The extents in json (quotes included) of the string value of member in each object of the top-level
// array, in order; none without that array. False for what the scan cannot read.
[[nodiscard]] bool FindArrayMemberStrings(std::string_view json, std::string_view array,
                                          std::string_view member,
                                          std::vector<std::pair<std::size_t, std::size_t>>& strings);
// The JSON chunk rewritten as above (node matrices included) and padded with spaces to a multiple of 4; the
// BIN chunk copied and padded with zeros to its length (the library may leave out up to three padding bytes)
// and to a multiple of 4, or left out with the unused buffers; chunk lengths and total recomputed. False,
// with the bytes unchanged, for what is not a glTF 2 binary file as the library writes it.
[[nodiscard]] bool RewriteGlb(std::string& bytes, const std::vector<TGltfNodeMatrix>& node_matrices = {});
// The same as a splice over source: only the JSON chunk is read.
[[nodiscard]] bool PlanGlb(const TByteSource& source, const std::vector<TGltfNodeMatrix>& node_matrices,
                           TSplice& splice);
