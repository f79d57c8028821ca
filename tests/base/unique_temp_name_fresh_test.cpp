// Temporary names in a fresh process: the counter's first values, its restart and its run across bases.
#include "base/file_utils.h"

#include "base/text_string.h"
#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

using PYRK::TFileUtils;

namespace {

// An empty result stands for a name that was not set, which no expected path equals.
std::string NameFor(const char* prefix, const char* extension) {
    TString name;
    TFileUtils::UniqueTempName(TString(prefix), TString(extension), name);
    return name.text == nullptr ? std::string() : name.text;
}

} // namespace

TEST(UniqueTempNameFresh, StartsAtTwoSkipsTakenRestartsForALongerBase) {
    TScratchDirectory scratch;
    TScopedEnvironment tmpdir("TMPDIR", scratch.Path().c_str());
    char pid[16];
    // The process number goes into the name in hexadecimal: with pid 255 the first name ends in
    // "textureff2.png".
    std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(getpid()));
    auto expected = [&](const char* prefix, int number) {
        return scratch.Sub(prefix) + pid + std::to_string(number) + ".png";
    };

    // Holds only if nothing in this process has asked for a name before.
    EXPECT_EQ(NameFor("texture", "png"), expected("texture", 2));
    EXPECT_EQ(NameFor("texture", "png"), expected("texture", 3));
    // The temporary stream is closed at the end of this statement and leaves the file that makes
    // number 4 taken.
    std::ofstream(expected("texture", 4)) << "taken";
    EXPECT_EQ(NameFor("texture", "png"), expected("texture", 5));
    EXPECT_EQ(NameFor("texture1", "png"), expected("texture1", 2));
    // One counter serves all bases: after texture1 took 2, texture continues with 3, a number it
    // was given before but whose file was not created.
    EXPECT_EQ(NameFor("texture", "png"), expected("texture", 3));
    EXPECT_EQ(ListDirectory(scratch.Path()).size(), 1u); // only ours
}
