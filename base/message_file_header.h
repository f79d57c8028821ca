// The plain header block that opens a message file once unscrambled: it names the file's key and language.
#pragma once

#include <cstddef>

inline constexpr std::size_t kMessageHeaderBytes = 256;

// The header block of the file for file_key and language: "FICHIER de MESSAGES:KEY:LANG\n", its zero, then
// zeros. False when the text and its zero do not fit the block; such a file can never match.
[[nodiscard]] bool BuildMessageFileHeader(const char16_t* file_key, const char16_t* language,
                                          unsigned char (&block)[kMessageHeaderBytes]);
