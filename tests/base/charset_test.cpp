// Tests of character-set conversion by name and narrow-text detection.
#include "base/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Units = std::u16string;

// Releases the output with std::free, because delete on a void pointer is not valid C++. A
// unique_ptr skips its deleter when it holds null, so a failed conversion frees nothing.
struct TFree {
    void operator()(void* block) const { std::free(block); }
};

// Runs ConvertCharset over exactly the given bytes (in their own allocation, so the sanitizer sees
// over-reads).
struct TConversion {
    int status;
    std::unique_ptr<void, TFree> output;
    // Counts bytes even when the output is UTF-16, and leaves out the extra zero unit behind the
    // text: a surrogate pair with its zero gives 6.
    std::size_t size;

    // A failed conversion has a null output and gives an empty vector, so a comparison fails with
    // a message instead of reading through null.
    Bytes AsBytes() const {
        const auto* p = static_cast<const unsigned char*>(output.get());
        return p == nullptr ? Bytes{} : Bytes(p, p + size);
    }
    Units AsUnits() const {
        const auto* p = static_cast<const char16_t*>(output.get());
        // Halves the byte count to get units: a size of 6 makes a string of three char16_t, the
        // converted zero among them.
        return p == nullptr ? Units{} : Units(p, size / 2);
    }
};

// size counts units of the source: bytes, or char16_t units for UTF-16.
TConversion Convert(const char* target, const char* source, const void* input, std::size_t bytes,
                    std::size_t size) {
    std::unique_ptr<char[]> exact(new char[bytes == 0 ? 1 : bytes]);
    std::memcpy(exact.get(), input, bytes);
    // Both outputs start with junk. The null check below can then pass only if ConvertCharset
    // itself wrote null on failure.
    void* output = reinterpret_cast<void*>(1);
    std::size_t output_size = 12345;
    // Takes size in source units, while the copy above was measured in bytes: u"abc" with its zero
    // occupies 8 bytes but is passed as 4.
    int status = ConvertCharset(target, source, exact.get(), size, &output, &output_size);
    if (status != kConvertOk) {
        EXPECT_EQ(output, nullptr);
        return {status, nullptr, 0};
    }
    // Ownership passes to the result here, so the block lives as long as the TConversion and
    // callers free nothing themselves.
    return {status, std::unique_ptr<void, TFree>(output), output_size};
}

// One unit is one byte here, so both counts agree. A vector adds no terminator: a test that wants
// a zero converted has to list it.
TConversion ConvertBytes(const char* target, const char* source, const Bytes& input) {
    return Convert(target, source, input.data(), input.size(), input.size());
}

TConversion ConvertUnits(const char* target, const char* source, const Units& input) {
    return Convert(target, source, input.data(), input.size() * 2, input.size());
}

// Writes two digits and a space per byte, so C3 A9 becomes "C3 A9 "; the buffer of four holds
// those three characters and the terminator. Comparing this text makes a failed check print
// readable bytes.
std::string Hex(const Bytes& bytes) {
    std::string out;
    char buffer[4];
    for (unsigned char b : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", b);
        out += buffer;
    }
    return out;
}

} // namespace

