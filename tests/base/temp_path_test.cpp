// Environment values as the module reads them, and the temporary directory and name test built on them.
#include "base/platform/environment.h"
#include "base/platform/temp_path.h"

#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
constexpr const char* kVariable = "JX_TEST_ENVIRONMENT_VALUE";
}

// One bad sequence anywhere discards the whole value; it is neither repaired nor converted.
// Latin-1 text, which the TString constructor would convert, is refused here too.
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
    for (const Case& c : cases) {
        // Scoped to one row, with a null pointer standing for an unset variable.
        TScopedEnvironment scoped(kVariable, c.value);
        const char* value = GetEnvironmentValue(kVariable);
        if (c.counts)
            EXPECT_STREQ(value, c.value);
        else
            EXPECT_EQ(value, nullptr) << (c.value ? c.value : "(unset)");
    }
}

// The ill-formed value falls back to /tmp/ as an unset one does. The slash is added where it is
// missing: "/var/tmp" and "/var/tmp/" give the same directory.
TEST(TempPath, DirectoryComesFromTmpdirElseTmpAndEndsWithSlash) {
    struct Case {
        const char* tmpdir;
        const char* directory;
    };
    const Case cases[] = {
        {nullptr, "/tmp/"},         {"", "/tmp/"}, {"/x/\xC0\xAF", "/tmp/"}, {"/var/tmp", "/var/tmp/"},
        {"/var/tmp/", "/var/tmp/"},
    };
    for (const Case& c : cases) {
        TScopedEnvironment scoped("TMPDIR", c.tmpdir);
        EXPECT_EQ(GetTempDirectory(), c.directory) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

TEST(TempPath, DanglingSymlinkAndDirectoryAreTakenMissingNameIsFree) {
    TScratchDirectory scratch;
    const std::string link = scratch.Sub("dangling");
    ASSERT_EQ(symlink(scratch.Sub("nowhere").c_str(), link.c_str()), 0);
    // The link's target does not exist, so a check that follows links would call the name free;
    // the entry itself has to be examined.
    EXPECT_TRUE(IsTempNameTaken(link.c_str()));
    EXPECT_TRUE(IsTempNameTaken(scratch.Path().c_str()));
    EXPECT_FALSE(IsTempNameTaken(scratch.Sub("free").c_str()));
    // A missing parent directory also counts as free, so a free name does not promise that a file
    // can be created there.
    EXPECT_FALSE(IsTempNameTaken(scratch.Sub("missing/free").c_str()));
}
