// The lines of an unpacked message file: "NUMBER:text", '#' comments, backslash escapes, UTF-16LE units.
#pragma once

#include <cstdio>
#include <string_view>

// The text of message number in the unpacked stream, unescaped into the next message buffer, or null.
[[nodiscard]] const char16_t* ReadFileMessage(FILE* stream, std::u16string_view number);
