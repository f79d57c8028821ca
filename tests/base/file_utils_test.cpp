// Path splitting and normalising, files opened under the host's auto-close registry, and temporary names.
#include "base/file_utils.h"

#include "base/format.h"
#include "base/io_and_progress.h"
#include "base/text_string.h"
#include "tests/support/message_support.h"
#include "tests/support/test_auto_close_registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using PYRK::TFileUtils;

namespace {

// A string with null text and one with empty text both come out empty, so checks made through this
// helper do not tell the two apart.
std::string Bytes(const TString& text) {
    return text.text == nullptr ? std::string() : std::string(text.text);
}

// Overlong '/': the lenient decoder makes u"a/b" of it, the strict one refuses it.
constexpr const char* kOverlongSlash = "a\xC0\xAF"
                                       "b";

} // namespace

// The extension starts at the last dot, unless the segment after it is blank or a number and an
// earlier dot exists. In x.step.12 the segment 12 is passed over and the extension is .step.12; in
// file.12 there is no earlier dot, so .12 stays. A sign is part of a number, hence -3 is passed
// over and -x is not. Directory and extension keep their separator and dot, so the parts joined
// give the path again.
TEST(SplitPath, PartsOfPaths) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"C:\\dir\\file.txt", "C:\\dir\\", "file", ".txt"}, // no drive letters: C: is text
        {"dir/sub/model.obj", "dir/sub/", "model", ".obj"},
        {"dir\\sub/x.y", "dir\\sub/", "x", ".y"},
        {"//srv/share/m.obj", "//srv/share/", "m", ".obj"},
        {"C:file.txt", "", "C:file", ".txt"},
        {"\\file.txt", "", "\\file", ".txt"}, // the first byte is never a separator
        {"/file.txt", "", "/file", ".txt"},
        {".hidden", "", ".hidden", ""},         // nor the extension's dot
        {"dir.v2/file", "dir.v2/", "file", ""}, // a separator ends the search for a dot
        {"x.12.step", "", "x.12", ".step"},
        {"file.12", "", "file", ".12"},
        {"x.step.12", "", "x", ".step.12"},
        {"a.step.1.2", "", "a.step", ".1.2"}, // only the last segment is passed over
        {"a.b.", "", "a", ".b."},
        {"archive.", "", "archive", "."},
        {"a.b.  ", "", "a", ".b.  "},
        {"a.b. 7", "", "a", ".b. 7"},
        {"a.b.-3", "", "a", ".b.-3"},
        {"a.b.-x", "", "a.b", ".-x"},
        {"a.b.x1", "", "a.b", ".x1"},
    };
    for (const Case& c : cases) {
        // The outputs start with text, so an expected empty part shows that SplitPath cleared it
        // and did not just leave it alone.
        TString drive("stale"), directory("stale"), name("stale"), extension("stale");
        TError status = TFileUtils::SplitPath(TString(c.path), drive, directory, name, extension);
        EXPECT_EQ(status.code, TError::kSuccess) << c.path;
        EXPECT_EQ(Bytes(drive), "") << c.path;
        EXPECT_EQ(Bytes(directory), c.directory) << c.path;
        EXPECT_EQ(Bytes(name), c.name) << c.path;
        EXPECT_EQ(Bytes(extension), c.extension) << c.path;
    }
}

TEST(SplitPath, EmptyPathFailsAndLeavesTheOutputs) {
    // Covers both forms of an empty path: a default-made string and one made from empty text.
    for (const TString& path : {TString(), TString("")}) {
        TString drive("d"), directory("p"), name("n"), extension("e");
        EXPECT_EQ(TFileUtils::SplitPath(path, drive, directory, name, extension).code,
                  TError::kSplitPathFailure);
        // The four letters joined show that no output was touched. This failure differs from that
        // of an overlong part, which empties the outputs.
        EXPECT_EQ(Bytes(drive) + Bytes(directory) + Bytes(name) + Bytes(extension), "dpne");
    }
}

