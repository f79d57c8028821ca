// Message files: the scrambler's vectors, the stored form, line rules, and every way a file can fail.
#include "base/message_file.h"
#include "base/message_file_header.h"
#include "base/message_file_unpack.h"
#include "base/message_lines.h"
#include "base/message_scrambler.h"
#include "base/message_text.h"
#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The stored file for GENERAL in en holding "1:Hello\n" CR LF; pinned apart from the writer, so a mistake
// shared by the writer and the reader shows.
constexpr unsigned char kGoldenFile[278] = {
    0x0d, 0x73, 0xa3, 0xb3, 0xa3, 0xd0, 0x71, 0x5e, 0xd9, 0x08, 0x3b, 0x0c, 0xb9, 0xc2, 0xac, 0x46, 0xdd,
    0x11, 0x30, 0x0c, 0x6d, 0xf7, 0xfa, 0x92, 0x0f, 0x54, 0xa4, 0x7e, 0x5d, 0x19, 0xc6, 0xdf, 0x80, 0xae,
    0x70, 0x34, 0x16, 0x1a, 0x97, 0x70, 0x29, 0x06, 0x2f, 0x12, 0x7d, 0x6f, 0x2e, 0x29, 0x36, 0x0e, 0x6b,
    0xa4, 0xd9, 0xc9, 0x3c, 0x6f, 0x85, 0xf1, 0xf7, 0x6b, 0x7f, 0xf2, 0xa2, 0x7c, 0x9e, 0x54, 0x74, 0x3a,
    0x3d, 0x36, 0xe2, 0xfd, 0xa5, 0xa8, 0x6c, 0x58, 0x32, 0x7c, 0x5f, 0x3a, 0x96, 0x88, 0x37, 0x3a, 0xf8,
    0x68, 0x69, 0xd9, 0xe0, 0x2c, 0xaf, 0xbe, 0x22, 0x9c, 0x21, 0x24, 0x42, 0xea, 0xbb, 0x0b, 0xff, 0xfd,
    0x1f, 0xeb, 0xfe, 0xc1, 0xa1, 0xeb, 0xbf, 0x09, 0xfa, 0xea, 0x5f, 0x02, 0x32, 0xc8, 0xd3, 0x44, 0x91,
    0xce, 0x88, 0xf8, 0xb9, 0x28, 0xaf, 0xab, 0x28, 0xb9, 0x97, 0xb1, 0xc9, 0xcb, 0xd2, 0x44, 0x5b, 0x65,
    0x18, 0xc5, 0xcf, 0x47, 0x1e, 0xb0, 0xdb, 0xcd, 0xc9, 0x3f, 0x79, 0x43, 0x87, 0xd4, 0xfb, 0x6a, 0xa9,
    0x8a, 0xef, 0x36, 0x0a, 0x98, 0x0e, 0x00, 0x60, 0x6f, 0xd6, 0xbf, 0xfb, 0xa6, 0x9a, 0xfb, 0xe9, 0x2a,
    0x29, 0x8b, 0x9b, 0x49, 0x51, 0x5b, 0x9e, 0x88, 0xde, 0xc4, 0x06, 0x56, 0xe3, 0x2f, 0x85, 0x18, 0x5f,
    0x19, 0x6b, 0x1f, 0x9c, 0xa5, 0xf2, 0x6d, 0xcd, 0x54, 0x99, 0x7f, 0xd1, 0xa1, 0x7c, 0x6a, 0x19, 0x7b,
    0xd9, 0xf6, 0x1f, 0xf1, 0x3f, 0xa7, 0xe8, 0x88, 0x16, 0xc8, 0x7b, 0x03, 0x6f, 0xe1, 0x4e, 0xa8, 0x5b,
    0x41, 0x10, 0x34, 0x37, 0x79, 0x50, 0x17, 0x9b, 0xf3, 0xea, 0xad, 0xef, 0x04, 0x3c, 0x80, 0xcc, 0x17,
    0x7c, 0xcf, 0xa0, 0xec, 0xd0, 0xef, 0x52, 0xef, 0xe6, 0x2f, 0xd0, 0x25, 0x32, 0x5c, 0xbb, 0x44, 0x1a,
    0x22, 0x9d, 0xe4, 0x8b, 0xbc, 0x8d, 0xe8, 0xa3, 0xdb, 0x1a, 0x7a, 0x0f, 0xa4, 0xd2, 0x55, 0x49, 0x19,
    0x29, 0x2b, 0x88, 0x7f, 0x22, 0x54,
};

