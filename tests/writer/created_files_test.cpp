// What a write made is taken back when it fails, and only that: a file or folder put at a name since stays.
#include "writer/created_files.h"

#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

TEST(CreatedFiles, RemovesWhatIsStillAsMadeAndKeepsTheRest) {
    struct TCase {
        const char* label;
        bool directory;
        // What happens at the name between the record and the removal.
        std::function<void(const std::string& path)> since;
        bool removed;
    };
    const TCase cases[] = {
        {"file as made", false, [](const std::string&) {}, true},
        // The new file gets its own inode: the old one is still there when it is made.
        {"file replaced by another", false,
         [](const std::string& path) {
             WriteBytes(path + ".new", "someone else's");
             ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
         },
         false},
        {"file replaced by a folder", false,
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         },
         false},
        {"empty folder", true, [](const std::string&) {}, true},
        {"folder someone put a file in", true, [](const std::string& path) { WriteBytes(path + "/x", "x"); },
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        TScratchDirectory scratch;
        const std::string path = scratch.Path() + "/made";
        if (c.directory)
            std::filesystem::create_directory(path);
        else
            WriteBytes(path, "made");
        TCreatedFiles created;
        created.Add(path);
        c.since(path);
        created.RemoveAll();
        EXPECT_EQ(std::filesystem::exists(path), !c.removed);
    }
}

TEST(CreatedFiles, FolderIsEmptiedOfItsOwnFilesFirst) {
    TScratchDirectory scratch;
    const std::string folder = scratch.Path() + "/made";
    std::filesystem::create_directories(folder + "/deeper");
    WriteBytes(folder + "/deeper/0.png", "made");
    TCreatedFiles created;
    created.Add(folder);
    created.Add(folder + "/deeper");
    created.Add(folder + "/deeper/0.png");
    created.RemoveAll();
    EXPECT_TRUE(ListDirectory(scratch.Path()).empty());
    // Forgotten once removed: a later removal touches nothing.
    std::filesystem::create_directory(folder);
    created.RemoveAll();
    EXPECT_TRUE(std::filesystem::exists(folder));
}

} // namespace