TEST(SplitPath, PartsUpTo4096BytesPassLongerOnesFailWithEmptyOutputs) {
    const std::string long_directory = std::string(300, 'd') + "/";
    // Comes to 4096 bytes with its slash, the longest directory that passes. The slash and the
    // extension's dot count towards the limit: a dot with 4095 letters passes and a dot with 4096
    // fails.
    const std::string at_limit = std::string(4095, 'd') + "/";
    struct Case {
        std::string path;
        int32_t code;
    };
    const Case cases[] = {
        {long_directory + "model.obj", TError::kSuccess},
        {at_limit + std::string(4096, 'n') + "." + std::string(4095, 'e'), TError::kSuccess},
        {at_limit + "d/model.obj", TError::kAllocationError},
        {"dir/" + std::string(4097, 'n') + ".obj", TError::kAllocationError},
        {"dir/model." + std::string(4096, 'e'), TError::kAllocationError},
    };
    for (const Case& c : cases) {
        // The extension starts with text to show that a failure empties what the caller passed in,
        // even where the directory or the name is the part that is too long.
        TString drive, directory, name, extension("stale");
        TError status = TFileUtils::SplitPath(TString(c.path.c_str()), drive, directory, name, extension);
        EXPECT_EQ(status.code, c.code) << c.path.size();
        if (c.code != TError::kSuccess) {
            EXPECT_TRUE(directory.IsEmpty() && name.IsEmpty() && extension.IsEmpty());
        }
    }
    // The loop above looks only at the status of a success. This second call shows that a
    // directory of 301 bytes arrives whole.
    TString drive, directory, name, extension;
    ASSERT_EQ(TFileUtils::SplitPath(TString((long_directory + "model.obj").c_str()), drive, directory, name,
                                    extension)
                  .code,
              TError::kSuccess);
    EXPECT_EQ(Bytes(directory), long_directory);
}

// The rules differ from those of SplitPath: the last separator and the dot are dropped, a
// separator in first place counts, and the last dot decides even before a number or at the start.
// So /file.obj gives the name file, where SplitPath keeps the slash in the name, and .hidden is an
// extension without a name.
TEST(SplitWidePath, DirectoryNameAndExtension) {
    struct Case {
        const char16_t* path;
        std::u16string directory;
        std::u16string name;
        std::u16string extension;
    };
    // With 5000 units the name exceeds the 4096 bytes that SplitPath allows for a part; the wide
    // version has to return it whole.
    const std::u16string long_name(5000, u'n');
    const std::u16string long_path = u"d/" + long_name + u".obj";
    const Case cases[] = {
        {nullptr, u"", u"", u""},
        {u"", u"", u"", u""},
        {u"C:\\dir\\file.txt", u"C:\\dir", u"file", u"txt"},
        {u"/models/wheel.left.obj", u"/models", u"wheel.left", u"obj"},
        {u"dir\\sub/x.y", u"dir\\sub", u"x", u"y"},
        {u"/file.obj", u"", u"file", u"obj"},
        {u"dir/", u"dir", u"", u""},
        {u"name", u"", u"name", u""},
        {u".hidden", u"", u"", u"hidden"},
        {u"archive.", u"", u"archive", u""},
        {u"a.b/c", u"a.b", u"c", u""},
        {long_path.c_str(), u"d", long_name, u"obj"},
    };
    for (const Case& c : cases) {
        // A null path has to clear these too, since there is no status to tell the caller that
        // nothing was split.
        std::u16string directory(u"stale"), name(u"stale"), extension(u"stale");
        SplitWidePath(c.path, directory, name, extension);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(extension, c.extension);
    }
}

