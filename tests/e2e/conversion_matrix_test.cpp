// The conversion matrix over real models: each model of the expectations table read through the loaded
// module as jxhost reads it, then written by every writer with textures as files and embedded; each output
// checked for its status, header texts, what Assimp reads back, its textures and, for glTF, the validator.
// For a few models every corner of every output is compared with Assimp's import of the source.
#include "base/image_decode.h"
#include "hostapp/host_callbacks.h"
#include "hostapp/host_convert.h"
#include "kernel/jx_kernel_testing.h"
#include "reader/read_driver.h"
#include "tests/e2e/corner_compare.h"
#include "tests/e2e/loaded_host.h"
#include "tests/e2e/written_checks.h"
#include "tests/support/message_support.h"
#include "tests/support/written_files.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kModelsDir = "/usr/share/assimp/models";
const std::string kTablePath = JX_SOURCE_DIR "/tests/e2e/models_expected.txt";
constexpr int kWriteFailed = -2006;

struct TExpectation {
    std::string folder; // "models" (the package) or "fixtures" (tests/fixtures)
    std::string path;   // inside the folder
    std::string expect; // "read", "probe=STATUS" or "read-fails"
    std::string reason;

    std::string FullPath() const {
        return (folder == "fixtures" ? std::string(JX_FIXTURE_DIR) : kModelsDir) + "/" + path;
    }
};

void PrintTo(const TExpectation& e, std::ostream* out) {
    *out << e.folder << "/" << e.path;
}

std::vector<TExpectation> LoadTable() {
    std::vector<TExpectation> table;
    std::ifstream in(kTablePath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        TExpectation e;
        fields >> e.folder >> e.path >> e.expect;
        std::getline(fields >> std::ws, e.reason);
        table.push_back(e);
    }
    return table;
}

const std::vector<TExpectation>& Table() {
    static const std::vector<TExpectation> table = LoadTable();
    return table;
}

// The host as jxhost builds it, with its own callbacks.
TLoadedHost& Host() {
    return LoadedHost(HostCallbacks(THostCallbackOptions{}));
}

struct TCounts {
    std::uint64_t triangles = 0;
    std::uint64_t lines = 0;
    std::uint64_t points = 0;
    std::uint64_t polygons = 0; // faces of more than three corners: a writer never makes them

    bool operator==(const TCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TCounts& c) {
    return out << "triangles=" << c.triangles << " lines=" << c.lines << " points=" << c.points
               << " polygons=" << c.polygons;
}

std::uint64_t FieldOf(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    return at == std::string::npos ? 0 : std::strtoull(line.c_str() + at + key.size() + 2, nullptr, 10);
}

// What the model holds, each occurrence of a shared part counted: the dump lists a part's items under every
// occurrence. Wire segments come from the summary, which counts a shared part once.
struct TModelFacts {
    TCounts counts;
    std::uint64_t occurrences = 0;
    std::uint64_t parts = 0;
    std::uint64_t styles = 0;
    std::uint64_t pictures = 0;
    bool shared_wires = false; // a wire part is shared: its segments are not comparable per occurrence
};

TModelFacts FactsOf(const JxModelFile& model) {
    TModelFacts facts;
    std::istringstream dump(JxKernelDump(model));
    std::string line;
    std::uint64_t wire_items = 0;
    while (std::getline(dump, line)) {
        const std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos)
            continue;
        const std::string trimmed = line.substr(indent);
        if (trimmed.rfind("face kind=", 0) == 0)
            facts.counts.triangles += FieldOf(trimmed, "triangles");
        else if (trimmed.rfind("JxPointSet ", 0) == 0)
            facts.counts.points += FieldOf(trimmed, "points");
        else if (trimmed.rfind("JxPolyWire ", 0) == 0)
            ++wire_items;
        else if (trimmed.rfind("summary:", 0) == 0) {
            facts.counts.lines = FieldOf(trimmed, "wires");
            facts.occurrences = FieldOf(trimmed, "occurrences");
            facts.parts = FieldOf(trimmed, "parts");
            facts.styles = FieldOf(trimmed, "styles");
            facts.pictures = FieldOf(trimmed, "pictures");
        }
    }
    facts.shared_wires = wire_items > 0 && facts.occurrences > facts.parts + 1;
    return facts;
}