// The source name asks for a guess, and each row shows which reading wins. Valid UTF-8 comes back
// unchanged. Two pairs, 82 A0 82 A2, are read as Shift-JIS and give two kana of three bytes each,
// but the single pair 82 A0 is read as Latin-1 and gives C2 82 C2 A0.
TEST(Autodetect, NarrowTextArrivesAsUtf8) {
    struct {
        Bytes input, expected;
    } cases[] = {
        {{'a', 'b', 'c', 0}, {'a', 'b', 'c', 0}},
        {{0x63, 0x61, 0x66, 0xC3, 0xA9, 0}, {0x63, 0x61, 0x66, 0xC3, 0xA9, 0}},
        {{0x63, 0x61, 0x66, 0xE9, 0}, {0x63, 0x61, 0x66, 0xC3, 0xA9, 0}},
        // Three listed bytes in a row are no Latin-1 guess, yet no Shift-JIS run either.
        {{0x41, 0xE9, 0xE8, 0xE7, 0}, {0x41, 0xC3, 0xA9, 0xC3, 0xA8, 0xC3, 0xA7, 0}},
        {{0x82, 0xA0, 0x82, 0xA2, 0}, {0xE3, 0x81, 0x82, 0xE3, 0x81, 0x84, 0}},
        {{0x82, 0xA0, 0}, {0xC2, 0x82, 0xC2, 0xA0, 0}},
        // Backslash and tilde stay ASCII in CP932.
        {{0x82, 0xA0, 0x82, 0xA2, 0x5C, 0x7E, 0}, {0xE3, 0x81, 0x82, 0xE3, 0x81, 0x84, 0x5C, 0x7E, 0}},
        // Passes the Shift-JIS guess but CP932 lacks row EC: Latin-1 instead.
        {{0xEC, 0x61, 0xEC, 0x62, 0}, {0xC3, 0xAC, 0x61, 0xC3, 0xAC, 0x62, 0}},
    };
    for (const auto& c : cases) {
        TConversion result = ConvertBytes("UTF-8", kAutodetectUtf8, c.input);
        ASSERT_EQ(result.status, kConvertOk) << Hex(c.input);
        EXPECT_EQ(Hex(result.AsBytes()), Hex(c.expected)) << Hex(c.input);
    }
}

// Calls the three detectors directly on the same bytes, so a row can also show that none of them
// accepts. 82 A0 82 A2 is refused as Shift-JIS here, while the test above converts it as such once
// a zero follows.
TEST(Autodetect, DetectorsFollowTheirRulesAndStayInsideTheBytes) {
    struct {
        Bytes input;
        bool utf8, latin1, shift_jis;
    } cases[] = {
        {{0xED, 0xA0, 0x80}, false, false, false},
        {{0xC0, 0x80}, true, false, false},             // overlong forms pass
        {{0xF4, 0x90, 0x80, 0x80}, true, false, false}, // so do values above 10FFFF
        {{0xE2, 0x82, 0xAC, 0}, true, false, false},
        {{0xE9, 0xE8, 0x20, 0xE7, 0xE0, 0}, false, true, false},
        {{0xE9, 0xE8, 0xE7, 0x41}, false, false, false}, // three accented bytes in a row
        {{0x82, 0xA0, 0x82, 0xA2}, false, false, false}, // a run open at the end does not count
        {{0x82, 0xA0, 0x82, 0x3F, 0}, false, false, false},
        {{0xA0, 0}, false, false, false},
        // A lead byte last.
        {{0x82}, false, false, false},
        {{0xE9}, false, true, false},
        {{0xED}, false, false, false},
        {{0x61, 0xC3}, false, false, false},
    };
    for (const auto& c : cases) {
        // Holds just the listed bytes with no terminator. A detector that looks for a second byte
        // after the lone E9 or 82 would read outside the block.
        std::unique_ptr<char[]> exact(new char[c.input.size()]);
        std::memcpy(exact.get(), c.input.data(), c.input.size());
        EXPECT_EQ(IsValidUtf8(exact.get(), c.input.size()), c.utf8) << Hex(c.input);
        EXPECT_EQ(LooksLikeLatin1(exact.get(), c.input.size()), c.latin1) << Hex(c.input);
        EXPECT_EQ(LooksLikeShiftJis(exact.get(), c.input.size()), c.shift_jis) << Hex(c.input);
    }
}

// Names without a page number are matched whatever their case, as uTf8 shows. Numbers are read
// with their C prefix: 0x4E4 is 1024 + 224 + 4 and octal 2344 is 1024 + 192 + 32 + 4, both 1252. A
// locale name such as C.utf8 gives kCodePageNone, as null does.
TEST(CharsetNames, MapToCodePages) {
    struct {
        const char* name;
        int code_page;
    } cases[] = {
        {"cp1252", 1252},
        {"CP1252", 1252},
        {"windows-1252", 1252},
        {"Windows-1252", kCodePageNone}, // the patterns keep their case
        {"Cp1252", kCodePageNone},
        {"utf-8", kCodePageUtf8},
        {"uTf8", kCodePageUtf8},
        {"UCS-2-INTERNAL", kCodePageUtf16},
        {"Wchar_T", kCodePageUtf16},
        {"UnicodeLittle", kCodePageUtf16},
        {"iso-8859-1", kCodePageLatin1},
        {"Shift_JIS", kCodePageShiftJis},
        {"sjis", kCodePageShiftJis},
        {"cp0x4E4", 1252}, // %i reads hexadecimal
        {"cp02344", 1252}, // and octal
        {"cp 932", 932},
        {"cp99999999999", kCodePageNone},
        {"cp", kCodePageNone},
        {"C.utf8", kCodePageNone},
        {kAutodetectUtf8, kCodePageNone},
        {nullptr, kCodePageNone},
    };
    // The null row needs a text of its own in the message, since a null char pointer must not be
    // streamed.
    for (const auto& c : cases)
        EXPECT_EQ(CodePageFromCharsetName(c.name), c.code_page) << (c.name ? c.name : "(null)");
}

