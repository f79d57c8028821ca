// Sizes and placements as the next program sees them: Collada and FBX files in several units, with nodes
// turned, scaled and shifted by less than 1 %, read through the loaded module and written in all five forms;
// every output read back by Assimp must give the source's corners, in metres.
#include "hostapp/host_callbacks.h"
#include "hostapp/host_convert.h"
#include "reader/read_driver.h"
#include "tests/e2e/loaded_host.h"
#include "tests/e2e/read_fixtures.h"
#include "tests/support/ai_scene_builder.h"
#include "tests/support/message_support.h"
#include "tests/support/written_files.h"

#include <assimp/Exporter.hpp>
#include <assimp/cimport.h>
#include <assimp/metadata.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The host as jxhost builds it, with its own callbacks.
TLoadedHost& Host() {
    return LoadedHost(HostCallbacks(THostCallbackOptions{}));
}

// A cube of edge 2 with its low corner at (x, 0, 0).
std::unique_ptr<aiMesh> Cube(float x) {
    std::vector<aiVector3D> corners;
    for (int i = 0; i < 8; ++i)
        corners.emplace_back(x + 2.0f * (i & 1), 2.0f * ((i >> 1) & 1), 2.0f * ((i >> 2) & 1));
    const std::vector<std::vector<unsigned>> faces = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                                      {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                                      {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    auto mesh = MakeAiMesh(aiPrimitiveType_TRIANGLE, corners, faces);
    SetAiNormals(*mesh, std::vector<aiVector3D>(8, aiVector3D(0, 0, 1)));
    return mesh;
}

// Three cubes apart, each below a node whose matrix IsIdentity takes for the identity: turned by 0.5
// degrees about z, scaled by 1.008, shifted by 0.004.
std::unique_ptr<aiScene> NearIdentityScene() {
    TAiSceneParts parts;
    parts.materials.push_back(MakeAiDiffuseMaterial(aiColor4D(0.5f, 0.5f, 0.5f, 1.0f)));
    parts.root = MakeAiNode("cubes", {});
    aiMatrix4x4 placements[3];
    aiMatrix4x4::RotationZ(0.5f * float(M_PI) / 180.0f, placements[0]);
    aiMatrix4x4::Scaling(aiVector3D(1.008f), placements[1]);
    aiMatrix4x4::Translation(aiVector3D(0.004f, 0.004f, 0.0f), placements[2]);
    const char* names[] = {"turned", "scaled", "shifted"};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_TRUE(placements[i].IsIdentity());
        parts.meshes.push_back(Cube(10.0f * float(i) + 10.0f));
        auto node = MakeAiNode(names[i], {i});
        node->mTransformation = placements[i];
        aiNode* children[] = {node.release()};
        parts.root->addChildren(1, children);
    }
    return MakeAiScene(std::move(parts));
}

void ExportFixture(const aiScene& scene, const char* format, const std::string& path) {
    Assimp::Exporter exporter;
    ASSERT_EQ(exporter.Export(&scene, format, path), AI_SUCCESS) << exporter.GetErrorString();
}

// The text with the first from after key replaced by to.
std::string Patched(std::string text, const std::string& key, const std::string& from,
                    const std::string& to) {
    const std::size_t at = text.find(key);
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t value = text.find(from, at);
    EXPECT_NE(value, std::string::npos) << from;
    return text.replace(value, from.size(), to);
}

std::string WithoutLines(const std::string& text, const std::string& key) {
    std::string kept;
    std::size_t line = 0;
    while (line < text.size()) {
        std::size_t end = text.find('\n', line);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view whole = std::string_view(text).substr(line, end - line);
        if (whole.find(key) == std::string_view::npos)
            kept += whole;
        line = end;
    }
    return kept;
}

// Metres per number of what Assimp read: FBX says centimetres per number, OBJ from us is millimetres,
// Collada (converted by Assimp) and glTF are metres.
double MetresPerNumber(const aiScene& scene, const std::string& path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".obj")
        return 0.001;
    if (extension != ".fbx")
        return 1.0;
    double factor = 1.0;
    float narrow = 0.0f;
    if (scene.mMetaData != nullptr && !scene.mMetaData->Get("UnitScaleFactor", factor))
        factor = scene.mMetaData->Get("UnitScaleFactor", narrow) ? narrow : 1.0;
    return factor / 100.0;
}

using TPoint = std::array<double, 3>;

void GatherPoints(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent, double metres,
                  std::vector<TPoint>& points) {
    const aiMatrix4x4 world = parent * node.mTransformation;
    for (unsigned m = 0; m < node.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[m]];
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D p = world * mesh.mVertices[v];
            points.push_back({p.x * metres, p.y * metres, p.z * metres});
        }
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        GatherPoints(scene, *node.mChildren[i], world, metres, points);
}

bool Near(const TPoint& a, const TPoint& b, double tolerance) {
    return std::fabs(a[0] - b[0]) <= tolerance && std::fabs(a[1] - b[1]) <= tolerance &&
           std::fabs(a[2] - b[2]) <= tolerance;
}

