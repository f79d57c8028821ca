// The commit of buffered files: all or none, the old files as they were after a failure (also one in the
// middle of the renames), the failing file and its reason, owner, group and permission bits, symbolic links
// followed, devices and pipes written in place (also through /proc/self/fd), and no temporary left behind.
#include "writer/export_io.h"

#include "tests/support/message_support.h"
#include "tests/support/written_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// The commit, where only the files on disk matter.
bool Commit(const std::vector<TBufferedFile>& files) {
    TCommitFailure failure;
    return WriteFilesOrNone(files, failure);
}

// Runs body in a forked child, without root's rights when the test runs as root (root passes every
// permission check): uid and gid 65534 with the supplementary groups given. The child's exit status is
// body's result; -1 when it did not exit.
int RunUnprivileged(const std::function<int()>& body, const std::vector<gid_t>& groups = {}) {
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
             ::setresuid(kNobody, kNobody, kNobody) != 0))
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Everything below root as it stands: each name with its kind, mode, owner and bytes (a link's text), so
// that a temporary left behind or a file touched shows.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0)
            continue;
        std::string what = std::to_string(status.st_mode) + " " + std::to_string(status.st_uid) + ":" +
                           std::to_string(status.st_gid) + " ";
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
    // The reason the failure gives, for the second file.
    int error;
};

const TFailureCase kFailures[] = {
    {"second file is a folder", [](const TScratchDirectory& s) { (void)s.Sub("model.bin", true); },
     "model.bin", EISDIR},
    {"second folder missing", [](const TScratchDirectory&) {}, "missing/model.mtl", ENOENT},
    {"second folder under a file", [](const TScratchDirectory& s) { WriteBytes(s.Sub("file"), "x"); },
     "file/model.mtl", ENOTDIR},
    {"link loop", [](const TScratchDirectory& s) { fs::create_symlink("loop.mtl", s.Sub("loop.mtl")); },
     "loop.mtl", ELOOP},
    {"link to a folder",
     [](const TScratchDirectory& s) { fs::create_directory_symlink(s.Sub("sub", true), s.Sub("dir.mtl")); },
     "dir.mtl", EISDIR},
    {"pipe without a reader",
     [](const TScratchDirectory& s) { ASSERT_EQ(::mkfifo(s.Sub("pipe").c_str(), 0600), 0); }, "pipe", ENXIO},
    {"full device", [](const TScratchDirectory&) {}, "/dev/full", ENOSPC},
};

TEST(WriteFilesOrNone, FailureLeavesEveryFileAsItWas) {
    for (const TFailureCase& c : kFailures) {
        SCOPED_TRACE(c.name);
        TScratchDirectory scratch;
        WriteBytes(scratch.Sub("model.obj"), "old model");
        c.prepare(scratch);
        const auto before = Snapshot(scratch.Path());
        const std::string second = c.second[0] == '/' ? c.second : scratch.Sub(c.second);
        TCommitFailure failure;
        EXPECT_FALSE(WriteFilesOrNone({{scratch.Sub("model.obj"), "new model", true}, {second, "new", true}},
                                      failure));
        EXPECT_EQ(failure.path, second);
        EXPECT_EQ(failure.error, c.error) << std::strerror(failure.error);
        EXPECT_EQ(Snapshot(scratch.Path()), before);
    }
}

struct TUnprivilegedFailure {
    const char* name;
    // Fills the folder the files go to and sets its mode.
    void (*prepare)(const std::string& folder);
    // Committed in this order, in the folder.
    std::vector<const char*> files;
    // The file the failure names, and its reason.
    const char* failing;
    int error;
};

// The folder's and the files' owners decide, so the writer is not root. In a sticky folder a file of
// another owner can be opened for writing but not renamed over: the commit fails on its last file, after
// the others took their places, and puts them back.
const TUnprivilegedFailure kUnprivilegedFailures[] = {
    {"folder not writable",
     [](const std::string& folder) {
         WriteBytes(folder + "/model.obj", "old model");
         ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
     },
     {"model.obj", "model.mtl"},
     "model.obj",
     EACCES},
    {"last file of another owner in a sticky folder",
     [](const std::string& folder) {
         ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
         WriteBytes(folder + "/own.mtl", "old mtl");
         ASSERT_EQ(::chown((folder + "/own.mtl").c_str(), kNobody, kNobody), 0);
         WriteBytes(folder + "/model.obj", "old model");
         ASSERT_EQ(::chmod((folder + "/model.obj").c_str(), 0666), 0);
     },
     {"new.bin", "own.mtl", "model.obj"},
     "model.obj",
     EPERM},
};

