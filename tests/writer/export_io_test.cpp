// The commit of buffered files: all or none, the old files as they were after a failure, permission bits,
// symbolic links followed, devices and pipes written in place, and no temporary left behind.
#include "writer/export_io.h"

#include "tests/support/message_support.h"
#include "tests/support/written_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Everything below root as it stands: each name with its kind, mode and bytes (a link's text), so that a
// temporary left behind or a file touched shows.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            continue;
        std::string what = std::to_string(status.st_mode) + " ";
        if (S_ISREG(status.st_mode))
            what += ReadFileBytes(path);
        else if (S_ISLNK(status.st_mode))
            what += fs::read_symlink(entry.path()).string();
        found[path.substr(root.size())] = what;
    }
    return found;
}

mode_t ModeOf(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Sets the umask for the scope.
class TScopedUmask {
public:
    explicit TScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    TScopedUmask(const TScopedUmask&) = delete;
    TScopedUmask& operator=(const TScopedUmask&) = delete;
    ~TScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

struct TFailureCase {
    const char* name;
    // Makes what stands in the way; an old model.obj is always there.
    void (*prepare)(const TScratchDirectory& scratch);
    // The second file of the commit, after model.obj; below the scratch directory unless absolute.
    const char* second;
};

const TFailureCase kFailures[] = {
    {"second file is a folder", [](const TScratchDirectory& s) { (void)s.Sub("model.bin", true); },
     "model.bin"},
    {"second folder missing", [](const TScratchDirectory&) {}, "missing/model.mtl"},
    {"second folder under a file", [](const TScratchDirectory& s) { WriteBytes(s.Sub("file"), "x"); },
     "file/model.mtl"},
    {"link loop", [](const TScratchDirectory& s) { fs::create_symlink("loop.mtl", s.Sub("loop.mtl")); },
     "loop.mtl"},
    {"link to a folder",
     [](const TScratchDirectory& s) { fs::create_directory_symlink(s.Sub("sub", true), s.Sub("dir.mtl")); },
     "dir.mtl"},
    {"pipe without a reader",
     [](const TScratchDirectory& s) { ASSERT_EQ(::mkfifo(s.Sub("pipe").c_str(), 0600), 0); }, "pipe"},
    {"full device", [](const TScratchDirectory&) {}, "/dev/full"},
};

TEST(WriteFilesOrNone, FailureLeavesEveryFileAsItWas) {
    for (const TFailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.name);
        TScratchDirectory scratch;
        WriteBytes(scratch.Sub("model.obj"), "old model");
        failure.prepare(scratch);
        const auto before = Snapshot(scratch.Path());
        const std::string second = failure.second[0] == '/' ? failure.second : scratch.Sub(failure.second);
        EXPECT_FALSE(
            WriteFilesOrNone({{scratch.Sub("model.obj"), "new model", true}, {second, "new", true}}));
        EXPECT_EQ(Snapshot(scratch.Path()), before);
    }
}

// Root passes every permission check, so the write runs in a child without root's rights.
TEST(WriteFilesOrNone, UnwritableFolderFailsCleanly) {
    TScratchDirectory scratch;
    const std::string folder = scratch.Sub("locked", true);
    WriteBytes(folder + "/model.obj", "old model");
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const auto before = Snapshot(scratch.Path());
    const std::vector<TBufferedFile> files = {{folder + "/model.obj", "new model", true},
                                              {folder + "/model.mtl", "new", true}};
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(2);
        ::_exit(WriteFilesOrNone(files) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(Snapshot(scratch.Path()), before);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
}

TEST(WriteFilesOrNone, SuccessReplacesAndLeavesNoTemporary) {
    TScratchDirectory scratch;
    WriteBytes(scratch.Sub("model.gltf"), "old model");
    ASSERT_TRUE(WriteFilesOrNone(
        {{scratch.Sub("model.gltf"), "new model", true}, {scratch.Sub("model.bin"), "buffer", true}}));
    EXPECT_EQ(ListDirectory(scratch.Path()), (std::vector<std::string>{"model.bin", "model.gltf"}));
    EXPECT_EQ(ReadFileBytes(scratch.Sub("model.gltf")), "new model");
    EXPECT_EQ(ReadFileBytes(scratch.Sub("model.bin")), "buffer");
}

TEST(WriteFilesOrNone, ReplacedFileKeepsItsModeAndNewOneFollowsTheUmask) {
    struct TCase {
        int old_mode; // -1: no old file
        mode_t mask;
        mode_t expected;
    };
    const TCase cases[] = {
        {0640, 022, 0640}, {0600, 022, 0600}, {0755, 077, 0755}, {-1, 022, 0644}, {-1, 027, 0640},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.old_mode << " umask " << c.mask);
        TScratchDirectory scratch;
        const std::string path = scratch.Sub("model.obj");
        if (c.old_mode >= 0) {
            WriteBytes(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.old_mode)), 0);
        }
        {
            TScopedUmask mask(c.mask);
            ASSERT_TRUE(WriteFilesOrNone({{path, "new", true}}));
        }
        EXPECT_EQ(ModeOf(path), c.expected);
        EXPECT_EQ(ReadFileBytes(path), "new");
    }
}

