// Damaged copies of real models (truncated, bytes flipped by a seeded generator), files with the kinds of
// damage that Assimp does not survive, and FIFOs in place of files, read along jxhost's reading path, each
// in a child process under a memory and a time limit.
#include "base/little_endian.h"
#include "host/jx_model_file.h"
#include "hostapp/host_callbacks.h"
#include "kernel/jx_kernel_testing.h"
#include "platform/jx_platform.h"
#include "tests/e2e/loaded_host.h"
#include "tests/e2e/read_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's operator new ends the process where a normal build throws bad_alloc; a cap on one block
// (the memory limit's size) makes a damaged length field end it at once rather than after gigabytes.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=2048";
}
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kTestModels = "/usr/share/assimp/models";
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves terabytes of shadow address space: no address-space limit, a cap on each block.
constexpr bool kMemoryLimited = false;
constexpr const char* kMemoryLimit = "block cap 2048 MiB";
constexpr unsigned kTimeLimitSeconds = 30;
#else
constexpr bool kMemoryLimited = true;
constexpr const char* kMemoryLimit = "memory limit 2048 MiB";
constexpr unsigned kTimeLimitSeconds = 20;
#endif
constexpr rlim_t kMemoryLimitBytes = rlim_t{2048} << 20;
constexpr int kFlippedCopies = 40;

struct TSource {
    const char* name;
    const char* path;                    // below kTestModels
    std::vector<const char*> companions; // files the model names, copied beside it unharmed
};

const TSource kSources[] = {
    {"obj_spider",
     "OBJ/spider.obj",
     {"OBJ/spider.mtl", "OBJ/wal67ar_small.jpg", "OBJ/wal69ar_small.jpg", "OBJ/SpiderTex.jpg",
      "OBJ/engineflare1.jpg"}},
    {"obj_cube_usemtl", "OBJ/cube_usemtl.obj", {"OBJ/cube_usemtl.mtl"}},
    {"dae_cube_2uvs", "Collada/cube_with_2UVs.DAE", {}},
    {"dae_lights", "Collada/lights.dae", {}},
    {"3ds_test1", "3DS/test1.3ds", {}},
    {"3ds_cubes_alpha", "3DS/cubes_with_alpha.3DS", {}},
    {"fbx_binary_box", "FBX/box.fbx", {}},
    {"fbx_binary_phong", "FBX/phong_cube.fbx", {}},
    {"fbx_text_cubes", "FBX/cubes_with_names.fbx", {}},
};

// The test's name shows the model's path, not the record's bytes.
void PrintTo(const TSource& source, std::ostream* out) {
    *out << source.path;
}

struct TDamage {
    std::string label; // enough to make the copy again
    std::string bytes;
};

// splitmix64: the same sequence on every platform, unlike the standard distributions.
std::uint64_t NextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

// Prefixes at a few fixed and proportional lengths, and copies with 1 to 16 bytes flipped.
std::vector<TDamage> Damages(const std::string& original) {
    const std::size_t size = original.size();
    std::set<std::size_t> lengths = {1, 16, 100, 1000, size - 1, size - 16};
    for (std::size_t eighth = 1; eighth < 8; ++eighth)
        lengths.insert(size * eighth / 8);
    std::vector<TDamage> damages;
    for (std::size_t length : lengths) {
        if (length > 0 && length < size)
            damages.push_back({"truncated to " + std::to_string(length), original.substr(0, length)});
    }
    for (int copy = 0; copy < kFlippedCopies; ++copy) {
        const int flips = 1 << (copy % 5);
        std::uint64_t state = 0x5EED0000u + static_cast<std::uint64_t>(copy);
        std::string bytes = original;
        std::string label = "seed " + std::to_string(state) + ", flipped at";
        for (int i = 0; i < flips; ++i) {
            const std::uint64_t random = NextRandom(state);
            const std::size_t at = random % size;
            bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1 + (random >> 32) % 255));
            label.append(" ").append(std::to_string(at));
        }
        damages.push_back({label, bytes});
    }
    return damages;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a child reported of its read; a limit or a fault when it could not report.
