// Character-set conversion by name over the code-page layer, and narrow-text detection.
#include "base/charset.h"

#include "base/ascii_case.h"
#include "base/c_holders.h"
#include "base/platform/codepage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

// ---- Detection ----

namespace {

unsigned char Byte(const char* p) {
    return static_cast<unsigned char>(*p);
}

// IsValidUtf8's scan; with byte_escapes the three-byte forms of U+DC80..U+DCFF are accepted as well.
bool ScanUtf8(const char* bytes, std::size_t size, bool byte_escapes) {
    std::size_t i = 0;
    while (i < size) {
        const unsigned char b = Byte(bytes + i);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t continuations;
        if (b >= 0xC0 && b <= 0xDF)
            continuations = 1;
        else if (b >= 0xE0 && b <= 0xEF)
            continuations = 2;
        else if (b >= 0xF0 && b <= 0xF7)
            continuations = 3;
        else
            return false;
        const bool encoded_surrogate = b == 0xED && i + 1 < size && (Byte(bytes + i + 1) & 0xA0) == 0xA0;
        if (encoded_surrogate && !(byte_escapes && (Byte(bytes + i + 1) & 0xFE) == 0xB2))
            return false;
        for (std::size_t j = 1; j <= continuations; ++j) {
            if (i + j >= size || (Byte(bytes + i + j) & 0xC0) != 0x80)
                return false;
        }
        i += continuations + 1;
    }
    return true;
}

} // namespace

bool IsValidUtf8(const char* bytes, std::size_t size) {
    return ScanUtf8(bytes, size, false);
}

bool LooksLikeLatin1(const char* bytes, std::size_t size) {
    // é è ç à ê û ù â î ï ö ë ñ
    static constexpr unsigned char kAccented[] = {0xE9, 0xE8, 0xE7, 0xE0, 0xEA, 0xFB, 0xF9,
                                                  0xE2, 0xEE, 0xEF, 0xF6, 0xEB, 0xF1};
    int run = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = Byte(bytes + i);
        if (b <= 0x7F) {
            run = 0;
            continue;
        }
        // A high byte outside the table rejects the text at once. Two listed bytes in a row pass,
        // as E9 E9 in "créée"; a third without ASCII between them does not.
        if (std::memchr(kAccented, b, sizeof kAccented) == nullptr || ++run > 2)
            return false;
    }
    // Empty and pure ASCII texts get here too, so true does not mean that an accented letter was
    // seen.
    return true;
}

bool LooksLikeShiftJis(const char* bytes, std::size_t size) {
    std::size_t run = 0, longest = 0, i = 0;
    while (i < size) {
        const unsigned char b = Byte(bytes + i);
        if ((b >= 0x81 && b <= 0x84) || (b >= 0x87 && b <= 0x9F)) {
            // A lead in the last position gets a trail of 0, which the range test refuses.
            const unsigned char trail = i + 1 < size ? Byte(bytes + i + 1) : 0;
            if (trail < 0x40 || trail > 0xFC)
                return false;
            ++run;
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            ++run; // the trail byte is not checked
            i += 2;
        } else if (b >= 0x80) {
            // As first bytes, 80, 85, 86, A0 to DF and F0 to FF all refuse the text, which
            // includes the half-width katakana.
            return false;
        } else {
            // A run is recorded when a byte below 80 ends it; a terminating zero counted in size
            // does this for a run at the very end.
            longest = run > longest ? run : longest;
            run = 0;
            ++i;
        }
    }
    return longest > 1;
}

// ---- Character-set names ----

namespace {

// The scan pattern prefix followed by "%i": the prefix with its case as written, then what %i reads
// (blanks, a sign, a 0x or 0 prefix). False when no number follows; a number outside int gives -1.
bool ScanCodePage(const char* name, const char* prefix, int& code_page) {
    const std::size_t prefix_length = std::strlen(prefix);
    if (std::strncmp(name, prefix, prefix_length) != 0)
        return false;
    const char* digits = name + prefix_length;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older ERANGE would be taken for
    // this call's.
    errno = 0;
    // Base 0 takes the base from the digits' own prefix: "cp1252" and "cp0x4E4" both give 1252.
    // Text after the number is ignored.
    const long long value = std::strtoll(digits, &end, 0);
    if (end == digits)
        return false;
    code_page =
        errno == ERANGE || value < INT_MIN || value > INT_MAX ? kCodePageNone : static_cast<int>(value);
    return true;
}

// Close also frees the name copies and ignores Marker(), so a holder can own whatever Open
// returns, or a half-built converter.
struct TConverterCloser {
    void operator()(TCharsetConverter* converter) const { TCharsetConverter::Close(converter); }
};
using TConverterHolder = std::unique_ptr<TCharsetConverter, TConverterCloser>;

bool IsReversedPage(int code_page) {
    return code_page == 1255 || code_page == 1256;
}

} // namespace

