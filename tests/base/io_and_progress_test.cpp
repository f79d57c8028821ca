// The callback copy and the default reports: initial slots, copies with null slots, byte-exact headers.
#include "base/io_and_progress.h"
#include "base/message_text.h"
#include "tests/support/message_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// gIoAndProgress comes back after each test; without a message module or message files the headers are
// the built-in ones.
class Reports : public ::testing::Test {
protected:
    // A module left loaded by an earlier test could answer the header keys, and the expected
    // built-in headers would no longer match.
    void SetUp() override { ASSERT_EQ(gMessageFunction, nullptr); }
    // Only the record of slots is put back. The counts in gDefaultIoContext run on from test to
    // test, so tests compare with a count they have read beforehand.
    void TearDown() override { gIoAndProgress = saved_; }

    // Taken when the fixture object is built, before the test body can call CopyIoAndProgress.
    S_io_and_progress saved_ = gIoAndProgress;
    TScopedEnvironment no_messages_{"DOLMMSGS", nullptr};
};

// Compares slot by slot, functions by address. A slot added to the record must be added here as
// well, or a copy that forgets it would still pass.
bool SameRecord(const S_io_and_progress& a, const S_io_and_progress& b) {
    return a.trace == b.trace && a.error == b.error && a.warning == b.warning && a.query == b.query &&
           a.print == b.print && a.message == b.message && a.indented_message == b.indented_message &&
           a.indent == b.indent && a.progress_begin == b.progress_begin &&
           a.progress_total == b.progress_total && a.progress_position == b.progress_position &&
           a.progress_end == b.progress_end && a.progress_text == b.progress_text && a.context == b.context;
}

std::string Count(int count) {
    return std::to_string(count);
}

// A host's record whose every slot is its own.
int gHostContext = 0;
// The tests compare the addresses of these functions and never call them. The slots need separate
// functions because several share a signature, and a copy that swapped two of those would
// otherwise go unnoticed.
int HostTrace(const char16_t*, ...) {
    return 1;
}
int HostError(const char16_t*, const char16_t*, ...) {
    return 1;
}
int HostWarning(const char16_t*, const char16_t*, ...) {
    return 1;
}
int HostQuery(const char16_t*, ...) {
    return 1;
}
int HostPrint(const char16_t*, ...) {
    return 1;
}
int HostMessage(const char16_t*, ...) {
    return 1;
}
int HostIndentedMessage(const char16_t*, ...) {
    return 1;
}
void HostIndent(int) {}
void HostProgressBegin(int) {}
void HostProgressTotal(std::uint32_t) {}
void HostProgressPosition(std::uint32_t) {}
void HostProgressEnd() {}
void HostProgressText(const char16_t*) {}

// The initialisers go by position, so their order must follow the record's fields. Slots of equal
// type could be exchanged here without a compile error.
S_io_and_progress HostRecord() {
    return {HostTrace,         HostError,         HostWarning,          HostQuery,
            HostPrint,         HostMessage,       HostIndentedMessage,  HostIndent,
            HostProgressBegin, HostProgressTotal, HostProgressPosition, HostProgressEnd,
            HostProgressText,  &gHostContext};
}