// The expected result of scrambling sixteen zero bytes from a freshly prepared state. It is kept
// apart from the golden file, so a wrong start state shows up without a header or body being
// involved.
constexpr unsigned char kKeystream[16] = {0x4b, 0x3a, 0xe0, 0xfb, 0xea, 0x95, 0x23, 0x7e,
                                          0xbd, 0x6d, 0x1b, 0x41, 0xfc, 0x91, 0xff, 0x07};

// Lookups are given this array as the default, and the tests recognise it by address. It must
// therefore stay one object and not become a literal repeated at each call.
constexpr char16_t kDefault[] = u"<default>";

// The size is passed explicitly because the data contains a zero byte, at which a plain C string
// conversion would stop.
std::string GoldenBytes() {
    return std::string(reinterpret_cast<const char*>(kGoldenFile), sizeof(kGoldenFile));
}

// Lets a stream close itself when a test leaves early through ASSERT. unique_ptr does not call the
// deleter for a null pointer, so fclose never receives one.
struct TStreamClose {
    void operator()(FILE* stream) const { std::fclose(stream); }
};
using TStream = std::unique_ptr<FILE, TStreamClose>;

// Unpacks the file at path into a new temporary stream; null when unpacking fails.
TStream UnpackFile(const std::string& path, std::u16string_view key, std::u16string_view language) {
    // The helper returns a value, so it can only use EXPECT here: ASSERT needs a function
    // returning void. After a failed open it therefore carries on with descriptor -1.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    TStream stream(OpenTempStream());
    EXPECT_NE(stream, nullptr);
    // A string_view need not end in a zero, so both names are copied into strings first. These
    // temporaries live until the end of the full expression, which covers the call.
    int result =
        UnpackMessageFile(fd, stream.get(), std::u16string(key).c_str(), std::u16string(language).c_str());
    close(fd);
    // On failure the local stream is closed on return, so callers see either a usable copy or
    // null, never a partly filled stream.
    return result == 0 ? std::move(stream) : nullptr;
}

// Turns each char into one UTF-16 unit without decoding, which is right for ASCII only.
std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Message directory, language en and the temporary directory in a scratch directory; each test its own
// file keys, since the registry lives as long as the process.
class MessageFiles : public ::testing::Test {
protected:
    // The lookups in these tests have to be answered from files, so a message function left
    // installed by another test stops the test here instead of giving confusing results later.
    void SetUp() override { ASSERT_EQ(gMessageFunction, nullptr) << "a message module is still loaded"; }

    // A file key no other test uses.
    std::u16string Key(const std::string& suffix = "") const {
        // The key is made of the suite and test names, so Key("0") in LineAndEscapeRules would be
        // "MessageFiles.LineAndEscapeRules0". Tests that need several files pass different
        // suffixes. A suffix must not contain a colon, because that separates the file key from
        // the number.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return Widen(std::string(info->test_suite_name()) + "." + info->name() + suffix);
    }

    // The text for key:number, or "<default>" when the default itself came back.
    static std::u16string Lookup(std::u16string_view key, std::u16string_view number) {
        std::u16string full = std::u16string(key) + u":" + std::u16string(number);
        const char16_t* text = GetMessageText(full.c_str(), kDefault);
        // Compares addresses, not contents: a null result would be a crash here, and a default
        // that was copied would not be recognised as the default by this line.
        return text == kDefault ? u"<default>" : std::u16string(text);
    }

    // Always stores the file for "en", which matches the language set by the fixture, so a plain
    // Lookup finds it.
    std::string Write(std::u16string_view key, std::u16string_view body) const {
        return WriteMessageFile(messages_, key, u"en", Utf16LeBytes(body));
    }

