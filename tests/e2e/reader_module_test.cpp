// The four readers through the loaded module, as a host reaches them: exports, binding, reads of small
// fixtures and of bad input, the exception path, and Debian's test models when they are installed.
#include "host/jx_global_data.h"
#include "host/jx_model_file.h"
#include "host/jx_reader_records.h"
#include "kernel/jx_kernel_testing.h"
#include "tests/e2e/read_fixtures.h"

#include <assimp/cimport.h>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// The tests of TestModels are skipped when this folder does not exist.
constexpr const char* kTestModels = "/usr/share/assimp/models";
// Travels in the load record and is expected back on the loaded product. Both 32-bit halves are
// non-zero, so a cut to 32 bits would show.
constexpr std::uint64_t kLoadValue = 0xA5A5000012345678;

using TBinding = int (*)(JxInfoLoadFunctions*);
using TProbe = int (*)(JxInfoFastCheck&);
using TSetter = int (*)(const S_io_and_progress&);
using TLoadFile = int (*)(JxInfoLoadFile&);
using TRead = int (*)(JxInfoLoadFile&, JxModelFile&);

// The order matters: AcceptingReader returns the first reader that accepts a file. The texts are
// also spliced into the exported symbol names, so their case counts.
const char* const kFormats[] = {"Obj", "Dae", "3ds", "Fbx"};

// Opened at the first call and never closed, so the function pointers kept in Readers() stay valid
// to the end of the process. A failed open is remembered too: later calls return the same null
// without another try.
void* Module() {
    static void* module = dlopen(JX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    return module;
}

// The null check matters: with glibc a null handle is RTLD_DEFAULT, and dlsym would search the
// whole process instead of the module.
void* Find(const std::string& name) {
    return Module() != nullptr ? dlsym(Module(), name.c_str()) : nullptr;
}

// Builds the Itanium C++ ABI name of a free function: _Z, the length of the name, the name, then
// the encoded parameters. "Obj" with "FastCheckFormat" gives the 28 characters
// AssimpObjstepFastCheckFormat, hence _Z28AssimpObjstepFastCheckFormat and the parameter code. The
// binding functions are looked up by their plain names, without this.
std::string Mangled(const char* format, const char* operation, const char* parameters) {
    std::string name = std::string("Assimp") + format + "step" + operation;
    return "_Z" + std::to_string(name.size()) + name + parameters;
}

struct TReader {
    std::string format;
    JxInfoLoadFunctions record;
};

// The four readers bound as a host binds them, in probe order.
std::vector<TReader>& Readers() {
    // Binding happens once per process, and a failure is reported in whichever test calls first.
    // The reader enters the list either way, so positions keep following kFormats.
    static std::vector<TReader> readers = [] {
        std::vector<TReader> bound;
        for (const char* format : kFormats) {
            TReader reader{format, {}};
            auto bind =
                reinterpret_cast<TBinding>(Find(std::string("Assimp") + format + "stepLoadFunctions"));
            if (bind == nullptr || bind(&reader.record) != 0)
                ADD_FAILURE() << "cannot bind " << format;
            bound.push_back(std::move(reader));
        }
        return bound;
    }();
    return readers;
}

// The host's callbacks: errors (their single text argument) and the progress phases.
struct TRecording {
    std::vector<std::u16string> errors;
    std::vector<std::string> phases;
};
// Global because the callbacks are plain functions with no context argument. Read() empties it
// before each read; a test that calls a read entry directly has to do so itself.
TRecording gRecording;

// With the format "%s" the one text argument is stored; any other format is stored as it stands,
// without its arguments. The text is copied, so it may be checked after the callback has returned.
int RecordError(const char16_t*, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    gRecording.errors.push_back(std::u16string(format) == u"%s" ? va_arg(args, const char16_t*) : format);
    va_end(args);
    return 0;
}
int Ignore(const char16_t*, ...) {
    return 0;
}
int IgnoreWithSource(const char16_t*, const char16_t*, ...) {
    return 0;
}
void Begin(int mode) {
    gRecording.phases.push_back("begin " + std::to_string(mode));
}
void End() {
    gRecording.phases.push_back("end");
}

// The members are set by position: RecordError is second, Begin ninth and End twelfth. The other
// functions ignore what they are given. The lambdas capture nothing, which lets them convert to
// function pointers.
const S_io_and_progress kHostRecord = {
    Ignore,
    RecordError,
    IgnoreWithSource,
    Ignore,
    Ignore,
    Ignore,
    Ignore,
    [](int) {},
    Begin,
    [](std::uint32_t) {},
    [](std::uint32_t) {},
    End,
    [](const char16_t*) {},
    nullptr,
};

// Turns well-formed UTF-8 into UTF-16; it does not validate. For the bytes C3 A9 the lead byte
// announces one more, 0xC3 & 0x1F leaves 3, and 3 << 6 | 0x29 gives U+00E9.
std::u16string Wide(const std::string& utf8) {
    std::u16string wide;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t code = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra > 0)
            code = c & (0x3F >> extra);
        // The size check keeps a sequence cut off at the end of the text from reading past it; i
        // then lands beyond the end and the outer loop stops.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
            code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        // Code points above U+FFFF need a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
        // upper bits give D83D and whose lower ten give DE00.
        if (code >= 0x10000) {
            wide += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(code);
        }
    }
    return wide;
}

