// An export through a new Assimp::Exporter and the staging file system, then the commit of its files.
#include "writer/export_scene.h"

#include "base/file_utils.h"
#include "base/format_codes.h"
#include "base/io_and_progress.h"
#include "base/phase_times.h"
#include "writer/export_io.h"
#include "writer/gltf_uris.h"
#include "writer/rewrite_fbx_binary.h"
#include "writer/rewrite_fbx_text.h"
#include "writer/rewrite_gltf.h"
#include "writer/rewrite_obj.h"
#include "writer/rewrite_splice.h"
#include "writer/writer_status.h"

#include <assimp/Exporter.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <vector>

namespace {

enum class TRewrite { None, ObjHeader, GltfJson, Glb, TextFbx, BinaryFbx };

// The steps in which the binary FBX walk lets go of the pages it has passed: whole pages, and a few system
// calls for a large file.
constexpr std::size_t kLetGoBytes = std::size_t{1} << 20;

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

// How a staged file reaches its target: the rewrite planned (every parse done, so that only reading and
// writing is left for the commit), into output's write function. buffers_dropped is set when a .gltf lost
// its unused buffers; node_matrices go into glTF files. The text formats are read whole (.gltf JSON is small,
// text FBX repairs lines anywhere); the others are copied from the staged file as they are written.
[[nodiscard]] bool PlanRewrite(TRewrite rewrite, const TStagedFile& file, bool& buffers_dropped,
                               const std::vector<TGltfNodeMatrix>& node_matrices, TOutputFile& output) {
    const TFileSource source(file.fd.Get(), file.size);
    output.path = file.path;
    const auto write_splice = [&output, &source](std::shared_ptr<TSplice> splice) {
        output.write = [source, splice](TByteSink& sink) { return splice->WriteTo(source, sink); };
        return true;
    };
    const auto write_text = [&output](std::shared_ptr<std::string> text) {
        output.write = [text](TByteSink& sink) { return sink.Write(*text); };
        return true;
    };
    auto splice = std::make_shared<TSplice>();
    auto text = std::make_shared<std::string>();
    switch (rewrite) {
    case TRewrite::None:
        splice->Copy(0, file.size);
        return write_splice(splice);
    case TRewrite::ObjHeader:
        return PlanObjHeader(source, *splice) && write_splice(splice);
    case TRewrite::GltfJson:
        if (!source.ReadAt(0, file.size, *text) || !RewriteGltfGenerator(*text) ||
            !WriteGltfNodeMatrices(*text, node_matrices) || !EncodeGltfUris(*text))
            return false;
        buffers_dropped = DropUnusedGltfBuffers(*text);
        return write_text(text);
    case TRewrite::Glb:
        return PlanGlb(source, node_matrices, *splice) && write_splice(splice);
    case TRewrite::TextFbx:
        if (!source.ReadAt(0, file.size, *text))
            return false;
        RepairTextFbxContent(*text);
        return RewriteTextFbxCreator(*text) && write_text(text);
    case TRewrite::BinaryFbx: {
        // The walk reads the record headers through a mapping; the array data it passes over stays on disk.
        // The kernel maps the pages around each one read as well: those the walk has passed are let go as
        // it goes, or the mapping would add much of the file to the process's memory at its highest.
        if (file.size == 0)
            return false;
        void* mapped = ::mmap(nullptr, file.size, PROT_READ, MAP_PRIVATE, file.fd.Get(), 0);
        if (mapped == MAP_FAILED)
            return false;
        (void)::madvise(mapped, file.size, MADV_RANDOM);
        std::size_t let_go = 0;
        const auto let_go_before = [mapped, &let_go](std::size_t passed) {
            const std::size_t below = passed / kLetGoBytes * kLetGoBytes;
            if (below <= let_go)
                return;
            (void)::madvise(static_cast<char*>(mapped) + let_go, below - let_go, MADV_DONTNEED);
            let_go = below;
        };
        const bool planned = PlanBinaryFbx(std::string_view(static_cast<const char*>(mapped), file.size),
                                           *splice, let_go_before);
        ::munmap(mapped, file.size);
        return planned && write_splice(splice);
    }
    }
    return false;
}

// The meshes are the largest part of the scene, and nothing after the library's copy of them reads them:
// not the library (see TFreeMeshesOnceCopied), nor the rewrite and the commit, which need only the node
// matrices gathered before.
void FreeMeshes(aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        delete scene.mMeshes[m];
    delete[] scene.mMeshes;
    scene.mMeshes = nullptr;
    scene.mNumMeshes = 0;
}

// The exporter copies the scene first and works on the copy alone; it reports step 1 of its 4 right after
// the copy, and from there on reads only the scene's private data. The meshes go then, so that the
// library's own data (the joined vertices and the FBX node tree, the glTF buffer, the OBJ text) takes their
// room rather than adding to them. Owned and deleted by the exporter.
class TFreeMeshesOnceCopied final : public Assimp::ProgressHandler {
public:
    explicit TFreeMeshesOnceCopied(aiScene& scene) : scene_(scene) {}
    bool Update(float) override { return true; }
    void UpdateFileWrite(int step, int) override {
        if (step >= 1)
            FreeMeshes(scene_);
    }

private:
    aiScene& scene_;
};

void ReportWriteFailure(const std::string& path, int error) {
    const std::u16string wide_path = WidePathFromOsBytes(path);
    gIoAndProgress.error(nullptr, u"Model file cannot be written: %s (%S)\n", wide_path.c_str(),
                         std::strerror(error));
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
    auto* io = new TStagingIOSystem; // the exporter owns it from here on
    exporter.SetIOHandler(io);
    exporter.SetProgressHandler(new TFreeMeshesOnceCopied(scene));
    const bool exported =
        exporter.Export(&scene, format.id, path.c_str(), steps, &properties) == aiReturn_SUCCESS;
    FreeMeshes(scene);
    if (!exported)
        return StatusWriteFailed;
    phases.End(u"write export");

    const std::deque<TStagedFile>& staged = io->Files();
    // The library ignores its write results: a write that failed (a full disk) fails the export here.
    for (const TStagedFile& file : staged) {
        if (file.error != 0) {
            ReportWriteFailure(file.path, file.error);
            return StatusWriteFailed;
        }
    }
    std::vector<TOutputFile> files;
    std::vector<std::size_t> sizes;
    bool has_model_file = false;
    bool buffers_dropped = false;
    for (const TStagedFile& file : staged) {
        const bool is_model_file = file.path == path;
        has_model_file = has_model_file || is_model_file;
        TOutputFile output;
        if (!file.closed || !PlanRewrite(is_model_file ? format.model : format.others, file, buffers_dropped,
                                         node_matrices, output))
            return StatusWriteFailed;
        files.push_back(std::move(output));
        sizes.push_back(file.size);
    }
    if (buffers_dropped) {
        // The .bin of a scene without meshes holds nothing, and nothing names it any more.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i].path != path && sizes[i] == 0)
                continue;
            if (kept != i)
                files[kept] = std::move(files[i]);
            ++kept;
        }
        files.resize(kept);
    }
    phases.End(u"write rewrite");
    if (!has_model_file)
        return StatusWriteFailed;
    // The model file last: it never names a side file that is not there yet.
    std::stable_partition(files.begin(), files.end(),
                          [&path](const TOutputFile& file) { return file.path != path; });
    TCommitFailure failure;
    if (!WriteFilesOrNone(files, failure)) {
        ReportWriteFailure(failure.path, failure.error);
        return StatusWriteFailed;
    }
    phases.End(u"write commit");
    return 0;
}