    // The order of these members matters. They are initialised from top to bottom, and each path
    // is built from scratch_ and then handed to an environment variable. Destruction runs the
    // other way, so the variables are dealt with before the directory they point to goes away.
    TScratchDirectory scratch_;
    std::string messages_ = scratch_.Sub("msgs", true);
    std::string temp_ = scratch_.Sub("tmp", true);
    TScopedEnvironment dolmmsgs_{"DOLMMSGS", messages_.c_str()};
    TScopedEnvironment dolmlng_{"DOLMLNG", "en"};
    TScopedEnvironment tmpdir_{"TMPDIR", temp_.c_str()};
};

TEST(MessageScrambler, MatchesGoldenVectorsAndIsItsOwnInverse) {
    TMessageScrambler scrambler;
    unsigned char zeros[16] = {};
    scrambler.PrepareForNewFile();
    scrambler.Apply(zeros, sizeof(zeros));
    EXPECT_EQ(0, std::memcmp(zeros, kKeystream, sizeof(kKeystream)));

    // The state runs on over the whole file: pieces of any size give the one-piece result.
    std::string image(reinterpret_cast<const char*>(kGoldenFile), sizeof(kGoldenFile));
    // Preparing again puts the state back to the start; without it the scrambler would continue
    // after the sixteen zero bytes above.
    scrambler.PrepareForNewFile();
    auto* bytes = reinterpret_cast<unsigned char*>(image.data());
    // The pieces are 7, 249 and 22 bytes, together 278. The first cut falls inside the header and
    // the second exactly between header and body.
    scrambler.Apply(bytes, 7);
    scrambler.Apply(bytes + 7, 256 - 7);
    scrambler.Apply(bytes + 256, image.size() - 256);
    std::string expected(256, '\0');
    // The header text is 31 bytes long, and the zeros already in expected fill the rest of the
    // 256.
    std::memcpy(expected.data(), "FICHIER de MESSAGES:GENERAL:en\n", 31);
    // The stored body holds a backslash and an n as two characters; they become a line feed only
    // when the message is read. That makes 11 units, or 22 bytes.
    expected += Utf16LeBytes(u"1:Hello\\n\r\n");
    EXPECT_EQ(image, expected);
}

TEST(MessageFileImage, HeaderAndWriterReproduceGoldenBytes) {
    unsigned char header[kMessageHeaderBytes];
    ASSERT_TRUE(BuildMessageFileHeader(u"GENERAL", u"en", header));
    EXPECT_STREQ(reinterpret_cast<const char*>(header), "FICHIER de MESSAGES:GENERAL:en\n");
    EXPECT_EQ(ScrambledMessageFile(u"GENERAL", u"en", Utf16LeBytes(u"1:Hello\\n\r\n")), GoldenBytes());

    // 24 bytes besides the key: a key of 231 leaves room for the zero, one of 232 does not.
    EXPECT_TRUE(BuildMessageFileHeader(std::u16string(231, u'k').c_str(), u"en", header));
    // The sum is 20 for "FICHIER de MESSAGES:", 1 for the colon, 2 for "en" and 1 for the line
    // feed. With 231 and the closing zero this comes to 256, with 232 to 257.
    EXPECT_FALSE(BuildMessageFileHeader(std::u16string(232, u'k').c_str(), u"en", header));
}

TEST_F(MessageFiles, GoldenFileGivesHelloAndLineFeed) {
    std::string path = scratch_.Sub("golden");
    WriteBytes(path, GoldenBytes());
    TStream stream = UnpackFile(path, u"GENERAL", u"en");
    ASSERT_NE(stream, nullptr);
    const char16_t* text = ReadFileMessage(stream.get(), u"1");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"Hello\n");
    EXPECT_EQ(ReadFileMessage(stream.get(), u"2"), nullptr);
    // The same file must be refused when the language differs and when the asked key is only the
    // beginning of the stored one, so a prefix comparison would not do.
    EXPECT_EQ(UnpackFile(path, u"GENERAL", u"de"), nullptr);
    EXPECT_EQ(UnpackFile(path, u"GENERA", u"en"), nullptr);
}

