// The module's own UTF-8/UTF-16 codec; the lossy forms follow the Unicode recommended practice.
#include "base/utf_codec.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Counted in units, not bytes. GrowConversionBuffer adds one step per call, so no caller may ask
// for more than this at once.
constexpr std::size_t kGrowthStep = 256;
constexpr char32_t kReplacement = 0xFFFD;

unsigned char Byte(const char* p) {
    return static_cast<unsigned char>(*p);
}

bool IsHighSurrogate(uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// One lossy step of UTF-8 over left > 0 bytes at p. Checks each byte before reading the next, so a
// zero-terminated text is safe with an unbounded left: the zero is never a continuation byte.
char32_t DecodeUtf8LossyStep(const unsigned char*& p, std::size_t left) {
    // The lead is consumed before it is judged, so each call moves p by at least one byte and
    // loops over this step end.
    const unsigned char lead = *p++;
    if (lead < 0x80)
        return lead;
    int continuations;
    unsigned char low = 0x80, high = 0xBF; // the range of the first continuation byte
    // C0 and C1 could only start overlong forms, so they fall to the last branch with stray
    // continuation bytes and F5..FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuations = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuations = 2;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuations = 3;
        if (lead == 0xF0)
            low = 0x90; // overlong
        if (lead == 0xF4)
            high = 0x8F; // above 10FFFF
    } else {
        return kReplacement;
    }
    // The mask keeps the lead's payload: 0x1F, 0x0F or 0x07 for one, two or three continuations.
    // E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
    char32_t code_point = lead & (0x3F >> continuations);
    for (std::size_t i = 1; i <= static_cast<std::size_t>(continuations); ++i) {
        // The count is tested before the byte is read. A refused byte is not consumed and starts
        // the next step: E2 82 41 gives U+FFFD and then 'A', while ED A0 80 gives three U+FFFD.
        if (i == left || *p < low || *p > high)
            return kReplacement; // the maximal ill-formed subsequence ends before this byte
        code_point = (code_point << 6) | (*p++ & 0x3F);
        // Only the first continuation byte has a narrowed range; later ones may be any of 80..BF.
        low = 0x80;
        high = 0xBF;
    }
    return code_point;
}

// Appends the UTF-8 form of a code point up to 0x10FFFF.
void AppendUtf8(std::string& out, char32_t code_point) {
    // Six bytes is the longest sequence EncodeUtf8 writes, so it cannot run out of room here.
    char bytes[6];
    char* next = bytes;
    [[maybe_unused]] int status = EncodeUtf8(code_point, bytes, sizeof bytes, &next);
    assert(status == kCodecOk);
    out.append(bytes, next);
}

void AppendUtf16(std::u16string& out, char32_t code_point) {
    if (code_point > 0xFFFF) {
        // U+1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D give D83D. The low half needs
        // no subtraction, as 0x10000 has no bits there: 0x200 gives DE00.
        out.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code_point));
    }
}

} // namespace

int EncodeUtf8(uint32_t code_point, char* out, int room, char** next) {
    int length;
    if (code_point < 0x80)
        length = 1;
    else if (code_point < 0x800)
        length = 2;
    else if (code_point < 0x10000)
        length = 3;
    else if (code_point < 0x200000)
        length = 4;
    else if (code_point < 0x4000000)
        length = 5;
    else
        length = 6;
    // Checked before out or *next is touched, so a refusal leaves both as they were.
    if (length > room)
        return kCodecNoRoom;
    *next = out + length;
    if (length == 1) {
        out[0] = static_cast<char>(code_point);
        return kCodecOk;
    }
    static constexpr unsigned char kLeadMarker[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    // Filled from the last byte back, six bits at a time, which leaves the lead's bits in
    // code_point. U+20AC writes AC, then 82, and the remaining 2 makes the lead E2.
    for (int i = length - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (code_point & 0x3F));
        code_point >>= 6;
    }
    // The lead keeps the bits its marker leaves free; a 32nd bit has no room in 31-bit UTF-8.
    const uint32_t lead_bits = code_point & (0x7Fu >> length);
    out[0] = static_cast<char>(kLeadMarker[length] | lead_bits);
    return kCodecOk;
}