// The distinct corners in world space and metres, as Assimp reads the file with the reader's steps, in
// order: however a writer splits or joins meshes and vertices, the 24 corners of the three cubes remain.
std::vector<TPoint> CornersInMetres(const std::string& path, double tolerance) {
    TImported scene = Import(path, kImportSteps);
    EXPECT_NE(scene, nullptr) << path << ": " << aiGetErrorString();
    std::vector<TPoint> points;
    if (scene == nullptr || scene->mRootNode == nullptr)
        return points;
    GatherPoints(*scene, *scene->mRootNode, aiMatrix4x4(), MetresPerNumber(*scene, path), points);
    std::sort(points.begin(), points.end());
    std::vector<TPoint> corners;
    for (const TPoint& point : points) {
        if (corners.empty() || !Near(corners.back(), point, tolerance))
            corners.push_back(point);
    }
    return corners;
}

struct TSource {
    const char* name;
    const char* file;
    double unit; // the model's, in millimetres per number
};

class FaithfulSizes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Host().ready) << Host().error;
        temporary_ = std::make_unique<TScopedEnvironment>("TMPDIR", scratch_.Sub("tmp", true).c_str());
    }

    // The sources: Collada in centimetres and in units of 1.005 m, text FBX with UnitScaleFactor 1, 100 and
    // none.
    std::vector<TSource> WriteSources() {
        std::unique_ptr<aiScene> scene = NearIdentityScene();
        const std::string dae = scratch_.Sub("cm.dae");
        ExportFixture(*scene, "collada", dae);
        const std::string collada = ReadFileBytes(dae);
        WriteFixtureFile(dae, Patched(collada, "<unit", "meter=\"1\"", "meter=\"0.01\""));
        // A root scale that IsIdentity takes for none.
        WriteFixtureFile(scratch_.Sub("m1005.dae"),
                         Patched(collada, "<unit", "meter=\"1\"", "meter=\"1.005\""));

        const std::string fbx = scratch_.Sub("usf1.fbx");
        ExportFixture(*scene, "fbxa", fbx);
        const std::string text = ReadFileBytes(fbx);
        WriteFixtureFile(scratch_.Sub("usf100.fbx"),
                         Patched(text, "\"UnitScaleFactor\"", "\"\", 1\n", "\"\", 100\n"));
        WriteFixtureFile(scratch_.Sub("none.fbx"), WithoutLines(WithoutLines(text, "\"UnitScaleFactor\""),
                                                                "\"OriginalUnitScaleFactor\""));
        return {{"collada cm", "cm.dae", 1000.0},
                {"collada 1.005 m", "m1005.dae", 1000.0},
                {"fbx factor 1", "usf1.fbx", 10.0},
                {"fbx factor 100", "usf100.fbx", 1000.0},
                {"fbx without factor", "none.fbx", 10.0}};
    }

    void Write(JxModelFile& model, const TOutputKind& output, const std::string& path) {
        TConvertFlags flags;
        flags.ascii = output.ascii;
        TWriterChoice choice{};
        ASSERT_TRUE(SelectWriter(path, choice));
        std::string error;
        void* writer = Host().module.Bind(choice.entry, error);
        ASSERT_NE(writer, nullptr) << error;
        THostWriterData data(choice, flags, path, HostCallbacks(THostCallbackOptions{}));
        ASSERT_EQ(CallWriter(writer, model, data.Get()), 0);
    }

    TScratchDirectory scratch_;
    std::unique_ptr<TScopedEnvironment> temporary_;
};

void ExpectSameCorners(const std::vector<TPoint>& got, const std::vector<TPoint>& want, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[i][k], want[i][k], tolerance) << "corner " << i << " coordinate " << k;
    }
}

TEST_F(FaithfulSizes, EveryOutputKeepsTheSourcesSizeAndSmallPlacements) {
    for (const TSource& source : WriteSources()) {
        SCOPED_TRACE(source.name);
        const std::string source_path = scratch_.Sub(source.file);
        // Float numbers of models some tens of units across; the smallest change sought is 0.004 units.
        const std::vector<TPoint> expected = CornersInMetres(source_path, 1e-9);
        ASSERT_EQ(expected.size(), 24u);
        const double tolerance = 1e-5 * std::fabs(expected.back()[0]);

        THostVerdict verdict = Host().readers.Probe(source_path);
        ASSERT_NE(verdict.reader, nullptr);
        JxCountedPtr<JxModelFile> model(new JxModelFile());
        std::string failure;
        std::size_t left_open = 0;
        ASSERT_TRUE(Host().readers.Read(*verdict.reader, source_path, *model, failure, left_open)) << failure;
        double unit = 0.0;
        ASSERT_EQ(model->GetUnit(unit), 0);
        EXPECT_EQ(unit, source.unit);

        for (const TOutputKind& output : kOutputKinds) {
            SCOPED_TRACE(output.name);
            const std::string path =
                scratch_.Sub(std::string(source.file) + "-" + output.name, true) + "/out" + output.extension;
            Write(*model, output, path);
            ExpectSameCorners(CornersInMetres(path, tolerance), expected, tolerance);
            if (output.kind == TWrittenKind::BinaryFbx || output.kind == TWrittenKind::TextFbx) {
                TImported written = Import(path, kImportSteps);
                ASSERT_NE(written, nullptr);
                EXPECT_NEAR(MetresPerNumber(*written, path), 0.001, 1e-10) << "not declared as millimetres";
            }
            if (IsGltfKind(output.kind)) {
                std::string report;
                EXPECT_TRUE(ValidateGltf(path, report)) << report;
            }
        }
        model->Clear();
    }
}

} // namespace