void CountNode(const aiScene& scene, const aiNode& node, TCounts& counts) {
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const unsigned corners = mesh.mFaces[f].mNumIndices;
            (corners == 3   ? counts.triangles
             : corners == 2 ? counts.lines
             : corners == 1 ? counts.points
                            : counts.polygons)++;
        }
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        CountNode(scene, *node.mChildren[i], counts);
}

// What Assimp reads back of one output, each node's meshes counted where they are placed.
struct TReadBack {
    TCounts counts;
    std::set<std::string> materials;  // names of the materials the meshes use
    std::set<std::string> references; // texture references of those materials
};

TReadBack ReadBackFacts(const aiScene& scene) {
    TReadBack facts;
    CountNode(scene, *scene.mRootNode, facts.counts);
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMaterial* material = scene.mMaterials[scene.mMeshes[m]->mMaterialIndex];
        aiString name;
        if (aiGetMaterialString(material, AI_MATKEY_NAME, &name) == aiReturn_SUCCESS)
            facts.materials.insert(name.C_Str());
        for (int type = aiTextureType_NONE; type <= aiTextureType_UNKNOWN; ++type) {
            const auto texture_type = static_cast<aiTextureType>(type);
            for (unsigned t = 0; t < aiGetMaterialTextureCount(material, texture_type); ++t) {
                aiString path;
                if (aiGetMaterialTexture(material, texture_type, t, &path, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr) == aiReturn_SUCCESS)
                    facts.references.insert(path.C_Str());
            }
        }
    }
    return facts;
}

// The .png and .jpg files under dir.
std::vector<std::string> TextureFilesUnder(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".png" || extension == ".jpg"))
            files.push_back(entry.path().string());
    }
    return files;
}

// Assimp's FBX writer stores the emissive colour only under the old name "Emissive", which its FBX reader
// does not read: what the next program sees is black whatever the model held.
constexpr bool EmissiveReadBack(TWrittenKind kind) {
    return kind != TWrittenKind::BinaryFbx && kind != TWrittenKind::TextFbx;
}

// Models whose every corner is compared with Assimp's own import of the source, and what their corners carry
// that every output must keep. A few only: the matrix runs twice in CI.
struct TCornerModel {
    const char* path;
    bool uvs;    // a textured material: every output carries the UVs
    bool colors; // vertex colours: every output carries them
};
const TCornerModel kCornerModels[] = {
    {"Collada/duck.dae", true, false}, // smooth normals below a rotated root
    // Several textured materials. Its teeth hold triangles without area, whose zero normals must not reach
    // the OBJ output: it names no groups, so the re-read joins the teeth with the legs of the same material,
    // and FindInvalidData would replace the normals of the whole joined mesh by flat ones.
    {"OBJ/spider.obj", true, false},
    {"3DS/test1.3ds", true, false},                           // textured parts below moved nodes, specular
    {"FBX/embedded_ascii/box.FBX", true, false},              // an embedded texture
    {"FBX/phong_cube.fbx", false, false},                     // specular and emissive colours
    {"FBX/cubes_with_mirroring_and_pivot.fbx", false, false}, // mirrored and pivoted nodes
    {"OBJ/cube_with_vertexcolors.obj", false, true},
    {"Collada/kwxport_test_vcolors.dae", false, true},
};

const TCornerModel* CornerModelOf(const TExpectation& e) {
    for (const TCornerModel& model : kCornerModels) {
        if (e.folder == "models" && e.path == model.path)
            return &model;
    }
    return nullptr;
}