// Past the first byte each pair of slashes becomes one and an odd slash stays, so a run of three
// or of four leaves two. The result is not collapsed again: a////b gives a//b, and normalising
// that would give a/b. Sparing the first byte keeps the double slash that opens //srv. A trailing
// slash is added only if none is there, and an empty path stays empty.
TEST(NormalizePath, SlashesOnlyAndDoubledOnesCollapsedAfterTheFirstByte) {
    struct Case {
        const char* path;
        bool trailing;
        const char* result;
    };
    const Case cases[] = {
        {"//srv//share\\x", false, "//srv/share/x"},
        {"\\\\srv\\\\share", true, "//srv/share/"},
        {"a\\\\\\b", false, "a//b"}, // a run of three gives two
        {"a////b", false, "a//b"},   // and so does a run of four
        {"dir\\sub", true, "dir/sub/"},
        {"dir/", true, "dir/"},
        {"dir", false, "dir"},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        TString path(c.path);
        EXPECT_EQ(TFileUtils::NormalizePath(path, c.trailing), 0);
        EXPECT_EQ(Bytes(path), c.result) << c.path;
    }
}

TEST(FileUtils, PathWithoutStrictFormReachesNoSystemCall) {
    TScratchDirectory scratch;
    // Makes the folder a, so that a call using the lenient form a/b would have a real place to
    // work in.
    ASSERT_EQ(mkdir(scratch.Sub("a").c_str(), 0777), 0);
    const TString path(scratch.Sub(kOverlongSlash).c_str());
    ASSERT_NE(path.Wide(), nullptr); // the lenient form exists and names a/b
    // Cleared first, so that EFAULT must come from this call. A system call on a/b would fail with
    // -1 as well, but with ENOENT, so the return value alone would prove nothing.
    errno = 0;
    EXPECT_EQ(TFileUtils::Stat(path), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(TFileUtils::MakeDirectory(path), -1);
    EXPECT_EQ(TFileUtils::Open(path, TString("wb"), false), nullptr);
    // MakeDirectory or Open for writing would have left b in this folder had either used the
    // lenient form.
    EXPECT_TRUE(ListDirectory(scratch.Sub("a")).empty());
    // The only entry is the folder a; a call that passed the raw bytes on would have added a
    // second one.
    EXPECT_EQ(ListDirectory(scratch.Path()).size(), 1u);
}

// A byte that is not part of valid UTF-8 is held in wide text as U+DC00 plus its value, so E9 is
// DCE9. Only DC80 to DCFF are undone. DC2F would put in a slash and DC00 a zero that cuts the name
// short. DCC3 DCA9 is refused because its bytes C3 A9 already have the wide form U+00E9, and two
// wide names would then mean one file.
TEST(OsPathOf, UndoesByteEscapesOnlyAndRefusesWhatCouldNameAnotherFile) {
    struct Case {
        const char* label;
        std::u16string wide;
        bool accepted;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain UTF-8", u"/m/caf\u00E9 \U0001F600.obj", true, "/m/caf\xC3\xA9 \xF0\x9F\x98\x80.obj"},
        {"escaped bytes", u"/m/caf\xDCE9.obj\xDC80\xDCFF", true, "/m/caf\xE9.obj\x80\xFF"},
        {"a cut sequence, escaped", u"a\xDCC3", true, "a\xC3"},
        {"escaped '/'", u"a\xDC2F.b", false, ""},
        {"escaped zero", u"a\xDC00.b", false, ""},
        {"below the escapes", u"a\xDC7F", false, ""},
        {"lone high surrogate", u"a\xD800.b", false, ""},
        {"high surrogate last", u"ab\xD83D", false, ""},
        {"escapes that spell UTF-8", u"caf\xDCC3\xDCA9", false, ""},
        {"empty", u"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A refusal must clear the output too: the refused rows expect empty bytes in place of
        // this text.
        std::string bytes = "stale";
        EXPECT_EQ(OsPathOf(c.wide.c_str(), bytes), c.accepted);
        EXPECT_EQ(bytes, c.bytes);
        // The string made of the wide text says the same.
        bytes = "stale";
        EXPECT_EQ(OsPathOf(TString(c.wide.c_str()), bytes), c.accepted);
        EXPECT_EQ(bytes, c.bytes);
        if (c.accepted) {
            // Accepted text and OS bytes match one to one, so converting the bytes back has to
            // give the same wide text. Refused rows have no bytes to start from.
            EXPECT_EQ(WidePathFromOsBytes(c.bytes), c.wide) << "the way back";
        }
    }
    std::string bytes;
    // The cast picks the overload for wide text, as a bare nullptr would not say which one is
    // meant.
    EXPECT_FALSE(OsPathOf(static_cast<const char16_t*>(nullptr), bytes));
    EXPECT_FALSE(OsPathOf(TString(), bytes));

    // Narrow text that no wide text gives: overlong forms, encoded surrogates that are no escapes.
    for (const char* narrow : {kOverlongSlash, "a\xED\xB0\xAF", "a\xED\xA0\x80", "a\xF4\x90\x80\x80"}) {
        // Beside the overlong slash these are the three-byte forms of DC2F and D800 and a
        // four-byte form of 110000, one above the last code point.
        TString text;
        text.Assign(narrow);
        EXPECT_FALSE(OsPathOf(text, bytes)) << narrow;
    }
}

// Takes names as the OS gives them through PathFromOsBytes and back. Valid and invalid bytes may
// mix: in C3 A9 t E9 only the last byte is escaped, and both bytes of C0 AF are, since an overlong
// form is not valid UTF-8.
TEST(PathFromOsBytes, EscapesExactlyTheBytesThatAreNotUtf8) {
    const std::string names[] = {"caf\xE9.obj",   "\xC3\xA9t\xE9", "\xC0\xAF",
                                 "\xED\xA0\x80x", "a\xF0\x9F\x98", "\xFF\xFE"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const TString path = PathFromOsBytes(name);
        std::string bytes;
        // Stops here on refusal, so that the comparison below does not look at bytes that were not
        // produced.
        ASSERT_TRUE(OsPathOf(path, bytes));
        EXPECT_EQ(bytes, name);
        // Detection on the way into another string, as concatenation does, keeps the escapes.
        EXPECT_EQ(Bytes(TString("") + path.text), Bytes(path));
    }
    EXPECT_EQ(WidePathFromOsBytes("caf\xE9"), u"caf\xDCE9");
    EXPECT_EQ(WidePathFromOsBytes("\xC3\xA9\xC0\xAF"), u"\u00E9\xDCC0\xDCAF");
    // The escape DCE9 is stored in narrow text as a three-byte sequence: its bits split into D, 33
    // and 29 (hexadecimal), which gives ED B3 A9.
    EXPECT_EQ(Bytes(PathFromOsBytes("caf\xE9")), "caf\xED\xB3\xA9");
}

TEST(FileUtils, FilesWhoseNamesAreNotUtf8AreMadeOpenedAndFound) {
    TScratchDirectory scratch;
    // The folder's own name is not UTF-8 either, so the escapes have to work in the middle of a
    // path as well as in its last part.
    const std::string folder = scratch.Sub("d\xE9");
    const TString path = PathFromOsBytes(folder + "/caf\xE9.bin");
    EXPECT_EQ(TFileUtils::MakeDirectory(PathFromOsBytes(folder)), 0);
    FILE* written = TFileUtils::Open(path, TString("wb"), false);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(TFileUtils::Close(written), 0);
    // Asks the system directly with the raw bytes. Going through TFileUtils alone would miss an
    // error made alike in writing and in finding the file.
    EXPECT_EQ(access((folder + "/caf\xE9.bin").c_str(), F_OK), 0) << "the bytes themselves name the file";
    EXPECT_EQ(TFileUtils::Stat(path), 0);
    FILE* read = TFileUtils::Open(path, TString("rb"), false);
    EXPECT_NE(read, nullptr);
    EXPECT_EQ(TFileUtils::Close(read), 0);
}

TEST(FileUtils, StatAndMakeDirectory) {
    TScratchDirectory scratch;
    const TString directory(scratch.Sub("made").c_str());
    EXPECT_EQ(TFileUtils::Stat(directory), -1);
    EXPECT_EQ(TFileUtils::MakeDirectory(directory), 0);
    EXPECT_EQ(TFileUtils::Stat(directory), 0);
    EXPECT_EQ(TFileUtils::MakeDirectory(directory), -1); // exists
    EXPECT_EQ(TFileUtils::MakeDirectory(TString(scratch.Sub("missing/child").c_str())), -1);
    // The failed call above must not have made the missing parent on its way.
    EXPECT_EQ(TFileUtils::Stat(TString(scratch.Sub("missing").c_str())), -1);
    for (const TString& empty : {TString(), TString("")}) {
        // Set to zero for each form of the empty path, so that EFAULT is known to come from this
        // Stat and not from the round before.
        errno = 0;
        EXPECT_EQ(TFileUtils::Stat(empty), -1);
        EXPECT_EQ(errno, EFAULT);
        EXPECT_EQ(TFileUtils::MakeDirectory(empty), -1);
    }
}

TEST(FileUtils, OpenAddsCloseOnExecAndRefusesEmptyOrMissing) {
    TScratchDirectory scratch;
    const TString path(scratch.Sub("data.bin").c_str());
    FILE* written = TFileUtils::Open(path, TString("wb"), false);
    ASSERT_NE(written, nullptr);
    // The mode was plain "wb", so Open itself has to set the flag that keeps the descriptor from
    // programs started later by exec.
    EXPECT_TRUE(fcntl(fileno(written), F_GETFD) & FD_CLOEXEC);
    ASSERT_EQ(std::fputs("abc", written), 1);
    EXPECT_EQ(TFileUtils::Close(written), 0);

    FILE* read = TFileUtils::Open(path, TString("rb"), false);
    ASSERT_NE(read, nullptr);
    // Filled with zeros, so the three bytes read are followed by a terminator and can be compared
    // as a C string.
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, read), 3u);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(TFileUtils::Close(read), 0);

    // Both failing opens ask for registration, with true as the last argument, and still have to
    // return null.
    EXPECT_EQ(TFileUtils::Open(TString(""), TString("rb"), true), nullptr);
    EXPECT_EQ(TFileUtils::Open(TString(scratch.Sub("missing").c_str()), TString("rb"), true), nullptr);
    EXPECT_EQ(TFileUtils::Close(nullptr), 0);
}