TEST_F(Reports, InitialRecordHoldsTheDefaultsThatWriteNothing) {
    const S_io_and_progress defaults = DefaultIoAndProgress();
    // The message slot holds DefaultTrace, the same function as the trace slot, so neither writes
    // anything.
    const S_io_and_progress expected = {DefaultTrace,           DefaultError,           DefaultWarning,
                                        DefaultQuery,           DefaultPrint,           DefaultTrace,
                                        DefaultIndentedMessage, DefaultIndent,          IgnoreProgressBegin,
                                        IgnoreProgressTotal,    IgnoreProgressPosition, IgnoreProgressEnd,
                                        IgnoreProgressText,     &gDefaultIoContext};
    EXPECT_TRUE(SameRecord(defaults, expected));
    EXPECT_TRUE(SameRecord(gIoAndProgress, expected));

    // Earlier tests may already have raised the counts, so they are compared with this copy and
    // not with zero. The print, error and warning slots are left out of the calls below because
    // their defaults do write.
    const TDefaultIoContext counts = gDefaultIoContext;
    CaptureStdout();
    EXPECT_EQ(gIoAndProgress.trace(u"t%d", 1), 0);
    EXPECT_EQ(gIoAndProgress.message(u"m%d", 1), 0);
    EXPECT_EQ(gIoAndProgress.query(u"q", 1), 0);
    EXPECT_EQ(gIoAndProgress.indented_message(u"i%d", 1), 0);
    gIoAndProgress.indent(2);
    gIoAndProgress.progress_begin(1);
    gIoAndProgress.progress_total(10);
    gIoAndProgress.progress_position(5);
    gIoAndProgress.progress_text(u"item");
    gIoAndProgress.progress_end();
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(gDefaultIoContext.error_count, counts.error_count);
    EXPECT_EQ(gDefaultIoContext.warning_count, counts.warning_count);
}

TEST_F(Reports, CopyTakesEveryHostSlot) {
    const S_io_and_progress host = HostRecord();
    // With no null slot in the host's record nothing may be replaced, and the context pointer has
    // to come along with the functions.
    CopyIoAndProgress(host);
    EXPECT_TRUE(SameRecord(gIoAndProgress, host));
}

TEST_F(Reports, CopyReplacesNullSlotsByTheDefaults) {
    // Two report slots and all the progress slots are cleared while their neighbours stay, so the
    // replacement has to work slot by slot and not for the record as a whole.
    S_io_and_progress host = HostRecord();
    host.trace = nullptr;
    host.error = nullptr;
    host.progress_begin = nullptr;
    host.progress_total = nullptr;
    host.progress_position = nullptr;
    host.progress_end = nullptr;
    host.progress_text = nullptr;
    CopyIoAndProgress(host);

    S_io_and_progress expected = DefaultIoAndProgress();
    expected.warning = host.warning;
    expected.query = host.query;
    expected.print = host.print;
    expected.message = host.message;
    expected.indented_message = host.indented_message;
    expected.indent = host.indent;
    // The context stays the host's even though some slots are now defaults.
    expected.context = host.context;
    EXPECT_TRUE(SameRecord(gIoAndProgress, expected));

    // A progress phase and an error run through the defaults.
    const int count = gDefaultIoContext.error_count + 1;
    CaptureStdout();
    gIoAndProgress.progress_begin(2);
    gIoAndProgress.progress_total(3);
    gIoAndProgress.progress_position(1);
    gIoAndProgress.progress_text(u"");
    gIoAndProgress.progress_end();
    gIoAndProgress.error(nullptr, u"e%d", 7);
    // The progress calls add nothing, so the captured text is the error report alone.
    EXPECT_EQ(GetCapturedStdout(), "\n  ERROR " + Count(count) + ": \n  e7");
}