// The source as the module's reader sees it, before its conversion.
struct TCornerSource {
    const TCornerModel& model;
    TImported scene;
    std::vector<TWorldTriangle> triangles;
};

// Every corner of the output against the source, and the colours of the materials they use, as Assimp reads
// the output with the reader's steps.
void ExpectSameCorners(const TCornerSource& source, const TOutputKind& written, const std::string& path,
                       const std::string& name) {
    TImported output = Import(path, kImportSteps);
    ASSERT_NE(output, nullptr) << aiGetErrorString();
    const TCornerReport report = CompareCorners(source.triangles, WorldTriangles(*output));
    std::printf("[%s %s] corners: scale %.6g, %zu of %zu triangles matched; compared: normals %zu, uvs %zu, "
                "colours %zu, material pairs %zu\n",
                source.model.path, name.c_str(), report.scale, report.matched, report.source_triangles,
                report.normals_compared, report.uvs_compared, report.colors_compared,
                report.material_pairs.size());
    EXPECT_EQ(report.output_triangles, report.source_triangles);

    for (const TCornerFailure& failure : report.failures)
        ADD_FAILURE() << failure.text;
    EXPECT_EQ(report.position_mismatches, 0u);
    EXPECT_EQ(report.uv_mismatches, 0u);
    EXPECT_EQ(report.color_mismatches, 0u);
    EXPECT_EQ(report.normal_mismatches, 0u);

    EXPECT_GT(report.normals_expected, 0u);
    EXPECT_EQ(report.normals_compared, report.normals_expected) << "corners without a normal";
    if (source.model.uvs) {
        EXPECT_GT(report.uvs_expected, 0u);
        EXPECT_EQ(report.uvs_compared, report.uvs_expected) << "corners without UVs";
    }
    if (source.model.colors) {
        EXPECT_GT(report.colors_expected, 0u);
        EXPECT_EQ(report.colors_compared, report.colors_expected) << "corners without colours";
    }
    for (const std::string& difference :
         CompareMaterialColors(*source.scene, *output, report, EmissiveReadBack(written.kind)))
        ADD_FAILURE() << difference;
}

// Every file of the package in a read format is in the table, and every file the table names exists.
TEST(ModelTable, NamesEveryModelOfThePackage) {
    ASSERT_TRUE(std::filesystem::is_directory(kModelsDir)) << "assimp-testmodels is not installed";
    std::set<std::string> listed;
    for (const TExpectation& e : Table()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(e.FullPath())) << e.FullPath();
        EXPECT_TRUE(e.expect == "read" || e.expect == "empty-scene" || e.expect == "read-fails" ||
                    e.expect.rfind("probe=", 0) == 0)
            << e.path << ": " << e.expect;
        EXPECT_TRUE(e.expect == "read" || !e.reason.empty()) << e.path << " is refused without a reason";
        if (e.folder == "models")
            listed.insert(e.path);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kModelsDir)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (!entry.is_regular_file() ||
            (extension != ".obj" && extension != ".dae" && extension != ".3ds" && extension != ".fbx"))
            continue;
        const std::string relative = std::filesystem::relative(entry.path(), kModelsDir).string();
        EXPECT_TRUE(listed.count(relative) == 1) << relative << " is missing from " << kTablePath;
    }
    // A corner model that is not read would be compared nowhere.
    for (const TCornerModel& model : kCornerModels) {
        const auto entry = std::find_if(Table().begin(), Table().end(), [&](const TExpectation& e) {
            return e.folder == "models" && e.path == model.path;
        });
        EXPECT_TRUE(entry != Table().end() && entry->expect == "read") << model.path;
    }
}

