// Message texts through the message module: answers, defaults, the guard, loading failures, buffer rotation.
#include "base/message_buffers.h"
#include "base/message_text.h"
#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

// Some tests compare the returned pointer with this array's address, which tells the default
// itself apart from a copy with equal text.
constexpr char16_t kDefault[] = u"<default>";

// Each UTF-16 unit becomes one char, so the result is right for ASCII input only, such as the
// module paths used here.
std::string Narrow(std::u16string_view ascii) {
    return std::string(ascii.begin(), ascii.end());
}

// The fake module loaded, message boxes captured; afterwards no module is loaded.
class MessageModule : public ::testing::Test {
protected:
    void SetUp() override { LoadFakeMessageModule(); }
    void TearDown() override { UnloadMessageModule(); }

    // Constructed with the fixture, before SetUp, and destroyed after TearDown, so a box shown
    // while loading or unloading is captured too.
    TBoxCapture boxes_;
};

TEST_F(MessageModule, AnswersComeFromTheModuleAndNoAnswerGivesTheDefaultItself) {
    FakeMessageAnswer(u"T:1", u"uno");
    // This row and the next supply a text along with a result of 0 and of -1, so the checks show
    // that the result decides and the text is ignored.
    FakeMessageAnswer(u"T:2", u"unused", 0);
    FakeMessageAnswer(u"T:3", u"unused", -1);
    EXPECT_EQ(std::u16string(GetMessageText(u"T:1", kDefault)), u"uno");
    EXPECT_EQ(FakeMessageLastCapacity(), kMessageBufferUnits);
    // Both sides are pointers, so this compares addresses: the caller must get its own default
    // back, not a copy in a buffer.
    EXPECT_EQ(GetMessageText(u"T:2", kDefault), kDefault);
    EXPECT_EQ(GetMessageText(u"T:3", kDefault), kDefault);
    // The whole key goes to the module, with or without a number.
    EXPECT_EQ(std::u16string(GetMessageText(u"::T", kDefault)), u"[::T]");
    // Having no answer is an ordinary outcome and must not show a box.
    EXPECT_TRUE(boxes_.Lines().empty());
}

TEST_F(MessageModule, MessageFilesAreNotConsulted) {
    TScratchDirectory scratch;
    TScopedEnvironment messages("DOLMMSGS", scratch.Path().c_str());
    TScopedEnvironment language("DOLMLNG", "en");
    WriteMessageFile(scratch.Path(), u"MessageModuleFiles", u"en", Utf16LeBytes(u"1:from the file\n"));
    // The result 0 has to be set explicitly, since the fake answers an unknown key with the key in
    // brackets. The file holds a text for this very key, so getting the default proves that it was
    // not read.
    FakeMessageAnswer(u"MessageModuleFiles:1", u"", 0);
    EXPECT_EQ(GetMessageText(u"MessageModuleFiles:1", kDefault), kDefault);
}

TEST_F(MessageModule, UnterminatedAnswerIsCutAt511Units) {
    // 511 units come back whole, 512 lose their last unit and 600 lose 89.
    for (std::size_t units : {511, 512, 600}) {
        SCOPED_TRACE(units);
        FakeMessageAnswer(u"T:long", std::u16string(units, u'x'));
        EXPECT_EQ(std::u16string(GetMessageText(u"T:long", kDefault)), std::u16string(511, u'x'));
    }
}

TEST_F(MessageModule, ExceptionShowsABoxAndPassesOn) {
    FakeMessageThrow(u"T:9");
    // The box does not replace the exception: the caller must still receive the type the module
    // threw.
    EXPECT_THROW(static_cast<void>(GetMessageText(u"T:9", kDefault)), std::runtime_error);
    EXPECT_EQ(boxes_.Lines(), std::vector<std::string>{"Error: Abnormal call to message function !"});
}

TEST_F(MessageModule, LoadingAgainFreesTheLoadedModuleFirst) {
    FakeMessageAnswer(u"T:1", u"uno");
    // Reloaded from scratch, the library has forgotten its answers.
    EXPECT_TRUE(LoadMessageModule(kFakeMessageModule16));
    // A library's data live as long as it stays loaded, so "uno" here would mean that the old
    // module was still held during the second load.
    EXPECT_EQ(std::u16string(GetMessageText(u"T:1", kDefault)), u"[T:1]");
}