// The first reader whose probe accepts the file with status 0, or null.
TReader* AcceptingReader(const std::string& path) {
    // Each probe gets a fresh record, so a status left by one reader cannot decide for the next.
    for (TReader& reader : Readers()) {
        JxInfoFastCheck check;
        check.path = JxSharedWString::FromWide(Wide(path).c_str());
        // Two results count: the call itself must return 0, and the status it leaves in the record
        // must be 0 as well.
        if (reader.record.probe(check) == 0 && check.status == 0)
            return &reader;
    }
    return nullptr;
}

// Picks a reader without asking its probe, which lets a test send a file to a reader of its
// choice, such as an empty one or one with a foreign extension. An unknown format throws.
TReader& ReaderOf(const std::string& format) {
    for (TReader& reader : Readers()) {
        if (reader.format == format)
            return reader;
    }
    throw std::runtime_error("no reader " + format);
}

// The read entry's result; the errors and phases are recorded afresh.
int Read(TReader& reader, const std::string& path, JxModelFile& model) {
    gRecording = {};
    JxInfoLoadFile record;
    record.path = JxSharedWString::FromWide(Wide(path).c_str());
    record.loadValue = kLoadValue;
    return reader.record.readEntry(record, model);
}

// Parses the name=number pairs after the last "summary:" of the kernel's dump; the 8 skips that
// word. A tail of "triangles=2 occurrences=1" would become two entries. The last match is taken so
// that the same word earlier in the dump does no harm. Looking up an absent name with [] gives 0.
std::map<std::string, long> Summary(const JxModelFile& model) {
    std::string dump = JxKernelDump(model);
    std::map<std::string, long> counts;
    std::istringstream line(dump.substr(dump.rfind("summary:") + 8));
    for (std::string pair; line >> pair;)
        counts[pair.substr(0, pair.find('='))] = std::stol(pair.substr(pair.find('=') + 1));
    return counts;
}

// A scene from Assimp's C interface goes back through aiReleaseImport, not through delete.
struct TSceneRelease {
    void operator()(const aiScene* scene) const { aiReleaseImport(scene); }
};
using TScene = std::unique_ptr<const aiScene, TSceneRelease>;

// The file as Assimp imports it with the reader's settings.
TScene ImportDirectly(const std::string& path) {
    // These settings have to follow the reader's: with others the two imports could split or drop
    // faces differently, and ReadGood would compare unlike counts.
    aiPropertyStore* store = aiCreatePropertyStore();
    aiSetImportPropertyInteger(store, AI_CONFIG_IMPORT_TER_MAKE_UVS, 1);
    aiSetImportPropertyFloat(store, AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 80.0f);
    aiSetImportPropertyInteger(store, AI_CONFIG_PP_SBP_REMOVE, 0);
    aiSetImportPropertyInteger(store, AI_CONFIG_GLOB_MEASURE_TIME, 1);
    // The null file interface lets Assimp open the path itself. A failed import gives a null
    // scene, which callers check before use.
    TScene scene(aiImportFileExWithProperties(path.c_str(), 0x1E8628, nullptr, store));
    aiReleasePropertyStore(store);
    return scene;
}