struct TOutcome {
    enum Kind { Model, Error, Limit, Fault } kind;
    std::string text;
    std::string probe{};  // the reader the probes chose in the child ("none" when none did)
    double seconds = 0.0; // the child's whole run
};

// Allocation failures, as the reader reports them or as the sanitizer's operator new ends the process.
bool IsMemoryExhaustion(const std::string& text) {
    for (const char* sign : {"bad_alloc", "out of memory", "allocation-size-too-big", "out-of-memory"}) {
        if (text.find(sign) != std::string::npos)
            return true;
    }
    return false;
}

// A report's first line (the sanitizer's error line when there is one), cut short: Assimp quotes whole
// lines of the damaged file.
std::string FirstLine(const std::string& text) {
    const std::size_t error = text.find("ERROR: ");
    const std::size_t start = error == std::string::npos ? 0 : error;
    return text.substr(start, std::min<std::size_t>(text.find('\n', start) - start, 160));
}

// The module, loaded once for the process, and reads of one file each in a child process.
class TChildReads {
protected:
    static void LoadModule() {
        if (host_ != nullptr)
            return;
        host_ = &LoadedHost(HostCallbacks({}));
        loaded_ = host_->ready;
        readers_ = &host_->readers;
        if (!loaded_)
            std::fprintf(stderr, "%s\n", host_->error.c_str());
        // The load's broadcast is dropped, with its storage: the module posts again when it detaches at
        // exit, after the queue's destructor has run, and must not free that storage twice.
        (void)JxTakeBroadcasts();
    }

    // A fresh kernel and the host's callbacks, and a scratch folder named after the test.
    void Prepare(const std::string& name) {
        ASSERT_TRUE(loaded_);
        JxKernelReset();
        readers_->HandOverCallbacks(HostCallbacks({}));
        scratch_ = fs::temp_directory_path() / ("jx-robust-" + name + "-" + std::to_string(getpid()));
        fs::create_directories(scratch_);
    }

    // The child's part: probes and reads path with reader, reports one line into the pipe (the outcome,
    // a tab, the probes' reader) and ends without unwinding.
    [[noreturn]] static void ReadInChild(const THostReader& reader, const std::string& path, int report,
                                         const std::string& log) {
        std::FILE* err = std::freopen(log.c_str(), "w", stderr);
        (void)err;
        if (kMemoryLimited) {
            rlimit limit{kMemoryLimitBytes, kMemoryLimitBytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        alarm(kTimeLimitSeconds);
        const std::int64_t live = JxKernelLiveObjects();
        const std::int64_t blocks = JxKernelLiveBlocks();
        std::string line;
        std::string probe;
        {
            // The probes see the damaged file too, as a host asks them before the read.
            probe = readers_->Probe(path).name;
            JxCountedPtr<JxModelFile> model(new JxModelFile());
            std::string failure;
            std::size_t left_open = 0;
            if (readers_->Read(reader, path, *model, failure, left_open))
                line = model->loadedProducts.Count() > 0 ? "M" : "Fread reported success without a product";
            else if (failure.find("could not read") != std::string::npos)
                line = "E"; // an error through the callbacks
            else
                line = "F" + failure; // an exception out of the read entry
            if (left_open != 0)
                line = "F" + std::to_string(left_open) + " stream(s) left open after: " + line;
            model->Clear();
        }
        JxKernelReset();
        if (JxKernelLiveObjects() != live || JxKernelLiveBlocks() != blocks)
            line = "F" + std::to_string(JxKernelLiveObjects() - live) + " kernel objects and " +
                   std::to_string(JxKernelLiveBlocks() - blocks) + " blocks leaked after: " + line;
        line += "\t" + probe;
        std::fflush(stderr);
        (void)!write(report, line.data(), line.size());
        _exit(0);
    }

    // The child's stderr goes into the scratch folder, never beside the file read.
    TOutcome ReadDamaged(const THostReader& reader, const std::string& path) const {
        const std::string log = (scratch_ / (fs::path(path).filename().string() + ".stderr")).string();
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0)
            return {TOutcome::Fault, "pipe failed"};
        std::fflush(nullptr);
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child < 0)
            return {TOutcome::Fault, "fork failed"};
        if (child == 0) {
            close(pipe_ends[0]);
            ReadInChild(reader, path, pipe_ends[1], log);
        }
        close(pipe_ends[1]);
        std::string line;
        char chunk[512];
        for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) > 0;)
            line.append(chunk, static_cast<std::size_t>(got));
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        std::string probe;
        if (const std::size_t tab = line.rfind('\t'); tab != std::string::npos) {
            probe = line.substr(tab + 1);
            line.resize(tab);
        }
        TOutcome outcome = Judge(status, line, ReadWhole(log));
        outcome.probe = probe;
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return outcome;
    }

    static TOutcome Judge(int status, const std::string& line, const std::string& child_stderr) {
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            return {TOutcome::Limit, "time limit " + std::to_string(kTimeLimitSeconds) + " s"};
        if (IsMemoryExhaustion(line + child_stderr))
            return {TOutcome::Limit, std::string(kMemoryLimit) + " (" + FirstLine(child_stderr) + ")"};
        if (WIFSIGNALED(status))
            return {TOutcome::Fault,
                    "killed by signal " + std::to_string(WTERMSIG(status)) + "\n" + child_stderr};
        if (WEXITSTATUS(status) != 0 || line.empty())
            return {TOutcome::Fault,
                    "exit status " + std::to_string(WEXITSTATUS(status)) + "\n" + child_stderr};
        if (line[0] == 'M')
            return {TOutcome::Model, ""};
        if (line[0] == 'E')
            return {TOutcome::Error, FirstLine(child_stderr)};
        return {TOutcome::Fault, line.substr(1) + "\n" + child_stderr};
    }

    static inline TLoadedHost* host_ = nullptr;
    static inline THostReaders* readers_ = nullptr;
    static inline bool loaded_ = false;
    fs::path scratch_;
};

