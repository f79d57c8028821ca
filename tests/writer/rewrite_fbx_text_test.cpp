// The text FBX rewrites on hand-made files: the creator in the header extension, and embedded contents.
#include "writer/rewrite_fbx_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Covers two independent edits of text FBX, both made in place. The creator rewrite reports
// success and must leave a refused text as it was; the content repair returns nothing and changes
// only the lines that need it.
TEST(TextFbxRewrite, CreatorInsideTheHeaderExtension) {
    // Four places mention a creator; only the first one inside the header extension may change,
    // not the comment, the second entry or the top-level one.
    const std::string library = "; Creator: \"comment\"\n"
                                "FBXHeaderExtension:  {\n"
                                "\tFBXHeaderVersion: 1003\n"
                                "\tCreator: \"library 1.0\"\n"
                                "\tCreator: \"second\"\n"
                                "}\n"
                                "Creator: \"top\"\n";
    std::string bytes = library;
    ASSERT_TRUE(RewriteTextFbxCreator(bytes));
    std::string expected = library;
    // 13 is the length of the old text with its two quotes.
    expected.replace(expected.find("\"library 1.0\""), 13, "\"Vandorix ZORBEL Meridane v24.6.0\"");
    EXPECT_EQ(bytes, expected);

    for (const std::string& refused :
         {std::string("FBXHeaderExtension:  {\n\tFBXVersion: 7500\n}\nCreator: \"x\"\n"),
          std::string("Creator: \"x\"\n"), std::string("FBXHeaderExtension:  {\n")}) {
        std::string unchanged = refused;
        EXPECT_FALSE(RewriteTextFbxCreator(unchanged));
        EXPECT_EQ(unchanged, refused);
    }
}

TEST(TextFbxRewrite, ContentLosesOnlyImpossiblePadding) {
    // Four base64 characters make three whole bytes, so QUFB needs no padding and loses all four
    // '='. QUE= and QQ== stand for two bytes and one, and keep theirs. The last line has no line
    // break, so the end of the text must also end a value.
    std::string bytes = "\tVideo: 1, \"Video::\", \"Clip\" {\n"
                        "\t\tContent: \"QUFB====\"\n"
                        "\t\tContent: \"QUE=\"\n"
                        "\t\tContent: \"QQ==\"\n"
                        "\t\tContent: \"====\"\n"
                        "\t\tFilename: \"a====\"\n"
                        "\t\tContent: \"QUFB====\"";
    RepairTextFbxContent(bytes);
    EXPECT_EQ(bytes, "\tVideo: 1, \"Video::\", \"Clip\" {\n"
                     "\t\tContent: \"QUFB\"\n"
                     "\t\tContent: \"QUE=\"\n"
                     "\t\tContent: \"QQ==\"\n"
                     "\t\tContent: \"\"\n"
                     "\t\tFilename: \"a====\"\n"
                     "\t\tContent: \"QUFB\"");
}

} // namespace