// The set keeps equal lists once, while listed counts every reference, repeats included. The order
// inside a list counts: {0, 1} and {1, 0} are two entries.
void CollectMeshLists(const aiNode& node, std::set<std::vector<unsigned>>& lists, unsigned& listed) {
    if (node.mNumMeshes > 0)
        lists.insert(std::vector<unsigned>(node.mMeshes, node.mMeshes + node.mNumMeshes));
    listed += node.mNumMeshes;
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        CollectMeshLists(*node.mChildren[i], lists, listed);
}

// The triangle faces of each distinct mesh list of the scene's nodes (all meshes when no node lists any),
// as the summary counts a shared part once.
long DirectTriangles(const aiScene& scene) {
    // With two nodes that both list {0}, a mesh of 2 triangles, the set holds one list and the sum
    // is 2. With the lists {0} and {0, 1} mesh 0 counts twice, since the lists differ.
    std::set<std::vector<unsigned>> lists;
    unsigned listed = 0;
    CollectMeshLists(*scene.mRootNode, lists, listed);
    if (listed == 0 && scene.mNumMeshes > 0) {
        std::vector<unsigned> all;
        for (unsigned i = 0; i < scene.mNumMeshes; ++i)
            all.push_back(i);
        lists.insert(all);
    }
    long triangles = 0;
    for (const std::vector<unsigned>& list : lists) {
        for (unsigned index : list) {
            const aiMesh& mesh = *scene.mMeshes[index];
            // Assimp may set the n-gon encoding bit beside the triangle bit, so it is masked out
            // before the comparison. A mesh that mixes triangles with points or lines adds
            // nothing.
            if ((mesh.mPrimitiveTypes & ~unsigned{aiPrimitiveType_NGONEncodingFlag}) ==
                aiPrimitiveType_TRIANGLE)
                triangles += mesh.mNumFaces;
        }
    }
    return triangles;
}

// The colours lie flat as red, green, blue, and the step of 3 keeps a match from straddling two of
// them. Writing i + 2 < Count() also holds for an empty array, where Count() - 2 would wrap
// around. The comparison is exact, so callers pass values that floats hold exactly.
bool HoldsColor(float red, float green, float blue) {
    const JxTArray<float>& colors = gJxGlobalData->colors;
    for (std::uint32_t i = 0; i + 2 < colors.Count(); i += 3) {
        if (colors[i] == red && colors[i + 1] == green && colors[i + 2] == blue)
            return true;
    }
    return false;
}

// Gives the codes in table order, so one comparison checks both how many pictures a read made and
// their kinds. The tests expect 2 where the picture is a PNG.
std::vector<int> PictureCodes() {
    std::vector<int> codes;
    for (std::uint32_t i = 0; i < gJxGlobalData->pictures.Count(); ++i) {
        JxCountedPtr<JxPicture> picture;
        gJxGlobalData->pictures.At(i, picture);
        codes.push_back(picture->code);
    }
    return codes;
}

// The index has to be below the picture count; callers assert PictureCodes() first. The bytes are
// copied, so they outlast a later reset.
std::vector<std::uint8_t> PictureBytes(std::uint32_t index) {
    JxCountedPtr<JxPicture> picture;
    gJxGlobalData->pictures.At(index, picture);
    return std::vector<std::uint8_t>(picture->bytes.Data(), picture->bytes.Data() + picture->bytes.Count());
}