int32_t DecodeUtf8(const char* in, int left, const char** next) {
    // No failing return writes *next; it keeps what the caller put there.
    if (left <= 0)
        return kDecodeEnded;
    const unsigned char lead = Byte(in);
    if (lead < 0x80) {
        *next = in + 1;
        return lead;
    }
    if ((lead & 0xC0) != 0xC0)
        return kDecodeStrayContinuation;
    int continuations = 1;
    // Each one bit after the top two announces a further continuation byte: E2 (1110 0010) has one
    // such bit and so two continuations.
    for (unsigned char bit = 0x20; continuations < 5 && (lead & bit) != 0; bit >>= 1)
        ++continuations;
    uint32_t code_point = lead;
    for (int i = 1; i <= continuations; ++i) {
        if (i >= left)
            return kDecodeEnded;
        const unsigned char c = Byte(in + i);
        if ((c & 0xC0) != 0x80)
            return kDecodeBadContinuation;
        code_point = (code_point << 6) | (c & 0x3F);
    }
    // The lead went in with its marker bits, which are cut off here. Two continuations keep 16
    // bits, so E2 82 AC goes from 0xE20AC to 0x20AC. At most 31 bits stay, so a code point never
    // collides with the negative results.
    code_point &= (1u << (5 * continuations + 6)) - 1;
    *next = in + continuations + 1;
    return static_cast<int32_t>(code_point);
}

int GrowConversionBuffer(void* block, std::size_t used, std::size_t needed, std::size_t* capacity,
                         std::size_t unit_size, void** out_block, void** write_position) {
    assert(needed <= kGrowthStep);
    // One step is enough because used never exceeds *capacity: with 255 of 256 units used and 2
    // needed, the capacity becomes 512.
    if (used + needed > *capacity) {
        const std::size_t grown = *capacity + kGrowthStep;
        // The division keeps grown * unit_size from wrapping round to a small block. On the first
        // call block is null and realloc allocates.
        void* bigger = grown <= SIZE_MAX / unit_size ? std::realloc(block, grown * unit_size) : nullptr;
        if (bigger == nullptr) {
            // A failed realloc leaves the old block alive, so it is freed here; callers just
            // return and must not free it again.
            std::free(block);
            *out_block = nullptr;
            return kCodecGrowFailed;
        }
        block = bigger;
        *capacity = grown;
    }
    *out_block = block;
    *write_position = static_cast<char*>(block) + used * unit_size;
    return kCodecOk;
}

namespace {

// Trims a codec buffer to count units and a zero unit; null (the buffer freed) when that fails.
template <typename Unit>
Unit* FinishConversionBuffer(void* block, std::size_t count) {
    // An empty text never grew a buffer, so block is null and realloc allocates the single zero
    // unit: "" converts to an empty text, not to null.
    void* exact = std::realloc(block, (count + 1) * sizeof(Unit));
    if (exact == nullptr) {
        std::free(block);
        return nullptr;
    }
    Unit* units = static_cast<Unit*>(exact);
    units[count] = 0;
    return units;
}

} // namespace

void Utf8ToUtf16(const char* text, char16_t** output) {
    if (output == nullptr)
        return;
    *output = nullptr;
    if (text == nullptr)
        return;
    const std::size_t length = std::strlen(text);
    if (length > INT_MAX)
        return; // the decoder counts in 32 bits
    int left = static_cast<int>(length);
    void* block = nullptr;
    std::size_t used = 0, capacity = 0;
    const char* p = text;
    while (left > 0) {
        const char* next = p;
        const int32_t code_point = DecodeUtf8(p, left, &next);
        // A surrogate pair reaches no further than 10FFFF; for 0x110000 the high half would come
        // out as DC00, a low surrogate.
        if (code_point < 0 || code_point > 0x10FFFF) {
            std::free(block);
            return;
        }
        // Encoded surrogates are not refused: ED B2 80 becomes the single unit U+DC80, a file-name
        // byte escape.
        const std::size_t units = code_point > 0xFFFF ? 2 : 1;
        void* position = nullptr;
        if (GrowConversionBuffer(block, used, units, &capacity, sizeof(char16_t), &block, &position) !=
            kCodecOk)
            return;
        char16_t* out = static_cast<char16_t*>(position);
        if (units == 2) {
            out[0] = static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
            out[1] = static_cast<char16_t>(0xDC00 + (code_point & 0x3FF));
        } else {
            out[0] = static_cast<char16_t>(code_point);
        }
        used += units;
        left -= static_cast<int>(next - p);
        p = next;
    }
    *output = FinishConversionBuffer<char16_t>(block, used);
}

