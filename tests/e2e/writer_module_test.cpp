// The writers through the loaded module, as the host calls them: a model made with the kernel stand-in
// written in all five forms and read back with Assimp, the header texts, units, textures, the refusals and
// failures with their messages, and the 255 writer exports.
#include "base/format.h"
#include "base/image_decode.h"
#include "base/png_encode.h"
#include "hostapp/host_convert.h"
#include "kernel/jx_kernel_testing.h"
#include "tests/support/kernel_model_builder.h"
#include "tests/support/message_support.h"
#include "tests/support/written_files.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kWriteFailed = -2006;
constexpr int kNotModelFileWriterData = -2002;
const std::string kEmptySceneWarning = "Empty scene. Please check the input file or the import options.";
const std::string kCommitError = "error Model file cannot be written: %s (%S)\n";
const std::string kLongFolderError =
    "error Texture folder too long: a texture reference holds at most 1023 bytes: %s\n";

// The module, loaded once and never unloaded, as the host holds it.
void* Module() {
    // A function-local static runs dlopen once, so a failed load is remembered as null too.
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a write, and
    // RTLD_LOCAL keeps the module's symbols out of the global scope, which is why the tests reach
    // them through Entry.
    static void* const handle = dlopen(JX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// Gives null both when the module did not load and when the name is not exported, so callers check
// the result before they cast and call it.
void* Entry(const char* name) {
    return Module() != nullptr ? dlsym(Module(), name) : nullptr;
}

// Lossy on purpose of comparison only: each UTF-16 unit from 0x80 up becomes one '?', so a
// surrogate pair gives two. A null pointer gives an empty string.
std::string Utf8(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

// A set of host callbacks that log what reaches them; Id keeps two sets apart (those installed before a
// write, and the writer data's).
template <int Id>
struct TRecorder {
    // The callbacks are plain function pointers without a context argument, so the log has to be
    // static. Each Id instantiates its own copy, and it lives across tests until SetUp clears it.
    static inline std::vector<std::string> log;

    static int Trace(const char16_t* format, ...) {
        log.push_back("trace " + Utf8(format));
        return 0;
    }
    // The formats, and the errors and warnings with their arguments filled in.
    static inline std::vector<std::string> texts;

    static std::string Formatted(const char16_t* format, va_list args) {
        char16_t text[2048];
        return FormatV(text, sizeof text / sizeof text[0], format, args) < 0 ? "(bad format)" : Utf8(text);
    }
    static int Error(const char16_t*, const char16_t* format, ...) {
        log.push_back("error " + Utf8(format));
        va_list args;
        va_start(args, format);
        texts.push_back("error " + Formatted(format, args));
        va_end(args);
        return 0;
    }
    static int Warning(const char16_t*, const char16_t* format, ...) {
        log.push_back("warning " + Utf8(format));
        va_list args;
        va_start(args, format);
        texts.push_back("warning " + Formatted(format, args));
        va_end(args);
        return 0;
    }
    static int Other(const char16_t*, ...) {
        log.push_back("other");
        return 0;
    }
    static void Indent(int) { log.push_back("indent"); }
    static void Begin(int mode) { log.push_back("begin " + std::to_string(mode)); }
    static void Total(std::uint32_t) { log.push_back("total"); }
    static void Position(std::uint32_t) { log.push_back("position"); }
    static void End() { log.push_back("end"); }
    static void Text(const char16_t*) { log.push_back("text"); }

    // Positional initialisation: the order must follow the fields of S_io_and_progress, or a call
    // would be logged under the wrong name. Four slots share Other, and the last one stays null.
    static S_io_and_progress Record() {
        return {Trace,  Error, Warning, Other,    Other, Other, Other,
                Indent, Begin, Total,   Position, End,   Text,  nullptr};
    }
    // Keeps warnings and errors in order of arrival and drops traces and progress calls, so a test
    // can compare messages exactly without depending on how much progress was shown. rfind with
    // position 0 is a prefix test.
    static std::vector<std::string> Messages() {
        std::vector<std::string> messages;
        for (const std::string& line : log) {
            if (line.rfind("warning ", 0) == 0 || line.rfind("error ", 0) == 0)
                messages.push_back(line);
        }
        return messages;
    }
    // Matches a whole log line, not a part of it: "begin 2" is found only if Begin was called with
    // mode 2.
    static bool Has(const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); }
};
using TEarlier = TRecorder<0>;
using TWriterCallbacks = TRecorder<1>;

// Four distinct colours; seed changes the first.
std::vector<std::uint8_t> Pixels2x2(std::uint8_t seed = 0) {
    return {255, seed, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
}

std::vector<std::uint8_t> Png2x2(std::uint8_t seed = 0) {
    const std::vector<std::uint8_t> pixels = Pixels2x2(seed);
    std::uint8_t* png = nullptr;
    std::int32_t size = 0;
    EXPECT_EQ(EncodeRgbaPng(pixels.data(), 2, 2, &png, &size), kPngEncoded);
    std::vector<std::uint8_t> bytes(png, png + size);
    std::free(png);
    return bytes;
}

// A quad at height z, its corners at (x, y) + (0..1, 0..1).
std::vector<float> Quad(float x, float y, float z) {
    return {x, y, z, x + 1, y, z, x + 1, y + 1, z, x, y + 1, z};
}
// Two triangles sharing the diagonal from corner 0 to corner 2, so six indices refer to four
// distinct vertices.
const std::vector<std::uint32_t> kQuadCorners = {0, 1, 2, 0, 2, 3};

// A textured quad: per corner normal, texture and point positions (face kind 512, one channel).
JxCountedPtr<Jx3DTessData> TexturedQuad(const std::vector<float>& points, std::uint16_t style,
                                        std::uint32_t bad_texture_position = 0) {
    TriangleSpec spec;
    spec.coordinates = points;
    spec.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    spec.textureCoordinates = {0, 0, 1, 0, 1, 1, 0, 1};
    // Each corner adds three positions, in the order normal, texture, point. They are offsets into
    // the float lists, not corner numbers: corner 2 gives 6, 4, 6, as normals and points take
    // three floats and texture coordinates two.
    for (const std::uint32_t corner : kQuadCorners)
        spec.indices.insert(spec.indices.end(), {3 * corner, 2 * corner, 3 * corner});
    // Index 1 is the texture position of the first corner. The texture list has 8 floats, so 90
    // lies past its end; 0 means no change, and is the position that corner has anyway.
    if (bad_texture_position != 0)
        spec.indices[1] = bad_texture_position;
    FaceSpec face;
    face.kind = kJxFaceKindTexturedTriangles;
    face.triangles = 2;
    face.styles = {style};
    face.textureCoordinateCount = 1;
    spec.faces = {face};
    return MakeTriangles(spec);
}

// What the model was made of, for the checks.
struct TModelFacts {
    // Names the writers are expected to give the materials, built from the kernel indices returned
    // while the model is made.
    std::set<std::string> material_names;
    // Index of the PNG in the kernel, also the stem of the texture file's name; stays -1 for a
    // model without texture.
    int picture = -1;
    // Total expected after import, with the corners shared inside a quad counted once.
    unsigned vertices = 0;
};

class WriterModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Module(), nullptr) << dlerror();
        JxKernelReset();
        temporary_ = std::make_unique<TScopedEnvironment>("TMPDIR", scratch_.Sub("tmp", true).c_str());
        TEarlier::log.clear();
        TWriterCallbacks::log.clear();
        TWriterCallbacks::texts.clear();
        // The callbacks a host hands to a reader: what a write reports before it has installed its own.
        using TSetter = int (*)(const S_io_and_progress&);
        auto setter =
            reinterpret_cast<TSetter>(Entry("_Z29AssimpObjstepSetIoAndProgressRK17S_io_and_progress"));
        ASSERT_NE(setter, nullptr);
        (void)setter(TEarlier::Record());
    }
    void TearDown() override {
        model_->Clear();
        JxKernelReset();
    }

    // A plain top-level occurrence (merged into the root) with a red quad, a translated one with a quad in a
    // material of diffuse alpha 0.5, and below it a nested occurrence with a quad textured with a PNG; unit
    // 25.4. Each quad has its own material and four distinct vertices. Without texture the third quad is
    // left out; a bad texture position puts one corner's texture coordinate past the list. picture: the
    // PNG's bytes.
    TModelFacts BuildModel(bool textured = true, std::uint32_t bad_texture_position = 0,
                           const std::vector<std::uint8_t>& picture = Png2x2()) {
        TModelFacts facts;
        model_->SetUnit(25.4);
        model_->SetFileName(JxSharedWString::FromWide(u"/in/model.step"));

        const JxCountedPtr<JxProductOccurrence> plain = model_.AddProduct(u"plain");
        const JxCountedPtr<JxPolyBrepModel> red =
            AddPolyBrep(OwnPart(plain), u"red", MakeSimpleTriangles(Quad(0, 0, 0), kQuadCorners));
        facts.material_names.insert("Color_" + std::to_string(SetItemColor(*red, 1, 0, 0)));

        const JxCountedPtr<JxProductOccurrence> moved =
            model_.AddProduct(u"moved", MakeTranslation(10, 0, 0));
        MaterialSpec glass;
        glass.diffuse = AddColor(0, 0, 1);
        glass.alphas[1] = 0.5f;
        const int glass_material = AddMaterial(glass);
        (void)AddPolyBrep(OwnPart(moved), u"glass",
                          MakeSimpleTriangles(Quad(0, 0, 1), kQuadCorners, AddMaterialStyle(glass_material)));
        facts.material_names.insert("Material_" + std::to_string(glass_material));

        const JxCountedPtr<JxProductOccurrence> nested =
            AddChild(moved, u"nested", MakeTranslation(0, 10, 0));
        facts.vertices = 8;
        if (!textured)
            return facts;
        facts.picture = AddPicture(2, picture);
        MaterialSpec white;
        white.diffuse = AddColor(1, 1, 1);
        const int application =
            AddTextureApplication(AddMaterial(white), AddTextureDefinition(facts.picture));
        (void)AddPolyBrep(OwnPart(nested), u"wood",
                          TexturedQuad(Quad(0, 0, 2), AddMaterialStyle(application), bad_texture_position));
        facts.material_names.insert("Material_" + std::to_string(application));
        facts.vertices = 12;
        return facts;
    }

    // Writes the model as jxhost convert does, with the recording writer callbacks.
    int Write(const std::string& path, TConvertFlags flags = {},
              void (*adjust)(JxAIModelFileWriterData&) = nullptr) {
        // The path decides which export is called. The data is filled from the flags first and
        // adjust runs last, so a test can override what the flags set, or clear a callback, just
        // before the call.
        TWriterChoice choice;
        EXPECT_TRUE(SelectWriter(path, choice)) << path;
        THostWriterData data(choice, flags, path, TWriterCallbacks::Record());
        if (adjust != nullptr)
            adjust(data.Get());
        void* writer = Entry(choice.entry);
        EXPECT_NE(writer, nullptr);
        return CallWriter(writer, *model_, data.Get());
    }

    // Every model file below the scratch directory.
    std::vector<std::string> ModelFiles() const {
        // Side files such as .mtl and .bin count as model files, so a failed write that leaves
        // only one of them is noticed. PNG textures do not count.
        static const std::set<std::string> kExtensions = {".obj", ".mtl", ".fbx", ".gltf", ".bin", ".glb"};
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch_.Path())) {
            if (kExtensions.count(entry.path().extension().string()) != 0)
                found.push_back(entry.path().string());
        }
        return found;
    }

    // Declared before temporary_ and so destroyed after it: the TMPDIR override ends while the
    // directory it names still exists.
    TScratchDirectory scratch_;
    std::unique_ptr<TScopedEnvironment> temporary_;
    TestModel model_;
};

