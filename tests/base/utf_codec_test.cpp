// Tests of the own UTF-8/UTF-16 codec: strict and lossy conversions and single steps.
#include "base/utf_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Units = std::u16string;

// Deleter for the buffers that the strict conversions hand back through their output pointer. They
// are released with free, so a plain unique_ptr, which uses delete, would not match.
struct TFree {
    void operator()(void* block) const { std::free(block); }
};

} // namespace

TEST(Codec, StrictConversionsKeepTheirFailures) {
    struct {
        Bytes utf8;
        bool converts;
        Units utf16;
    } to_wide[] = {
        {{0xF0, 0x9F, 0x98, 0x80}, true, u"\U0001F600"},
        {{0xED, 0xA0, 0x80}, true, Units(1, char16_t(0xD800))}, // encoded surrogates pass
        {{0xC1, 0x81}, true, u"A"},                             // so do overlong forms
        {{}, true, u""},
        {{0xF4, 0x90, 0x80, 0x80}, false, u""},
        {{0xE2, 0x82}, false, u""}, // cut short
        {{0x80}, false, u""},       // a stray continuation byte
        {{0xC3, 0x41}, false, u""}, // a bad continuation byte
    };
    for (const auto& c : to_wide) {
        std::string text(c.utf8.begin(), c.utf8.end());
        // The pointer starts at a non-null dummy, so a null after the call shows that the
        // conversion itself stored it.
        char16_t* wide = reinterpret_cast<char16_t*>(1);
        Utf8ToUtf16(text.c_str(), &wide);
        // Ownership is taken before the ASSERT, which leaves the test on failure and would
        // otherwise leak the buffer.
        std::unique_ptr<char16_t, TFree> holder(wide);
        ASSERT_EQ(wide != nullptr, c.converts) << testing::PrintToString(c.utf8);
        if (wide != nullptr) {
            // The string is built up to the first zero unit, so this also relies on the result
            // being terminated.
            EXPECT_EQ(Units(wide), c.utf16) << testing::PrintToString(c.utf8);
        }
    }

    // This direction is stricter about surrogates: a low one alone, a high one at the end and a
    // high one before an ordinary letter all fail. The lone 0xD800 accepted from UTF-8 above
    // therefore has no way back.
    struct {
        Units utf16;
        bool converts;
        Bytes utf8;
    } from_wide[] = {
        {u"\U0001F600", true, {0xF0, 0x9F, 0x98, 0x80}},
        {u"a\u00E9\u20AC", true, {0x61, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
        {u"", true, {}},
        {Units(1, char16_t(0xDE00)), false, {}},
        {Units(1, char16_t(0xD83D)), false, {}},
        {Units{char16_t(0xD83D), u'A'}, false, {}},
    };
    for (const auto& c : from_wide) {
        char* narrow = reinterpret_cast<char*>(1);
        Utf16ToUtf8(c.utf16.c_str(), &narrow);
        std::unique_ptr<char, TFree> holder(narrow);
        ASSERT_EQ(narrow != nullptr, c.converts);
        if (narrow != nullptr) {
            EXPECT_EQ(Bytes(narrow, narrow + std::strlen(narrow)), c.utf8);
        }
    }

    // Null input gives a null result, unlike empty input, which gives an allocated empty string.
    char16_t* wide = reinterpret_cast<char16_t*>(1);
    Utf8ToUtf16(nullptr, &wide);
    EXPECT_EQ(wide, nullptr);
    char* narrow = reinterpret_cast<char*>(1);
    Utf16ToUtf8(nullptr, &narrow);
    EXPECT_EQ(narrow, nullptr);
}

// The values sit on the edges where the encoded length changes, from one byte to six. The single
// steps go past 0x10FFFF, while the strict conversion above refuses F4 90 80 80, which is
// 0x110000. The largest value, 0x7FFFFFFF, still fits the signed result of DecodeUtf8.
TEST(Codec, EncodeAndDecodeEveryLength) {
    struct {
        uint32_t code_point;
        Bytes bytes;
    } cases[] = {
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0x800, {0xE0, 0xA0, 0x80}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10000, {0xF0, 0x90, 0x80, 0x80}},
        {0x1FFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
        {0x200000, {0xF8, 0x88, 0x80, 0x80, 0x80}},
        {0x3FFFFFF, {0xFB, 0xBF, 0xBF, 0xBF, 0xBF}},
        {0x4000000, {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}},
        {0x7FFFFFFF, {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}},
    };
    for (const auto& c : cases) {
        const int length = static_cast<int>(c.bytes.size());
        char out[8] = {};
        char* next = nullptr;
        // One byte too little room must fail before the first byte is stored; for 0x7F that means
        // a room of zero.
        EXPECT_EQ(EncodeUtf8(c.code_point, out, length - 1, &next), kCodecNoRoom);
        EXPECT_EQ(out[0], 0) << "nothing written without room";
        ASSERT_EQ(EncodeUtf8(c.code_point, out, length, &next), kCodecOk);
        EXPECT_EQ(next, out + length);
        EXPECT_EQ(Bytes(out, out + length), c.bytes);

        const char* end = nullptr;
        EXPECT_EQ(DecodeUtf8(out, length, &end), static_cast<int32_t>(c.code_point));
        EXPECT_EQ(end, out + length);
        EXPECT_EQ(DecodeUtf8(out, length - 1, &end), kDecodeEnded);
    }

    const char stray[] = "\x80";
    // Set away from the start of the input, so a failing decode that stored its start position
    // would be noticed.
    const char* next = stray + 1;
    EXPECT_EQ(DecodeUtf8(stray, 1, &next), kDecodeStrayContinuation);
    EXPECT_EQ(next, stray + 1) << "the position does not move";
    EXPECT_EQ(DecodeUtf8("\xC3\x41", 2, &next), kDecodeBadContinuation);
    EXPECT_EQ(DecodeUtf8("\xC0\x80", 2, &next), 0) << "an overlong zero";
}

// Each of the four pieces occurs 75 times, giving 75 * 10 = 750 bytes of UTF-8 and 75 * 5 = 375
// UTF-16 units, since the last piece is a surrogate pair. On well-formed text the strict and lossy
// forms must agree.
TEST(Codec, LongTextRoundTripsAcrossTheGrowthStep) {
    Units text;
    for (int i = 0; i < 300; ++i) {
        static const char16_t* const kPieces[] = {u"a", u"\u00E9", u"\u20AC", u"\U0001F600"};
        text += kPieces[i % 4];
    }
    char* narrow = nullptr;
    Utf16ToUtf8(text.c_str(), &narrow);
    std::unique_ptr<char, TFree> narrow_holder(narrow);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(std::strlen(narrow), 75u * (1 + 2 + 3 + 4));
    EXPECT_EQ(std::string(narrow), Utf16ToUtf8Lossy(text));
    char16_t* wide = nullptr;
    Utf8ToUtf16(narrow, &wide);
    std::unique_ptr<char16_t, TFree> wide_holder(wide);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(Units(wide), text);
    EXPECT_EQ(Utf8ToUtf16Lossy(narrow), text);
}

// A sequence cut off after a valid start counts as one error, so F1 80 80 gives one replacement.
// ED A0 80 gives three, because A0 may not follow ED and each byte then stands alone.
TEST(LossyCodec, EachMaximalIllFormedSubsequenceGivesOneReplacement) {
    constexpr char16_t R = 0xFFFD;
    struct {
        std::string utf8;
        Units utf16;
    } cases[] = {
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         Units{u'a', R, R, R, u'b', R, u'c', R, R, u'd'}},
        {"\xC0\x80", Units{R, R}},
        {"\xED\xA0\x80", Units{R, R, R}},
        {"\xF4\x90\x80\x80", Units{R, R, R, R}},
        {"\xE0\x9F\x80", Units{R, R, R}},
        {"\xE2\x82", Units{R}},
        {"\xF0\x9F\x98", Units{R}},
        {"\xEF\xBF\xBD", Units{R}},
        {std::string("a\0b", 3), Units{u'a', 0, u'b'}},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToUtf16Lossy(c.utf8), c.utf16);
        // The step form takes no length, so text with a zero inside would end early and cannot be
        // compared.
        if (c.utf8.find('\0') != std::string::npos)
            continue;
        // The step form stops on the zero, even inside a sequence.
        std::unique_ptr<char[]> exact(new char[c.utf8.size() + 1]);
        // The copy fills its heap block exactly, terminator included, so a step reading beyond the
        // zero leaves the allocation, where a memory checker can notice it.
        std::memcpy(exact.get(), c.utf8.c_str(), c.utf8.size() + 1);
        const char* p = exact.get();
        Units stepped;
        // Only the terminator ends the loop, as ill-formed bytes yield 0xFFFD, which is not zero.
        while (char32_t code_point = NextCodePointUtf8Lossy(p)) {
            // Splits into a surrogate pair: for 0x1F600, 0xF600 >> 10 is 0x3D, giving 0xD83D, and
            // the low ten bits are 0x200, giving 0xDE00. Subtracting 0x10000 does not change those
            // low bits.
            if (code_point > 0xFFFF)
                stepped += Units{char16_t(0xD800 + ((code_point - 0x10000) >> 10)),
                                 char16_t(0xDC00 + (code_point & 0x3FF))};
            else
                stepped += char16_t(code_point);
        }
        EXPECT_EQ(stepped, c.utf16);
        EXPECT_EQ(p, exact.get() + c.utf8.size());
        EXPECT_EQ(NextCodePointUtf8Lossy(p), 0u) << "stays on the zero";
    }
}