TEST(AutoClose, OpenEntersTheInnermostSectionAndCloseErases) {
    TestAutoCloseRegistry();
    PushAutoCloseSection();
    // Two sections are needed to tell the innermost from the one around it; the checks below look
    // into both.
    PushAutoCloseSection();
    TScratchDirectory scratch;
    const TString path(scratch.Sub("f").c_str());
    FILE* registered = TFileUtils::Open(path, TString("wb"), true);
    FILE* plain = TFileUtils::Open(path, TString("rb"), false);
    ASSERT_NE(registered, nullptr);
    // Opened on the same path but without registration, so the only difference between the two
    // streams is the flag.
    ASSERT_NE(plain, nullptr);
    auto& sections = TestAutoCloseRegistry().sections;
    EXPECT_EQ(sections.back().count(registered), 1u);
    EXPECT_EQ(sections[sections.size() - 2].count(registered), 0u);
    EXPECT_FALSE(IsInAutoCloseSection(plain));
    EXPECT_EQ(TFileUtils::Close(plain), 0); // looks for it and finds nothing
    EXPECT_EQ(TFileUtils::Close(registered), 0);
    EXPECT_FALSE(IsInAutoCloseSection(registered));
    EXPECT_EQ(PopAutoCloseSection(), 0u);
    EXPECT_EQ(PopAutoCloseSection(), 0u);
}