// One row per output form. The two FBX rows share file name and export and differ only in the
// ascii flag and the headers expected.
struct TFormat {
    const char* name;
    const char* file;
    bool ascii;
    TWrittenKind kind;
};

const TFormat kFormats[] = {
    {"obj", "model.obj", false, TWrittenKind::Obj},
    {"binary fbx", "model.fbx", false, TWrittenKind::BinaryFbx},
    {"text fbx", "model.fbx", true, TWrittenKind::TextFbx},
    {"gltf", "model.gltf", false, TWrittenKind::Gltf},
    {"glb", "model.glb", false, TWrittenKind::Glb},
};

TEST_F(WriterModule, EveryFormatReadsBackAsTheModel) {
    const TModelFacts facts = BuildModel();
    for (const TFormat& format : kFormats) {
        SCOPED_TRACE(format.name);
        // The text FBX goes to a subfolder, as it would otherwise overwrite the binary model.fbx.
        // The name is compared as a std::string because == on two char pointers compares
        // addresses.
        const std::string path =
            scratch_.Sub(std::string(format.name == std::string("text fbx") ? "text/" : "") + format.file);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        TConvertFlags flags;
        flags.ascii = format.ascii;
        // A relative folder, resolved beside the model, which is why the .mtl is expected to name
        // "tex/" without a path in front.
        flags.texture_folder = "tex";
        ASSERT_EQ(Write(path, flags), 0) << testing::PrintToString(TWriterCallbacks::log);
        ExpectModuleHeaders(format.kind, path);

        TImported read = Import(path);
        ASSERT_NE(read, nullptr) << aiGetErrorString();
        // One mesh per quad: they have different materials and must not be merged.
        EXPECT_EQ(read->mNumMeshes, 3u);
        EXPECT_EQ(TotalVertices(*read), facts.vertices);
        // Checks only that each expected name is present, so a further material added by the
        // importer does no harm.
        const std::set<std::string> names = MaterialNames(*read);
        for (const std::string& name : facts.material_names)
            EXPECT_EQ(names.count(name), 1u) << name;

        // Only the glTF forms are asked for a base colour. One material with alpha 0.5, the glass
        // one, is enough.
        if (format.kind == TWrittenKind::Gltf || format.kind == TWrittenKind::Glb) {
            bool half = false;
            for (unsigned i = 0; i < read->mNumMaterials; ++i) {
                aiColor4D color;
                if (read->mMaterials[i]->Get(AI_MATKEY_BASE_COLOR, color) == aiReturn_SUCCESS &&
                    color.a == 0.5f)
                    half = true;
            }
            EXPECT_TRUE(half) << "no baseColor alpha of 0.5";
        }
        // The binary file carries its image even when the texture also went to a temporary file.
        if (format.kind == TWrittenKind::Glb) {
            EXPECT_EQ(read->mNumTextures, 1u);
        }
    }
    // The OBJ names its texture file in the folder, beside the model.
    const std::string texture = "tex/" + std::to_string(facts.picture) + ".png";
    // With picture index 3, for example, the .mtl must hold "map_Kd tex/3.png" and that file must
    // exist.
    EXPECT_NE(ReadFileBytes(scratch_.Sub("model.mtl")).find("map_Kd " + texture), std::string::npos);
    EXPECT_TRUE(PathExists(scratch_.Sub(texture)));
}

