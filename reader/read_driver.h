// The read behind the four read entries: Assimp's import with fixed settings, the conversion, and the
// completion of the model.
#pragma once

#include "host/jx_holders.h"
#include "host/jx_model_file.h"
#include "host/jx_product.h"
#include "host/jx_reader_records.h"
#include "reader/obj_mtllib.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The post-processing steps of every import; never JoinIdenticalVertices nor GenSmoothNormals.
inline constexpr unsigned kImportSteps =
    aiProcess_Triangulate | aiProcess_GenNormals | aiProcess_LimitBoneWeights |
    aiProcess_ValidateDataStructure | aiProcess_SortByPType | aiProcess_FindInvalidData |
    aiProcess_GenUVCoords | aiProcess_TransformUVCoords | aiProcess_FindInstances;
static_assert(kImportSteps == 0x1E8628);

struct TAiSceneRelease {
    void operator()(const aiScene* scene) const;
};
// An imported scene, released through Assimp.
using TAiSceneHolder = std::unique_ptr<const aiScene, TAiSceneRelease>;

// Imports the file at the path (the file system's bytes, OsPathOf) with the reader's properties and steps,
// through a file system made in files that opens regular files only and, for an OBJ file (format code 38)
// whose "mtllib" statement has colons after the keyword, shows them as blanks: Assimp keeps it with the
// scene, so it must outlive the holder. The import guards look at the file first: damage that Assimp would
// not survive gives null and damage names it. Null with damage empty when Assimp gives no scene; its error
// text is then aiGetErrorString's.
[[nodiscard]] TAiSceneHolder ImportScene(const char* os_path, int format_code,
                                         std::optional<TImportFileSystem>& files, std::string& damage);

// Reads the file that the record names into the model: progress mode 1, the import, the conversion (which
// ends the import phase and runs mode 3), then the completion. A failed import sends Assimp's error text,
// or the import guards' account of the damage, to the error callback, ends the import phase and leaves the
// model untouched; so does a scene the conversion refuses, with its own error. Yields a reference to the
// model's first product, or null. Kernel exceptions pass through; the scene is released on every way out.
[[nodiscard]] JxCountedPtr<JxProductOccurrence>
ReadScene(std::uint64_t load_value, const JxInfoLoadFile& record, JxModelFile& model, int format_code);

// Millimetres per number of the imported scene, the model's unit: 1000 for Collada (Assimp gives metres), 10
// times the file's UnitScaleFactor for FBX (centimetres per number; 10 when it is missing, not finite or not
// positive), for 3DS what undoes the master scale Assimp applied on the root, 1.0 for OBJ.
[[nodiscard]] double ModelUnitOf(const aiScene& scene, int format_code);

// The end of a read that gave a scene: format code, the unit, modeller information (format, 0) replacing
// the previous one, a loaded product with the load value for each product in order, the file name from
// the path's bytes (as PathFromOsBytes makes them text), then the kernel's post-processing pass with the load
// value (and its result completed). Yields a reference to the first product, or null when the model has none.
[[nodiscard]] JxCountedPtr<JxProductOccurrence> CompleteModel(JxModelFile& model, int format_code,
                                                              double unit, const char* os_path,
                                                              std::uint64_t load_value);
