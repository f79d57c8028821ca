// Numbers that are not finite, in a read file or a host model, reach no output: through the loaded module as
// a host drives it, every output holds finite numbers (read back with Assimp, glTF through the validator),
// triangles with corners that are not finite points are left out with one warning per write, and a file
// whose node transformation is not finite is refused with an error and nothing built.
#include "base/format.h"
#include "hostapp/host_convert.h"
#include "kernel/jx_kernel_testing.h"
#include "tests/e2e/loaded_host.h"
#include "tests/e2e/read_fixtures.h"
#include "tests/support/kernel_model_builder.h"
#include "tests/support/message_support.h"
#include "tests/support/written_files.h"

#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const std::string kLeftOutWarning =
    "Triangles and line segments whose corners are not finite points are left out.\n";

// The module's reports, formatted: errors and warnings.
struct TReports {
    static inline std::vector<std::string> errors;
    static inline std::vector<std::string> warnings;

    static std::string Text(const char16_t* format, va_list args) {
        char16_t wide[1024];
        if (FormatV(wide, 1024, format, args) < 0)
            return "(unformattable)";
        std::string text;
        for (const char16_t* c = wide; *c != 0; ++c)
            text += *c < 0x80 ? static_cast<char>(*c) : '?';
        return text;
    }
    static int Error(const char16_t*, const char16_t* format, ...) {
        va_list args;
        va_start(args, format);
        errors.push_back(Text(format, args));
        va_end(args);
        return 0;
    }
    static int Warning(const char16_t*, const char16_t* format, ...) {
        va_list args;
        va_start(args, format);
        warnings.push_back(Text(format, args));
        va_end(args);
        return 0;
    }
    static int Ignore(const char16_t*, ...) { return 0; }
    static S_io_and_progress Record() {
        return {Ignore,
                Error,
                Warning,
                Ignore,
                Ignore,
                Ignore,
                Ignore,
                [](int) {},
                [](int) {},
                [](std::uint32_t) {},
                [](std::uint32_t) {},
                [] {},
                [](const char16_t*) {},
                nullptr};
    }
    static void Clear() {
        errors.clear();
        warnings.clear();
    }
};

// The host as jxhost builds it, with the recording callbacks.
TLoadedHost& Host() {
    return LoadedHost(TReports::Record());
}

bool IsFinite(const aiVector3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Expectations that every number Assimp reads back is finite: positions, normals, texture positions,
// vertex colours and every float of every material, with the colours in [0, 1].
void ExpectOnlyFiniteNumbers(const aiScene& scene) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            EXPECT_TRUE(IsFinite(mesh.mVertices[v])) << "mesh " << m << " vertex " << v;
            if (mesh.mNormals != nullptr) {
                EXPECT_TRUE(IsFinite(mesh.mNormals[v])) << "mesh " << m << " normal " << v;
            }
            for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh.mTextureCoords[c] != nullptr; ++c)
                EXPECT_TRUE(IsFinite(mesh.mTextureCoords[c][v])) << "mesh " << m << " uv " << v;
        }
    }
    for (unsigned i = 0; i < scene.mNumMaterials; ++i) {
        const aiMaterial& material = *scene.mMaterials[i];
        for (unsigned p = 0; p < material.mNumProperties; ++p) {
            const aiMaterialProperty& property = *material.mProperties[p];
            if (property.mType != aiPTI_Float)
                continue;
            const auto* values = reinterpret_cast<const float*>(property.mData);
            const bool color = std::strncmp(property.mKey.C_Str(), "$clr.", 5) == 0;
            for (unsigned k = 0; k < property.mDataLength / sizeof(float); ++k) {
                EXPECT_TRUE(std::isfinite(values[k])) << property.mKey.C_Str() << "[" << k << "]";
                if (color) {
                    EXPECT_TRUE(values[k] >= 0.0f && values[k] <= 1.0f)
                        << property.mKey.C_Str() << "[" << k << "] = " << values[k];
                }
            }
        }
    }
}

class FiniteOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Host().ready) << Host().error;
        JxKernelReset();
        TReports::Clear();
        temporary_ = std::make_unique<TScopedEnvironment>("TMPDIR", scratch_.Sub("tmp", true).c_str());
    }
    void TearDown() override {
        model_->Clear();
        JxKernelReset();
    }

    // Reads the file with the reader its probes choose, as jxhost does.
    void ReadModel(const std::string& path) {
        const THostVerdict verdict = Host().readers.Probe(path);
        ASSERT_NE(verdict.reader, nullptr) << path;
        std::string failure;
        std::size_t left_open = 0;
        ASSERT_TRUE(Host().readers.Read(*verdict.reader, path, *model_, failure, left_open)) << failure;
        ASSERT_TRUE(TReports::errors.empty()) << TReports::errors.front();
    }

    // Writes the model as the output, as jxhost convert does; the writer's status. The warnings are those
    // of this write alone.
    int Write(const TOutputKind& output, std::string& path) {
        path = scratch_.Sub(output.name, true) + "/model" + output.extension;
        TConvertFlags flags;
        flags.ascii = output.ascii;
        TWriterChoice choice{};
        EXPECT_TRUE(SelectWriter(path, choice));
        std::string error;
        void* writer = Host().module.Bind(choice.entry, error);
        EXPECT_NE(writer, nullptr) << error;
        TReports::Clear();
        THostWriterData data(choice, flags, path, TReports::Record());
        return CallWriter(writer, *model_, data.Get());
    }

    void ExpectValidGltf(const TOutputKind& output, const std::string& path) {
        if (!IsGltfKind(output.kind))
            return;
        std::string report;
        EXPECT_TRUE(ValidateGltf(path, report)) << report;
    }

    TScratchDirectory scratch_;
    std::unique_ptr<TScopedEnvironment> temporary_;
    TestModel model_;
};

// One MTL token, given to Kd, Ks, Ka and Ke (all three channels), Ns and d, and what the model keeps of it.
struct TMtlValue {
    const char* token;
    float channel;   // every colour channel
    float shininess; // infinite or not a number: the default 15
};
const TMtlValue kMtlValues[] = {
    {"nan", 0.0f, 15.0f},  {"-nan", 0.0f, 15.0f},  {"inf", 1.0f, 15.0f},
    {"-inf", 0.0f, 15.0f}, {"1e40", 1.0f, 15.0f}, // beyond the float range: infinite as read
    {"-0.5", 0.0f, -0.5f}, {"0.25", 0.25f, 0.25f},
};

// The model's materials by their names ("v0" for the first value, and so on): each colour clamped, each
// alpha and shininess finite.
void ExpectMaterialsOfTheValues() {
    const JxGlobalData& data = *gJxGlobalData;
    std::set<std::string> seen;
    for (std::uint32_t i = 0; i < data.materials.Count(); ++i) {
        JxCountedPtr<JxMaterial> material = MaterialAt(static_cast<int>(i));
        std::string name;
        for (const char16_t* c = material->GetName(); c != nullptr && *c != 0; ++c)
            name += static_cast<char>(*c);
        if (name.size() < 2 || name[0] != 'v')
            continue;
        const TMtlValue& value = kMtlValues[std::stoul(name.substr(1))];
        SCOPED_TRACE(value.token);
        seen.insert(name);
        float rgb[3];
        using TGetter = bool (JxMaterial::*)(float&, float&, float&) const;
        for (const TGetter get : {&JxMaterial::GetAmbient, &JxMaterial::GetDiffuse, &JxMaterial::GetEmissive,
                                  &JxMaterial::GetSpecular}) {
            ASSERT_TRUE(((*material).*get)(rgb[0], rgb[1], rgb[2]));
            for (const float channel : rgb)
                EXPECT_EQ(channel, value.channel);
        }
        EXPECT_EQ(material->GetShininess(), value.shininess);
        for (const float alpha : {material->GetAmbientAlpha(), material->GetDiffuseAlpha(),
                                  material->GetEmissiveAlpha(), material->GetSpecularAlpha()})
            EXPECT_EQ(alpha, 1.0f);
    }
    EXPECT_EQ(seen.size(), std::size(kMtlValues));
}