void Utf16ToUtf8(const char16_t* text, char** output) {
    if (output == nullptr)
        return;
    *output = nullptr;
    if (text == nullptr)
        return;
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    if (length > INT_MAX)
        return;
    void* block = nullptr;
    std::size_t used = 0, capacity = 0;
    for (std::size_t i = 0; i < length; ++i) {
        constexpr std::size_t kLongestSequence = 6;
        void* position = nullptr;
        // Room for the longest sequence is made before the code point is known, so EncodeUtf8 has
        // at least six bytes; used then advances only by what was written.
        if (GrowConversionBuffer(block, used, kLongestSequence, &capacity, 1, &block, &position) != kCodecOk)
            return;
        uint32_t code_point = text[i];
        // A valid pair's low half is skipped below, so a low surrogate met here is always a lone
        // one.
        if (IsLowSurrogate(code_point) ||
            (IsHighSurrogate(code_point) && (i + 1 >= length || !IsLowSurrogate(text[i + 1])))) {
            std::free(block);
            return;
        }
        if (IsHighSurrogate(code_point)) {
            // D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, plus 0x10000 = U+1F600.
            code_point = (((code_point & 0x3FF) << 10) | (text[i + 1] & 0x3FF)) + 0x10000;
            ++i;
        }
        char* out = static_cast<char*>(position);
        char* next = out;
        if (EncodeUtf8(code_point, out, static_cast<int>(capacity - used), &next) != kCodecOk) {
            std::free(block);
            return;
        }
        used += static_cast<std::size_t>(next - out);
    }
    *output = FinishConversionBuffer<char>(block, used);
}

// ---- Lossy steps and converters ----

char32_t NextCodePointUtf8Lossy(const char*& p) {
    // Without this test the step would take the zero as a lead byte and move p past the end of the
    // text.
    if (*p == 0)
        return 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p);
    const char32_t code_point = DecodeUtf8LossyStep(bytes, SIZE_MAX);
    p = reinterpret_cast<const char*>(bytes);
    return code_point;
}

char32_t NextCodePointUtf16Lossy(const char16_t*& p) {
    const char16_t unit = *p;
    if (unit == 0)
        return 0;
    ++p;
    // The unit just passed was not zero, so *p is at worst the terminating zero. After a lone high
    // surrogate p stays on the following unit, which the next call reads.
    if (IsHighSurrogate(unit) && IsLowSurrogate(*p)) {
        const char16_t low = *p++;
        return ((static_cast<char32_t>(unit & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
    }
    if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
        return kReplacement;
    return unit;
}

std::string Utf16ToUtf8Lossy(std::u16string_view text) {
    std::string out;
    // A lower bound: each unit gives at least one byte, and up to three.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code_point = text[i];
        if (IsHighSurrogate(code_point) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            code_point = (((code_point & 0x3FF) << 10) | (text[i + 1] & 0x3FF)) + 0x10000;
            ++i;
        } else if (IsHighSurrogate(code_point) || IsLowSurrogate(code_point)) {
            // EncodeUtf8 would encode a surrogate as it is; replacing it first keeps the output
            // well-formed.
            code_point = kReplacement;
        }
        AppendUtf8(out, code_point);
    }
    return out;
}

std::u16string Utf8ToUtf16Lossy(std::string_view text) {
    std::u16string out;
    // Enough for the whole result, since a step never gives more units than the bytes it consumes.
    out.reserve(text.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    // The view need not end in a zero, so the true count is passed: a final E2 82 gives one U+FFFD
    // and leaves p on end.
    while (p != end)
        AppendUtf16(out, DecodeUtf8LossyStep(p, static_cast<std::size_t>(end - p)));
    return out;
}