// The stream is entered in the outer and the middle section, and the inner one stays empty. The
// first call passes over the empty section and erases from the middle one, leaving 1 and 0; the
// second then reaches the outer one, leaving 0. A single call therefore undoes one registration,
// not both.
TEST(AutoClose, UnregisterErasesFromTheInnermostSectionHoldingTheStream) {
    TestAutoCloseRegistry();
    TScratchDirectory scratch;
    FILE* stream = TFileUtils::Open(TString(scratch.Sub("f").c_str()), TString("wb"), false);
    ASSERT_NE(stream, nullptr);
    auto& sections = TestAutoCloseRegistry().sections;
    PushAutoCloseSection();
    TFileUtils::RegisterAutoClose(stream);
    TFileUtils::RegisterAutoClose(stream); // stays once
    PushAutoCloseSection();
    TFileUtils::RegisterAutoClose(stream);
    PushAutoCloseSection(); // an inner section without it
    TFileUtils::UnregisterAutoClose(stream);
    // Counted from the end, because sections pushed earlier may lie below the three made here.
    const std::size_t outer = sections.size() - 3;
    EXPECT_EQ(sections[outer].size(), 1u);
    EXPECT_EQ(sections[outer + 1].size(), 0u);
    TFileUtils::UnregisterAutoClose(stream);
    EXPECT_EQ(sections[outer].size(), 0u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PopAutoCloseSection(), 0u);
    // Unregistering only forgets the stream and does not close it, so the test still has to.
    EXPECT_EQ(TFileUtils::Close(stream), 0);
}

