// Writing a finished Assimp scene as one of the module's output formats, under the module's header texts.
#pragma once

#include <string>

struct aiScene;

// Writes scene to path (UTF-8) for the format code: FormatObj (OBJ with its MTL file), FormatFbx (text FBX
// when text_output, else binary) or FormatGltf (.gltf with .bin when text_output, else .glb). The files reach
// the disk only after the library has written them all and they carry the module's header texts; a failure
// at any step gives StatusWriteFailed and leaves no model file (nor changes one that was there). Only a
// failure to put the files on disk sends an error, naming the file and the reason. 0 when written.
//
// Before writing, a glTF scene without a root node gets an empty unnamed one (the library's scene copy
// aborts the process on a rootless scene), and an FBX root whose transformation is not exactly the
// identity gets an unnamed identity root above it (the library's FBX writer drops the root's
// transformation, which carries the unit scale). Other formats need a root node. For glTF, which requires
// unit normals, a zero or non-finite normal becomes +Z. The scene's meshes are deleted (mNumMeshes 0) as soon
// as the library has copied them, before it writes: nothing after that needs them.
[[nodiscard]] int ExportScene(aiScene& scene, int format_code, bool text_output, const std::string& path);
