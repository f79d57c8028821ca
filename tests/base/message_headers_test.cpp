// Report headers from a GENERAL message file, in a fresh process: the file key's first lookup decides.
#include "base/io_and_progress.h"
#include "tests/support/message_support.h"

#include <gtest/gtest.h>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(MessageFileHeaders, ValidTranslationsAreUsedBadOnesGiveTheDefault) {
    TScratchDirectory scratch;
    TScopedEnvironment messages("DOLMMSGS", scratch.Path().c_str());
    TScopedEnvironment language("DOLMLNG", "de");
    // Messages 1 and 17 take the same arguments as the built-in headers and are used. Message 2
    // asks for a string first where the header supplies a number, and 18 contains %n, which would
    // write to memory, so both warnings keep their default.
    WriteMessageFile(scratch.Path(), u"GENERAL", u"de",
                     Utf16LeBytes(u"1:\\n  FEHLER %d: \\n  \r\n"
                                  u"2:%s %d\r\n"
                                  u"17:\\n  FEHLER %d: <%s>\\n\r\n"
                                  u"18:%n\r\n"));
    // The expected text contains the counts 1 and 2, so it only fits when both counters start at
    // zero.
    ASSERT_EQ(gDefaultIoContext.error_count, 0);
    ASSERT_EQ(gDefaultIoContext.warning_count, 0);

    CaptureStdout();
    // A null first argument selects the short headers, 1 and 2; "wheel" selects 17 and 18, which
    // show it. The counts run on across both forms.
    gIoAndProgress.error(nullptr, u"first");
    gIoAndProgress.warning(nullptr, u"second");
    gIoAndProgress.error(u"wheel", u"third");
    gIoAndProgress.warning(u"wheel", u"fourth");
    EXPECT_EQ(GetCapturedStdout(), "\n  FEHLER 1: \n  first"
                                   "\n  WARNING 1 :\n  second"
                                   "\n  FEHLER 2: <wheel>\nthird"
                                   "\n  WARNING 2 : [wheel]\nfourth");
}

} // namespace