class DamagedRead : public ::testing::TestWithParam<TSource>, protected TChildReads {
protected:
    static void SetUpTestSuite() { LoadModule(); }
    void SetUp() override { Prepare(GetParam().name); }
    void TearDown() override { fs::remove_all(scratch_); }
};

TEST_P(DamagedRead, EndsInAModelOrAnErrorWithinTheLimits) {
    const TSource& source = GetParam();
    const fs::path original = fs::path(kTestModels) / source.path;
    if (!fs::exists(original))
        GTEST_SKIP() << original << " is missing (Debian's assimp-testmodels)";
    for (const char* companion : source.companions)
        fs::copy_file(fs::path(kTestModels) / companion, scratch_ / fs::path(companion).filename());

    // The reader the undamaged file is read with; a damaged copy goes to it even when the probes refuse it.
    const THostVerdict verdict = readers_->Probe(original.string());
    ASSERT_NE(verdict.reader, nullptr) << original;
    ASSERT_EQ(verdict.status, 0) << original;
    ASSERT_EQ(ReadDamaged(*verdict.reader, original.string()).kind, TOutcome::Model) << original;

    const std::string bytes = ReadWhole(original);
    int models = 0, errors = 0, limits = 0;
    for (const TDamage& damage : Damages(bytes)) {
        // The damaged copy keeps the original's name, so that the model's own references still resolve.
        const fs::path path = scratch_ / original.filename();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damage.bytes;
        const TOutcome outcome = ReadDamaged(*verdict.reader, path.string());
        switch (outcome.kind) {
        case TOutcome::Model:
            ++models;
            std::printf("  %s: read\n", damage.label.c_str());
            break;
        case TOutcome::Error:
            ++errors;
            std::printf("  %s: %s\n", damage.label.c_str(), outcome.text.c_str());
            break;
        case TOutcome::Limit:
            ++limits;
            std::printf("LIMIT %s (%s): %s\n", source.path, damage.label.c_str(), outcome.text.c_str());
            break;
        case TOutcome::Fault:
            ADD_FAILURE() << source.path << " (" << damage.label << "): " << outcome.text;
            break;
        }
    }
    std::printf("%s: %d read, %d refused with an error, %d over a limit\n", source.path, models, errors,
                limits);
}

