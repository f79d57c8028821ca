// Windows code-page conversions (MultiByteToWideChar, WideCharToMultiByte) over iconv, with the CP1252
// fix-up.
#pragma once

#include <cstdint>

using UINT = std::uint32_t;
using DWORD = std::uint32_t;

inline constexpr UINT CP_UTF8 = 65001;
// Invalid input fails the conversion; the only form of MultiByteToWideChar here.
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

// Multi-byte text of the code page to UTF-16: units written into output (room in units), or needed when
// output is null; 0 on failure (invalid or cut input, an unknown page, too little room, flags other than
// MB_ERR_INVALID_CHARS). input_bytes counts every byte given; a zero byte converts like any other.
[[nodiscard]] int MultiByteToWideChar(UINT code_page, DWORD flags, const char* input, int input_bytes,
                                      char16_t* output, int output_units);

// UTF-16 to the code page: bytes written, or needed when output is null; 0 on failure (an unknown page,
// too little room, non-zero flags). Each character the page lacks, and each lone surrogate, becomes '?'.
[[nodiscard]] int WideCharToMultiByte(UINT code_page, DWORD flags, const char16_t* input, int input_units,
                                      char* output, int output_bytes);

// The same in the character set of a C-runtime locale (its LC_CTYPE), as Windows converts in CP_THREAD_ACP
// after switching the thread to that locale. A locale the C library does not know leaves the ANSI code
// page, which is UTF-8 here.
[[nodiscard]] int MultiByteToWideCharInLocale(const char* locale_name, DWORD flags, const char* input,
                                              int input_bytes, char16_t* output, int output_units);
[[nodiscard]] int WideCharToMultiByteInLocale(const char* locale_name, DWORD flags, const char16_t* input,
                                              int input_units, char* output, int output_bytes);
