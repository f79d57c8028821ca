// Names stored in Assimp's strings: cut to the string's room at a whole UTF-8 character.
#include "writer/assimp_names.h"

#include "base/charset.h"

#include <assimp/types.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// 2-byte and 3-byte characters in turn, more than an aiString holds.
std::string LongMixedName(std::size_t bytes) {
    std::string name;
    while (name.size() < bytes)
        name += (name.size() % 5 == 0) ? "\xC3\xA9" : "\xE2\x82\xAC";
    return name;
}

TEST(AssimpNames, LongTextIsCutAtLastWholeCharacter) {
    // Each start offset puts the 1023-byte limit at a different place inside a character.
    for (std::size_t prefix = 0; prefix < 3; ++prefix) {
        const std::string name = std::string(prefix, 'a') + LongMixedName(1100);
        aiString stored;
        SetAssimpName(stored, name);
        SCOPED_TRACE(prefix);
        EXPECT_LE(stored.length, kMaxAssimpNameBytes);
        EXPECT_GT(stored.length, kMaxAssimpNameBytes - 3);
        EXPECT_TRUE(IsValidUtf8(stored.C_Str(), stored.length));
        EXPECT_EQ(name.compare(0, stored.length, stored.C_Str()), 0);
    }
}

TEST(AssimpNames, ShortAndLimitTextsAreKeptWhole) {
    for (const std::string& name : {std::string(), std::string("a\"b"), std::string(1023, 'x')}) {
        aiString stored("old");
        SetAssimpName(stored, name);
        EXPECT_EQ(std::string(stored.C_Str()), name);
    }
    aiString stored("old");
    SetAssimpName(stored, std::string(1500, 'y'));
    EXPECT_EQ(std::string(stored.C_Str()), std::string(1023, 'y'));
}

} // namespace
