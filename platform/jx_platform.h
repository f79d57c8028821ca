// Desktop services of the process that outlive the module: window messages, their broadcast queue, message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#define JX_PLATFORM_API __attribute__((visibility("default")))

using HWND = void*;
using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xFFFF));

// Same name (ASCII case ignored) gives the same id, from 0xC000 up; 0 for a null or empty name.
JX_PLATFORM_API UINT RegisterWindowMessageW(const char16_t* name);

// Only HWND_BROADCAST is a window here: its messages go to the broadcast queue. Other targets fail.
JX_PLATFORM_API bool PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Never blocks: the caption and text go to the message-box sink as one UTF-8 line; answers IDOK.
JX_PLATFORM_API int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);
inline constexpr int IDOK = 1;

// The host's side of the queue and the sink.
struct JxBroadcast {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    bool operator==(const JxBroadcast&) const = default;
};
JX_PLATFORM_API std::vector<JxBroadcast> JxTakeBroadcasts();

// The default sink writes the line and a newline to stderr; a null sink restores it.
using JxMessageBoxSink = void (*)(const std::string& utf8_line);
JX_PLATFORM_API JxMessageBoxSink JxSetMessageBoxSink(JxMessageBoxSink sink);