class ConversionMatrix : public ::testing::TestWithParam<TExpectation> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Host().ready) << Host().error;
        temporary_ = std::make_unique<TScopedEnvironment>("TMPDIR", scratch_.Sub("tmp", true).c_str());
    }

    // One write of the model and every check of what it left.
    // With empty_scene the model holds nothing a writer writes.
    // With corners, every corner is compared with the source.
    void CheckOutput(JxModelFile& model, const TModelFacts& facts, const TOutputKind& output, bool embed,
                     bool empty_scene, const TCornerSource* corners, std::vector<TReadBack>& read_backs) {
        const std::string name = std::string(output.name) + (embed ? "-embedded" : "-files");
        SCOPED_TRACE(name);
        const std::string path = scratch_.Sub(name, true) + "/model" + output.extension;
        TConvertFlags flags;
        flags.ascii = output.ascii;
        flags.embed_textures = embed;
        TWriterChoice choice{};
        ASSERT_TRUE(SelectWriter(path, choice));
        std::string error;
        void* writer = Host().module.Bind(choice.entry, error);
        ASSERT_NE(writer, nullptr) << error;
        const int errors_before = HostErrorCount();
        THostWriterData data(choice, flags, path, HostCallbacks(THostCallbackOptions{}));
        const bool gltf = IsGltfKind(output.kind);
        if (empty_scene && !gltf) {
            // OBJ and FBX refuse an empty scene (with a warning) and leave no file.
            EXPECT_EQ(CallWriter(writer, model, data.Get()), kWriteFailed);
            EXPECT_FALSE(PathExists(path));
            return;
        }
        ASSERT_EQ(CallWriter(writer, model, data.Get()), 0);
        EXPECT_EQ(HostErrorCount(), errors_before) << "the write reported an error";

        ExpectModuleHeaders(output.kind, path);
        if (empty_scene) {
            // Only the node tree is written: no buffer, and no .bin beside the model.
            std::string report;
            EXPECT_TRUE(ValidateGltf(path, report)) << report;
            std::printf("[%s %s] %s", GetParam().path.c_str(), name.c_str(), report.c_str());
            EXPECT_FALSE(PathExists(std::filesystem::path(path).replace_extension(".bin").string()));
            return;
        }

        TImported scene = Import(path, 0);
        ASSERT_NE(scene, nullptr) << "Assimp cannot read back " << path << ": " << aiGetErrorString();
        ASSERT_NE(scene->mRootNode, nullptr);
        TReadBack back = ReadBackFacts(*scene);
        // Point sets are not written by any writer.
        TCounts expected = facts.counts;
        expected.points = 0;
        if (facts.shared_wires)
            expected.lines = back.counts.lines;
        EXPECT_EQ(back.counts, expected);
        // Each material of the model that a mesh uses comes back once; the writer adds none.
        EXPECT_LE(back.materials.size(), std::max<std::uint64_t>(facts.styles, 1));
        if (back.counts.triangles + back.counts.lines + back.counts.points > 0) {
            EXPECT_GE(back.materials.size(), 1u);
        }
        EXPECT_LE(back.references.size(), facts.pictures);

        // Textures: a reference "*N" names a texture in the file, which decodes; OBJ has no room for one
        // and keeps the bare reference. Any other reference is a file that decodes.
        const std::string folder = std::filesystem::path(path).parent_path().string();
        for (const std::string& reference : back.references) {
            SCOPED_TRACE(reference);
            if (reference.size() > 1 && reference[0] == '*') {
                if (output.kind == TWrittenKind::Obj) {
                    EXPECT_TRUE(embed);
                    continue;
                }
                const unsigned index =
                    static_cast<unsigned>(std::strtoul(reference.c_str() + 1, nullptr, 10));
                ASSERT_LT(index, scene->mNumTextures);
                const aiTexture& texture = *scene->mTextures[index];
                if (texture.mHeight == 0)
                    EXPECT_TRUE(
                        Decodes(reinterpret_cast<const std::uint8_t*>(texture.pcData), texture.mWidth));
                else
                    EXPECT_GT(texture.mWidth * texture.mHeight, 0u);
                continue;
            }
            EXPECT_FALSE(embed) << "a texture file was referenced although textures are embedded";
            const std::filesystem::path file = std::filesystem::path(reference).is_absolute()
                                                   ? std::filesystem::path(reference)
                                                   : std::filesystem::path(folder) / reference;
            const std::string bytes = ReadFileBytes(file.string());
            ASSERT_FALSE(bytes.empty()) << file << " is missing";
            EXPECT_TRUE(Decodes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        }
        // Every texture file the write left decodes, and with textures embedded none is beside the model.
        const std::vector<std::string> textures = TextureFilesUnder(folder);
        if (embed) {
            EXPECT_TRUE(textures.empty()) << (textures.empty() ? "" : textures.front());
        }
        for (const std::string& texture : textures) {
            const std::string bytes = ReadFileBytes(texture);
            EXPECT_TRUE(Decodes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
                << texture;
        }

        if (IsGltfKind(output.kind)) {
            std::string report;
            const bool valid = ValidateGltf(path, report);
            std::printf("[%s %s] %s", GetParam().path.c_str(), name.c_str(), report.c_str());
            EXPECT_TRUE(valid) << report;
        }
        if (corners != nullptr)
            ExpectSameCorners(*corners, output, path, name);
        read_backs.push_back(std::move(back));
    }

    TScratchDirectory scratch_;
    std::unique_ptr<TScopedEnvironment> temporary_;
};

TEST_P(ConversionMatrix, ReadsAndWritesAsExpected) {
    const TExpectation& e = GetParam();
    SCOPED_TRACE(e.path + " (" + e.expect + (e.reason.empty() ? "" : ": " + e.reason) + ")");
    const std::string path = e.FullPath();
    const THostVerdict verdict = Host().readers.Probe(path);
    if (e.expect.rfind("probe=", 0) == 0) {
        EXPECT_EQ(std::to_string(verdict.status), e.expect.substr(6));
        return;
    }
    ASSERT_NE(verdict.reader, nullptr);
    ASSERT_EQ(verdict.status, 0);

    const std::int64_t live_before = JxKernelLiveObjects();
    {
        JxCountedPtr<JxModelFile> model(new JxModelFile());
        std::string failure;
        std::size_t left_open = 0;
        const bool read = Host().readers.Read(*verdict.reader, path, *model, failure, left_open);
        EXPECT_EQ(left_open, 0u);
        if (e.expect == "read-fails") {
            EXPECT_FALSE(read) << "the read succeeded";
            // An error through the callbacks, not an exception.
            EXPECT_NE(failure.find("could not read"), std::string::npos) << failure;
            model->Clear();
        } else {
            ASSERT_TRUE(read) << failure;
            const TModelFacts facts = FactsOf(*model);
            ASSERT_GT(facts.occurrences, 0u) << "the model has no products";

            std::unique_ptr<TCornerSource> corners;
            if (const TCornerModel* corner_model = CornerModelOf(e)) {
                corners.reset(new TCornerSource{*corner_model, Import(path, kImportSteps), {}});
                ASSERT_NE(corners->scene, nullptr) << aiGetErrorString();
                corners->triangles = WorldTriangles(*corners->scene);
            }
            std::vector<TReadBack> read_backs;
            for (const bool embed : {false, true}) {
                for (const TOutputKind& output : kOutputKinds)
                    CheckOutput(*model, facts, output, embed, e.expect == "empty-scene", corners.get(),
                                read_backs);
            }
            // Every output carries the same materials and as many textures.
            for (const TReadBack& back : read_backs) {
                EXPECT_EQ(back.materials, read_backs.front().materials);
                EXPECT_EQ(back.references.size(), read_backs.front().references.size());
            }
            model->Clear();
        }
    }
    JxKernelReset();
    EXPECT_LE(JxKernelLiveObjects(), live_before) << "kernel objects leaked";
}

std::string TestName(const ::testing::TestParamInfo<TExpectation>& info) {
    std::string name = info.param.folder + "_" + info.param.path;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Models, ConversionMatrix, ::testing::ValuesIn(Table()), TestName);

} // namespace
