// Exports through the staging file system: every format read back, the module's header texts in the
// library's real output, failed writes that leave no model file, and the root fixes made before export.
#include "writer/export_scene.h"

#include "base/format_codes.h"
#include "tests/support/ai_scene_builder.h"
#include "tests/support/message_support.h"
#include "tests/support/written_files.h"
#include "writer/writer_status.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TFormatCase {
    const char* name;
    int format_code;
    bool text_output;
    const char* extension;
    TWrittenKind kind;
    // Besides the model file.
    const char* other_file;
};

const TFormatCase kFormats[] = {
    {"obj", FormatObj, false, ".obj", TWrittenKind::Obj, ".mtl"},
    {"binary fbx", FormatFbx, false, ".fbx", TWrittenKind::BinaryFbx, nullptr},
    {"text fbx", FormatFbx, true, ".fbx", TWrittenKind::TextFbx, nullptr},
    {"gltf", FormatGltf, true, ".gltf", TWrittenKind::Gltf, ".bin"},
    {"glb", FormatGltf, false, ".glb", TWrittenKind::Glb, nullptr},
};

std::unique_ptr<aiMaterial> NamedMaterial(const char* name, const aiColor4D& diffuse) {
    auto material = MakeAiDiffuseMaterial(diffuse);
    const aiString text(name);
    material->AddProperty(&text, AI_MATKEY_NAME);
    return material;
}

