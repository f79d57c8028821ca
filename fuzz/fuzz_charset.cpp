// Fuzz target: conversion between named character sets, the narrow-text detectors and the own UTF codec.
#include "fuzz/fuzz_input.h"

#include "base/charset.h"
#include "base/utf_codec.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Names the conversion gives meaning to, a few it cannot, and (the last entry) one taken from the input.
constexpr const char* kNames[] = {
    "UTF-8",         "utf8",    "UTF-16",  "UNICODELITTLE", "ISO-8859-1",
    "SHIFT_JIS",     "sjis",    "cp1252",  "CP1255",        "windows-1256",
    "cp932",         "cp437",   "cp65001", "cp1200",        "CP28591",
    "cp0x3A4",       "cp99999", "C",       "C.UTF-8",       "POSIX",
    "xx_YY.nothing", "",        nullptr,
};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

struct TFree {
    void operator()(void* block) const { std::free(block); }
};

// The name of a choice: an entry of the table, or (own) up to 23 bytes of the input.
const char* TakeName(TFuzzInput& input, std::uint8_t choice, std::string& own) {
    if (choice % (kNameCount + 1) < kNameCount)
        return kNames[choice % (kNameCount + 1)];
    own = std::string(input.TakeBytes(input.TakeByte() % 24));
    own.erase(own.find('\0') == std::string::npos ? own.size() : own.find('\0'));
    return own.c_str();
}

void CheckConversion(const char* target, const char* source, std::string_view bytes) {
    const bool wide_source = CodePageFromCharsetName(source) == kCodePageUtf16;
    const bool wide_target = CodePageFromCharsetName(target) == kCodePageUtf16;
    // A UTF-16 source is counted in units, from an exact copy so that an over-read shows.
    const std::size_t units = wide_source ? bytes.size() / 2 : bytes.size();
    std::unique_ptr<void, TFree> copy(std::malloc(bytes.size() + 1));
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    void* output = nullptr;
    std::size_t output_size = 0;
    if (ConvertCharset(target, source, copy.get(), units, &output, &output_size) == kConvertOk) {
        FUZZ_CHECK(output != nullptr);
        // A zero unit follows the text.
        const auto* end = static_cast<const unsigned char*>(output) + output_size;
        FUZZ_CHECK(end[0] == 0);
        if (wide_target && source != nullptr && std::strcmp(source, kAutodetectUtf8) != 0)
            FUZZ_CHECK(output_size % 2 == 0 && end[1] == 0);
        std::free(output);
    } else {
        FUZZ_CHECK(output == nullptr);
    }
}

// The own codec's strict and lossy forms, over text that ends at its first zero.
void CheckCodec(std::string_view bytes) {
    const std::string text(bytes.substr(0, bytes.find('\0')));

    char16_t* wide = nullptr;
    Utf8ToUtf16(text.c_str(), &wide);
    if (wide != nullptr) {
        bool lone_surrogate = false;
        for (const char16_t* p = wide; *p != 0; ++p) {
            if (*p >= 0xD800 && *p <= 0xDFFF) {
                const bool pair = *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF;
                lone_surrogate |= !pair;
                p += pair;
            }
        }
        char* narrow = nullptr;
        Utf16ToUtf8(wide, &narrow);
        FUZZ_CHECK(narrow != nullptr || lone_surrogate);
        std::free(narrow);
        std::free(wide);
    }

    // The lossy forms: what one of them produces, the other takes back and forth unchanged.
    const std::u16string lossy = Utf8ToUtf16Lossy(bytes);
    const std::string back = Utf16ToUtf8Lossy(lossy);
    FUZZ_CHECK(IsValidUtf8(back.data(), back.size()));
    FUZZ_CHECK(Utf8ToUtf16Lossy(back) == lossy);

    // Stepping through the zero-terminated text gives the code points of the whole-text converter.
    const std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);
    const std::u16string expected = Utf8ToUtf16Lossy(text);
    std::u16string stepped;
    const char* p = exact.get();
    while (char32_t code_point = NextCodePointUtf8Lossy(p)) {
        if (code_point > 0xFFFF) {
            stepped.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
            stepped.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
        } else {
            stepped.push_back(static_cast<char16_t>(code_point));
        }
    }
    FUZZ_CHECK(p == exact.get() + text.size());
    FUZZ_CHECK(stepped == expected);

    // The raw bytes as UTF-16 units, zero-terminated in an exact block.
    const std::size_t unit_count = bytes.size() / 2;
    const std::unique_ptr<char16_t[]> units(new char16_t[unit_count + 1]);
    std::memcpy(units.get(), bytes.data(), unit_count * 2);
    units[unit_count] = 0;
    const char16_t* q = units.get();
    while (NextCodePointUtf16Lossy(q) != 0) {
    }
    FUZZ_CHECK(*q == 0 && q <= units.get() + unit_count);
    const std::string from_units = Utf16ToUtf8Lossy(std::u16string_view(units.get(), unit_count));
    FUZZ_CHECK(Utf16ToUtf8Lossy(Utf8ToUtf16Lossy(from_units)) == from_units);
}