TEST_F(WriterModule, GlbHoldsTheEmbeddedImage) {
    (void)BuildModel();
    TConvertFlags flags;
    flags.embed_textures = true;
    const std::string path = scratch_.Sub("model.glb");
    ASSERT_EQ(Write(path, flags), 0);
    TImported read = Import(path);
    ASSERT_NE(read, nullptr) << aiGetErrorString();
    // ASSERT and not EXPECT, since the next line reads the first texture.
    ASSERT_EQ(read->mNumTextures, 1u);
    EXPECT_EQ(std::string(read->mTextures[0]->achFormatHint), "png");
}

// The unit scale sits on the root node, which Assimp's FBX writer would drop.
TEST_F(WriterModule, UnitScaleAgreesAcrossFormats) {
    (void)BuildModel();
    // Indexed like files: OBJ, binary FBX, text FBX, GLB. The OBJ serves as the reference for the
    // other three.
    float extents[4] = {};
    const char* files[] = {"model.obj", "model.fbx", "text/model.fbx", "model.glb"};
    for (int i = 0; i < 4; ++i) {
        const std::string path = scratch_.Sub(files[i]);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        TConvertFlags flags;
        // Only the third file is text; its extension is the same as the binary one's, so the flag
        // alone makes the difference.
        flags.ascii = i == 2;
        ASSERT_EQ(Write(path, flags), 0) << files[i];
        // Bakes the node transforms into the vertices. Without it ExtentX would miss both the unit
        // scale on the root and the translation by 10.
        TImported read = Import(path, aiProcess_PreTransformVertices);
        ASSERT_NE(read, nullptr) << aiGetErrorString();
        extents[i] = ExtentX(*read);
    }
    // The red quad covers x from 0 to 1 and the moved ones 10 to 11, together 11 units; times 25.4
    // that is 279.4.
    EXPECT_NEAR(extents[0], 11 * 25.4f, 1e-2f);
    EXPECT_NEAR(extents[1], extents[0], 1e-2f);
    EXPECT_NEAR(extents[2], extents[0], 1e-2f);
    // glTF lengths are in metres, so 279.4 millimetres become 0.2794. The tolerance shrinks by the
    // same factor of 1000.
    EXPECT_NEAR(extents[3], extents[0] / 1000, 1e-5f);
}

