// Character-set conversion by name, detection of narrow text, and the module's own UTF-8/UTF-16 codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Results of EncodeUtf8 and GrowConversionBuffer.
constexpr int kCodecOk = 0;
constexpr int kCodecNoRoom = 2;     // EncodeUtf8: the sequence does not fit in the room given
constexpr int kCodecGrowFailed = 3; // GrowConversionBuffer: the block could not grow (it has been freed)

// Results of DecodeUtf8 below zero.
constexpr int32_t kDecodeEnded = -1;             // no byte left, or the sequence is cut short
constexpr int32_t kDecodeStrayContinuation = -2; // a continuation byte where a sequence should start
constexpr int32_t kDecodeBadContinuation = -3;   // a byte that should continue the sequence does not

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

// Strict conversions of zero-terminated text into a new malloc block (caller frees); *output is null
// on failure or for a null text. Encoded surrogates and overlong forms pass through Utf8ToUtf16.
void Utf8ToUtf16(const char* text, char16_t** output);
void Utf16ToUtf8(const char16_t* text, char** output);

// Writes code point (up to 31 bits, 1 to 6 bytes) at out and sets *next to the position after the
// sequence: kCodecOk; or kCodecNoRoom, with nothing written, when it needs more than room bytes.
[[nodiscard]] int EncodeUtf8(uint32_t code_point, char* out, int room, char** next);
// Reads one sequence of at most left bytes at in: the code point (overlong forms accepted), or
// kDecodeEnded, kDecodeStrayContinuation (*next == in) or kDecodeBadContinuation.
[[nodiscard]] int32_t DecodeUtf8(const char* in, int left, const char** next);
// Makes room for needed more units of unit_size bytes after used: grows *capacity by 256 units when
// needed. *out_block and *write_position receive the block and block + used units. kCodecOk or
// kCodecGrowFailed (the old block freed, *out_block null).
[[nodiscard]] int GrowConversionBuffer(void* block, std::size_t used, std::size_t needed,
                                       std::size_t* capacity, std::size_t unit_size, void** out_block,
                                       void** write_position);

// Lossy steps over zero-terminated text: never read past the terminating zero; return 0 at the end
// (p stays on the zero).
// UTF-8: each maximal ill-formed subsequence gives one U+FFFD (Unicode recommended practice).
char32_t NextCodePointUtf8Lossy(const char*& p);
// UTF-16: a lone surrogate gives U+FFFD.
char32_t NextCodePointUtf16Lossy(const char16_t*& p);

// A file-name byte 0x80..0xFF that is not part of well-formed UTF-8 travels in wide text as the lone
// surrogate U+DC00 + byte; only a path on its way to the operating system turns it back into the byte.
[[nodiscard]] constexpr bool IsFileNameByteEscape(char32_t unit) {
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// Whole-text lossy converters that never fail (embedded zeros are carried over).
std::string Utf16ToUtf8Lossy(std::u16string_view text);
std::u16string Utf8ToUtf16Lossy(std::string_view text);