// DecodeUtf8 stays inside the bytes it is given, and every 31-bit code point survives encoding.
void CheckSequences(std::string_view bytes) {
    const char* in = bytes.data();
    int left = static_cast<int>(bytes.size() < 4096 ? bytes.size() : 4096);
    while (left > 0) {
        const char* next = in;
        const int32_t code_point = DecodeUtf8(in, left, &next);
        if (code_point < 0) {
            ++in;
            --left;
            continue;
        }
        FUZZ_CHECK(next > in && next - in <= left && next - in <= 6);
        char encoded[6];
        char* end = nullptr;
        FUZZ_CHECK(EncodeUtf8(static_cast<uint32_t>(code_point), encoded, 6, &end) == kCodecOk);
        const char* after = nullptr;
        FUZZ_CHECK(DecodeUtf8(encoded, static_cast<int>(end - encoded), &after) == code_point &&
                   after == end);
        left -= static_cast<int>(next - in);
        in = next;
    }
    for (std::size_t i = 0; i + 4 <= bytes.size() && i < 64; i += 4) {
        uint32_t code_point = 0;
        std::memcpy(&code_point, bytes.data() + i, 4);
        code_point &= 0x7FFFFFFF;
        char encoded[6];
        char* end = nullptr;
        FUZZ_CHECK(EncodeUtf8(code_point, encoded, 6, &end) == kCodecOk);
        FUZZ_CHECK(EncodeUtf8(code_point, encoded, static_cast<int>(end - encoded) - 1, &end) ==
                   kCodecNoRoom);
        const char* after = nullptr;
        FUZZ_CHECK(DecodeUtf8(encoded, static_cast<int>(end - encoded), &after) ==
                   static_cast<int32_t>(code_point));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const std::uint8_t source_choice = input.TakeByte();
    const std::uint8_t target_choice = input.TakeByte();
    std::string own_source;
    std::string own_target;
    // The source name that asks for detection, when the choice falls on it.
    const char* source = source_choice >= 0xF0 ? kAutodetectUtf8 : TakeName(input, source_choice, own_source);
    const char* target = TakeName(input, target_choice, own_target);
    const std::string_view bytes = input.Rest();
    CheckConversion(target, source, bytes);

    // The detectors read within the bytes (the input block itself ends there).
    [[maybe_unused]] const bool utf8 = IsValidUtf8(bytes.data(), bytes.size());
    [[maybe_unused]] const bool latin1 = LooksLikeLatin1(bytes.data(), bytes.size());
    [[maybe_unused]] const bool shift_jis = LooksLikeShiftJis(bytes.data(), bytes.size());

    CheckCodec(bytes);
    CheckSequences(bytes);
    return 0;
}