TEST_F(MessageFiles, EveryTruncatedGoldenFileIsRejectedOrReadSafely) {
    // The upper bound is included, so the last round reads the complete file.
    for (std::size_t size = 0; size <= sizeof(kGoldenFile); ++size) {
        SCOPED_TRACE(size);
        std::string path = scratch_.Sub("cut");
        WriteBytes(path, GoldenBytes().substr(0, size));
        TStream stream = UnpackFile(path, u"GENERAL", u"en");
        // Only a cut header is refused. From 256 bytes on the file unpacks, even with no body at
        // all.
        ASSERT_EQ(stream != nullptr, size >= kMessageHeaderBytes);
        if (stream == nullptr)
            continue;
        // The body "1:Hello\\n" CR LF cut after units units (an odd byte is ignored).
        static const std::u16string kTexts[] = {u"",      u"H",       u"He",      u"Hel",       u"Hell",
                                                u"Hello", u"Hello\\", u"Hello\n", u"Hello\n\r", u"Hello\n"};
        // For example, 263 bytes leave 7 for the body, which is 3 units, "1:H". The text is then
        // kTexts[1], "H".
        std::size_t units = (size - kMessageHeaderBytes) / 2;
        const char16_t* text = ReadFileMessage(stream.get(), u"1");
        // The number and its colon take two units; with fewer there is no message 1 to find. With
        // exactly two, the message exists and is empty.
        if (units < 2) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        // With 8 units the text ends in a lone backslash, which is kept. With 10 it ends in a
        // carriage return without its line feed, which is also kept; the eleventh unit completes
        // the pair and both disappear.
        EXPECT_EQ(std::u16string(text), kTexts[units - 2]);
    }
}