// None leaves the cleared model without products, which is what triggers the empty scene warning.
enum class TModelKind { None, Textured, Untextured };

struct TBadCase {
    const char* name;
    TModelKind model;
    const char* path;    // below the scratch directory
    TConvertFlags flags; // written TConvertFlags{}: GCC 12 takes a bare {} for a string left unset
    // Applied by Write after the flags; null when the data is used as built.
    void (*adjust)(JxAIModelFileWriterData&);
    int status;
    // The messages of the callbacks installed before the write, then of the writer data's.
    std::vector<std::string> earlier;
    std::vector<std::string> writer;
    // When false, the write must add no model file anywhere below the scratch directory, not just
    // none at path.
    bool file_expected;
};

// With the flag cleared, the glTF writer puts binary data under the .gltf name. The refusal of
// non-ASCII names covers only the text form, so the same path then succeeds.
void TextGltfOff(JxAIModelFileWriterData& data) {
    data.useAsciiOutput = false;
}

TEST_F(WriterModule, BadInputGivesItsStatusAndMessages) {
    WriteBytes(scratch_.Sub("regular"), "x");
    const TBadCase cases[] = {
        // Its buffer's URI is percent-encoded.
        {"glTF text to a non-ASCII path",
         TModelKind::Textured,
         "mod\xC3\xA8le.gltf",
         TConvertFlags{},
         nullptr,
         0,
         {},
         {},
         true},
        {"the same path as .glb data",
         TModelKind::Textured,
         "mod\xC3\xA8le.gltf",
         TConvertFlags{},
         TextGltfOff,
         0,
         {},
         {},
         true},
        {"no products, obj",
         TModelKind::None,
         "empty.obj",
         TConvertFlags{},
         nullptr,
         kWriteFailed,
         {},
         {"warning " + kEmptySceneWarning},
         false},
        {"no products, fbx",
         TModelKind::None,
         "empty.fbx",
         TConvertFlags{},
         nullptr,
         kWriteFailed,
         {},
         {"warning " + kEmptySceneWarning},
         false},
        {"no products, gltf",
         TModelKind::None,
         "empty.gltf",
         TConvertFlags{},
         nullptr,
         0,
         {},
         {"warning " + kEmptySceneWarning},
         true},
        // With a texture to write, the texture folder's directory would be made and the write succeed.
        {"missing output directory",
         TModelKind::Untextured,
         "missing/model.obj",
         TConvertFlags{},
         nullptr,
         kWriteFailed,
         {},
         {kCommitError},
         false},
        {"gltf under a regular file",
         TModelKind::Untextured,
         "regular/model.gltf",
         TConvertFlags{},
         nullptr,
         kWriteFailed,
         {},
         {kCommitError},
         false},
    };
    for (const TBadCase& c : cases) {
        SCOPED_TRACE(c.name);
        model_->Clear();
        JxKernelReset();
        if (c.model != TModelKind::None)
            (void)BuildModel(c.model == TModelKind::Textured);
        TEarlier::log.clear();
        TWriterCallbacks::log.clear();
        const std::vector<std::string> before = ModelFiles();
        const std::string path = scratch_.Sub(c.path);
        EXPECT_EQ(Write(path, c.flags, c.adjust), c.status);
        EXPECT_EQ(TEarlier::Messages(), c.earlier);
        EXPECT_EQ(TWriterCallbacks::Messages(), c.writer);
        if (c.status == kWriteFailed && !c.earlier.empty()) {
            EXPECT_FALSE(TEarlier::Has("begin 2") || TWriterCallbacks::Has("begin 2"));
        }
        if (c.file_expected) {
            EXPECT_TRUE(PathExists(path));
        } else {
            EXPECT_EQ(ModelFiles(), before);
        }
        if (c.adjust == TextGltfOff) {
            EXPECT_EQ(ReadFileBytes(path).compare(0, 4, "glTF"), 0);
        }
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        // A successful write leaves its callbacks installed; the next case starts from the earlier ones.
        using TSetter = int (*)(const S_io_and_progress&);
        (void)reinterpret_cast<TSetter>(Entry("_Z29AssimpObjstepSetIoAndProgressRK17S_io_and_progress"))(
            TEarlier::Record());
    }
}