TEST(LossyCodec, LoneSurrogatesBecomeReplacementCharacters) {
    const std::string kReplacement = "\xEF\xBF\xBD";
    EXPECT_EQ(Utf16ToUtf8Lossy(Units(1, char16_t(0xD800))), kReplacement);
    // A pair in the wrong order is two separate errors, and the letter after it must survive.
    EXPECT_EQ(Utf16ToUtf8Lossy(Units{char16_t(0xDC00), char16_t(0xD800), u'A'}),
              kReplacement + kReplacement + "A");
    EXPECT_EQ(Utf16ToUtf8Lossy(u"\U0001F600"), "\xF0\x9F\x98\x80");

    // The high surrogate is followed by a zero, which must not be consumed as its partner: the
    // step gives a replacement, and the next call still finds the zero at index 2.
    const Units text{u'x', char16_t(0xD83D), 0};
    const char16_t* p = text.c_str();
    EXPECT_EQ(NextCodePointUtf16Lossy(p), U'x');
    EXPECT_EQ(NextCodePointUtf16Lossy(p), U'\uFFFD');
    EXPECT_EQ(NextCodePointUtf16Lossy(p), 0u);
    EXPECT_EQ(p, text.c_str() + 2);
    const Units pair = u"\U0001F600";
    p = pair.c_str();
    EXPECT_EQ(NextCodePointUtf16Lossy(p), U'\U0001F600');
    // A whole pair is consumed in one step, so the pointer moves by two units.
    EXPECT_EQ(p, pair.c_str() + 2);
}