TEST(MessageModuleLoad, FailuresShowOneBoxWithTheirTitle) {
    const std::u16string missing = u"/nonexistent/libjx-missing-module.so";
    const struct {
        std::u16string path;
        // Both the value LoadMessageModule returns and whether gMessageModule is set afterwards.
        // It is true even for a module that lacks the function.
        bool loaded;
        std::string title;
        std::string body; // a part of the platform's text, or the whole fallback text
    } rows[] = {
        {missing, false, "Error in loading resource DLL " + Narrow(missing), Narrow(missing)},
        {u"", false, "Error in loading resource DLL ", "Unknown error"},
        {u"/tmp/\xD800.so", false, "Error in loading resource DLL /tmp/\xEF\xBF\xBD.so", "Unknown error"},
        {kFakeModuleWithoutFunction16, true,
         "No message function in DLL " + Narrow(kFakeModuleWithoutFunction16), "DolmOrGetTxt"},
    };
    // The row that leaves a module loaded comes last, because the file lookup after the loop
    // depends on that state.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        // A new capture for each row starts with no lines, so the count below belongs to one load.
        TBoxCapture boxes;
        EXPECT_EQ(LoadMessageModule(row.path.c_str()), row.loaded);
        EXPECT_EQ(gMessageModule != nullptr, row.loaded);
        EXPECT_EQ(gMessageFunction, nullptr);
        // Must stop the test on failure, because the next line takes the first element.
        ASSERT_EQ(boxes.Lines().size(), 1u);
        const std::string& line = boxes.Lines()[0];
        // The 2 covers the colon and space after the title. "Error in loading resource DLL " has
        // 30 characters, so 32 are compared for the row with the empty path.
        EXPECT_EQ(line.substr(0, row.title.size() + 2), row.title + ": ");
        // The search starts behind the title, because the title of the first row contains the
        // missing path as well and would satisfy the check by itself.
        EXPECT_NE(line.find(row.body, row.title.size()), std::string::npos) << line;
    }
    // A module without the function leaves texts to the files; a later valid load succeeds.
    TScratchDirectory scratch;
    TScopedEnvironment messages("DOLMMSGS", scratch.Path().c_str());
    TScopedEnvironment language("DOLMLNG", "en");
    WriteMessageFile(scratch.Path(), u"NoFunction", u"en", Utf16LeBytes(u"1:from the file\n"));
    EXPECT_EQ(std::u16string(GetMessageText(u"NoFunction:1", kDefault)), u"from the file");
    LoadFakeMessageModule();
    EXPECT_EQ(std::u16string(GetMessageText(u"T:1", kDefault)), u"[T:1]");
    // This test has no fixture to clean up after it, so it unloads the module itself.
    UnloadMessageModule();
}

TEST(MessageBuffers, TwentyFirstTextOverwritesTheFirst) {
    TScratchDirectory scratch;
    TScopedEnvironment messages("DOLMMSGS", scratch.Path().c_str());
    TScopedEnvironment language("DOLMLNG", "en");
    std::u16string body;
    // Builds eleven lines, from "fa:file a" to "fk:file k".
    for (int i = 0; i < 11; ++i) {
        const char16_t letter = char16_t(u'a' + i);
        body.append(u"f").append(1, letter).append(u":file ").append(1, letter).append(u"\n");
    }
    WriteMessageFile(scratch.Path(), u"Rotation", u"en", Utf16LeBytes(body));

    // Ten texts from the module, eleven from the file: one set of buffers.
    std::vector<const char16_t*> texts;
    LoadFakeMessageModule();
    for (int i = 0; i < 10; ++i) {
        std::u16string key = u"Rotation:m" + std::u16string(1, char16_t(u'0' + i));
        texts.push_back(GetMessageText(key.c_str(), kDefault));
    }
    // The pointers collected so far are read after this unload, so the texts must lie in the
    // program's own buffers and not in the library. Unloading also makes the next eleven lookups
    // go to the file.
    UnloadMessageModule();
    for (int i = 0; i < 11; ++i) {
        std::u16string key = u"Rotation:f" + std::u16string(1, char16_t(u'a' + i));
        texts.push_back(GetMessageText(key.c_str(), kDefault));
    }
    ASSERT_EQ(texts.size(), 21u);
    // Twenty different addresses mean that no buffer was reused early. Only the number of calls
    // matters, so the test holds wherever earlier tests left the rotation.
    EXPECT_EQ(std::set<const char16_t*>(texts.begin(), texts.begin() + 20).size(), 20u);
    EXPECT_EQ(texts[20], texts[0]);
    // This pointer was returned for "Rotation:m0" and now reads the text of the 21st call, where i
    // is 10 and the letter is k. A caller must copy a text it wants to keep for longer than twenty
    // calls.
    EXPECT_EQ(std::u16string(texts[0]), u"file k");
    EXPECT_EQ(std::u16string(texts[1]), u"[Rotation:m1]");
    // Index 19 is the tenth text from the file, with i at 9, so its letter is j.
    EXPECT_EQ(std::u16string(texts[19]), u"file j");
}

} // namespace
