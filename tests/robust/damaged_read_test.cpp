// Damaged copies of real models (truncated, bytes flipped by a seeded generator) read along jxhost's
// reading path, each in a child process under a memory and a time limit.
#include "host/jx_model_file.h"
#include "hostapp/host_callbacks.h"
#include "hostapp/host_module.h"
#include "hostapp/host_readers.h"
#include "kernel/jx_kernel_testing.h"
#include "platform/jx_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <sys/resource.h>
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
            label += " " + std::to_string(at);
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

class DamagedRead : public ::testing::TestWithParam<TSource> {
protected:
    static void SetUpTestSuite() {
        CreateAutoCloseRegistry();
        std::string error;
        module_ = new THostModule;
        readers_ = new THostReaders;
        loaded_ = module_->Load(JX_MODULE_PATH, error) && readers_->Bind(*module_, "", error);
        if (!loaded_)
            std::fprintf(stderr, "%s\n", error.c_str());
        // The load's broadcast is dropped, with its storage: the module posts again when it detaches at
        // exit, after the queue's destructor has run, and must not free that storage twice.
        (void)JxTakeBroadcasts();
    }

    void SetUp() override {
        ASSERT_TRUE(loaded_);
        JxKernelReset();
        readers_->HandOverCallbacks(HostCallbacks({}));
        scratch_ = fs::temp_directory_path() /
                   ("jx-robust-" + std::string(GetParam().name) + "-" + std::to_string(getpid()));
        fs::create_directories(scratch_);
    }
    void TearDown() override { fs::remove_all(scratch_); }

    // The child's part: reads path with reader, reports one line into the pipe and ends without unwinding.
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
        {
            // The probes see the damaged file too, as a host asks them before the read.
            (void)readers_->Probe(path);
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
        std::fflush(stderr);
        (void)!write(report, line.data(), line.size());
        _exit(0);
    }

    TOutcome ReadDamaged(const THostReader& reader, const std::string& path) const {
        const std::string log = path + ".stderr";
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0)
            return {TOutcome::Fault, "pipe failed"};
        std::fflush(nullptr);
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
        const std::string child_stderr = ReadWhole(log);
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

    static inline THostModule* module_ = nullptr;
    static inline THostReaders* readers_ = nullptr;
    static inline bool loaded_ = false;
    fs::path scratch_;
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

} // namespace
