// Checks on the files a write left on disk: the module's header texts in each format, the glTF binary
// layout, Assimp's read-back, and file helpers.
#pragma once

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>

// A file's bytes; empty when it cannot be read.
[[nodiscard]] std::string ReadFileBytes(const std::string& path);
// Whether anything (a file, a directory, a device) exists at path.
[[nodiscard]] bool PathExists(const std::string& path);
[[nodiscard]] std::size_t CountOccurrences(std::string_view text, std::string_view pattern);
// path without its extension (the last dot after the last '/'), then extension.
[[nodiscard]] std::string WithExtension(const std::string& path, const char* extension);

enum class TWrittenKind { Obj, BinaryFbx, TextFbx, Gltf, Glb };

// The five outputs a model can be written to: a short name for folders and traces, the model file's
// extension, and whether the write asks for text FBX.
struct TOutputKind {
    const char* name;
    const char* extension;
    bool ascii;
    TWrittenKind kind;
};
inline constexpr TOutputKind kOutputKinds[] = {
    {"obj", ".obj", false, TWrittenKind::Obj},         {"binary-fbx", ".fbx", false, TWrittenKind::BinaryFbx},
    {"text-fbx", ".fbx", true, TWrittenKind::TextFbx}, {"gltf", ".gltf", false, TWrittenKind::Gltf},
    {"glb", ".glb", false, TWrittenKind::Glb},
};
[[nodiscard]] constexpr bool IsGltfKind(TWrittenKind kind) {
    return kind == TWrittenKind::Gltf || kind == TWrittenKind::Glb;
}

// GoogleTest expectations: the files written for path (the .mtl beside an OBJ) begin with, or hold, exactly
// the module's header texts, and the library's own creator text is in none of them (the comment block of a
// text FBX aside). For .glb also that the header's length is the file size and every chunk length a
// multiple of 4.
void ExpectModuleHeaders(TWrittenKind kind, const std::string& path);

// The JSON chunk of a .glb file; empty when the file does not have one where it belongs.
[[nodiscard]] std::string GlbJson(const std::string& bytes);

struct TImportDeleter {
    void operator()(const aiScene* scene) const;
};
using TImported = std::unique_ptr<const aiScene, TImportDeleter>;

// Assimp's import of a written file; null when it cannot read it.
[[nodiscard]] TImported Import(const std::string& path, unsigned steps = aiProcess_JoinIdenticalVertices);
// The names of the scene's materials.
[[nodiscard]] std::set<std::string> MaterialNames(const aiScene& scene);
[[nodiscard]] unsigned TotalVertices(const aiScene& scene);
// The extent along x of all the meshes' vertices: placed by the node tree when the scene was imported with
// aiProcess_PreTransformVertices.
[[nodiscard]] float ExtentX(const aiScene& scene);

// Runs the Khronos glTF validator (installed in the build tree) on a .gltf or .glb file: its report in
// output, and whether it found no error. Without the validator it says so in output and returns true, and
// the running test ends skipped unless another check fails it; where the environment holds
// JX_REQUIRE_GLTF_VALIDATOR (./test.sh sets it) it returns false.
[[nodiscard]] bool ValidateGltf(const std::string& path, std::string& output);
