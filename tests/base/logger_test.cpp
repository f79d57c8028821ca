// The logger's output: a log file of its own for kind 2 with a name, else standard output.
#include "base/logger.h"

#include "base/text_string.h"
#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The logger is local, so it is destroyed before the caller reads the file, and the text must be
// in the file by then. A failed ASSERT leaves only this helper: the calling test goes on to its
// own checks.
void WriteLog(const TString& name, const TString* path, bool append, const char* text) {
    TLogger logger(TLogger::kKindFile, &name, path, 1, append);
    ASSERT_NE(logger.Output(), stdout);
    // With the close-on-exec flag set, a program started by exec does not inherit the open log
    // file.
    EXPECT_TRUE(fcntl(fileno(logger.Output()), F_GETFD) & FD_CLOEXEC);
    ASSERT_GE(std::fputs(text, logger.Output()), 0);
}

} // namespace

TEST(Logger, NameWithoutPathWritesNameDotTxtReplacingOrAppending) {
    TScratchDirectory scratch;
    const TString name(scratch.Sub("run").c_str());
    WriteLog(name, nullptr, false, "one\n");
    // Appending keeps "one\n", so the file then holds both lines; the third call passes false and
    // must drop them both.
    WriteLog(name, nullptr, true, "two\n");
    EXPECT_EQ(ReadFile(scratch.Sub("run.txt")), "one\ntwo\n");
    WriteLog(name, nullptr, false, "three\n");
    EXPECT_EQ(ReadFile(scratch.Sub("run.txt")), "three\n");
}

TEST(Logger, GivenPathWinsOverTheName) {
    TScratchDirectory scratch;
    const TString name(scratch.Sub("run").c_str());
    const TString path(scratch.Sub("other.log").c_str());
    WriteLog(name, &path, false, "x");
    EXPECT_EQ(ReadFile(scratch.Sub("other.log")), "x");
    // Comparing the whole listing also shows that no run.txt was created beside the given path.
    EXPECT_EQ(ListDirectory(scratch.Path()), std::vector<std::string>{"other.log"});
}

TEST(Logger, StaysOnStandardOutputAndOpensNothing) {
    TScratchDirectory scratch;
    const TString name(scratch.Sub("run").c_str());
    const TString directory(scratch.Path().c_str());
    const TString ill_formed(scratch
                                 .Sub("run\xC0\xAF"
                                      "x")
                                 .c_str()); // overlong '/': no strict form
    struct Case {
        const char* what;
        int32_t kind;
        const TString* name;
        const TString* path;
    };
    const Case cases[] = {
        {"kind 2 without a name", TLogger::kKindFile, nullptr, &name},
        {"kind 1 with a name", 1, &name, nullptr},
        {"kind 3 with a name", TLogger::kKindModule, &name, nullptr},
        {"path is a directory", TLogger::kKindFile, &name, &directory},
        {"name not strict UTF-8", TLogger::kKindFile, &ill_formed, nullptr},
    };
    // The inner block destroys each logger before the directory is listed, so a file created by
    // the constructor or left by the destructor would show up. Kind and level must come back as
    // passed even where the log file could not be used.
    for (const Case& c : cases) {
        {
            TLogger logger(c.kind, c.name, c.path, 4, true);
            EXPECT_EQ(logger.Output(), stdout) << c.what;
            EXPECT_EQ(logger.Kind(), c.kind);
            EXPECT_EQ(logger.Level(), 4);
        }
        EXPECT_TRUE(ListDirectory(scratch.Path()).empty()) << c.what;
    }
    // Destroying a logger on standard output left it open.
    EXPECT_NE(fcntl(fileno(stdout), F_GETFD), -1);
}

TEST(Logger, ModuleInstanceIsKind3OnStandardOutput) {
    // This checks the global instance as it stands, so the test relies on nothing in the process
    // having changed it earlier.
    EXPECT_EQ(gLogger.Kind(), TLogger::kKindModule);
    EXPECT_EQ(gLogger.Level(), 1);
    EXPECT_EQ(gLogger.Output(), stdout);
}