INSTANTIATE_TEST_SUITE_P(RealModels, DamagedRead, ::testing::ValuesIn(kSources),
                         [](const ::testing::TestParamInfo<TSource>& info) { return info.param.name; });

// One kind of damage that Assimp does not survive, or a FIFO where a file belongs: the file made in the
// scratch folder from the read fixtures or a package model, the reader that reads it, and what the read
// must end in.
struct TDamageCase {
    const char* name;
    const char* reader;                                       // the probes' name of the reader
    std::function<std::string(const fs::path& scratch)> make; // the model's path; empty: source missing
    const char* error;                                        // a fragment of the error; null: a model
    const char* probe;                                        // what the probes must choose
};

void PrintTo(const TDamageCase& damage, std::ostream* out) {
    *out << damage.name;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::runtime_error("no " + from + " in the fixture");
    return text.replace(at, from.size(), to);
}

// The read fixtures' Collada file with one text replaced, under the fixture's name.
std::function<std::string(const fs::path&)> DamagedDae(std::string from, std::string to) {
    return [from, to](const fs::path& scratch) {
        const TReadFixtures fixtures = WriteReadFixtures(scratch.string());
        WriteFixtureFile(fixtures.dae, Replaced(ReadWhole(fixtures.dae), from, to));
        return fixtures.dae;
    };
}

std::string DeeplyNestedDae(const fs::path& scratch) {
    const TReadFixtures fixtures = WriteReadFixtures(scratch.string());
    std::string nodes;
    for (int i = 0; i < 20000; ++i)
        nodes += "<node>";
    std::string text = ReadWhole(fixtures.dae);
    text = Replaced(text, "<visual_scene id=\"fixture\" name=\"fixture\">",
                    "<visual_scene id=\"fixture\" name=\"fixture\">" + nodes);
    std::string ends;
    for (int i = 0; i < 20000; ++i)
        ends += "</node>";
    WriteFixtureFile(fixtures.dae, Replaced(text, "</visual_scene>", ends + "</visual_scene>"));
    return fixtures.dae;
}

// A binary FBX 7500 file of one node whose property-list length is all ones.
std::string HugePropertyListFbx(const fs::path& scratch) {
    const std::string name = "FBXHeaderVersion";
    const std::string property = "I" + LittleBytes(1003, 4);
    std::string bytes = std::string("Kaydara FBX Binary  \0\x1a\0", 23) + LittleBytes(7500, 4);
    const std::size_t end = bytes.size() + 25 + name.size() + property.size();
    bytes += LittleBytes(end, 8) + LittleBytes(1, 8) + LittleBytes(~std::uint64_t{0}, 8) +
             static_cast<char>(name.size()) + name + property + std::string(25 + 160, '\0');
    const std::string path = (scratch / "header.fbx").string();
    WriteFixtureFile(path, bytes);
    return path;
}

// A package model copied into the scratch folder; empty when the package is not installed.
std::string PackageCopy(const fs::path& scratch, const char* model,
                        const std::function<void(std::string&)>& damage) {
    const fs::path original = fs::path(kTestModels) / model;
    if (!fs::exists(original))
        return {};
    std::string bytes = ReadWhole(original);
    damage(bytes);
    const std::string path = (scratch / original.filename()).string();
    WriteFixtureFile(path, bytes);
    return path;
}

// One character of the first embedded image becomes one that base64 does not use.
std::string BrokenBase64Fbx(const fs::path& scratch) {
    return PackageCopy(scratch, "FBX/embedded_ascii/box.FBX",
                       [](std::string& bytes) { bytes[bytes.find("\"iVBOR") + 10] = '*'; });
}