// Fixed names are tried first, whole and in any letter case, then the numbered prefixes, whose
// case counts: "utf-8" gives 65001 and "CP1252" gives 1252, but "Cp1252" matches nothing and gives
// kCodePageNone.
int CodePageFromCharsetName(const char* name) {
    if (name == nullptr)
        return kCodePageNone;
    static constexpr struct {
        const char* name;
        int code_page;
    } kNames[] = {
        {"UNICODELITTLE", kCodePageUtf16}, {"UTF-16", kCodePageUtf16},
        {"UTF16", kCodePageUtf16},         {"UCS-2-INTERNAL", kCodePageUtf16},
        {"WCHAR_T", kCodePageUtf16},       {"UTF-8", kCodePageUtf8},
        {"UTF8", kCodePageUtf8},           {"ISO-8859-1", kCodePageLatin1},
        {"SHIFT-JIS", kCodePageShiftJis},  {"SHIFT_JIS", kCodePageShiftJis},
        {"SJIS", kCodePageShiftJis},
    };
    for (const auto& entry : kNames) {
        if (EqualIgnoringAsciiCase(name, entry.name))
            return entry.code_page;
    }
    int code_page = kCodePageNone;
    for (const char* prefix : {"cp", "windows-", "CP"}) {
        if (ScanCodePage(name, prefix, code_page))
            return code_page;
    }
    return kCodePageNone;
}

// ---- The converter ----

TCharsetConverter* TCharsetConverter::Marker() {
    // A single static object recognised by its address; Convert refuses it, and Close leaves it
    // alone because it must not reach free.
    static TCharsetConverter marker{};
    return &marker;
}

TCharsetConverter* TCharsetConverter::Open(const char* target, const char* source) {
    // calloc leaves both locale pointers null, so the holder can close a half-built converter on
    // any early return.
    TConverterHolder converter(static_cast<TCharsetConverter*>(std::calloc(1, sizeof(TCharsetConverter))));
    if (converter == nullptr)
        return nullptr;
    converter->source_code_page = CodePageFromCharsetName(source);
    if (converter->source_code_page == kCodePageNone && source != nullptr) {
        // The detection name must match in its exact case. The holder frees the converter
        // allocated above, and target is not looked at.
        if (std::strcmp(source, kAutodetectUtf8) == 0)
            return Marker();
        converter->source_locale = strdup(source);
        if (converter->source_locale == nullptr)
            return nullptr;
    }
    converter->target_code_page = CodePageFromCharsetName(target);
    if (converter->target_code_page == kCodePageNone && target != nullptr) {
        converter->target_locale = strdup(target);
        if (converter->target_locale == nullptr)
            return nullptr;
    }
    return converter.release();
}

void TCharsetConverter::Close(TCharsetConverter* converter) {
    if (converter == nullptr || converter == Marker())
        return;
    std::free(converter->target_locale);
    std::free(converter->source_locale);
    std::free(converter);
}

int TCharsetConverter::ToWide(TCharsetConverter* converter, const char* input, int input_bytes,
                              char16_t* output, int output_bytes) {
    // The platform call counts UTF-16 units, not bytes. Without an output the room is 0, which
    // asks for the number of units needed.
    const int output_units = output != nullptr ? output_bytes / 2 : 0;
    // MB_ERR_INVALID_CHARS asks for failure on undecodable input instead of a substitute; the
    // Shift-JIS fallback in ConvertCharset depends on such failures.
    if (converter->source_code_page == kCodePageNone)
        return MultiByteToWideCharInLocale(converter->source_locale, MB_ERR_INVALID_CHARS, input, input_bytes,
                                           output, output_units);
    return MultiByteToWideChar(static_cast<UINT>(converter->source_code_page), MB_ERR_INVALID_CHARS, input,
                               input_bytes, output, output_units);
}

int TCharsetConverter::FromWide(TCharsetConverter* converter, const char16_t* input, int input_units,
                                char* output, int output_bytes) {
    const int room = output != nullptr ? output_bytes : 0;
    const int written =
        converter->target_code_page == kCodePageNone
            ? WideCharToMultiByteInLocale(converter->target_locale, 0, input, input_units, output, room)
            : WideCharToMultiByte(static_cast<UINT>(converter->target_code_page), 0, input, input_units,
                                  output, room);
    // These pages hand back visual order: all but the last byte (the zero, when given) are reversed.
    if (output != nullptr && room > 0 && written > 1 && IsReversedPage(converter->target_code_page))
        std::reverse(output, output + written - 1);
    return written;
}

