// Environment values as the module reads them, and the temporary directory and name test built on them.
#include "base/platform/environment.h"
#include "base/platform/temp_path.h"

#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
constexpr const char* kVariable = "JX_TEST_ENVIRONMENT_VALUE";
}

TEST(Environment, EmptyOrIllFormedValuesCountAsUnset) {
    struct Case {
        const char* value;
        bool counts;
    };
    const Case cases[] = {
        {nullptr, false},         {"", false},           {"\xC0\xAF", false}, // overlong '/'
        {"a\xED\xA0\x80", false},                                             // encoded surrogate
        {"ab\xE2\x82", false},                                                // cut sequence
        {"caf\xE9", false},                                                   // Latin-1
        {"/srv/messages", true},  {"caf\xC3\xA9", true},
    };
    // A null value in a row stands for a variable that is not set at all.
    for (const Case& c : cases) {
        TScopedEnvironment scoped(kVariable, c.value);
        const char* value = GetEnvironmentValue(kVariable);
        if (c.counts)
            EXPECT_STREQ(value, c.value);
        else
            EXPECT_EQ(value, nullptr) << (c.value ? c.value : "(unset)");
    }
}

TEST(TempPath, DirectoryComesFromTmpdirElseTmpAndEndsWithSlash) {
    struct Case {
        const char* tmpdir;
        const char* directory;
    };
    // A TMPDIR with ill-formed UTF-8 falls back just like an unset one. The slash is added only
    // where it is missing, so "/var/tmp/" does not end in two.
    const Case cases[] = {
        {nullptr, "/tmp/"},         {"", "/tmp/"}, {"/x/\xC0\xAF", "/tmp/"}, {"/var/tmp", "/var/tmp/"},
        {"/var/tmp/", "/var/tmp/"},
    };
    for (const Case& c : cases) {
        TScopedEnvironment scoped("TMPDIR", c.tmpdir);
        // A null char pointer must not be streamed, so the failure message puts a word in its
        // place.
        EXPECT_EQ(GetTempDirectory(), c.directory) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST(TempPath, ProbeTellsTakenFreeAndUnknownNames) {
    TScratchDirectory scratch;
    const std::string link = scratch.Sub("dangling");
    // The target does not exist, so a probe that followed the link would call the name free. The
    // name itself is taken, and creating a file there exclusively would fail.
    ASSERT_EQ(symlink(scratch.Sub("nowhere").c_str(), link.c_str()), 0);
    WriteBytes(scratch.Sub("file"), "x");
    const struct {
        std::string path;
        // A missing parent folder reports the same "not found" as a missing name, hence kFree for
        // "missing/free". A name of 300 bytes exceeds the usual limit of 255, so its lookup fails
        // for another reason and tells nothing about the name.
        TTempNameState state;
    } cases[] = {
        {link, TTempNameState::kTaken},
        {scratch.Path(), TTempNameState::kTaken},
        {scratch.Sub("free"), TTempNameState::kFree},
        {scratch.Sub("missing/free"), TTempNameState::kFree},
        // A file where the folder should be: no name below it can be looked up (ENOTDIR).
        {scratch.Sub("file/free"), TTempNameState::kUnknown},
        {scratch.Sub(std::string(300, 'n')), TTempNameState::kUnknown},
    };
    // The path is shortened in the message because one of them ends in 300 equal letters.
    for (const auto& c : cases)
        EXPECT_EQ(ProbeTempName(c.path.c_str()), c.state) << c.path.substr(0, 80);
}