// The first position track of the keyframer claims 0xFFFFFFFF keys.
std::string HugeTrackCount3ds(const fs::path& scratch) {
    return PackageCopy(scratch, "3DS/test1.3ds", [](std::string& bytes) {
        // Main chunk, keyframer, node tags: the containers on the way to a track.
        std::function<bool(std::size_t, std::size_t)> walk = [&](std::size_t at, std::size_t end) {
            while (end - at >= 6) {
                const auto id = static_cast<std::uint32_t>(ReadLittle(bytes, at, 2));
                const std::uint32_t length = ReadLittle32(bytes, at + 2);
                if (length < 6 || length > end - at)
                    return false;
                if (id == 0xB020) {
                    bytes.replace(at + 16, 4, LittleBytes(0xFFFFFFFF, 4));
                    return true;
                }
                if ((id == 0x4D4D || id == 0xB000 || id == 0xB002) && walk(at + 6, at + length))
                    return true;
                at += length;
            }
            return false;
        };
        if (!walk(0, bytes.size()))
            throw std::runtime_error("no position track in test1.3ds");
    });
}

// A Collada triangle over three corners: before holds the positions' array (or nothing), indices the
// triangle's <p> text, after what follows the positions' source.
std::function<std::string(const fs::path&)> SmallDae(std::string name, std::string before,
                                                     std::string indices, std::string count = "3",
                                                     std::string after = "", std::string inputs = "") {
    return [=](const fs::path& scratch) {
        const std::string text =
            "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
            "version=\"1.4.1\"><asset><unit meter=\"1\"/><up_axis>Y_UP</up_axis></asset><library_geometries>"
            "<geometry id=\"g\"><mesh><source id=\"pos\">" +
            before + "<technique_common><accessor source=\"#arr\" count=\"" + count +
            "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param "
            "name=\"Z\" type=\"float\"/></accessor></technique_common></source>" +
            after +
            "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#pos\"/></vertices><triangles "
            "count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>" +
            inputs + "<p>" + indices +
            "</p></triangles></mesh></geometry></library_geometries><library_visual_scenes><visual_scene "
            "id=\"s\"><node id=\"n\"><instance_geometry url=\"#g\"/></node></visual_scene>"
            "</library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
        const std::string path = (scratch / name).string();
        WriteFixtureFile(path, text);
        return path;
    };
}

constexpr const char* kCornersArray = "<float_array id=\"arr\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array>";

// A Collada file named .zae that is plain text, its root after more than the 200 bytes Assimp looks at for
// it, and nested too deep.
std::string DeeplyNestedZae(const fs::path& scratch) {
    std::string text =
        "<?xml version=\"1.0\"?>\n<!--" + std::string(300, 'x') + "-->\n<COLLADA version=\"1.4.1\">";
    for (int i = 0; i < 20000; ++i)
        text += "<node>";
    for (int i = 0; i < 20000; ++i)
        text += "</node>";
    const std::string path = (scratch / "deep.zae").string();
    WriteFixtureFile(path, text + "</COLLADA>\n");
    return path;
}

// A .zae archive's local header: the importer would unpack it.
std::string ZipZae(const fs::path& scratch) {
    const std::string path = (scratch / "model.zae").string();
    WriteFixtureFile(path, std::string("PK\x03\x04\x14\0\0\0\0\0", 10) + std::string(100, '\0'));
    return path;
}

// A main chunk holding 50000 editor chunks, each nested in the one before and as long as what remains.
std::string NestedEditors3ds(const fs::path& scratch) {
    std::string chunks;
    for (int i = 0; i < 50000; ++i)
        chunks += LittleBytes(0x3D3D, 2) + LittleBytes(6 * (50000 - i), 4);
    const std::string path = (scratch / "nested.3ds").string();
    WriteFixtureFile(path, LittleBytes(0x4D4D, 2) + LittleBytes(chunks.size() + 6, 4) + chunks);
    return path;
}

// The first embedded image's base64 broken, and its Content key moved onto the line before it.
std::string BrokenBase64KeyMidLineFbx(const fs::path& scratch) {
    return PackageCopy(scratch, "FBX/embedded_ascii/box.FBX", [](std::string& bytes) {
        bytes[bytes.find("\"iVBOR") + 10] = '*';
        const std::size_t key = bytes.find("Content:");
        const std::size_t line_end = bytes.rfind('"', key) + 1;
        bytes.replace(line_end, key - line_end, " ");
    });
}

// The package's skinned box with its first joint and weight pair changed.
std::function<std::string(const fs::path&)> SkinnedBox(std::string pair) {
    return [pair](const fs::path& scratch) {
        return PackageCopy(scratch, "Collada/box_nested_animation.dae", [&pair](std::string& bytes) {
            bytes = Replaced(bytes, "<v>0 0 0 1", "<v>" + pair + " 0 1");
        });
    };
}