// The colours and pictures a read makes go into global tables, not into model_ alone. A test that
// reads again therefore clears the model and resets the kernel in between, or it would find what
// the earlier read left.
class ReaderModule : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to pass before Readers() is used, as its records are filled from the module's
        // symbols.
        ASSERT_NE(Module(), nullptr) << dlerror();
        JxKernelReset();
        // The callbacks go in through the first reader's setter alone, yet reads through the other
        // three are recorded too: the module's readers share them.
        ASSERT_EQ(Readers().front().record.setIoAndProgress(kHostRecord), 0);
        // The process id keeps test processes running side by side out of each other's files.
        scratch_ = std::filesystem::temp_directory_path() / ("jx-reader-module-" + std::to_string(getpid()));
        std::filesystem::create_directories(scratch_);
    }
    void TearDown() override {
        // The model is emptied and released before the kernel is reset. GoogleTest calls TearDown
        // even when SetUp stopped early, which works because model_ is made by its initializer and
        // not in SetUp.
        model_->Clear();
        model_.Release();
        JxKernelReset();
        std::filesystem::remove_all(scratch_);
    }

    std::string Scratch(const std::string& name) const { return (scratch_ / name).string(); }

    // Reads the file with the reader its probes choose, which must be format; no error may come.
    void ReadGood(const std::string& path, const std::string& format) {
        // An ASSERT in here returns from this helper only; the calling test carries on. The model
        // must be empty at the call, since exactly one loaded product is expected afterwards.
        TReader* reader = AcceptingReader(path);
        ASSERT_NE(reader, nullptr) << path;
        ASSERT_EQ(reader->format, format) << path;
        ASSERT_EQ(Read(*reader, path, *model_), 0);
        EXPECT_TRUE(gRecording.errors.empty()) << path;
        // A good read has two phases, mode 1 and then mode 3; a failed import stops after the
        // first, as the bad-input test expects.
        EXPECT_EQ(gRecording.phases, (std::vector<std::string>{"begin 1", "end", "begin 3", "end"})) << path;
        EXPECT_EQ(model_->loadedProducts.Count(), 1u);
        // A second import that bypasses the module supplies the expected triangle count, so no
        // number has to be kept for each file.
        TScene direct = ImportDirectly(path);
        ASSERT_NE(direct, nullptr) << aiGetErrorString();
        EXPECT_EQ(Summary(*model_)["triangles"], DirectTriangles(*direct)) << path;
        EXPECT_GT(Summary(*model_)["occurrences"], 0) << path;
    }

    std::filesystem::path scratch_;
    JxCountedPtr<JxModelFile> model_{new JxModelFile()};
};

TEST_F(ReaderModule, ExportsTheTwentyEntriesAndBindsTheLookedUpOnes) {
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        EXPECT_NE(Find(std::string("Assimp") + format + "stepLoadFunctions"), nullptr);
        // Five symbols for each of the four formats make the twenty. The plain binding name is
        // checked above; these four are C++ names with their parameter types encoded.
        void* probe = Find(Mangled(format, "FastCheckFormat", "R15JxInfoFastCheck"));
        void* setter = Find(Mangled(format, "SetIoAndProgress", "RK17S_io_and_progress"));
        void* load_file = Find(Mangled(format, "LoadFile", "R14JxInfoLoadFile"));
        void* read = Find(Mangled(format, "ReadAllProducts", "R14JxInfoLoadFileR11JxModelFile"));
        ASSERT_NE(probe, nullptr);
        ASSERT_NE(setter, nullptr);
        ASSERT_NE(load_file, nullptr);
        ASSERT_NE(read, nullptr);
        const JxInfoLoadFunctions& record = ReaderOf(format).record;
        // The binding must hand out the very functions that the module exports, so the addresses
        // are compared and not only their behaviour.
        EXPECT_EQ(reinterpret_cast<void*>(record.probe), probe);
        EXPECT_EQ(reinterpret_cast<void*>(record.setIoAndProgress), setter);
        EXPECT_EQ(reinterpret_cast<void*>(record.readEntry), read);

        JxInfoLoadFile entry_record;
        // No such file exists: the entry's name comes from the path's text. The folder and the
        // last extension go, and the earlier dot stays.
        entry_record.path = JxSharedWString::FromWide(u"/x/wheel.left.obj");
        EXPECT_EQ(reinterpret_cast<TLoadFile>(load_file)(entry_record), 0);
        ASSERT_EQ(entry_record.entries.Count(), 1u);
        EXPECT_EQ(std::u16string(entry_record.entries[0].name.Text()), u"wheel.left");
    }
    // A binding without a record writes nothing.
    EXPECT_EQ(reinterpret_cast<TBinding>(Find("AssimpObjstepLoadFunctions"))(nullptr), -2);
}