// Conversion is stricter than detection: C0 80 and F4 90 80 80 satisfy IsValidUtf8 above and still
// have to fail here. The cut sequence E2 82 is tried both at the end of the input and before a
// zero.
TEST(ConvertCharset, Utf8ToUcs2IsStrictAndEndsInAnExtraZero) {
    for (const Bytes& invalid :
         {Bytes{0xC0, 0x80, 0}, Bytes{0xED, 0xA0, 0x80, 0}, Bytes{0xF4, 0x90, 0x80, 0x80, 0},
          Bytes{0xE2, 0x82}, Bytes{0x61, 0xE2, 0x82, 0}})
        EXPECT_EQ(ConvertBytes("UCS-2-INTERNAL", "UTF-8", invalid).status, kConvertFailed) << Hex(invalid);

    // U+1F600 lies 0xF600 above 0x10000; its upper ten bits, 3D, give D83D and its lower ten, 200,
    // give DE00. With the zero that is three units, hence 6 bytes.
    TConversion result = ConvertBytes("UCS-2-INTERNAL", "UTF-8", {0xF0, 0x9F, 0x98, 0x80, 0});
    ASSERT_EQ(result.status, kConvertOk);
    EXPECT_EQ(result.size, 6u);
    EXPECT_EQ(result.AsUnits(), (Units{0xD83D, 0xDE00, 0}));
    // Index 3 lies just beyond the reported 6 bytes, so the block has to be at least one unit
    // larger than its size says.
    EXPECT_EQ(static_cast<const char16_t*>(result.output.get())[3], 0) << "one more zero unit";
}

TEST(ConvertCharset, CodePagesConvertAsWindowsDoes) {
    // 1255 and 1256 come back in reversed order, the zero kept last.
    TConversion hebrew = ConvertUnits("cp1255", "UCS-2-INTERNAL", Units(u"abc", 4));
    ASSERT_EQ(hebrew.status, kConvertOk);
    // Four units go in, the literal's own zero among them. Only the letters turn round; reversing
    // the zero as well would put it first and leave an empty C string.
    EXPECT_EQ(Hex(hebrew.AsBytes()), Hex({'c', 'b', 'a', 0}));

    // 81 (which glibc's CP1252 lacks) and the euro sign round-trip.
    TConversion wide = ConvertBytes("UCS-2-INTERNAL", "cp1252", {0x81, 0x80, 0x9D, 0});
    ASSERT_EQ(wide.status, kConvertOk);
    EXPECT_EQ(wide.AsUnits(), (Units{0x81, 0x20AC, 0x9D, 0}));
    // Feeds the converted units back, zero included, under other spellings of the same two
    // character sets.
    TConversion back = ConvertUnits("windows-1252", "UTF-16", wide.AsUnits());
    ASSERT_EQ(back.status, kConvertOk);
    EXPECT_EQ(Hex(back.AsBytes()), Hex({0x81, 0x80, 0x9D, 0}));

    // One '?' per missing character; a surrogate pair is one character, a lone surrogate one more.
    TConversion missing =
        ConvertUnits("CP1252", "UTF-16", Units{u'a', 0x100, 0xD83D, 0xDE00, 0xDC00, u'b', 0});
    ASSERT_EQ(missing.status, kConvertOk);
    // U+0100, the pair D83D DE00 and the lone DC00 give one question mark each. Reading the output
    // as a C string relies on the zero that was converted with it.
    EXPECT_EQ(std::string(static_cast<const char*>(missing.output.get())), "a???b");

    // CP932 opens and keeps ASCII ASCII.
    TConversion japanese = ConvertBytes("UTF-8", "SHIFT-JIS", {0x82, 0xA0, 0x5C, 0x7E, 0});
    ASSERT_EQ(japanese.status, kConvertOk);
    EXPECT_EQ(Hex(japanese.AsBytes()), Hex({0xE3, 0x81, 0x82, 0x5C, 0x7E, 0}));

    TConversion latin1 = ConvertBytes("UTF-8", "ISO-8859-1", {0xFF, 0x80, 0});
    ASSERT_EQ(latin1.status, kConvertOk);
    // Latin-1 bytes keep their number as code point: FF becomes U+00FF and 80 the control U+0080,
    // not the euro sign that cp1252 gives for 80.
    EXPECT_EQ(Hex(latin1.AsBytes()), Hex({0xC3, 0xBF, 0xC2, 0x80, 0}));

    EXPECT_EQ(ConvertBytes("UTF-8", "cp99999", {'a', 0}).status, kConvertFailed) << "no such page";
    // A named character set has no second choice: the byte EC that autodetection ends up reading
    // as Latin-1 is an error here.
    EXPECT_EQ(ConvertBytes("UTF-8", "SHIFT-JIS", {0xEC, 0x61, 0}).status, kConvertFailed);
}

