/*
 * Checks that process attach and detach each broadcast one registered window message while thread
 * notifications broadcast nothing, and that message registration and the message box keep the
 * Windows behaviour relied on. The DllMain tests first call JxTakeBroadcasts to discard what
 * earlier code sent, then compare what their own calls add.
 */
#include "base/dll_main.h"
#include "platform/jx_platform.h"

#include <gtest/gtest.h>

TEST(DllMain, ProcessAttachAndDetachBroadcastTheRegisteredMessage) {
    JxTakeBroadcasts();
    EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), 1);
    EXPECT_EQ(gModuleUseMessage, RegisterWindowMessageW(u"MsgModUsgCntChange"));
    EXPECT_GE(gModuleUseMessage, 0xC000u);
    EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_DETACH, nullptr), 1);
    JxBroadcast expected{gModuleUseMessage, 0, 0};
    EXPECT_EQ(JxTakeBroadcasts(), (std::vector<JxBroadcast>{expected, expected}));
}

TEST(DllMain, ThreadNotificationsChangeNothing) {
    JxTakeBroadcasts();
    std::uint32_t before = gModuleUseMessage;
    EXPECT_EQ(DllMain(nullptr, DLL_THREAD_ATTACH, nullptr), 1);
    EXPECT_EQ(DllMain(nullptr, DLL_THREAD_DETACH, nullptr), 1);
    EXPECT_EQ(gModuleUseMessage, before);
    EXPECT_TRUE(JxTakeBroadcasts().empty());
}

// Registered message ids start at C000, so 0 is free to report failure, here for an empty or null
// name.
TEST(WindowMessages, SameNameIgnoringCaseGivesSameId) {
    UINT id = RegisterWindowMessageW(u"JxTestMessage");
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageW(u"jxtestMESSAGE"), id);
    EXPECT_NE(RegisterWindowMessageW(u"JxTestMessage2"), id);
    EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
    EXPECT_EQ(RegisterWindowMessageW(nullptr), 0u);
}

namespace {
std::string g_box_line;
void CaptureBox(const std::string& line) { g_box_line = line; }
} // namespace

TEST(MessageBox, WritesCaptionAndTextAsOneUtf8Line) {
    JxMessageBoxSink previous = JxSetMessageBoxSink(CaptureBox);
    EXPECT_EQ(MessageBoxW(nullptr, u"f\u00fcr \U0001F600", u"Caption", 0), IDOK);
    // The sink is shared by the whole process, so the previous one is put back before the line is
    // checked.
    JxSetMessageBoxSink(previous);
    EXPECT_EQ(g_box_line, "Caption: f\xC3\xBCr \xF0\x9F\x98\x80");
}