TEST_F(ReaderModule, FixturesReadThroughTheReadersTheirProbesChoose) {
    const TReadFixtures fixtures = WriteReadFixtures(scratch_.string());

    ReadGood(fixtures.obj, "Obj");
    ASSERT_EQ(PictureCodes(), (std::vector<int>{2}));
    EXPECT_EQ(PictureBytes(0), FixturePng());
    EXPECT_EQ(std::u16string(model_->GetFileName()), Wide(fixtures.obj));
    EXPECT_EQ(model_->formatCode, 38);
    EXPECT_EQ(model_->loadedProducts[0]->loadValue, kLoadValue);

    // Without the reset, colours and pictures of the first read would still be in the global
    // tables when the next checks look there.
    model_->Clear();
    JxKernelReset();
    ReadGood(fixtures.crlf_obj, "Obj");
    EXPECT_TRUE(HoldsColor(1.0f, 0.0f, 0.0f)) << "the material of \"mtllib:scene.mtl\"";

    // All three files come from the same exported scene, so one colour check fits them; the format
    // code tells which reader filled the model.
    for (const auto& [path, format, code] :
         {std::tuple{fixtures.dae, "Dae", 40}, std::tuple{fixtures.three_ds, "3ds", 41},
          std::tuple{fixtures.fbx, "Fbx", 51}}) {
        model_->Clear();
        JxKernelReset();
        ReadGood(path, format);
        EXPECT_EQ(model_->formatCode, code) << path;
        EXPECT_TRUE(HoldsColor(0.0f, 0.5f, 1.0f)) << path << ": the exported material's colour";
    }
}

TEST_F(ReaderModule, NamesThatAreNotUtf8ArriveAsByteEscapes) {
    (void)WriteLatin1NamedObj(scratch_.string());
    // The host's wide path: each byte that is not UTF-8 as U+DC00 + byte.
    const std::u16string wide = Wide(scratch_.string()) + u"/d\xDCE9/caf\xDCE9.obj";
    JxInfoFastCheck check;
    check.path = JxSharedWString::FromWide(wide.c_str());
    ASSERT_EQ(ReaderOf("Obj").record.probe(check), 0);
    EXPECT_EQ(check.status, 0);

    // Read() is not used here because it passes the path through Wide(), which would take the byte
    // 0xE9 for the lead of a three-byte sequence.
    gRecording = {};
    JxInfoLoadFile record;
    record.path = JxSharedWString::FromWide(wide.c_str());
    record.loadValue = kLoadValue;
    ASSERT_EQ(ReaderOf("Obj").record.readEntry(record, *model_), 0);
    EXPECT_TRUE(gRecording.errors.empty());
    EXPECT_EQ(Summary(*model_)["triangles"], 2);
    ASSERT_EQ(PictureCodes(), (std::vector<int>{2})) << "the MTL and its texture, by their own bytes";
    EXPECT_EQ(PictureBytes(0), FixturePng());
    EXPECT_EQ(std::u16string(model_->GetFileName()), wide) << "the host gets its own name back";

    // An escape of '/' names no file: it would reach another folder.
    model_->Clear();
    JxKernelReset();
    gRecording = {};
    // 0xDC2F is 0xDC00 + 0x2F, the byte of '/'. The literal is split because the 'c' that follows
    // would otherwise be taken as one more hex digit of the escape.
    const std::u16string slash = Wide(scratch_.string()) + u"/d\xDCE9\xDC2F"
                                                           u"caf\xDCE9.obj";
    record.path = JxSharedWString::FromWide(slash.c_str());
    ASSERT_EQ(ReaderOf("Obj").record.readEntry(record, *model_), 0);
    // The refused path reaches the import as an empty name, hence the empty quotes in the message.
    EXPECT_EQ(gRecording.errors, (std::vector<std::u16string>{u"Unable to open file \"\"."}));
}