// Writer data outside the family is refused before anything is reported; the callbacks installed before
// still get what comes next.
TEST_F(WriterModule, ForeignWriterDataIsRefusedSilently) {
    (void)BuildModel();
    JxWriterData foreign;
    for (const char* entry : {"JxModelFileWriterObj", "JxModelFileWriterFbx", "JxModelFileWriterGltf"})
        EXPECT_EQ(CallWriter(Entry(entry), *model_, foreign), kNotModelFileWriterData) << entry;
    EXPECT_TRUE(TEarlier::log.empty());
    TConvertFlags flags;
    flags.texture_folder = std::string(1100, 'x');
    EXPECT_EQ(Write(scratch_.Sub("model.obj"), flags), kWriteFailed);
    EXPECT_EQ(TEarlier::Messages(), std::vector<std::string>{kLongFolderError});
    EXPECT_TRUE(ModelFiles().empty());
}

void AsciiOnPlainData(JxAIModelFileWriterData& data) {
    data.useAsciiOutput = true;
}

// The FBX writer writes text only for its own writer data; the texture folder follows the flag anyway.
TEST_F(WriterModule, PlainWriterDataGivesBinaryFbx) {
    (void)BuildModel();
    const std::string path = scratch_.Sub("model.fbx");
    // Pairs data built for the OBJ writer with the FBX export, a combination Write cannot produce
    // as it takes both from the path.
    THostWriterData data({TWriterKind::Obj, "JxModelFileWriterFbx"}, {}, path, TWriterCallbacks::Record());
    AsciiOnPlainData(data.Get());
    JxConversionReport report;
    data.Get().report = &report;
    ASSERT_EQ(CallWriter(Entry("JxModelFileWriterFbx"), *model_, data.Get()), 0);
    // The signature of a binary FBX file, 20 characters with its two trailing spaces, in spite of
    // useAsciiOutput being true.
    EXPECT_EQ(ReadFileBytes(path).compare(0, 20, "Kaydara FBX Binary  "), 0);
    // The writer has to set the texture folder output through the setter exactly once, and the
    // value follows useAsciiOutput even though the file is binary.
    EXPECT_EQ(data.Get().setTextureFolderOutputCalls, 1);
    EXPECT_TRUE(data.Get().textureFolderOutput);
}