TEST(AutoClose, ReleaseRemovesTheModulesUserEntries) {
    TestAutoCloseRegistry();
    PushAutoCloseSection();
    TScratchDirectory scratch;
    const TString path(scratch.Sub("f").c_str());
    // Five files opened and closed one after the other must leave one user entry, not one per
    // file.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TFileUtils::Close(TFileUtils::Open(path, TString("wb"), true)), 0);
    EXPECT_EQ(CountAutoCloseUsers(), 1u);
    ReleaseAutoCloseRegistry();
    EXPECT_EQ(CountAutoCloseUsers(), 0u);
    EXPECT_TRUE(TestAutoCloseRegistry().users.empty());
    // Opening with registration after the release has to enter the module again, so
    // ReleaseAutoCloseRegistry is not final.
    FILE* stream = TFileUtils::Open(path, TString("wb"), true);
    EXPECT_EQ(CountAutoCloseUsers(), 1u);
    EXPECT_TRUE(IsInAutoCloseSection(stream));
    EXPECT_EQ(TFileUtils::Close(stream), 0);
    EXPECT_EQ(PopAutoCloseSection(), 0u);
}

class UniqueTempNameTest : public testing::Test {
protected:
    TScratchDirectory scratch_;
    // Reads scratch_ while being built, so it must be declared after it. Members are destroyed in
    // reverse order, so the variable goes before the directory it names.
    TScopedEnvironment tmpdir_{"TMPDIR", scratch_.Path().c_str()};

