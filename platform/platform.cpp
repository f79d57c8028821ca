// Process-wide stand-ins for the window-message registry, the broadcast queue and the message box.
#include "platform/jx_platform.h"

#include "host/jx_wide.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Never destroyed: when this library came in only as a dependency of a dlopen'ed module, its static
// destructors run at exit before the module's unload, which still posts a broadcast.
std::vector<std::u16string>& g_message_names = *new std::vector<std::u16string>; // index + 0xC000 is the id
std::vector<JxBroadcast>& g_broadcasts = *new std::vector<JxBroadcast>;
JxMessageBoxSink g_sink = nullptr;

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool SameNameIgnoringCase(const std::u16string& a, const char16_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return i == a.size() && b[i] == 0;
}

} // namespace

UINT RegisterWindowMessageW(const char16_t* name) {
    if (name == nullptr || name[0] == 0)
        return 0;
    for (size_t i = 0; i < g_message_names.size(); ++i) {
        if (SameNameIgnoringCase(g_message_names[i], name))
            return static_cast<UINT>(0xC000 + i);
    }
    if (g_message_names.size() >= 0x4000)
        return 0;
    g_message_names.emplace_back(name);
    return static_cast<UINT>(0xC000 + g_message_names.size() - 1);
}

bool PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (window != HWND_BROADCAST)
        return false;
    g_broadcasts.push_back({message, wparam, lparam});
    return true;
}

int MessageBoxW(HWND, const char16_t* text, const char16_t* caption, UINT) {
    std::string line;
    JxAppendUtf8(line, caption);
    line += ": ";
    JxAppendUtf8(line, text);
    if (g_sink != nullptr) {
        g_sink(line);
    } else {
        line += '\n';
        // One write, so that the line is not interleaved with other output.
        [[maybe_unused]] ssize_t written = write(STDERR_FILENO, line.data(), line.size());
    }
    return IDOK;
}

std::vector<JxBroadcast> JxTakeBroadcasts() {
    std::vector<JxBroadcast> taken;
    taken.swap(g_broadcasts);
    return taken;
}

JxMessageBoxSink JxSetMessageBoxSink(JxMessageBoxSink sink) {
    JxMessageBoxSink previous = g_sink;
    g_sink = sink;
    return previous;
}