TEST_F(Reports, DefaultReportsAreByteExact) {
    // A report's text is cut to 1023 UTF-16 units: 1023 pass whole and 1024 lose the last one. The
    // pair below takes units 1023 and 1024, so only its first half survives.
    const std::u16string text_1023(1023, u'x');
    const std::u16string text_1024(1024, u'x');
    // A cut may split a surrogate pair: the lone half is written as U+FFFD.
    const std::u16string pair_at_cut = std::u16string(1022, u'x') + u"\U0001F600";
    // With a source the header ends in the bracketed name and a newline; without one it ends in a
    // newline and two spaces. The argument is passed in every row, and formats without a
    // conversion ignore it.
    const struct {
        bool error;
        const char16_t* source;
        const char16_t* format;
        const char16_t* argument;
        std::string header; // %d: the count
        std::string text;
    } rows[] = {
        {true, nullptr, u"a5", nullptr, "\n  ERROR %d: \n  ", "a5"},
        {true, u"wheel", u"x", nullptr, "\n  ERROR %d: [wheel]\n", "x"},
        {false, nullptr, u"w", nullptr, "\n  WARNING %d :\n  ", "w"},
        {false, u"wheel", u"w", nullptr, "\n  WARNING %d : [wheel]\n", "w"},
        {true, nullptr, u"%s", text_1023.c_str(), "\n  ERROR %d: \n  ", std::string(1023, 'x')},
        {true, nullptr, u"%s", text_1024.c_str(), "\n  ERROR %d: \n  ", std::string(1023, 'x')},
        {false, nullptr, u"%s", pair_at_cut.c_str(), "\n  WARNING %d :\n  ",
         std::string(1022, 'x') + "\xEF\xBF\xBD"},
        {true, nullptr, u"f\u00fcr %s", u"\u00e9", "\n  ERROR %d: \n  ", "f\xC3\xBCr \xC3\xA9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.header + row.text.substr(0, 20));
        // A reference, so that the last check of the loop sees the value after the report. Only
        // the count of the kind reported is looked at.
        int& counter = row.error ? gDefaultIoContext.error_count : gDefaultIoContext.warning_count;
        const int count = counter + 1;
        CaptureStdout();
        int result = row.error ? gIoAndProgress.error(row.source, row.format, row.argument)
                               : gIoAndProgress.warning(row.source, row.format, row.argument);
        EXPECT_EQ(result, 0);
        std::string header = row.header;
        // Replaces the two characters of the placeholder by the number this report must show, one
        // more than the count before it.
        header.replace(header.find("%d"), 2, Count(count));
        EXPECT_EQ(GetCapturedStdout(), header + row.text);
        EXPECT_EQ(counter, count);
    }
}

TEST_F(Reports, ErrorAndWarningCountsAreSeparate) {
    const TDefaultIoContext before = gDefaultIoContext;
    CaptureStdout();
    gIoAndProgress.error(nullptr, u"one");
    gIoAndProgress.error(nullptr, u"two");
    gIoAndProgress.warning(nullptr, u"three");
    // The two errors are numbered one after the other and the warning goes by its own count. No
    // newline follows a text; the next header brings its own.
    EXPECT_EQ(GetCapturedStdout(), "\n  ERROR " + Count(before.error_count + 1) + ": \n  one\n  ERROR " +
                                       Count(before.error_count + 2) + ": \n  two\n  WARNING " +
                                       Count(before.warning_count + 1) + " :\n  three");
}

TEST_F(Reports, CountWrapsInsteadOfOverflowing) {
    const int saved = gDefaultIoContext.error_count;
    // The next report steps past the largest int. The count has to wrap to -2147483648, since a
    // signed overflow would be undefined.
    gDefaultIoContext.error_count = INT_MAX;
    CaptureStdout();
    gIoAndProgress.error(nullptr, u"w");
    EXPECT_EQ(GetCapturedStdout(), "\n  ERROR -2147483648: \n  w");
    // Put back by hand because the fixture restores the slots but not the counts. The check above
    // is an EXPECT, so this line is reached even when it fails.
    gDefaultIoContext.error_count = saved;
}

TEST_F(Reports, PrintWritesItsWholeTextAsUtf8) {
    const std::u16string long_text(3000, u'p');
    CaptureStdout();
    EXPECT_EQ(DefaultPrint(u"f\u00fcr %d ", 7), 0);
    // 3000 characters come out whole, so the limit of 1023 that holds for error and warning texts
    // does not apply to print.
    EXPECT_EQ(DefaultPrint(u"%s", long_text.c_str()), 0);
    EXPECT_EQ(GetCapturedStdout(), "f\xC3\xBCr 7 " + std::string(3000, 'p'));
}

// Translated headers come from the fake message module; the counts are pinned at 41 while a test runs.
class TranslatedHeaders : public Reports {
protected:
    // Does not call Reports::SetUp, whose assertion demands that no message module is loaded.
    void SetUp() override { LoadFakeMessageModule(); }
    void TearDown() override {
        // The module has to go before the next test starts, because Reports::SetUp fails while a
        // message function is set.
        UnloadMessageModule();
        gDefaultIoContext = counts_;
        Reports::TearDown();
    }

    // The output of the 42nd report, its header key answered by translation.
    std::string Report(const char16_t* key, const char16_t* translation, bool error, const char16_t* source) {
        FakeMessageAnswer(key, translation);
        // Reset for each call, so every report is number 42 however many went before, and the
        // expected strings can be written out.
        gDefaultIoContext = {41, 41};
        CaptureStdout();
        if (error)
            gIoAndProgress.error(source, u"T");
        else
            gIoAndProgress.warning(source, u"T");
        return GetCapturedStdout();
    }

    TDefaultIoContext counts_ = gDefaultIoContext;
};

TEST_F(TranslatedHeaders, MatchingTranslationIsUsedOthersLeaveTheDefault) {
    // The key depends on the kind of report and on whether it has a source: 1 and 17 for errors, 2
    // and 18 for warnings, the second of each with a source. Widths and precision are honoured:
    // %-4d gives "42  ", %.3d gives 042 and %-6s gives "wheel ".
    const struct {
        const char16_t* key;
        bool error;
        const char16_t* source;
        const char16_t* translation; // accepted: its conversions read what the built-in ones read
        const char* translated;
        const char* builtin;
    } headers[] = {
        {u"GENERAL:1", true, nullptr, u"<F%-4d|%%>", "<F42  |%>T", "\n  ERROR 42: \n  T"},
        {u"GENERAL:17", true, u"wheel", u"<F%.3d %s>", "<F042 wheel>T", "\n  ERROR 42: [wheel]\nT"},
        {u"GENERAL:2", false, nullptr, u"<W%4d>", "<W  42>T", "\n  WARNING 42 :\n  T"},
        {u"GENERAL:18", false, u"wheel", u"<W%d:%-6s>", "<W42:wheel >T", "\n  WARNING 42 : [wheel]\nT"},
    };
    // Each of these would read arguments other than those passed, or is malformed: swapped order,
    // one conversion too many, %S, a width taken from an argument, %n, or a lone % at the end.
    // They are tried on all four headers, with and without a source.
    const char16_t* refused[] = {u"%s %d", u"%d %d %s", u"%S", u"%*d", u"%n", u"%d %S", u"<%d %s %"};
    for (const auto& header : headers) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(header.key)));
        EXPECT_EQ(Report(header.key, header.translation, header.error, header.source), header.translated);
        for (const char16_t* candidate : refused) {
            SCOPED_TRACE(testing::PrintToString(std::u16string(candidate)));
            // A refused translation must not lose the report: the built-in header appears with the
            // same number and the text follows as usual.
            EXPECT_EQ(Report(header.key, candidate, header.error, header.source), header.builtin);
        }
    }
}

// A translated header may ask for a field of 1.5 billion units; the header sized from the formatter's count
// stays near 4096 units. A message module that throws leaves the built-in header, and nothing escapes.
TEST_F(TranslatedHeaders, HugeFieldsAreCappedAndAThrowingModuleLeavesTheBuiltInHeader) {
    EXPECT_EQ(Report(u"GENERAL:1", u"%1500000000d", true, nullptr), std::string(4094, ' ') + "42T");
    EXPECT_EQ(Report(u"GENERAL:17", u"%d %-1500000000s|", true, u"wheel"),
              "42 wheel" + std::string(4091, ' ') + "|T");
    TBoxCapture boxes;
    FakeMessageThrow(u"GENERAL:2");
    gDefaultIoContext = {41, 41};
    CaptureStdout();
    EXPECT_NO_THROW(gIoAndProgress.warning(nullptr, u"T"));
    EXPECT_EQ(GetCapturedStdout(), "\n  WARNING 42 :\n  T");
    EXPECT_EQ(boxes.Lines().size(), 1u);
}

} // namespace
