// An export through a new Assimp::Exporter and the buffering file system, then the commit of its files.
#include "writer/export_scene.h"

#include "base/file_utils.h"
#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/phase_times.h"
#include "writer/export_io.h"
#include "writer/fbx_binary.h"
#include "writer/gltf_uris.h"
#include "writer/header_rewrite.h"
#include "writer/writer_status.h"

#include <assimp/Exporter.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

enum class TRewrite { None, ObjHeader, GltfJson, Glb, TextFbx, BinaryFbx };

struct TExportFormat {
    const char* id;
    // The model file's rewrite, and that of the other files the exporter writes (.mtl, .bin).
    TRewrite model;
    TRewrite others;
};

bool FindFormat(int format_code, bool text_output, TExportFormat& format) {
    switch (format_code) {
    case FormatObj:
        format = {"obj", TRewrite::ObjHeader, TRewrite::ObjHeader};
        return true;
    case FormatFbx:
        format = text_output ? TExportFormat{"fbxa", TRewrite::TextFbx, TRewrite::None}
                             : TExportFormat{"fbx", TRewrite::BinaryFbx, TRewrite::None};
        return true;
    case FormatGltf:
        // "gltf2" and "glb2": the ids without the 2 write glTF 1.0.
        format = text_output ? TExportFormat{"gltf2", TRewrite::GltfJson, TRewrite::None}
                             : TExportFormat{"glb2", TRewrite::Glb, TRewrite::None};
        return true;
    default:
        return false;
    }
}

// buffers_dropped is set when a .gltf lost its unused buffers; node_matrices go into glTF files.
[[nodiscard]] bool Rewrite(TRewrite rewrite, std::string& bytes, bool& buffers_dropped,
                           const std::vector<TGltfNodeMatrix>& node_matrices) {
    switch (rewrite) {
    case TRewrite::None:
        return true;
    case TRewrite::ObjHeader:
        RewriteObjHeader(bytes);
        return true;
    case TRewrite::GltfJson:
        if (!RewriteGltfGenerator(bytes) || !WriteGltfNodeMatrices(bytes, node_matrices) ||
            !EncodeGltfUris(bytes))
            return false;
        buffers_dropped = DropUnusedGltfBuffers(bytes);
        return true;
    case TRewrite::Glb:
        return RewriteGlb(bytes, node_matrices);
    case TRewrite::TextFbx:
        RepairTextFbxContent(bytes);
        return RewriteTextFbxCreator(bytes);
    case TRewrite::BinaryFbx:
        return RewriteBinaryFbx(bytes);
    }
    return false;
}

// A new unnamed root with the identity transformation, adopting the old root as its only child.
void AddRootAbove(aiScene& scene) {
    auto root = std::make_unique<aiNode>();
    aiNode* old_root = scene.mRootNode;
    root->addChildren(1, &old_root);
    scene.mRootNode = root.release();
}

[[nodiscard]] bool PrepareRoot(aiScene& scene, int format_code) {
    if (format_code == FormatGltf && scene.mRootNode == nullptr)
        scene.mRootNode = new aiNode();
    if (scene.mRootNode == nullptr)
        return false;
    if (format_code == FormatFbx && !(scene.mRootNode->mTransformation == aiMatrix4x4()))
        AddRootAbove(scene);
    return true;
}

// The nodes in the order of the glTF writer's "nodes" array (each before its children, from the root), and
// those whose matrix it leaves out though it is not exactly the identity.
void GatherLeftOutMatrices(const aiNode& node, std::size_t& index, std::vector<TGltfNodeMatrix>& matrices) {
    const aiMatrix4x4& m = node.mTransformation;
    if (m.IsIdentity() && !(m == aiMatrix4x4()))
        matrices.push_back(TGltfNodeMatrix{index,
                                           {m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2, m.a3, m.b3, m.c3,
                                            m.d3, m.a4, m.b4, m.c4, m.d4}});
    ++index;
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        GatherLeftOutMatrices(*node.mChildren[i], index, matrices);
}

