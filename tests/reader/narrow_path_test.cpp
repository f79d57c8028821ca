// Narrow path splitting where '\' and '/' both separate.
#include "reader/narrow_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TPathCase {
    const char* path;
    const char* directory;
    const char* file_name;
    const char* base_name;
};

TEST(NarrowPath, SplitsAtEitherSeparator) {
    const TPathCase cases[] = {
        {"d/a.b.c", "d/", "a.b.c", "a.b"},
        {".hidden", "", ".hidden", ""},
        {"x/", "x/", "", ""},
        {"file", "", "file", "file"},
        {"C:\\d/x.y", "C:\\d/", "x.y", "x"},
        {"tex.d\\wood", "tex.d\\", "wood", "wood"}, // a dot in the directory is not the file's
        {"", "", "", ""},
    };
    for (const TPathCase& row : cases) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(DirectoryOf(row.path), row.directory);
        EXPECT_EQ(FileNameOf(row.path), row.file_name);
        EXPECT_EQ(BaseNameOf(row.path), row.base_name);
    }
}

// The text of a symbolic link is split as the kernel splits it: a '\' is part of a name.
TEST(NarrowPath, OsSeparatorsSplitAtSlashOnly) {
    EXPECT_EQ(DirectoryOf("a\\b/c\\d", kOsPathSeparators), "a\\b/");
    EXPECT_EQ(FileNameOf("a\\b/c\\d", kOsPathSeparators), "c\\d");
    EXPECT_EQ(FileNameOf("c\\d", kOsPathSeparators), "c\\d");
}

} // namespace