std::ptrdiff_t TCharsetConverter::Convert(TCharsetConverter* converter, const void** input,
                                          std::size_t* input_size, void** output, std::size_t* output_size) {
    *output = nullptr;
    *output_size = 0;
    if (converter == nullptr || converter == Marker() || *input_size > INT_MAX)
        return -1;
    const int size = static_cast<int>(*input_size);
    const int source = converter->source_code_page, target = converter->target_code_page;
    const std::size_t source_unit = source == kCodePageUtf16 ? 2 : 1;
    const char* bytes = static_cast<const char*>(*input);
    TMallocPtr<void> block;
    std::size_t block_bytes = 0;
    int count = 0;
    if (source == target) {
        block.reset(std::calloc(static_cast<std::size_t>(size) + 1, source_unit));
        if (block == nullptr)
            return -1;
        block_bytes = static_cast<std::size_t>(size) * source_unit;
        if (block_bytes != 0)
            std::memcpy(block.get(), bytes, block_bytes);
        count = size;
    } else if (target == kCodePageUtf16) {
        const int needed = ToWide(converter, bytes, size, nullptr, 0);
        if (needed == 0 || !(block = TMallocPtr<void>(std::calloc(static_cast<std::size_t>(needed) + 1, 2))))
            return -1;
        block_bytes = static_cast<std::size_t>(needed) * 2;
        count = ToWide(converter, bytes, size, static_cast<char16_t*>(block.get()), needed * 2);
    } else {
        // From UTF-16 directly, or from another page through a temporary UTF-16 block.
        TMallocPtr<void> wide;
        const char16_t* units = reinterpret_cast<const char16_t*>(bytes);
        int unit_count = size;
        if (source != kCodePageUtf16) {
            const int measured = ToWide(converter, bytes, size, nullptr, 0);
            if (measured == 0 ||
                !(wide = TMallocPtr<void>(std::calloc(static_cast<std::size_t>(measured) + 1, 2))))
                return -1;
            unit_count = ToWide(converter, bytes, size, static_cast<char16_t*>(wide.get()), measured * 2);
            if (unit_count == 0)
                return -1;
            units = static_cast<const char16_t*>(wide.get());
        }
        const int needed = FromWide(converter, units, unit_count, nullptr, 0);
        if (needed == 0 || !(block = TMallocPtr<void>(std::calloc(static_cast<std::size_t>(needed) + 1, 1))))
            return -1;
        block_bytes = static_cast<std::size_t>(needed);
        count = FromWide(converter, units, unit_count, static_cast<char*>(block.get()), needed);
    }
    if (count == 0 && size != 0)
        return -1;
    *input = bytes + static_cast<std::size_t>(size) * source_unit;
    *input_size = 0;
    *output = block.release();
    *output_size = block_bytes;
    return count;
}

int ConvertCharset(const char* target, const char* source, const void* input, std::size_t size, void** output,
                   std::size_t* output_size) {
    if (output == nullptr)
        return kConvertFailed;
    *output = nullptr;
    TConverterHolder converter(TCharsetConverter::Open(target, source));
    if (converter == nullptr)
        return kConvertFailed;
    if (converter.get() == TCharsetConverter::Marker()) {
        const char* bytes = static_cast<const char*>(input);
        // Module text that carries file-name byte escapes (a path put together from pieces, say) is kept:
        // taken for Latin-1, the escapes would become other characters.
        if (ScanUtf8(bytes, size, true)) {
            // The copy ends in a zero like every other output: a caller may have left the input's own off.
            if (size == SIZE_MAX)
                return kConvertFailed;
            char* copy = static_cast<char*>(std::malloc(size + 1));
            if (copy == nullptr)
                return kConvertFailed;
            if (size != 0)
                std::memcpy(copy, bytes, size);
            copy[size] = 0;
            *output = copy;
            if (output_size != nullptr)
                *output_size = size;
            return kConvertOk;
        }
        if (LooksLikeLatin1(bytes, size) || !LooksLikeShiftJis(bytes, size))
            return ConvertCharset(target, "ISO-8859-1", input, size, output, output_size);
        // The Shift-JIS guess admits bytes that CP932 lacks (leads E0-EF take any trail byte);
        // Latin-1 cannot fail, so such text still arrives converted.
        const int status = ConvertCharset(target, "SHIFT-JIS", input, size, output, output_size);
        if (status == kConvertOk)
            return status;
        return ConvertCharset(target, "ISO-8859-1", input, size, output, output_size);
    }
    const void* position = input;
    std::size_t left = size, converted_size = 0;
    void* block = nullptr;
    if (TCharsetConverter::Convert(converter.get(), &position, &left, &block, &converted_size) < 0)
        return kConvertFailed;
    *output = block;
    if (output_size != nullptr)
        *output_size = converted_size;
    return kConvertOk;
}