// A triangle and a quad, each with its own material, in two nodes below the root; no vertex repeats, so
// readers keep the counts (3 + 4).
std::unique_ptr<aiScene> TwoMeshScene(float root_scale = 1.0f) {
    TAiSceneParts parts;
    parts.meshes.push_back(
        MakeAiMesh(aiPrimitiveType_TRIANGLE, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    parts.meshes.push_back(MakeAiMesh(aiPrimitiveType_TRIANGLE, {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}},
                                      {{0, 1, 2}, {0, 2, 3}}));
    parts.meshes[0]->mMaterialIndex = 0;
    parts.meshes[1]->mMaterialIndex = 1;
    parts.meshes[0]->mName.Set("triangle");
    parts.meshes[1]->mName.Set("quad");
    parts.materials.push_back(NamedMaterial("red", {1, 0, 0, 1}));
    parts.materials.push_back(NamedMaterial("blue", {0, 0, 1, 1}));
    parts.root = MakeAiNode("model", {});
    parts.root->mTransformation =
        aiMatrix4x4(root_scale, 0, 0, 0, 0, root_scale, 0, 0, 0, 0, root_scale, 0, 0, 0, 0, 1);
    aiNode* children[] = {MakeAiNode("a", {0}).release(), MakeAiNode("b", {1}).release()};
    children[1]->mTransformation = aiMatrix4x4(1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    parts.root->addChildren(2, children);
    return MakeAiScene(std::move(parts));
}

TEST(ExportScene, EveryFormatReadsBackUnderModuleHeaders) {
    for (const TFormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        TScratchDirectory scratch;
        const std::string path = scratch.Sub(std::string("model") + format.extension);
        auto scene = TwoMeshScene();
        ASSERT_EQ(ExportScene(*scene, format.format_code, format.text_output, path), 0);
        if (format.other_file != nullptr) {
            EXPECT_TRUE(PathExists(WithExtension(path, format.other_file)));
        }
        ExpectModuleHeaders(format.kind, path);

        TImported read = Import(path);
        ASSERT_NE(read, nullptr) << aiGetErrorString();
        EXPECT_EQ(read->mNumMeshes, 2u);
        EXPECT_EQ(TotalVertices(*read), 7u);
        const std::set<std::string> names = MaterialNames(*read);
        EXPECT_TRUE(names.count("red") == 1 && names.count("blue") == 1);
    }
}

// The library's text FBX writer pads the base64 of a texture whose size is a multiple of 3 with "====", on
// which Assimp's own reader corrupts its heap; the sizes around it are read back too.
TEST(ExportScene, TextFbxEmbeddedTexturesReadBack) {
    for (const unsigned size : {77u, 78u, 79u}) {
        SCOPED_TRACE(size);
        TScratchDirectory scratch;
        auto scene = TwoMeshScene();
        auto* texture = new aiTexture;
        texture->mWidth = size;
        texture->mHeight = 0;
        std::strcpy(texture->achFormatHint, "png");
        texture->pcData = new aiTexel[(size + 3) / 4]();
        std::memset(texture->pcData, 'x', size);
        texture->mFilename.Set("*0");
        scene->mTextures = new aiTexture* [1] { texture };
        scene->mNumTextures = 1;
        std::vector<aiVector3D> uvs(3);
        SetAiUvs(*scene->mMeshes[0], uvs);
        const aiString reference("*0");
        scene->mMaterials[0]->AddProperty(&reference, AI_MATKEY_TEXTURE_DIFFUSE(0));
        const std::string path = scratch.Sub("model.fbx");
        ASSERT_EQ(ExportScene(*scene, FormatFbx, true, path), 0);
        TImported read = Import(path);
        ASSERT_NE(read, nullptr) << aiGetErrorString();
        ASSERT_EQ(read->mNumTextures, 1u);
        EXPECT_EQ(read->mTextures[0]->mWidth, size);
    }
}

// The root's scale survives FBX as it does OBJ, which places every vertex itself.
TEST(ExportScene, FbxKeepsTheRootTransformation) {
    TScratchDirectory scratch;
    auto obj_scene = TwoMeshScene(25.4f);
    ASSERT_EQ(ExportScene(*obj_scene, FormatObj, false, scratch.Sub("model.obj")), 0);
    TImported obj = Import(scratch.Sub("model.obj"), aiProcess_PreTransformVertices);
    ASSERT_NE(obj, nullptr);
    EXPECT_NEAR(ExtentX(*obj), 7 * 25.4f, 1e-3f);
    for (const bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        const std::string path = scratch.Sub(text ? "text.fbx" : "binary.fbx");
        auto scene = TwoMeshScene(25.4f);
        ASSERT_EQ(ExportScene(*scene, FormatFbx, text, path), 0);
        TImported fbx = Import(path, aiProcess_PreTransformVertices);
        ASSERT_NE(fbx, nullptr) << aiGetErrorString();
        EXPECT_NEAR(ExtentX(*fbx), ExtentX(*obj), 1e-3f);
    }
}

TEST(ExportScene, RootlessGltfGetsAnEmptyRoot) {
    for (const bool text : {true, false}) {
        TScratchDirectory scratch;
        const std::string path = scratch.Sub(text ? "empty.gltf" : "empty.glb");
        aiScene scene;
        ASSERT_EQ(ExportScene(scene, FormatGltf, text, path), 0);
        ASSERT_NE(scene.mRootNode, nullptr);
        EXPECT_EQ(scene.mRootNode->mName.length, 0u);
        ExpectModuleHeaders(text ? TWrittenKind::Gltf : TWrittenKind::Glb, path);
    }
}

// A triangle whose corners lie on one line has a zero normal after import; glTF requires unit normals.
TEST(ExportScene, GltfZeroNormalsGetADirection) {
    for (const bool text : {true, false}) {
        SCOPED_TRACE(text ? "gltf" : "glb");
        TScratchDirectory scratch;
        const std::string path = scratch.Sub(text ? "model.gltf" : "model.glb");
        auto scene = TwoMeshScene();
        SetAiNormals(*scene->mMeshes[0], {{0, 0, 0}, {NAN, 0, 0}, {0, 0, 1}});
        ASSERT_EQ(ExportScene(*scene, FormatGltf, text, path), 0);
        TImported read = Import(path, 0);
        ASSERT_NE(read, nullptr) << aiGetErrorString();
        bool found = false;
        for (unsigned m = 0; m < read->mNumMeshes; ++m) {
            const aiMesh& mesh = *read->mMeshes[m];
            if (std::string(mesh.mName.C_Str()) != "triangle" || mesh.mNormals == nullptr)
                continue;
            found = true;
            for (unsigned v = 0; v < mesh.mNumVertices; ++v)
                EXPECT_NEAR(mesh.mNormals[v].Length(), 1.0f, 1e-6f) << v;
        }
        EXPECT_TRUE(found);
    }
}

TEST(ExportScene, RootlessObjAndFbxAreRefused) {
    TScratchDirectory scratch;
    for (const int code : {FormatObj, FormatFbx}) {
        aiScene scene;
        EXPECT_EQ(ExportScene(scene, code, false, scratch.Sub("empty.x")), StatusWriteFailed);
    }
    EXPECT_TRUE(ListDirectory(scratch.Path()).empty());
}

struct TFailureCase {
    const char* name;
    int format_code;
    bool text_output;
    // Below the scratch directory; prepare makes what stands in the way.
    const char* path;
    void (*prepare)(const TScratchDirectory& scratch);
};

const TFailureCase kFailures[] = {
    {"missing directory", FormatObj, false, "missing/model.obj", [](const TScratchDirectory&) {}},
    {"directory under a regular file", FormatGltf, true, "file/model.gltf",
     [](const TScratchDirectory& scratch) { WriteBytes(scratch.Sub("file"), "x"); }},
    // The OBJ file's temporary is written first; when the MTL file's cannot be made, it goes again.
    {"material file blocked", FormatObj, false, "model.obj",
     [](const TScratchDirectory& scratch) { (void)scratch.Sub("model.mtl", true); }},
    {"buffer file blocked", FormatGltf, true, "model.gltf",
     [](const TScratchDirectory& scratch) { (void)scratch.Sub("model.bin", true); }},
};

TEST(ExportScene, FailedCommitLeavesNoModelFile) {
    for (const TFailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        TScratchDirectory scratch;
        failure.prepare(scratch);
        const std::vector<std::string> before = ListDirectory(scratch.Path());
        auto scene = TwoMeshScene();
        EXPECT_EQ(ExportScene(*scene, failure.format_code, failure.text_output, scratch.Sub(failure.path)),
                  StatusWriteFailed);
        EXPECT_EQ(ListDirectory(scratch.Path()), before);
    }
}

// A full disk: the library ignores its write results, the commit does not. The device itself stays.
TEST(ExportScene, FullDeviceFailsAndStays) {
    struct stat status;
    if (::stat("/dev/full", &status) != 0 || ::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/full";
    for (const bool text : {false, true}) {
        auto scene = TwoMeshScene();
        EXPECT_EQ(ExportScene(*scene, FormatFbx, text, "/dev/full"), StatusWriteFailed);
        ASSERT_EQ(::stat("/dev/full", &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
    }
}

// A disk that fills while the library writes: the export fails, no temporary stays, the old file stays.
TEST(ExportScene, DiskFullWhileWritingFailsAndLeavesNothing) {
    TScratchDirectory scratch;
    const std::string folder = scratch.Sub("small", true);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs";
    const std::string model = folder + "/model.fbx";
    { std::ofstream(model) << "old"; }
    {
        // Every block taken.
        std::ofstream filler(folder + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
        }
    }
    const std::vector<std::string> before = ListDirectory(folder);
    for (const TFormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        auto scene = TwoMeshScene();
        EXPECT_EQ(ExportScene(*scene, c.format_code, c.text_output, folder + "/model" + c.extension),
                  StatusWriteFailed);
        EXPECT_EQ(ListDirectory(folder), before);
    }
    EXPECT_EQ(ReadFileBytes(model), "old");
    EXPECT_EQ(::umount(folder.c_str()), 0);
}

// The meshes go while the library writes, once it has copied them (the files read back whole above, and a
// read of a freed mesh is the sanitizer's); the nodes stay.
TEST(ExportScene, MeshesAreFreedByTheExport) {
    for (const TFormatCase& format : kFormats) {
        SCOPED_TRACE(format.name);
        TScratchDirectory scratch;
        auto scene = TwoMeshScene();
        ASSERT_EQ(ExportScene(*scene, format.format_code, format.text_output,
                              scratch.Sub(std::string("model") + format.extension)),
                  0);
        EXPECT_EQ(scene->mNumMeshes, 0u);
        EXPECT_EQ(scene->mMeshes, nullptr);
        EXPECT_NE(scene->mRootNode, nullptr);
    }
}

} // namespace