// The numbers written are millimetres, and an FBX file says so in GlobalSettings: centimetres per number.
// The library's writer takes both factors from the scene's metadata.
void DeclareFbxMillimetres(aiScene& scene) {
    constexpr double kCentimetresPerMillimetre = 0.1;
    delete scene.mMetaData;
    scene.mMetaData = aiMetadata::Alloc(2);
    scene.mMetaData->Set(0, "UnitScaleFactor", kCentimetresPerMillimetre);
    scene.mMetaData->Set(1, "OriginalUnitScaleFactor", kCentimetresPerMillimetre);
}

// A zero normal, or one that is not finite, becomes +Z. glTF requires unit normals; and a reader that drops
// a mesh's normals when one is zero (Assimp's FindInvalidData) would flatten every part the mesh joins on
// reading an OBJ back. The import gives a zero normal to a triangle whose corners lie on one line: it has no
// area, so nothing visible changes.
void GiveZeroNormalsADirection(aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        aiMesh& mesh = *scene.mMeshes[m];
        if (mesh.mNormals == nullptr)
            continue;
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            aiVector3D& normal = mesh.mNormals[v];
            const float length = normal.Length();
            if (!std::isfinite(length) || length < 1e-20f)
                normal.Set(0.0f, 0.0f, 1.0f);
        }
    }
}

} // namespace

int ExportScene(aiScene& scene, int format_code, bool text_output, const std::string& path) {
    TPhaseTimes phases;
    TExportFormat format;
    if (!FindFormat(format_code, text_output, format) || !PrepareRoot(scene, format_code))
        return StatusWriteFailed;
    GiveZeroNormalsADirection(scene);
    if (format_code == FormatFbx)
        DeclareFbxMillimetres(scene);
    std::vector<TGltfNodeMatrix> node_matrices;
    if (format_code == FormatGltf) {
        std::size_t index = 0;
        GatherLeftOutMatrices(*scene.mRootNode, index, node_matrices);
    }

    // Keys as the host's writer has always set them; the library's writers read none of them.
    Assimp::ExportProperties properties;
    properties.SetPropertyInteger("bJoinIdentitalVertices", 1);
    properties.SetPropertyInteger("bFindDegenerates", 1);
    properties.SetPropertyInteger("bFindInstances", 1);
    // Export sets "bJoinIdenticalVertices" from these steps: the FBX writer merges its control points only
    // when it is set.
    const unsigned steps = format_code == FormatFbx ? aiProcess_JoinIdenticalVertices : 0u;

    Assimp::Exporter exporter;
    auto* io = new TBufferingIOSystem; // the exporter owns it from here on
    exporter.SetIOHandler(io);
    if (exporter.Export(&scene, format.id, path.c_str(), steps, &properties) != aiReturn_SUCCESS)
        return StatusWriteFailed;
    phases.End(u"write export");

    std::vector<TBufferedFile>& files = io->Files();
    bool has_model_file = false;
    bool buffers_dropped = false;
    for (TBufferedFile& file : files) {
        const bool is_model_file = file.path == path;
        has_model_file = has_model_file || is_model_file;
        if (!file.closed || !Rewrite(is_model_file ? format.model : format.others, file.bytes,
                                     buffers_dropped, node_matrices))
            return StatusWriteFailed;
    }
    if (buffers_dropped) {
        // The .bin of a scene without meshes holds nothing, and nothing names it any more.
        std::erase_if(files,
                      [&path](const TBufferedFile& file) { return file.path != path && file.bytes.empty(); });
    }
    phases.End(u"write rewrite");
    if (!has_model_file)
        return StatusWriteFailed;
    // The model file last: it never names a side file that is not there yet.
    std::stable_partition(files.begin(), files.end(),
                          [&path](const TBufferedFile& file) { return file.path != path; });
    TCommitFailure failure;
    if (!WriteFilesOrNone(files, failure)) {
        const std::u16string wide_path = WidePathFromOsBytes(failure.path);
        gIoAndProgress.error(nullptr, u"Model file cannot be written: %s (%S)\n", wide_path.c_str(),
                             std::strerror(failure.error));
        return StatusWriteFailed;
    }
    phases.End(u"write commit");
    return 0;
}