// The link stays as it was and what it leads to gets the bytes, as a copy through a link does; another hard
// link to the old file keeps the old bytes.
TEST(WriteFilesOrNone, SymbolicLinkStaysAndItsTargetIsReplaced) {
    struct TCase {
        const char* name;
        // Links made in order, each (link, text), below the scratch directory; an absolute text is made
        // from "@" and the scratch path.
        std::vector<std::pair<const char*, const char*>> links;
        const char* written; // the path of the commit
        const char* target;  // where the bytes must land
    };
    const std::vector<TCase> cases = {
        {"relative", {{"out.obj", "real.obj"}}, "out.obj", "real.obj"},
        {"chain into a folder",
         {{"out.obj", "mid.obj"}, {"mid.obj", "sub/real.obj"}},
         "out.obj",
         "sub/real.obj"},
        {"up from a folder", {{"sub/out.obj", "../real.obj"}}, "sub/out.obj", "real.obj"},
        {"absolute", {{"out.obj", "@/sub/real.obj"}}, "out.obj", "sub/real.obj"},
        {"dangling", {{"out.obj", "sub/made.obj"}}, "out.obj", "sub/made.obj"},
    };
    const TScopedUmask mask(022);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScratchDirectory scratch;
        (void)scratch.Sub("sub", true);
        WriteBytes(scratch.Sub("real.obj"), "old");
        WriteBytes(scratch.Sub("sub/real.obj"), "old");
        fs::create_hard_link(scratch.Sub("real.obj"), scratch.Sub("hard.obj"));
        for (const auto& [link, text] : c.links) {
            const std::string resolved = text[0] == '@' ? scratch.Path() + (text + 1) : std::string(text);
            fs::create_symlink(resolved, scratch.Sub(link));
        }
        auto expected = Snapshot(scratch.Path());
        ASSERT_TRUE(WriteFilesOrNone({{scratch.Sub(c.written), "new", true}}));
        expected["/" + std::string(c.target)] = std::to_string(S_IFREG | 0644) + " new";
        EXPECT_EQ(Snapshot(scratch.Path()), expected);
    }
}

TEST(WriteFilesOrNone, DevicesAndPipesAreWrittenInPlace) {
    ASSERT_TRUE(WriteFilesOrNone({{"/dev/null", "nothing", true}}));
    struct stat status;
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));

    TScratchDirectory scratch;
    const std::string pipe = scratch.Sub("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(WriteFilesOrNone({{pipe, "through the pipe", true}}));
    char received[64] = {};
    EXPECT_EQ(::read(reader, received, sizeof received), 16);
    EXPECT_EQ(std::string(received), "through the pipe");
    ::close(reader);
    EXPECT_EQ(ListDirectory(scratch.Path()), std::vector<std::string>{"pipe"});
}

} // namespace
