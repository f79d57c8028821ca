// Process-wide stand-ins for the window-message registry, the broadcast queue and the message box.
#include "platform/jx_platform.h"

#include <cstdio>
#include <unistd.h>

namespace {

std::vector<std::u16string> g_message_names; // index + 0xC000 is the id
std::vector<JxBroadcast> g_broadcasts;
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

// Small local UTF-16 to UTF-8 encoder: this library stands apart from the module and cannot use its base.
void AppendUtf8(std::string& out, const char16_t* text) {
    for (size_t i = 0; text != nullptr && text[i] != 0; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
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
    AppendUtf8(line, caption);
    line += ": ";
    AppendUtf8(line, text);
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