    // The number between the stem (directory, prefix, process id) and the suffix of name.
    unsigned NumberIn(const std::string& name, const std::string& prefix, const std::string& suffix) {
        char pid[16];
        // The process id is written in hexadecimal and the running number follows it in decimal
        // with nothing between them. The number can only be found by cutting off a stem of known
        // length: after texture and 1a2b, the text 1a2b7.png leaves 7.
        std::snprintf(pid, sizeof pid, "%x", static_cast<unsigned>(getpid()));
        const std::string stem = scratch_.Sub(prefix) + pid;
        EXPECT_EQ(name.compare(0, stem.size(), stem), 0) << name;
        // Being strictly longer than stem and suffix together means that at least one character is
        // left for the number.
        EXPECT_TRUE(name.size() > stem.size() + suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            << name;
        return static_cast<unsigned>(
            std::stoul(name.substr(stem.size(), name.size() - suffix.size() - stem.size())));
    }
};

TEST_F(UniqueTempNameTest, NumbersRunOnAndSkipTakenNamesDanglingSymlinksToo) {
    TString name;
    TFileUtils::UniqueTempName(TString("texture"), TString("png"), name);
    // Taken from the first name and not assumed, since the numbers run on within a process and
    // other tests may have used some. The later checks are relative to it.
    const unsigned first = NumberIn(Bytes(name), "texture", ".png");
    TFileUtils::UniqueTempName(TString("texture"), TString("png"), name);
    EXPECT_EQ(NumberIn(Bytes(name), "texture", ".png"), first + 1);

    // The next two numbers: a dangling symlink and a directory stand there.
    std::string next = Bytes(name);
    // Replaces the last occurrence, since the same digits may also stand in the process id or the
    // directory before the number. The suffix .png has no digits to confuse the search.
    next.replace(next.rfind(std::to_string(first + 1)), std::to_string(first + 1).size(),
                 std::to_string(first + 2));
    // The link's target does not exist. A check that follows links would report the name as free,
    // so the search has to look at the link itself.
    ASSERT_EQ(symlink(scratch_.Sub("nowhere").c_str(), next.c_str()), 0);
    std::string after = Bytes(name);
    after.replace(after.rfind(std::to_string(first + 1)), std::to_string(first + 1).size(),
                  std::to_string(first + 3));
    ASSERT_EQ(mkdir(after.c_str(), 0700), 0);
    TFileUtils::UniqueTempName(TString("texture"), TString("png"), name);
    // After first + 1 came the link at first + 2 and the folder at first + 3, so the next free
    // number is first + 4.
    EXPECT_EQ(NumberIn(Bytes(name), "texture", ".png"), first + 4);

    // Without an extension: the same scheme without the dot.
    TFileUtils::UniqueTempName(TString("texture"), TString(""), name);
    // The count is shared by names with and without an extension and does not start afresh for
    // another suffix.
    EXPECT_EQ(NumberIn(Bytes(name), "texture", ""), first + 5);
    // Searches the whole path, so this also relies on a scratch directory without a dot in it.
    EXPECT_EQ(Bytes(name).find('.'), std::string::npos);
    // The two entries are the link and the folder made above; the names handed out are only text,
    // and the caller creates the file.
    EXPECT_EQ(ListDirectory(scratch_.Path()).size(), 2u); // nothing created
}

TEST_F(UniqueTempNameTest, LongTmpdirStillGivesNames) {
    std::string deep = scratch_.Path();
    // Each round adds 61 bytes until the path exceeds 300. The depth comes from many folders
    // because a single name of that length would exceed the usual limit of 255 bytes.
    while (deep.size() <= 300) {
        deep += "/" + std::string(60, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    // Takes the place of the fixture's value until the end of this test.
    TScopedEnvironment tmpdir("TMPDIR", deep.c_str());
    TString name;
    TFileUtils::UniqueTempName(TString("texture"), TString("png"), name);
    EXPECT_EQ(Bytes(name).compare(0, deep.size() + 1, deep + "/"), 0) << Bytes(name);
}

TEST_F(UniqueTempNameTest, NoNameForIllFormedOrOverlongParts) {
    struct Case {
        std::string prefix;
        std::string extension;
    };
    // The first two rows put a form that strict decoding refuses into the prefix and into the
    // extension. The last two are too long: 4096 letters reach the limit alone, before the
    // directory and the process id or the number are added.
    const Case cases[] = {
        {kOverlongSlash, "png"},
        {"texture", kOverlongSlash},
        {std::string(4096, 'p'), "png"},     // base over 4096 units with the process id
        {"texture", std::string(4096, 'e')}, // whole name over 4096 units
    };
    for (const Case& c : cases) {
        // Starts with text because the function returns no status here: an emptied name is how the
        // caller learns of the failure.
        TString name("stale");
        TFileUtils::UniqueTempName(TString(c.prefix.c_str()), TString(c.extension.c_str()), name);
        EXPECT_TRUE(name.IsEmpty()) << c.prefix.substr(0, 10) << " " << c.extension.substr(0, 10);
    }
}

namespace {

// Set in the copy of the test that runs as nobody: the folder that it cannot search.
constexpr const char* kUnsearchableVariable = "JX_TEST_UNSEARCHABLE_TMPDIR";

// Global because RecordError is installed as a plain function and has no object in which to keep
// the messages.
std::vector<std::u16string> gErrors;

// Takes the place of the error output in the I/O table: it formats the message and stores the
// text, so the test can count and read what was reported. The first argument is not used.
int RecordError(const char16_t*, const char16_t* format, ...) {
    char16_t text[1024];
    va_list args;
    va_start(args, format);
    (void)FormatV(text, std::size(text), format, args);
    va_end(args);
    gErrors.emplace_back(text);
    return 0;
}

// Runs this test again as the unprivileged user nobody, with folder in kUnsearchableVariable: its exit
// status.
int RunAsNobody(const std::string& folder) {
    char executable[PATH_MAX] = {};
    // Reads one byte less than the array holds. readlink adds no terminator, so the zero left at
    // the end by the initialiser closes the string.
    if (readlink("/proc/self/exe", executable, sizeof executable - 1) < 0)
        return -1;
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Limits the child to the test now running, so its exit status speaks for that test alone.
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    // Must be set before the spawn, which hands environ to the child, and tells the child which
    // folder to use.
    TScopedEnvironment variable(kUnsearchableVariable, folder.c_str());
    // setpriv changes user and group, drops the supplementary groups and then runs the executable.
    // Clearing the groups matters because those of root could still grant access.
    char* argv[] = {const_cast<char*>("setpriv"),
                    const_cast<char*>("--reuid=65534"),
                    const_cast<char*>("--regid=65534"),
                    const_cast<char*>("--clear-groups"),
                    executable,
                    const_cast<char*>(filter.c_str()),
                    nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/usr/bin/setpriv", nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    // A child ended by a signal, as by the alarm in the test, has no exit status. It yields -1, so
    // the caller's comparison with 0 fails.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// A folder that cannot be searched once made every probe fail alike, and the search ran through 2^31 names.
TEST(UniqueTempNameFailure, UnsearchableFolderEndsTheSearchAtOnceWithAnErrorNamingIt) {
    TScratchDirectory scratch;
    std::string folder = scratch.Sub("locked", true);
    // Mode 0 takes away the search permission, so looking up any name inside fails for an ordinary
    // user, even for the owner of the folder.
    ASSERT_EQ(chmod(folder.c_str(), 0), 0);
    // Three ways through: the child finds the variable and uses the folder it names, root starts
    // that child and returns with its verdict, and any other user goes on with its own folder. The
    // variable is looked at first, so a started copy goes straight to the check.
    if (const char* given = std::getenv(kUnsearchableVariable)) {
        folder = given;
    } else if (geteuid() == 0) {
        // Root searches any folder: the check runs as nobody.
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "running as root without setpriv";
        EXPECT_EQ(RunAsNobody(folder), 0);
        return;
    }

    // Keeps the table in use, then installs a default one in which only the error function is
    // replaced, so the report lands in gErrors.
    const S_io_and_progress saved = gIoAndProgress;
    S_io_and_progress record = DefaultIoAndProgress();
    record.error = RecordError;
    CopyIoAndProgress(record);
    TScopedEnvironment tmpdir("TMPDIR", folder.c_str());
    TString name("stale");
    // Trying every name takes some twenty minutes: the alarm ends the process well before.
    alarm(10);
    const auto start = std::chrono::steady_clock::now();
    TFileUtils::UniqueTempName(TString("texture"), TString("png"), name);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Cancels the alarm, which would otherwise end the process during a later test.
    alarm(0);
    // Put back before the first check: ASSERT_EQ below leaves the test on failure, and RecordError
    // would then stay installed for the tests that follow.
    gIoAndProgress = saved;

    EXPECT_LT(elapsed, std::chrono::seconds(1));
    EXPECT_TRUE(name.IsEmpty());
    // Exactly one message is wanted, not one per name tried. Stopping here also keeps gErrors[0]
    // from being read when the list is empty.
    ASSERT_EQ(gErrors.size(), 1u);
    // Widens the folder byte by byte, which is right for an ASCII path. Only the start of the
    // message is compared, since the system's reason follows the colon and is looked for
    // separately.
    const std::u16string expected =
        u"Cannot make a temporary file name in " + std::u16string(folder.begin(), folder.end()) + u": ";
    EXPECT_EQ(gErrors[0].substr(0, expected.size()), expected) << testing::PrintToString(gErrors[0]);
    EXPECT_NE(gErrors[0].find(u"Permission denied"), std::u16string::npos);
}