TEST(WriteFilesOrNone, UnprivilegedFailureLeavesEveryFileAsItWas) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another owner";
    for (const TUnprivilegedFailure& c : kUnprivilegedFailures) {
        SCOPED_TRACE(c.name);
        TScratchDirectory scratch;
        ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
        const std::string folder = scratch.Sub("folder", true);
        c.prepare(folder);
        const auto before = Snapshot(scratch.Path());
        std::vector<TBufferedFile> files;
        for (const char* name : c.files)
            files.push_back({folder + "/" + name, std::string("new ") + name, true});
        const std::string failing = folder + "/" + c.failing;
        // 1: failed as expected; 3: failed otherwise.
        const int result = RunUnprivileged([&] {
            TCommitFailure failure;
            if (WriteFilesOrNone(files, failure))
                return 0;
            return failure.path == failing && failure.error == c.error ? 1 : 3;
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Snapshot(scratch.Path()), before);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
}

TEST(WriteFilesOrNone, SuccessReplacesAndLeavesNoTemporary) {
    TScratchDirectory scratch;
    WriteBytes(scratch.Sub("model.gltf"), "old model");
    ASSERT_TRUE(
        Commit({{scratch.Sub("model.gltf"), "new model", true}, {scratch.Sub("model.bin"), "buffer", true}}));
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
            ASSERT_TRUE(Commit({{path, "new", true}}));
        }
        EXPECT_EQ(ModeOf(path), c.expected);
        EXPECT_EQ(ReadFileBytes(path), "new");
    }
}

// A replaced file stays its owner's and its group's where the writer may give it to them; where it may not,
// the bits give no write access to a group the old file did not have.
TEST(WriteFilesOrNone, ReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another owner";
    constexpr gid_t kUsers = 100;
    struct TCase {
        const char* name;
        bool unprivileged;
        std::vector<gid_t> groups; // the unprivileged writer's supplementary groups
        uid_t old_uid;
        gid_t old_gid;
        mode_t old_mode;
        uid_t uid;
        gid_t gid;
        mode_t mode;
    };
    const TCase cases[] = {
        {"root writes a user's file", false, {}, kNobody, kNobody, 0664, kNobody, kNobody, 0664},
        {"a member of the group", true, {kUsers}, 0, kUsers, 0664, kNobody, kUsers, 0664},
        {"neither owner nor member", true, {}, 0, 0, 0666, kNobody, kNobody, 0644},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScratchDirectory scratch;
        ASSERT_EQ(::chmod(scratch.Path().c_str(), 0777), 0);
        const std::string path = scratch.Sub("model.obj");
        WriteBytes(path, "old");
        ASSERT_EQ(::chown(path.c_str(), c.old_uid, c.old_gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.old_mode), 0);
        const auto commit = [&path] { return Commit({{path, "new", true}}) ? 0 : 1; };
        EXPECT_EQ(c.unprivileged ? RunUnprivileged(commit, c.groups) : commit(), 0);
        struct stat status;
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, c.uid);
        EXPECT_EQ(status.st_gid, c.gid);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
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
        ASSERT_TRUE(Commit({{scratch.Sub(c.written), "new", true}}));
        expected[std::string("/").append(c.target)] = std::to_string(S_IFREG | 0644) + " " +
                                                      std::to_string(::geteuid()) + ":" +
                                                      std::to_string(::getegid()) + " new";
        EXPECT_EQ(Snapshot(scratch.Path()), expected);
    }
}