TEST_F(ReaderModule, BadInputEndsInOneErrorFromAssimpAndAnUnchangedModel) {
    // The whole Collada fixture is kept in memory so that a case below can write its first half as
    // a truncated file.
    std::string dae;
    {
        const TReadFixtures fixtures = WriteReadFixtures(scratch_.string());
        std::ifstream in(fixtures.dae, std::ios::binary);
        dae.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        std::string name;
        // An absent value and an empty text are different cases: with no value nothing is written,
        // while "" makes a file of zero bytes.
        std::optional<std::string> bytes; // none: the file is missing
        std::string format;
        std::u16string expected; // the start of the error text
    };
    // Readers are named outright instead of being chosen by probes, as with x.bin, which is sent
    // to the OBJ reader. An empty expected text, as for truncated.dae, asks only for some message.
    const std::vector<Case> cases = {
        {"missing.obj", std::nullopt, "Obj", u"Unable to open file \""},
        {"empty.obj", "", "Obj", u"OBJ-file is too small."},
        {"empty.dae", "", "Dae", u"Unable to read file, malformed XML"},
        {"empty.3ds", "", "3ds", u"StreamReader: File is empty or EOF is already reached"},
        {"empty.fbx", "", "Fbx", u"FBX-Parser unexpected end of file"},
        {"truncated.dae", dae.substr(0, dae.size() / 2), "Dae", u""},
        {"badface.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n", "Obj", u"OBJ: Invalid face index."},
        {"outofrange.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n", "Obj", u"OBJ: vertex index out of range"},
        {"x.bin", "hello", "Obj", u"No suitable reader found for the file format of file \""},
    };
    // The baseline is taken once, before all cases, so an object left behind by one failed read
    // shows up in that case and is not absorbed by the next.
    const std::string before = JxKernelDump(*model_);
    const std::int64_t live = JxKernelLiveObjects();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Scratch(c.name);
        if (c.bytes)
            WriteFixtureFile(path, *c.bytes);
        // A failed import still returns 0: the host learns of it through the error callback alone.
        EXPECT_EQ(Read(ReaderOf(c.format), path, *model_), 0);
        // An ASSERT, because the next line takes the first element.
        ASSERT_EQ(gRecording.errors.size(), 1u);
        const std::u16string& text = gRecording.errors[0];
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.substr(0, c.expected.size()), c.expected);
        EXPECT_EQ(gRecording.phases, (std::vector<std::string>{"begin 1", "end"}));
        EXPECT_EQ(JxKernelDump(*model_), before);
        EXPECT_EQ(JxKernelLiveObjects(), live);
    }
    (void)Read(ReaderOf("Obj"), Scratch("missing.obj"), *model_);
    // The loop compares only the start of each message; here the whole text is checked, with the
    // path as the host gave it.
    EXPECT_EQ(gRecording.errors.at(0), u"Unable to open file \"" + Wide(Scratch("missing.obj")) + u"\".");
}

TEST_F(ReaderModule, AllocationFaultInTheConversionThrowsOnAndClearsTheModel) {
    const TReadFixtures fixtures = WriteReadFixtures(scratch_.string());
    bool thrown = false;
    // Each round lets one more allocation succeed before the fault. Rounds that end without the
    // exception are passed over, and the loop stops at the first that throws.
    for (int skip = 0; skip < 50 && !thrown; ++skip) {
        model_->Clear();
        // The name is there to be lost: a null file name at the end shows that the model was
        // cleared and not merely left unfilled.
        model_->SetFileName(JxSharedWString::FromWide(u"earlier"));
        JxKernelReset();
        // The fault is armed last, so that the clearing and naming above cannot use it up.
        JxKernelFailNext(JxKernelFault::ObjectAllocation, 1, skip);
        try {
            (void)Read(ReaderOf("Dae"), fixtures.dae, *model_);
        } catch (const JxStrongAssertFailed&) {
            thrown = true;
        }
    }
    // Without this the checks below could pass on a model that no exception had touched.
    ASSERT_TRUE(thrown);
    EXPECT_EQ(model_->GetFileName(), nullptr);
    EXPECT_EQ(model_->GetProducts().Count(), 0u);
}

class TestModels : public ReaderModule {
protected:
    void SetUp() override {
        // GTEST_SKIP returns at once, so the base SetUp does not run and the module is not needed
        // on a machine without the models.
        if (!std::filesystem::exists(kTestModels))
            GTEST_SKIP() << kTestModels << " is not installed (Debian's assimp-testmodels)";
        ReaderModule::SetUp();
    }
    static std::string Model(const std::string& name) { return std::string(kTestModels) + "/" + name; }
};

TEST_F(TestModels, ObjAndItsTextures) {
    ReadGood(Model("OBJ/spider.obj"), "Obj");
    EXPECT_EQ(PictureCodes(), (std::vector<int>{3, 3, 3, 3, 3}));
}

