// Character-set conversion by name, over the code pages, and detection of narrow text.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of ConvertCharset.
constexpr int kConvertOk = 0;
constexpr int kConvertFailed = -1;

// Code pages the conversion gives meaning to; kCodePageNone means "the name is a locale".
constexpr int kCodePageUtf16 = 1200;
constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageLatin1 = 28591;
constexpr int kCodePageShiftJis = 932;
constexpr int kCodePageNone = -1;

// The source name that asks for detection: UTF-8 as is, else Latin-1 or Shift-JIS by guess.
inline constexpr const char kAutodetectUtf8[] = "autodetect_utf8";

// Converts size input units (bytes, or char16_t units for a UTF-16 source) from the set named source
// into the set named target. On kConvertOk *output is a new malloc block the caller frees, ending in a
// zero unit beyond *output_size bytes; output_size may be null. On kConvertFailed *output is null.
[[nodiscard]] int ConvertCharset(const char* target, const char* source, const void* input, std::size_t size,
                                 void** output, std::size_t* output_size);

// The code page of a character-set name, or kCodePageNone.
[[nodiscard]] int CodePageFromCharsetName(const char* name);

// The state of one conversion between two named sets.
struct TCharsetConverter {
    int32_t source_code_page;
    int32_t target_code_page;
    char* target_locale; // a heap copy of the target name when its code page is kCodePageNone
    char* source_locale; // a heap copy of the source name when its code page is kCodePageNone

    // A new converter, null when it cannot be allocated, or Marker() for the source "autodetect_utf8".
    [[nodiscard]] static TCharsetConverter* Open(const char* target, const char* source);
    // The value Open returns for the source "autodetect_utf8".
    [[nodiscard]] static TCharsetConverter* Marker();
    // Frees the converter and its name copies; null and the marker are ignored.
    static void Close(TCharsetConverter* converter);
    // Converts *input_size units at *input into a new malloc block *output of *output_size bytes (a zero
    // unit follows them); returns the units written, or -1 with *output null. The input is consumed.
    // Measures before it fills: two passes between a page and UTF-16, four between two other pages.
    [[nodiscard]] static std::ptrdiff_t Convert(TCharsetConverter* converter, const void** input,
                                                std::size_t* input_size, void** output,
                                                std::size_t* output_size);
    // Multi-byte to UTF-16: units written, or needed when output is null; 0 on failure.
    [[nodiscard]] static int ToWide(TCharsetConverter* converter, const char* input, int input_bytes,
                                    char16_t* output, int output_bytes);
    // UTF-16 to multi-byte: bytes written, or needed when output is null; 0 on failure.
    [[nodiscard]] static int FromWide(TCharsetConverter* converter, const char16_t* input, int input_units,
                                      char* output, int output_bytes);
};

// Detectors over size bytes (the terminating zero included when the caller has one).
[[nodiscard]] bool IsValidUtf8(const char* bytes, std::size_t size);
[[nodiscard]] bool LooksLikeLatin1(const char* bytes, std::size_t size);
[[nodiscard]] bool LooksLikeShiftJis(const char* bytes, std::size_t size);