TEST_F(FiniteOutput, MtlValuesAreReadClampedAndWrittenAsFiniteNumbers) {
    // One triangle a value, each in a material of its own.
    std::string obj = "mtllib values.mtl\n";
    std::string mtl;
    for (std::size_t i = 0; i < std::size(kMtlValues); ++i) {
        const std::string v = kMtlValues[i].token;
        const std::string x = std::to_string(2 * i);
        obj += "v " + x + " 0 0\nv " + x + ".5 0 0\nv " + x + " 1 0\nusemtl v" + std::to_string(i) + "\nf " +
               std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) +
               "\n";
        mtl += "newmtl v" + std::to_string(i) + "\nKd " + v + " " + v + " " + v + "\nKs " + v + " " + v +
               " " + v + "\nKa " + v + " " + v + " " + v + "\nKe " + v + " " + v + " " + v + "\nNs " + v +
               "\nd " + v + "\n";
    }
    const std::string path = scratch_.Sub("values.obj");
    WriteFixtureFile(path, obj);
    WriteFixtureFile(scratch_.Sub("values.mtl"), mtl);
    ReadModel(path);
    ExpectMaterialsOfTheValues();

    // The written material Material_N stands for the model's material N, named after its value.
    std::map<std::string, float> channel_of;
    for (std::uint32_t i = 0; i < gJxGlobalData->materials.Count(); ++i) {
        const char16_t* name = MaterialAt(static_cast<int>(i))->GetName();
        if (name != nullptr && name[0] == u'v')
            channel_of["Material_" + std::to_string(i)] = kMtlValues[name[1] - u'0'].channel;
    }
    for (const TOutputKind& output : kOutputKinds) {
        SCOPED_TRACE(output.name);
        std::string written;
        ASSERT_EQ(Write(output, written), 0);
        EXPECT_TRUE(TReports::warnings.empty()) << TReports::warnings.front();
        ExpectValidGltf(output, written);
        TImported scene = Import(written);
        ASSERT_NE(scene, nullptr);
        ExpectOnlyFiniteNumbers(*scene);
        // Every material of the file shows its value's clamped diffuse colour.
        std::set<std::string> found;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMaterial& material = *scene->mMaterials[scene->mMeshes[m]->mMaterialIndex];
            aiString name;
            ASSERT_EQ(material.Get(AI_MATKEY_NAME, name), aiReturn_SUCCESS);
            const auto expected = channel_of.find(name.C_Str());
            ASSERT_NE(expected, channel_of.end()) << name.C_Str();
            found.insert(name.C_Str());
            aiColor4D diffuse;
            const aiReturn got = IsGltfKind(output.kind) ? material.Get(AI_MATKEY_BASE_COLOR, diffuse)
                                                         : material.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
            ASSERT_EQ(got, aiReturn_SUCCESS);
            EXPECT_NEAR(diffuse.r, expected->second, 1e-6f) << name.C_Str();
            EXPECT_NEAR(diffuse.g, expected->second, 1e-6f) << name.C_Str();
            EXPECT_NEAR(diffuse.b, expected->second, 1e-6f) << name.C_Str();
        }
        EXPECT_EQ(found.size(), std::size(kMtlValues));
    }
}

// Two items, in occurrences of their own: a square of two triangles, a triangle with a corner at NaN and one
// with a corner at infinity, and a triangle in the plane x = 5 whose first normal is NaN; then a triangle
// beside one with a corner at -infinity. Their material and colour hold NaN and infinities too.
TEST_F(FiniteOutput, HostTrianglesWithCornersThatAreNotFiniteAreLeftOutWithOneWarning) {
    MaterialSpec spec;
    spec.diffuse = AddColor(kNan, 0.5f, kInf);
    spec.specular = AddColor(-kInf, kNan, 2.0f);
    spec.shininess = kNan;
    spec.alphas[1] = kNan;
    const std::uint16_t material_style = AddMaterialStyle(AddMaterial(spec));
    const std::uint16_t color_style = AddColorStyle(AddColor(kNan, kNan, kNan));

    TriangleSpec first;
    // Points 0 to 3 the square, 4 and 5 not finite, 6 to 8 the triangle in x = 5.
    first.coordinates = {0, 0, 0,    1, 0, 0, 1, 1, 0, 0, 1, 0, kNan, 0,
                         0, 0, kInf, 0, 5, 0, 0, 5, 1, 0, 5, 0, 1};
    for (int point = 0; point < 9; ++point)
        first.normals.insert(first.normals.end(), {0, 0, point == 6 ? kNan : 1.0f});
    for (const std::uint32_t corner : {0, 1, 2, 0, 2, 3, 0, 1, 4, 1, 2, 5, 6, 7, 8})
        first.indices.insert(first.indices.end(), {3 * corner, 3 * corner});
    FaceSpec face;
    face.triangles = 5;
    face.styles = {material_style};
    first.faces = {face};
    (void)AddPolyBrep(OwnPart(model_.AddProduct(u"first")), u"first", MakeTriangles(first));
    (void)AddPolyBrep(
        OwnPart(model_.AddProduct(u"second")), u"second",
        MakeSimpleTriangles({10, 0, 0, 11, 0, 0, 10, 1, 0, 12, 0, -kInf}, {0, 1, 2, 0, 1, 3}, color_style));
    // The corners that stay.
    const std::set<std::vector<float>> kept = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0},  {0, 1, 0},  {5, 0, 0},
                                               {5, 1, 0}, {5, 0, 1}, {10, 0, 0}, {11, 0, 0}, {10, 1, 0}};

    for (const TOutputKind& output : kOutputKinds) {
        SCOPED_TRACE(output.name);
        std::string written;
        ASSERT_EQ(Write(output, written), 0);
        EXPECT_EQ(TReports::warnings, std::vector<std::string>{kLeftOutWarning});
        ExpectValidGltf(output, written);
        TImported scene = Import(written);
        ASSERT_NE(scene, nullptr);
        ExpectOnlyFiniteNumbers(*scene);
        std::set<std::vector<float>> corners;
        unsigned triangles = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh& mesh = *scene->mMeshes[m];
            triangles += mesh.mNumFaces;
            for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
                const aiVector3D& p = mesh.mVertices[v];
                corners.insert({p.x, p.y, p.z});
                // The NaN normal became its triangle's own, +X; the others are as given.
                ASSERT_NE(mesh.mNormals, nullptr);
                const aiVector3D normal =
                    p == aiVector3D(5, 0, 0) ? aiVector3D(1, 0, 0) : aiVector3D(0, 0, 1);
                EXPECT_NEAR((mesh.mNormals[v] - normal).Length(), 0.0f, 1e-6f)
                    << p.x << " " << p.y << " " << p.z;
            }
        }
        EXPECT_EQ(triangles, 4u);
        EXPECT_EQ(corners, kept);
    }
}