TEST_F(WriterModule, FullDeviceFailsAndStays) {
    // /dev/full opens normally but fails each write for lack of space, which exercises a failure
    // after the file was opened. Systems without it skip the test.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/full";
    (void)BuildModel();
    // The writer is named directly because this path has no extension to choose one from.
    THostWriterData data({TWriterKind::Fbx, "JxModelFileWriterFbx"}, {}, "/dev/full",
                         TWriterCallbacks::Record());
    EXPECT_EQ(CallWriter(Entry("JxModelFileWriterFbx"), *model_, data.Get()), kWriteFailed);
    // Clean-up after a failed write must not delete the device or replace it with a regular file,
    // hence the check that it is still a character device.
    struct stat status;
    ASSERT_EQ(::stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// A write that fails late (its buffer file cannot be made) leaves the model file of an earlier write byte
// for byte, and no temporary beside it, and says which file it could not write.
TEST_F(WriterModule, FailedWriteKeepsTheOldFiles) {
    (void)BuildModel(false);
    const std::string path = scratch_.Sub("model.gltf");
    ASSERT_EQ(Write(path), 0);
    const std::string old_bytes = ReadFileBytes(path);
    ASSERT_FALSE(old_bytes.empty());
    std::filesystem::remove(scratch_.Sub("model.bin"));
    (void)scratch_.Sub("model.bin", true);
    const std::vector<std::string> before = ListDirectory(scratch_.Path());
    TWriterCallbacks::texts.clear();
    EXPECT_EQ(Write(path), kWriteFailed);
    EXPECT_EQ(TWriterCallbacks::texts,
              std::vector<std::string>{"error Model file cannot be written: " + scratch_.Sub("model.bin") +
                                       " (Is a directory)\n"});
    EXPECT_EQ(ReadFileBytes(path), old_bytes);
    EXPECT_EQ(ListDirectory(scratch_.Path()), before);
}

// An OUT that is a symbolic link stays one; the file it leads to is replaced with its permission bits.
TEST_F(WriterModule, WriteGoesThroughALinkAndKeepsTheMode) {
    (void)BuildModel();
    const std::string real = scratch_.Sub("real.glb");
    WriteBytes(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink("real.glb", scratch_.Sub("link.glb"));
    ASSERT_EQ(Write(scratch_.Sub("link.glb")), 0);
    EXPECT_EQ(std::filesystem::read_symlink(scratch_.Sub("link.glb")), "real.glb");
    struct stat status;
    ASSERT_EQ(::lstat(real.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    ExpectModuleHeaders(TWrittenKind::Glb, real);
    TImported read = Import(real);
    ASSERT_NE(read, nullptr) << aiGetErrorString();
    EXPECT_EQ(TotalVertices(*read), 12u);
    EXPECT_EQ(ListDirectory(scratch_.Path()), (std::vector<std::string>{"link.glb", "real.glb", "tmp"}));
}

// A texture position past its list throws inside the traversal: the write fails and the host's progress
// display is closed.
TEST_F(WriterModule, FailedTraversalEndsTheProgress) {
    (void)BuildModel(true, 90);
    // Position 90 is far beyond the 8 floats of the texture list, so the traversal throws once it
    // reaches the third quad.
    EXPECT_EQ(Write(scratch_.Sub("model.obj")), kWriteFailed);
    // Must stop the test here, as back() on an empty vector is undefined.
    ASSERT_FALSE(TWriterCallbacks::log.empty());
    EXPECT_EQ(TWriterCallbacks::log.back(), "end");
    EXPECT_TRUE(ModelFiles().empty());
}

// Clears one slot after the recorder has filled it; a writer that called it without a null check
// would crash the test.
void WithoutProgressText(JxAIModelFileWriterData& data) {
    data.io.progress_text = nullptr;
}

TEST_F(WriterModule, NullCallbackSlotStillWrites) {
    (void)BuildModel();
    const std::string path = scratch_.Sub("model.glb");
    EXPECT_EQ(Write(path, {}, WithoutProgressText), 0);
    EXPECT_TRUE(PathExists(path));
}

// The RGBA pixels of the diffuse texture file that the written model's first textured material names,
// found from the model's folder as its reader finds it; empty when there is none or it does not decode.
std::vector<std::uint8_t> DiffusePixels(const std::string& path) {
    TImported read = Import(path);
    if (read == nullptr)
        return {};
    for (unsigned i = 0; i < read->mNumMaterials; ++i) {
        aiString file;
        if (read->mMaterials[i]->GetTexture(aiTextureType_DIFFUSE, 0, &file) != aiReturn_SUCCESS)
            continue;
        const std::string bytes =
            ReadFileBytes((std::filesystem::path(path).parent_path() / file.C_Str()).string());
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::uint8_t* pixels = nullptr;
        if (DecodeImageToRgba(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              static_cast<std::uint32_t>(bytes.size()), &width, &height,
                              &pixels) != kImageDecoded)
            return {};
        std::vector<std::uint8_t> result(pixels, pixels + 4 * width * height);
        std::free(pixels);
        return result;
    }
    return {};
}

std::vector<std::string> PngFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".png")
            found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Texture files are named by picture index, so two models written beside each other want the same names:
// neither may take the other's pictures.
TEST_F(WriterModule, ModelsWrittenIntoOneFolderKeepTheirOwnPictures) {
    (void)BuildModel(true, 0, Png2x2(0));
    ASSERT_EQ(Write(scratch_.Sub("first.obj")), 0);
    model_->Clear();
    JxKernelReset();
    (void)BuildModel(true, 0, Png2x2(90));
    ASSERT_EQ(Write(scratch_.Sub("second.obj")), 0);

    EXPECT_EQ(DiffusePixels(scratch_.Sub("first.obj")), Pixels2x2(0));
    EXPECT_EQ(DiffusePixels(scratch_.Sub("second.obj")), Pixels2x2(90));
    const std::vector<std::string> pictures = PngFiles(scratch_.Path());
    EXPECT_EQ(pictures.size(), 2u);

    // The same model again uses the file it finds with its bytes.
    ASSERT_EQ(Write(scratch_.Sub("again.obj")), 0);
    EXPECT_EQ(DiffusePixels(scratch_.Sub("again.obj")), Pixels2x2(90));
    EXPECT_EQ(PngFiles(scratch_.Path()), pictures);
    const auto map_kd = [this](const char* mtl) {
        const std::string text = ReadFileBytes(scratch_.Sub(mtl));
        const std::size_t start = text.find("map_Kd ");
        return start == std::string::npos ? std::string()
                                          : text.substr(start, text.find('\n', start) - start);
    };
    EXPECT_FALSE(map_kd("again.mtl").empty());
    EXPECT_EQ(map_kd("again.mtl"), map_kd("second.mtl"));
    EXPECT_NE(map_kd("first.mtl"), map_kd("second.mtl"));
}

// A picture that cannot be written would be missing from the model file, or from inside a .glb or binary
// FBX: the write fails before any model file is there, and says which file it could not write.
TEST_F(WriterModule, TextureFileThatCannotBeWrittenFailsTheWrite) {
    WriteBytes(scratch_.Sub("regular"), "x");
    const std::string missing = scratch_.Sub("missing-tmp");
    struct TCase {
        const char* name;
        const char* file;
        bool ascii;
        const char* folder; // the texture folder, a regular file; null: TMPDIR is missing
    };
    const TCase cases[] = {
        {"obj", "model.obj", false, "regular"},   {"text fbx", "model.fbx", true, "regular"},
        {"gltf", "model.gltf", false, "regular"}, {"binary fbx", "model.fbx", false, nullptr},
        {"glb", "model.glb", false, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        model_->Clear();
        JxKernelReset();
        (void)BuildModel();
        TWriterCallbacks::texts.clear();
        const std::unique_ptr<TScopedEnvironment> temporary =
            c.folder == nullptr ? std::make_unique<TScopedEnvironment>("TMPDIR", missing.c_str()) : nullptr;
        TConvertFlags flags;
        flags.ascii = c.ascii;
        flags.texture_folder = c.folder != nullptr ? c.folder : "";
        const std::vector<std::string> before = ModelFiles();
        EXPECT_EQ(Write(scratch_.Sub(c.file), flags), kWriteFailed);

        const std::string expected =
            "error Texture file cannot be written: " +
            (c.folder != nullptr ? scratch_.Sub("regular/0.png (Not a directory)") : missing + "/texture");
        ASSERT_EQ(TWriterCallbacks::texts.size(), 1u) << testing::PrintToString(TWriterCallbacks::texts);
        EXPECT_EQ(TWriterCallbacks::texts[0].rfind(expected, 0), 0u) << TWriterCallbacks::texts[0];
        EXPECT_EQ(ModelFiles(), before);
        EXPECT_EQ(ReadFileBytes(scratch_.Sub("regular")), "x");
    }
}

// Each file and folder below root by its path from there, with a file's bytes ("/" for a folder).
std::map<std::string, std::string> TreeOf(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = std::filesystem::relative(entry.path(), root).string();
        tree[path] = entry.is_directory() ? "/" : ReadFileBytes(entry.path().string());
    }
    return tree;
}

// What after holds beyond before, which must be kept as it was; temporary texture names (which the
// module picks) as "texture".
std::vector<std::string> AddedTo(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> added;
    for (const auto& [path, bytes] : before) {
        const auto kept = after.find(path);
        EXPECT_TRUE(kept != after.end() && kept->second == bytes) << path << " changed";
    }
    for (const auto& [path, bytes] : after) {
        if (before.count(path) == 0)
            added.push_back(path.rfind("texture", 0) == 0 ? "texture" : path);
    }
    return added;
}

// A write that fails takes back the texture files and folders it made, in the texture folder or in
// TMPDIR, wherever it fails (the traversal, the empty scene, the export, the commit); files the user had
// stay, also one that already held the picture. A write that succeeds keeps its files.
TEST_F(WriterModule, FailedWriteTakesBackTheTextureFilesItMade) {
    const std::vector<std::uint8_t> png = Png2x2();
    const std::string picture(png.begin(), png.end());
    struct TCase {
        const char* name;
        const char* file;
        bool ascii;
        const char* folder; // --texture-folder
        TModelKind model;
        std::uint32_t bad_texture_position;
        std::vector<std::pair<std::string, std::string>> had; // files there before, "/" a folder
        int status;
        std::vector<std::string> added;       // what the write leaves in its directory
        std::vector<std::string> temporaries; // and in TMPDIR
    };
    const std::pair<std::string, std::string> out_folder = {"model.obj", "/"};
    const TCase cases[] = {
        {"OUT a folder, new texture folders",
         "model.obj",
         false,
         "made/deeper",
         TModelKind::Textured,
         0,
         {out_folder},
         kWriteFailed,
         {},
         {}},
        {"OUT a folder, the picture's name taken",
         "model.obj",
         false,
         "pics",
         TModelKind::Textured,
         0,
         {out_folder, {"pics", "/"}, {"pics/0.png", "other model"}},
         kWriteFailed,
         {},
         {}},
        {"OUT a folder, the picture there already",
         "model.obj",
         false,
         "pics",
         TModelKind::Textured,
         0,
         {out_folder, {"pics", "/"}, {"pics/0.png", picture}},
         kWriteFailed,
         {},
         {}},
        {"OUT a folder, text fbx",
         "model.fbx",
         true,
         "",
         TModelKind::Textured,
         0,
         {{"model.fbx", "/"}},
         kWriteFailed,
         {},
         {}},
        {"OUT a folder, binary fbx",
         "model.fbx",
         false,
         "",
         TModelKind::Textured,
         0,
         {{"model.fbx", "/"}},
         kWriteFailed,
         {},
         {}},
        {"OUT a folder, glb",
         "model.glb",
         false,
         "",
         TModelKind::Textured,
         0,
         {{"model.glb", "/"}},
         kWriteFailed,
         {},
         {}},
        {"the .gltf's buffer file a folder",
         "model.gltf",
         true,
         "tex",
         TModelKind::Textured,
         0,
         {{"model.bin", "/"}},
         kWriteFailed,
         {},
         {}},
        {"the traversal throws after the picture",
         "model.obj",
         false,
         "",
         TModelKind::Textured,
         90,
         {},
         kWriteFailed,
         {},
         {}},
        {"empty scene",
         "model.obj",
         false,
         "pics",
         TModelKind::None,
         0,
         {{"pics", "/"}, {"pics/0.png", picture}},
         kWriteFailed,
         {},
         {}},
        {"written, obj",
         "model.obj",
         false,
         "tex",
         TModelKind::Textured,
         0,
         {},
         0,
         {"model.mtl", "model.obj", "tex", "tex/0.png"},
         {}},
        {"written, glb", "model.glb", false, "", TModelKind::Textured, 0, {}, 0, {"model.glb"}, {"texture"}},
    };
    const std::string temporary = scratch_.Sub("tmp");
    int index = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        model_->Clear();
        JxKernelReset();
        if (c.model != TModelKind::None)
            (void)BuildModel(c.model == TModelKind::Textured, c.bad_texture_position);
        const std::string directory = scratch_.Sub("case" + std::to_string(index++), true);
        for (const auto& [path, bytes] : c.had) {
            if (bytes == "/")
                std::filesystem::create_directory(directory + "/" + path);
            else
                WriteBytes(directory + "/" + path, bytes);
        }
        const auto before = TreeOf(directory);
        const auto temporary_before = TreeOf(temporary);
        TConvertFlags flags;
        flags.ascii = c.ascii;
        flags.texture_folder = c.folder;
        EXPECT_EQ(Write(directory + "/" + c.file, flags), c.status);
        EXPECT_EQ(AddedTo(before, TreeOf(directory)), c.added);
        EXPECT_EQ(AddedTo(temporary_before, TreeOf(temporary)), c.temporaries);
    }
}

// A picture that does not decode is left out with a warning: the write goes on without it, and the .glb
// carries no image that its reader would refuse.
TEST_F(WriterModule, PictureThatDoesNotDecodeIsLeftOut) {
    const std::vector<std::uint8_t> png = Png2x2();
    (void)BuildModel(true, 0, std::vector<std::uint8_t>(png.begin(), png.end() - 16));
    TConvertFlags flags;
    flags.embed_textures = true;
    const std::string path = scratch_.Sub("model.glb");
    ASSERT_EQ(Write(path, flags), 0);
    EXPECT_EQ(TWriterCallbacks::texts,
              std::vector<std::string>{"warning Texture picture 0 cannot be decoded and is left out\n"});
    TImported read = Import(path);
    ASSERT_NE(read, nullptr) << aiGetErrorString();
    EXPECT_EQ(read->mNumTextures, 0u);
    EXPECT_EQ(read->mNumMeshes, 3u);
    EXPECT_EQ(GlbJson(ReadFileBytes(path)).find("\"images\""), std::string::npos);
}

// Written out here, apart from the module's own list, so that a misspelt export shows.
const char* const kEntities[] = {
    "Block",
    "BooleanOperand",
    "BooleanResult",
    "BrepModel",
    "BrepPrimitive",
    "CartesianTransformation3d",
    "Chamfer",
    "ClosePrimitive",
    "CoordinateSystem",
    "CsgBooleanOperand",
    "Curve",
    "DirectTransformationPrimitive",
    "Direction",
    "Draft",
    "Feature",
    "FeatureBasedEntity",
    "Fillet",
    "FromUntil",
    "GeneralTransformation3d",
    "GeometricSet",
    "HalfSpaceSolidAgreed",
    "HalfSpaceSolidWithPoint",
    "Hollow",
    "HollowCylinder",
    "HollowSphere",
    "ImportedSolid",
    "MarkupArrow",
    "MarkupBalloon",
    "MarkupCoordinate",
    "MarkupDatum",
    "MarkupDimension",
    "MarkupFastener",
    "MarkupGdt",
    "MarkupGraphics",
    "MarkupGraphicsWithTexts",
    "MarkupLineWelding",
    "MarkupLocator",
    "MarkupMeasurementPoint",
    "MarkupNoa",
    "MarkupRichText",
    "MarkupRichTextGraphics",
    "MarkupRoughness",
    "MarkupSpotWelding",
    "MarkupSymbol",
    "MarkupTable",
    "MarkupText",
    "MirrorTransformationPrimitive",
    "NewPureFace",
    "NotSupportedPrimitive",
    "OffsetPrimitive",
    "OldCompositeCurve",
    "OldPolyLine",
    "OldSurface",
    "PartDefinition",
    "Pipe",
    "Plane",
    "Point",
    "PointSet",
    "PolyBrepModel",
    "PolyWire",
    "PrimitiveWithFeatureType",
    "ProductDefinition",
    "ProductOccurrence",
    "ProductRelationship",
    "ProjectionPrimitive",
    "PureFace",
    "RepresentationItem",
    "RgbColors",
    "RightCircularCone",
    "RightCircularCylinder",
    "Set",
    "Sgen",
    "SolidOfLinearExtrusion",
    "SolidOfRevolution",
    "SolidReplica",
    "Sphere",
    "Step",
    "Sweep",
    "Thickness",
    "Torus",
    "Transformation3d",
    "TransformationPrimitive",
    "TruncatedPrism",
    "Vvol",
};

// Three model file writers and 84 entities in three formats make 3 + 84 * 3 = 255 exports. The
// entity writers are called with null arguments and must answer -1 without touching them.
TEST(WriterExports, AllWritersResolveAndEntityWritersDecline) {
    ASSERT_NE(Module(), nullptr) << dlerror();
    // Catches an entity added to or lost from the list at compile time, before it shows up as a
    // wrong total.
    static_assert(std::size(kEntities) == 84);
    int resolved = 0;
    for (const char* name : {"JxModelFileWriterObj", "JxModelFileWriterFbx", "JxModelFileWriterGltf"}) {
        EXPECT_NE(Entry(name), nullptr) << name;
        resolved += Entry(name) != nullptr;
    }
    using TEntityWriter = int (*)(void*, void*);
    for (const char* entity : kEntities) {
        for (const char* format : {"Fbx", "Gltf", "Obj"}) {
            const std::string name = std::string("Jx") + entity + "Writer" + format;
            auto writer = reinterpret_cast<TEntityWriter>(Entry(name.c_str()));
            // Stops before the call below would go through a null pointer, and names the export
            // that is missing.
            ASSERT_NE(writer, nullptr) << name;
            EXPECT_EQ(writer(nullptr, nullptr), -1) << name;
            ++resolved;
        }
    }
    EXPECT_EQ(resolved, 255);
}

} // namespace