TEST(WriteFilesOrNone, DevicesAndPipesAreWrittenInPlace) {
    ASSERT_TRUE(Commit({{"/dev/null", "nothing", true}}));
    struct stat status;
    ASSERT_EQ(::stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));

    struct TPipe {
        int reader = -1;
        int writer = -1; // the descriptor a link names, kept open for the commit
    };
    struct TCase {
        const char* name;
        // Makes out and the pipe that receives what is written to it.
        TPipe (*make)(const std::string& out);
    };
    const TCase cases[] = {
        {"fifo with a reader",
         [](const std::string& out) {
             TPipe pipe;
             if (::mkfifo(out.c_str(), 0600) == 0)
                 pipe.reader = ::open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             return pipe;
         }},
        // As a shell hands a process its standard output: the link's text names no file.
        {"link to a pipe's descriptor",
         [](const std::string& out) {
             TPipe pipe;
             int ends[2];
             if (::pipe2(ends, O_CLOEXEC) == 0) {
                 pipe = {ends[0], ends[1]};
                 fs::create_symlink("/proc/self/fd/" + std::to_string(ends[1]), out);
             }
             return pipe;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScratchDirectory scratch;
        const std::string out = scratch.Sub("out");
        const TPipe pipe = c.make(out);
        ASSERT_GE(pipe.reader, 0);
        const auto before = Snapshot(scratch.Path());
        TCommitFailure failure;
        EXPECT_TRUE(WriteFilesOrNone({{out, "through the pipe", true}}, failure))
            << std::strerror(failure.error);
        char received[64] = {};
        EXPECT_EQ(::read(pipe.reader, received, sizeof received), 16);
        EXPECT_EQ(std::string(received), "through the pipe");
        ::close(pipe.reader);
        if (pipe.writer >= 0)
            ::close(pipe.writer);
        EXPECT_EQ(Snapshot(scratch.Path()), before);
    }
}

// The binary writers seek back to patch a header and may seek past the end: the staged file holds what a
// file written so would, and nothing shows in the folder.
TEST(StagingIOSystem, SeekBackPatchesAndSeekAheadLeavesZeros) {
    TScratchDirectory scratch;
    const std::string path = scratch.Sub("model.glb");
    TStagingIOSystem io;
    Assimp::IOStream* stream = io.Open(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Write("HEADxxxxbody", 1, 12), 12u);
    EXPECT_EQ(stream->Seek(4, aiOrigin_SET), aiReturn_SUCCESS);
    EXPECT_EQ(stream->Write("1234", 4, 1), 1u);
    EXPECT_EQ(stream->Tell(), 8u);
    EXPECT_EQ(stream->Seek(0, aiOrigin_END), aiReturn_SUCCESS);
    EXPECT_EQ(stream->Tell(), 12u);
    EXPECT_EQ(stream->Seek(4, aiOrigin_CUR), aiReturn_SUCCESS);
    EXPECT_EQ(stream->FileSize(), 16u);
    io.Close(stream);
    ASSERT_EQ(io.Files().size(), 1u);
    const TStagedFile& file = io.Files().front();
    EXPECT_TRUE(file.closed);
    EXPECT_EQ(file.error, 0);
    EXPECT_EQ(file.path, path);
    std::string bytes;
    ASSERT_TRUE(TFileSource(file.fd.Get(), file.size).ReadAt(0, file.size, bytes));
    EXPECT_EQ(bytes, std::string("HEAD1234body\0\0\0\0", 16));
    EXPECT_TRUE(ListDirectory(scratch.Path()).empty());
}

// A write the disk refuses is remembered, as the library does not look at what Write returns.
TEST(StagingIOSystem, FailedWriteIsRemembered) {
    TScratchDirectory scratch;
    const std::string path = scratch.Sub("model.fbx");
    const int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    if (full < 0)
        GTEST_SKIP() << "no /dev/full";
    TStagingIOSystem io;
    Assimp::IOStream* stream = io.Open(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    // The staged file swapped for /dev/full, which refuses every write with ENOSPC.
    TStagedFile& file = io.Files().front();
    file.fd.Reset(full);
    (void)stream->Write("bytes", 5, 1);
    EXPECT_EQ(stream->Tell(), 5u);
    io.Close(stream);
    EXPECT_EQ(file.error, ENOSPC);
}

// A splice written to a file: texts buffered, a long range copied from a file, in order.
TEST(FileSink, SpliceCopiesRangesAndTexts) {
    TScratchDirectory scratch;
    std::string old_bytes(300000, '\0');
    for (std::size_t i = 0; i < old_bytes.size(); ++i)
        old_bytes[i] = static_cast<char>('a' + i % 26);
    const std::string old_path = scratch.Sub("old");
    const std::string new_path = scratch.Sub("new");
    ASSERT_TRUE(Commit({{old_path, old_bytes, true}}));
    const int in = ::open(old_path.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(new_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    TSplice splice;
    splice.Literal("head");
    splice.Copy(10, 200000);
    splice.Literal("mid");
    splice.Copy(5, 3);
    TFileSink sink(out);
    EXPECT_TRUE(splice.WriteTo(TFileSource(in, old_bytes.size()), sink) && sink.Finish());
    ::close(in);
    ::close(out);
    EXPECT_EQ(splice.Size(), 4u + 200000u + 3u + 3u);
    EXPECT_EQ(ReadFileBytes(new_path),
              "head" + old_bytes.substr(10, 200000) + "mid" + old_bytes.substr(5, 3));
}

} // namespace