TEST_F(TestModels, ThreeDsFindsItsTexturesAndIsKnownByContent) {
    ReadGood(Model("3DS/test1.3ds"), "3ds");
    EXPECT_FALSE(PictureCodes().empty());
    for (int code : PictureCodes())
        EXPECT_EQ(code, 3);
    model_->Clear();
    JxKernelReset();
    // This name has no extension, so the probe can go only by the file's content.
    ReadGood(Model("3DS/testFormatDetection"), "3ds");
}

TEST_F(TestModels, ColladaTexturesLightsAndCameras) {
    ReadGood(Model("Collada/duck.dae"), "Dae");
    EXPECT_EQ(PictureCodes(), (std::vector<int>{2})) << "the TGA becomes a PNG picture";

    model_->Clear();
    JxKernelReset();
    ReadGood(Model("Collada/cameras.dae"), "Dae");
    // Each camera arrives in display parameters of its own, three in all, while the five lights of
    // the next file share a single one.
    const JxObjectArray<JxSceneDisplayParameters>& cameras = model_->root->displayParameters;
    ASSERT_EQ(cameras.Count(), 3u);
    for (std::uint32_t i = 0; i < cameras.Count(); ++i)
        EXPECT_FALSE(cameras[i].camera.IsNull());

    model_->Clear();
    JxKernelReset();
    ReadGood(Model("Collada/lights.dae"), "Dae");
    ASSERT_EQ(model_->root->displayParameters.Count(), 1u);
    EXPECT_EQ(model_->root->displayParameters[0].lights.Count(), 5u);
}

TEST_F(TestModels, FbxRootNamesAndEmbeddedTextures) {
    ReadGood(Model("FBX/box.fbx"), "Fbx");
    EXPECT_EQ(std::u16string(model_->root->GetName()), u"box");

    model_->Clear();
    JxKernelReset();
    const std::string embedded = Model("FBX/embedded_ascii/box.FBX");
    ReadGood(embedded, "Fbx");
    // The scene has to stay alive until the comparison below, as bytes points into its texture.
    TScene direct = ImportDirectly(embedded);
    ASSERT_NE(direct, nullptr);
    ASSERT_GE(direct->mNumTextures, 1u);
    const aiTexture& texture = *direct->mTextures[0];
    // In Assimp a height of 0 marks a compressed texture: pcData then holds the image file as it
    // was embedded, and mWidth is its size in bytes, not pixels.
    ASSERT_EQ(texture.mHeight, 0u);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(texture.pcData);
    ASSERT_EQ(PictureCodes(), (std::vector<int>{2}));
    EXPECT_EQ(PictureBytes(0), std::vector<std::uint8_t>(bytes, bytes + texture.mWidth));

    model_->Clear();
    JxKernelReset();
    ReadGood(Model("FBX/box_orphant_embedded_texture.fbx"), "Fbx");
    EXPECT_EQ(PictureCodes(), (std::vector<int>{2})) << "the embedded TGA becomes a PNG picture";
}

TEST_F(TestModels, DamagedFilesEndInAReadError) {
    const std::string damaged = Model("FBX/transparentTest.fbx");
    // The probe accepts the file although the read fails later: being chosen says nothing about
    // the rest of the content.
    TReader* reader = AcceptingReader(damaged);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->format, "Fbx") << "its header says 7300";
    const std::string before = JxKernelDump(*model_);
    EXPECT_EQ(Read(*reader, damaged, *model_), 0);
    ASSERT_EQ(gRecording.errors.size(), 1u);
    // The import guards refuse its node tree before Assimp's tokenizer sees it.
    EXPECT_EQ(gRecording.errors[0],
              u"binary FBX: the node record at byte 27, or one nested in it, does not fit: "
              u"an end offset, name or property list out of bounds, or nesting deeper "
              u"than 1000");
    EXPECT_EQ(JxKernelDump(*model_), before);

    // No clearing is needed between these reads: each must leave the model as it was, so the same
    // dump serves as the baseline for all of them.
    for (const char* name : {"invalid/empty.obj", "invalid/malformed.obj"}) {
        EXPECT_EQ(Read(ReaderOf("Obj"), Model(name), *model_), 0);
        EXPECT_EQ(gRecording.errors.size(), 1u) << name;
        EXPECT_EQ(JxKernelDump(*model_), before) << name;
    }
}

} // namespace