TEST_F(MessageFiles, LineAndEscapeRules) {
    std::u16string long_text(600, u'x');
    std::u16string body = u"\xFEFF"
                          u"1:after a byte order mark\n"
                          u"# comment\n"
                          u"#3:a comment that looks like a message\n"
                          u"3:three\n"
                          u"4:first\r\n"
                          u"4:second\n"
                          u"6:\n"
                          u"7:a\\nb\\tc\\qd\\\\e\\b\\f\\r\\v\n"
                          u"8:crlf\r\n"
                          u"9:a\rb\n"
                          u"10:ends in a backslash\\\n"
                          u"03:leading zero\n"
                          u"11:" +
                          long_text +
                          u"\n"
                          u"12:\\n" +
                          std::u16string(510, u'y') +
                          u"\\nzz\n"
                          u"99:last";
    // An odd byte after the last unit is ignored.
    std::u16string key = Key();
    WriteMessageFile(messages_, key, u"en", Utf16LeBytes(body) + "Z");

    const struct {
        const char16_t* number;
        std::u16string text;
    } rows[] = {
        {u"1", u"<default>"}, // U+FEFF is not skipped
        {u"3", u"three"},
        {u"4", u"first"},
        {u"5", u"<default>"},
        {u"6", u""},
        {u"7", u"a\nb\tcqd\\e\b\f\r\v"},
        {u"8", u"crlf"},
        {u"9", u"a\rb"},
        {u"10", u"ends in a backslash\\"},
        {u"03", u"leading zero"},
        {u"11", std::u16string(511, u'x')},
        {u"12", std::u16string(u"\n").append(510, u'y')},
        {u"99", u"last"},
        {u"#3", u"<default>"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Lookup(key, row.number), row.text) << "number " << testing::PrintToString(row.number);
}

TEST_F(MessageFiles, OnlyTheFirstPieceOfALongLineCanMatch) {
    // The "5:z" stands at index 1023, so it opens the second piece when a line is read 1023 units
    // at a time. A reader taking that piece for a new line would return a text beginning with z
    // instead of "real".
    std::u16string line = std::u16string(1023, u'y') + u"5:z";
    // Pads the line with 74 more units, so the false match is followed by further text of the same
    // line.
    line.resize(1100, u'y');
    std::u16string key = Key();
    Write(key, line + u"\n5:real\n");
    EXPECT_EQ(Lookup(key, u"5"), u"real");
}

TEST_F(MessageFiles, HeaderOnlyFileHasNoMessages) {
    std::u16string key = Key();
    // An empty body is a valid file, so these lookups end in a search that finds nothing, not in a
    // refused file.
    Write(key, u"");
    EXPECT_EQ(Lookup(key, u"1"), u"<default>");
    EXPECT_EQ(Lookup(key, u"0"), u"<default>");
}

TEST_F(MessageFiles, KeySplittingAsksTheSameFileForTheSameNumber) {
    std::u16string key = Key();
    Write(key, u"17:seventeen\n");
    // Leading colons are skipped, several colons in a row count as one, and whatever follows the
    // number, here ":extra", is ignored.
    for (std::u16string full :
         {key + u":17", key + u"::17", u":" + key + u":17", u"::" + key + u":::17:extra"}) {
        // Calls GetMessageText directly because Lookup would join key and number with a single
        // colon of its own.
        const char16_t* text = GetMessageText(full.c_str(), kDefault);
        EXPECT_EQ(std::u16string(text), u"seventeen") << testing::PrintToString(full);
    }
}

TEST_F(MessageFiles, KeyWithoutNumberLeavesTheFilesAlone) {
    std::u16string key = Key();
    {
        // Had the file key been looked up now, it would stay without a file for good.
        TScopedEnvironment no_language("DOLMLNG", nullptr);
        // Without a number the caller's own pointer must come back, hence the comparison of
        // addresses.
        EXPECT_EQ(GetMessageText(key.c_str(), kDefault), kDefault);
        EXPECT_EQ(GetMessageText((key + u":").c_str(), kDefault), kDefault);
        EXPECT_EQ(GetMessageText((key + u"::").c_str(), kDefault), kDefault);
    }
    // The language is set again at this point, so finding the message shows that the three calls
    // above left no lasting entry for this key.
    Write(key, u"1:one\n");
    EXPECT_EQ(Lookup(key, u"1"), u"one");
}

TEST_F(MessageFiles, EnvironmentMissingAtFirstLookupGivesTheDefaultForGood) {
    // Null stands for a variable that is not set. An empty language is treated the same way, and
    // so is a directory name with the byte 0xff, which cannot occur in UTF-8.
    const struct {
        const char* name;
        const char* value;
    } rows[] = {{"DOLMMSGS", nullptr}, {"DOLMLNG", nullptr}, {"DOLMLNG", ""}, {"DOLMMSGS", "\xff/msgs"}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        // Each row needs a fresh key, because its first lookup settles the outcome for the life of
        // the process.
        std::u16string key = Key(std::to_string(i));
        // The file is valid and in place, so only the environment can be the cause of the default.
        Write(key, u"1:one\n");
        testing::internal::CaptureStderr();
        {
            TScopedEnvironment unset(rows[i].name, rows[i].value);
            EXPECT_EQ(Lookup(key, u"1"), u"<default>");
        }
        // The variable has its good value again here, yet the key keeps the default. Compare the
        // rejected files below, which are tried again.
        EXPECT_EQ(Lookup(key, u"1"), u"<default>");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(MessageFiles, RejectedFilesGiveTheDefaultSilentlyAndAreTriedAgain) {
    const struct {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers.
        std::string (*image)(std::u16string_view key);
    } rows[] = {
        {"under 256 bytes",
         [](std::u16string_view key) { return ScrambledMessageFile(key, u"en", "").substr(0, 255); }},
        {"another key",
         [](std::u16string_view key) {
             // The header carries the key with an x added while the file is stored under the plain
             // key, so the name matches and only the header check can refuse it.
             return ScrambledMessageFile(std::u16string(key) + u"x", u"en", Utf16LeBytes(u"1:one\n"));
         }},
        {"another language",
         [](std::u16string_view key) { return ScrambledMessageFile(key, u"de", Utf16LeBytes(u"1:one\n")); }},
        {"not scrambled",
         [](std::u16string_view key) {
             std::string image = ScrambledMessageFile(key, u"en", Utf16LeBytes(u"1:one\n"));
             TMessageScrambler scrambler;
             scrambler.PrepareForNewFile();
             // The scrambler is its own inverse, so applying it a second time from the start
             // leaves the readable image.
             scrambler.Apply(reinterpret_cast<unsigned char*>(image.data()), image.size());
             return image;
         }},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        std::u16string key = Key(std::to_string(i));
        // Builds the path of a message file, directory, key, dot and language, so that Write below
        // replaces this very file.
        std::string path = messages_ + "/" + std::string(key.begin(), key.end()) + ".en";
        WriteBytes(path, rows[i].image(key));
        testing::internal::CaptureStderr();
        EXPECT_EQ(Lookup(key, u"1"), u"<default>");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        Write(key, u"1:one\n");
        // A refusal is not remembered: once a good file is there, the same key finds its message.
        EXPECT_EQ(Lookup(key, u"1"), u"one");
    }
    // Neither the refused copies nor the accepted ones may leave a name in the temporary
    // directory.
    EXPECT_TRUE(ListDirectory(temp_).empty());
}

TEST_F(MessageFiles, UnreadableFileIsReportedAtEachLookup) {
    const struct {
        const char* what;
        void (*make)(const std::string& path);
        bool missing_directory;
    } rows[] = {
        {"missing", [](const std::string&) {}, false},
        {"directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }, false},
        {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
        {"device", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, false},
        {"message directory missing", [](const std::string&) {}, true},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        std::string directory = rows[i].missing_directory ? scratch_.Sub("absent") : messages_;
        TScopedEnvironment messages("DOLMMSGS", directory.c_str());
        std::u16string key = Key(std::to_string(i));
        std::string path = directory + "/" + std::string(key.begin(), key.end()) + ".en";
        // Opening a FIFO that has no writer normally blocks, and /dev/zero never reaches an end.
        // The lookup must report both and return, so a hang here is a failure too.
        rows[i].make(path);
        std::string report = "Unable to read message file " + path + ".\n\n";
        // The second round shows that the report is repeated, not given once per key.
        for (int lookup = 0; lookup < 2; ++lookup) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(Lookup(key, u"1"), u"<default>");
            EXPECT_EQ(testing::internal::GetCapturedStderr(), report);
        }
    }
    // Without an entry the file is tried again once it is there.
    std::u16string key = Key("0");
    // Suffix "0" belongs to the row "missing", the one that put nothing at its path. The override
    // of DOLMMSGS ended with each loop round, so this writes to the normal directory.
    Write(key, u"1:one\n");
    EXPECT_EQ(Lookup(key, u"1"), u"one");
}

// A sparse file can claim gigabytes at the cost of a few blocks: past 16 MiB it is refused as unreadable, and
// the unpacking of an open file stops there too (a file may grow once opened).
TEST_F(MessageFiles, FilesAbove16MiBAreReportedAndNotRead) {
    static_assert(kMaxMessageFileBytes == 16 * 1024 * 1024);
    const struct {
        off_t size;
        const char16_t* text;
        bool reported;
    } rows[] = {{off_t{kMaxMessageFileBytes}, u"one", false},
                {off_t{kMaxMessageFileBytes} + 1, kDefault, true}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].size);
        const std::u16string key = Key(std::to_string(i));
        const std::string path = Write(key, u"1:one\n");
        ASSERT_EQ(truncate(path.c_str(), rows[i].size), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Lookup(key, u"1"), rows[i].text == kDefault ? u"<default>" : rows[i].text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  rows[i].reported ? "Unable to read message file " + path + ".\n\n" : "");
        EXPECT_EQ(UnpackFile(path, key, u"en") != nullptr, !rows[i].reported);
    }
}

TEST_F(MessageFiles, TemporaryCopiesLeaveNoNameBehind) {
    for (int i = 0; i < 3; ++i) {
        std::u16string key = Key(std::to_string(i));
        Write(key, u"1:one\n2:two\n");
        EXPECT_EQ(Lookup(key, u"2"), u"two");
    }
    // The listing is taken while the process still runs, so a copy removed only at exit would be
    // seen.
    EXPECT_TRUE(ListDirectory(temp_).empty());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Lookup(Key(std::to_string(i)), u"1"), u"one");
}

TEST_F(MessageFiles, UnusableTemporaryDirectoryIsReportedAndTriedAgain) {
    std::string not_directory = scratch_.Sub("plain-file");
    WriteBytes(not_directory, "x");
    const struct {
        const char* what;
        std::string directory;
        // A missing directory and a path that leads through a plain file share one report; a name
        // that is too long gets the other.
        const char* report; // %s: the template
    } rows[] = {
        {"missing", scratch_.Sub("absent"), "_sopen() File or path not found %s\n"},
        {"not a directory", not_directory, "_sopen() File or path not found %s\n"},
        {"name too long", "/" + std::string(5000, 'd'), "_sopen() Unknown error on %s\n"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        std::u16string key = Key(std::to_string(i));
        Write(key, u"1:one\n");
        {
            TScopedEnvironment temp("TMPDIR", rows[i].directory.c_str());
            std::string name_template = rows[i].directory + "/tjxXXXXXX";
            // The longest path has 5001 + 10 characters and its report 5038, so it fits. A longer
            // row would be cut by snprintf without notice and fail the comparison.
            char expected[6000];
            std::snprintf(expected, sizeof(expected), rows[i].report, name_template.c_str());
            testing::internal::CaptureStderr();
            EXPECT_EQ(Lookup(key, u"1"), u"<default>");
            EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
        }
        // TMPDIR is usable again after the inner block, and the failed attempt must not have
        // settled the key.
        EXPECT_EQ(Lookup(key, u"1"), u"one");
    }
}

TEST_F(MessageFiles, GarbageBodiesAreReadWithinBounds) {
    // The fixed seed gives the same sequence in every run, so a failing round can be repeated by
    // its traced number.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Lengths run from 0 to 2999, odd ones included, so a body can also end in half a unit.
        std::string body(random() % 3000, '\0');
        // Bytes are drawn singly, so a unit is a plain '1' only when a '1' byte is followed by the
        // zero byte from the list. Most units are therefore unrelated values mixed with a few
        // meaningful ones.
        for (char& byte : body)
            byte = static_cast<char>("1:\\\n\r#x\0"[random() % 8]);
        std::string path = scratch_.Sub("garbage");
        WriteBytes(path, ScrambledMessageFile(u"G", u"en", body));
        TStream stream = UnpackFile(path, u"G", u"en");
        ASSERT_NE(stream, nullptr);
        for (const char16_t* number : {u"1", u"x", u"\\"}) {
            const char16_t* text = ReadFileMessage(stream.get(), number);
            if (text != nullptr) {
                // The same limit as for the long texts in LineAndEscapeRules: 511 units before the
                // closing zero.
                EXPECT_LE(std::char_traits<char16_t>::length(text), 511u);
            }
        }
    }
}

TEST(UnpackMessageFile, ReadAndWriteErrorsGiveMinusOne) {
    TScratchDirectory scratch;
    std::string golden = scratch.Sub("golden");
    WriteBytes(golden, GoldenBytes());

    // A pipe with the header and part of the body, its writer still open: the read fails with EAGAIN.
    int pipe_ends[2];
    // O_NONBLOCK makes an empty pipe fail instead of wait. The writing end has to stay open during
    // the call: once closed, the read would report an ordinary end of file, and a shortened body
    // is accepted.
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK), 0);
    // The 266 bytes are the full header and 10 bytes of body, so the header check passes and the
    // error arises while the body is being read.
    ASSERT_EQ(write(pipe_ends[1], kGoldenFile, 266), 266);
    TStream stream(std::tmpfile());
    EXPECT_EQ(UnpackMessageFile(pipe_ends[0], stream.get(), u"GENERAL", u"en"), -1);
    close(pipe_ends[0]);
    close(pipe_ends[1]);

    // A full device: an unbuffered stream fails in fwrite, a buffered one in fflush.
    for (bool buffered : {false, true}) {
        SCOPED_TRACE(buffered);
        // Writes to /dev/full fail for lack of space. Output this small can wait in the stream's
        // buffer, so in the buffered case the error appears only at the flush, and a result taken
        // from fwrite alone would miss it. The buffering is changed before the stream is used, as
        // setvbuf requires.
        TStream full(std::fopen("/dev/full", "wb"));
        ASSERT_NE(full, nullptr);
        if (!buffered)
            std::setvbuf(full.get(), nullptr, _IONBF, 0);
        int fd = open(golden.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(UnpackMessageFile(fd, full.get(), u"GENERAL", u"en"), -1);
        close(fd);
    }
}

} // namespace