TEST(ConvertCharset, LocaleNamesConvertInTheirCharacterSet) {
    TConversion utf8 = ConvertBytes("UCS-2-INTERNAL", "C.utf8", {0xC3, 0xA9, 0});
    ASSERT_EQ(utf8.status, kConvertOk);
    EXPECT_EQ(utf8.AsUnits(), (Units{0xE9, 0}));
    // The strict rule for UTF-8 holds when the set comes from a locale name too.
    EXPECT_EQ(ConvertBytes("UCS-2-INTERNAL", "C.utf8", {0xC0, 0x80, 0}).status, kConvertFailed);

    // A locale the C library does not know means the ANSI code page: UTF-8 here.
    TConversion unknown = ConvertUnits("xx_NOWHERE.none", "UCS-2-INTERNAL", Units(u"\u00E9", 2));
    ASSERT_EQ(unknown.status, kConvertOk);
    EXPECT_EQ(Hex(unknown.AsBytes()), Hex({0xC3, 0xA9, 0}));

    // The C locale's set is ASCII: é is missing from it.
    EXPECT_EQ(ConvertBytes("UCS-2-INTERNAL", "C", {0xC3, 0xA9, 0}).status, kConvertFailed);
    // The two directions differ: a byte outside ASCII fails the decoding above, while a character
    // that ASCII lacks is replaced by a question mark on encoding.
    TConversion ascii = ConvertUnits("POSIX", "UCS-2-INTERNAL", Units(u"a\u00E9", 3));
    ASSERT_EQ(ascii.status, kConvertOk);
    EXPECT_EQ(Hex(ascii.AsBytes()), Hex({'a', '?', 0}));
}

TEST(ConvertCharset, ConverterMarksAutodetectAndOwnsItsNames) {
    // Asking for autodetection yields the shared marker, recognised by its address. Close has to
    // accept that pointer as well as null.
    TCharsetConverter* marker = TCharsetConverter::Open("UTF-8", kAutodetectUtf8);
    EXPECT_EQ(marker, TCharsetConverter::Marker());
    TCharsetConverter::Close(marker);
    TCharsetConverter::Close(nullptr);

    TCharsetConverter* converter = TCharsetConverter::Open("de_DE", "UTF-8");
    // Stops the test on null, because the checks below read through the pointer.
    ASSERT_NE(converter, nullptr);
    EXPECT_EQ(converter->source_code_page, kCodePageUtf8);
    EXPECT_EQ(converter->source_locale, nullptr);
    EXPECT_EQ(converter->target_code_page, kCodePageNone);
    // A side known by number has a code page and a null locale; a side known only by locale name
    // has kCodePageNone and keeps the name.
    EXPECT_STREQ(converter->target_locale, "de_DE");
    TCharsetConverter::Close(converter);
}
