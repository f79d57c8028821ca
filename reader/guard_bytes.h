// Small pieces that the passes before Assimp share: where damage lies, the C library's blanks, and
// closing the streams they open (base/c_holders.h's TStreamCloser).
#pragma once

#include "base/c_holders.h"

#include <cstddef>
#include <cstdio>
#include <string>

// Appended to a damage text: where it lies in the file.
[[nodiscard]] inline std::string AtByte(std::size_t offset) {
    return " (byte " + std::to_string(offset) + ")";
}

// isspace in the C locale, which the XML layer's attribute numbers and the FBX tokenizer skip.
[[nodiscard]] constexpr bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
