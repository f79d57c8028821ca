// The module's own UTF-8/UTF-16 codec: strict and lossy conversions, single steps, and the escapes that carry
// file-name bytes in wide text.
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