// The offset of the float of the 3DS master-scale chunk (0x0100 inside 0x3D3D inside 0x4D4D).
std::size_t MasterScaleOffset(const std::string& bytes) {
    auto chunk = [&bytes](std::size_t at, std::uint16_t& id, std::uint32_t& length) {
        std::memcpy(&id, bytes.data() + at, 2);
        std::memcpy(&length, bytes.data() + at + 2, 4);
    };
    std::size_t at = 6; // inside the main chunk
    while (at + 6 <= bytes.size()) {
        std::uint16_t id = 0;
        std::uint32_t length = 0;
        chunk(at, id, length);
        if (id == 0x3D3D) {
            const std::size_t end = std::min(bytes.size(), at + length);
            for (std::size_t inner = at + 6; inner + 10 <= end;) {
                std::uint32_t inner_length = 0;
                chunk(inner, id, inner_length);
                if (id == 0x0100)
                    return inner + 6;
                inner += std::max<std::uint32_t>(inner_length, 6);
            }
            break;
        }
        at += std::max<std::uint32_t>(length, 6);
    }
    return 0;
}

TEST_F(FiniteOutput, ThreeDsMasterScaleGivingANonFiniteRootIsRefusedWithNothingBuilt) {
    const TReadFixtures fixtures = WriteReadFixtures(scratch_.Path());
    std::string bytes = ReadFileBytes(fixtures.three_ds);
    const std::size_t offset = MasterScaleOffset(bytes);
    ASSERT_NE(offset, 0u) << "Assimp's 3DS exporter wrote no master scale";
    // Too small for its reciprocal to be a float: Assimp's root matrix becomes NaN and infinities.
    const float scale = 9e-41f;
    std::memcpy(bytes.data() + offset, &scale, sizeof scale);
    const std::string path = scratch_.Sub("tiny-scale.3ds");
    WriteFixtureFile(path, bytes);

    const std::string before = JxKernelDump(*model_);
    const std::int64_t live = JxKernelLiveObjects();
    std::string failure;
    std::size_t left_open = 0;
    const THostVerdict verdict = Host().readers.Probe(path);
    ASSERT_NE(verdict.reader, nullptr);
    ASSERT_TRUE(Host().readers.Read(*verdict.reader, path, *model_, failure, left_open))
        << "it threw: " << failure;
    EXPECT_EQ(TReports::errors, std::vector<std::string>{"The transformation of node \"<3DSRoot>\" is not a "
                                                         "finite matrix; the file is not read."});
    EXPECT_EQ(JxKernelDump(*model_), before);
    EXPECT_EQ(JxKernelLiveObjects(), live);

    // The file as exported reads.
    TReports::Clear();
    ReadModel(fixtures.three_ds);
}

} // namespace