std::string Fifo(const fs::path& path) {
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + path.string() + ": " + std::strerror(errno));
    return path.string();
}

// An OBJ file whose library statement names text, beside a FIFO named fifo_name.
std::function<std::string(const fs::path&)> ObjBesideFifo(std::string statement, std::string fifo_name,
                                                          std::string mtl) {
    return [statement, fifo_name, mtl](const fs::path& scratch) {
        Fifo(scratch / fifo_name);
        if (!mtl.empty())
            WriteFixtureFile((scratch / "regular.mtl").string(), mtl);
        const std::string path = (scratch / "model.obj").string();
        WriteFixtureFile(path, statement + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n");
        return path;
    };
}

const TDamageCase kDamageCases[] = {
    {"dae_accessor_stride", "DAE", DamagedDae("stride=\"3\"", "stride=\"4294967295\""),
     "Collada: accessor of \"quad-positions-array\" (count 4, stride 4294967295, offset 0) does not fit its "
     "12 "
     "values",
     "DAE"},
    {"dae_accessor_offset", "DAE",
     DamagedDae("offset=\"0\" source=\"#quad-positions-array\"",
                "offset=\"2147483647\" source=\"#quad-positions-array\""),
     "(count 4, stride 3, offset 2147483647) does not fit its 12 values", "DAE"},
    {"dae_index_past_source", "DAE", DamagedDae("<p>0 1 2 0 2 3", "<p>0 1 2 0 2 4"),
     "Collada: index 4 in <p> past the 4 elements of its source", "DAE"},
    {"dae_nan_index", "DAE", DamagedDae("<p>0 1 2", "<p>0 NaN 2"), "Collada: <p> holds \"NaN\", not an index",
     "DAE"},
    {"dae_huge_array_count", "DAE", DamagedDae("count=\"12\"", "count=\"99999999999\""),
     "Collada: array \"quad-positions-array\" declares 99999999999 values, more than its 25 bytes of text "
     "can hold",
     "DAE"},
    {"dae_deep_nesting", "DAE", DeeplyNestedDae, "Collada: elements nested deeper than 1000", "DAE"},
    {"fbx_binary_property_list_length", "FBX", HugePropertyListFbx,
     "binary FBX: the node record at byte 27, or one nested in it, does not fit", "FBX"},
    {"fbx_text_broken_base64", "FBX", BrokenBase64Fbx,
     "text FBX: embedded content that is not well-formed base64", "FBX"},
    {"3ds_huge_track_count", "3DS", HugeTrackCount3ds, "3DS: chunk 0xB020 counts 4294967295 entries", "3DS"},
    {"dae_array_after_its_accessor", "DAE",
     SmallDae("late.dae", "", "0 1 2999999", "3000000",
              std::string("<source id=\"other\">") + kCornersArray + "</source>"),
     "Collada: accessor of \"arr\" (count 3000000, stride 3, offset 0) does not fit its 9 values", "DAE"},
    {"dae_skin_joint_index", "DAE", SkinnedBox("100000000 0"),
     "Collada: joint index 100000000 in <v> past the 1 joints of its source", "DAE"},
    {"dae_skin_weight_index", "DAE", SkinnedBox("0 99999999"),
     "Collada: weight index 99999999 in <v> past the 8 weights of its source", "DAE"},
    {"dae_skin_sound", "DAE", SkinnedBox("0 0"), nullptr, "DAE"},
    {"dae_cdata_index", "DAE", SmallDae("cdata.dae", kCornersArray, "<![CDATA[0 x 2]]>0 1 2"),
     "Collada: <p> holds \"x\", not an index", "DAE"},
    {"dae_cdata_indices_sound", "DAE", SmallDae("cdata.dae", kCornersArray, "<![CDATA[0 1 2]]>"), nullptr,
     "DAE"},
    {"dae_vertical_tab_index", "DAE", SmallDae("tab.dae", kCornersArray, "0\v1 2"), "Collada: <p> holds",
     "DAE"},
    {"dae_negative_index_sound", "DAE", SmallDae("negative.dae", kCornersArray, "0 -1 2"), nullptr, "DAE"},
    {"dae_input_offset_gap_sound", "DAE",
     SmallDae("gap.dae", kCornersArray, "0 9 0 1 9 0 2 9 0", "3", "",
              "<input semantic=\"NORMAL\" source=\"#pos\" offset=\"2\"/>"),
     nullptr, "DAE"},
    {"dae_cdata_array_sound", "DAE",
     SmallDae("cdata.dae", "<float_array id=\"arr\" count=\"9\"><![CDATA[0 0 0 1 0 0 0 1 0]]></float_array>",
              "0 1 2"),
     nullptr, "DAE"},
    {"dae_zae_text_deep_nesting", "DAE", DeeplyNestedZae, "Collada: elements nested deeper than 1000", "DAE"},
    {"dae_zae_archive", "DAE", ZipZae, "Collada: a zip archive (.zae)", "none"},
    {"3ds_nested_editors", "3DS", NestedEditors3ds, "No faces loaded", "3DS"},
    {"fbx_text_content_key_mid_line", "FBX", BrokenBase64KeyMidLineFbx,
     "text FBX: embedded content that is not well-formed base64", "FBX"},
    {"fifo_as_model", "OBJ", [](const fs::path& scratch) { return Fifo(scratch / "model.obj"); },
     "Unable to open file", "none"},
    {"fifo_as_mtllib", "OBJ", ObjBesideFifo("mtllib fifo.mtl", "fifo.mtl", ""), nullptr, "OBJ"},
    {"fifo_as_mtllib_after_colon", "OBJ", ObjBesideFifo("mtllib:fifo.mtl", "fifo.mtl", ""), nullptr, "OBJ"},
    {"fifo_as_texture", "OBJ",
     ObjBesideFifo("mtllib regular.mtl", "fifo.png", "newmtl red\nKd 1 0 0\nmap_Kd fifo.png\n"), nullptr,
     "OBJ"},
};

// A FIFO must not make anything wait: probe and read end well inside the child's time limit.
constexpr double kAtOnceSeconds = 5.0;

class GuardedRead : public ::testing::TestWithParam<TDamageCase>, protected TChildReads {
protected:
    static void SetUpTestSuite() { LoadModule(); }
    void SetUp() override {
        Prepare(GetParam().name);
        // The readers by name, as the probes choose them for the sound fixtures.
        const fs::path sound = scratch_ / "sound";
        fs::create_directories(sound);
        const TReadFixtures fixtures = WriteReadFixtures(sound.string());
        for (const std::string& path : {fixtures.obj, fixtures.dae, fixtures.three_ds, fixtures.fbx}) {
            const THostVerdict verdict = readers_->Probe(path);
            if (verdict.reader != nullptr)
                readers_by_name_[verdict.name] = verdict.reader;
        }
    }
    void TearDown() override { fs::remove_all(scratch_); }

    std::map<std::string, const THostReader*> readers_by_name_;
};

TEST_P(GuardedRead, EndsInAReadErrorNamingTheDamageOrAModelAtOnce) {
    const TDamageCase& damage = GetParam();
    const std::string path = damage.make(scratch_);
    if (path.empty())
        GTEST_SKIP() << "the package model is missing (Debian's assimp-testmodels)";
    ASSERT_EQ(readers_by_name_.count(damage.reader), 1u) << damage.reader;
    const TOutcome outcome = ReadDamaged(*readers_by_name_[damage.reader], path);
    EXPECT_EQ(outcome.probe, damage.probe);
    EXPECT_LT(outcome.seconds, kAtOnceSeconds);
    if (damage.error == nullptr) {
        EXPECT_EQ(outcome.kind, TOutcome::Model) << outcome.text;
    } else {
        EXPECT_EQ(outcome.kind, TOutcome::Error) << outcome.text;
        EXPECT_NE(outcome.text.find(damage.error), std::string::npos) << outcome.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, GuardedRead, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<TDamageCase>& info) { return info.param.name; });

} // namespace
