// Tests of the printf-style formatter: Windows conversions, rounding, refusals, bounds, checked formats.
#include "base/format.h"

#include "base/utf_codec.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace {

using TArg = std::variant<int, int64_t, double, const char*, const char16_t*, const void*>;

// Format and FormatChecked are run in both widths, char and char16_t, mostly from tables that hold
// a format, one argument and the expected text. The argument sits in a TArg variant, and
// std::visit passes it on with its own type, as a direct call would. Results follow one contract:
// the return value is the full length without the terminator, even if the buffer is too small, and
// -1 means a refused format, with the text before the refusal kept. Floating point is also
// compared with snprintf over many values. The tests don't depend on each other.
template <typename Char>
struct TRow {
    const Char* format;
    TArg arg;
    const Char* expected;
};

template <typename Char>
std::basic_string<Char> FormatOne(const Char* format, const TArg& arg) {
    // Long enough for all rows that come through here. The result is read back as a
    // zero-terminated string, so a missing terminator would show up as well.
    Char out[256];
    EXPECT_GE(std::visit([&](auto value) { return Format(out, std::size(out), format, value); }, arg), 0);
    return std::basic_string<Char>(out);
}

// Lets one table of ASCII formats and results serve both widths.
std::u16string Widen(const char* ascii) {
    return Utf8ToUtf16Lossy(ascii);
}

// Pointer values made from plain numbers, for %p only: they are printed and must never be
// dereferenced.
const void* Address(uintptr_t value) {
    return reinterpret_cast<const void*>(value);
}

TEST(Formatter, NarrowConversionsFollowWindows) {
    // Some rows follow from the argument's size: %hhd keeps the low byte of 300, which is 44, and
    // %hu turns 65537 into 1. A precision switches off zero padding for integers, so %08.3d of 7
    // gives five spaces and 007. Strings do take zero padding, but infinity is padded with spaces.
    // A converted character is written whole or left out: the euro sign needs three bytes, so %.2S
    // stops after the a and %.4S has room for both.
    const TRow<char> rows[] = {
        // Integers, LLP64: l and I32 are 32 bits; ll, I64, I, z, j, t 64 bits.
        {"[%5d]", 42, "[   42]"},
        {"[%-5d]", 42, "[42   ]"},
        {"[%05d]", -42, "[-0042]"},
        {"[%08.3d]", 7, "[     007]"},
        {"%+d", 5, "+5"},
        {"% d", 5, " 5"},
        {"[%.0d]", 0, "[]"},
        {"%lu", -1, "4294967295"},
        {"%I32d", -7, "-7"},
        {"%hhd", 300, "44"},
        {"%hu", 65537, "1"},
        {"%lld", int64_t{-5000000000}, "-5000000000"},
        {"%I64u", int64_t{-1}, "18446744073709551615"},
        {"%Id", int64_t{1} << 40, "1099511627776"},
        {"%zx", int64_t{0xABCDEF012}, "abcdef012"},
        {"%jd", int64_t{-3}, "-3"},
        {"%td", int64_t{-4}, "-4"},
        {"%#o", 8, "010"},
        {"%#.0o", 0, "0"},
        {"%#X", 255, "0XFF"},
        {"%#x", 0, "0"},
        {"%+u", 3, "3"},
        // Pointers: 16 upper-case digits, no prefix.
        {"%p", Address(0x1234abcd), "000000001234ABCD"},
        {"[%20p]", Address(0), "[    0000000000000000]"},
        {"%#p", Address(0xff), "00000000000000FF"},
        // Characters: %c narrow, %C, %lc, %wc wide; crossing widths goes through UTF-8.
        {"[%3c]", 'x', "[  x]"},
        {"%hc", 'z', "z"},
        {"%C", 0xE9, "\xC3\xA9"},
        {"%lc", 0x20AC, "\xE2\x82\xAC"},
        {"%wc", 0xD800, "\xEF\xBF\xBD"},
        // Strings: %s narrow as it stands, %S/%ls/%ws wide converted; precision counts output bytes.
        {"[%5s]", "abc", "[  abc]"},
        {"[%-5s]", "abc", "[abc  ]"},
        {"[%05s]", "abc", "[00abc]"},
        {"%.2s", "abc", "ab"},
        {"%s", static_cast<const char*>(nullptr), "(null)"},
        {"%.3s", static_cast<const char*>(nullptr), "(nu"},
        {"%hs", "a\xC0z", "a\xC0z"},
        {"%S", u"h\u20ACllo", "h\xE2\x82\xACllo"},
        {"%ls", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"%ws", u"\u00E9", "\xC3\xA9"},
        {"%S", u"\xD800x\xDC00", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
        {"[%.2S]", u"a\u20ACb", "[a]"},
        {"[%.4S]", u"a\u20ACb", "[a\xE2\x82\xAC]"},
        {"[%5.1S]", u"\u00E9", "[     ]"},
        {"[%4S]", u"\u00E9", "[  \xC3\xA9]"},
        {"%S", static_cast<const char16_t*>(nullptr), "(null)"},
        {"100%% %d%%", 7, "100% 7%"},
        // Floating point reads a double, l ignored; decimal point '.'.
        {"%lf", 1.0 / 128, "0.007813"},
        {"%F", 1.5, "1.500000"},
        {"%E", 12345.678, "1.234568E+04"},
        {"%g", 0.00001, "1e-05"},
        {"%G", 1e-10, "1E-10"},
        {"%#.0f", 1.0, "1."},
        {"%f", -0.0, "-0.000000"},
        {"%010.2f", -3.14159, "-000003.14"},
        {"%.3g", 9.9996, "10"},
        {"%05f", INFINITY, "  inf"},
        {"%+F", INFINITY, "+INF"},
        {"%e", -NAN, "-nan"},
        {"%G", NAN, "NAN"},
    };
    for (const TRow<char>& row : rows)
        EXPECT_EQ(FormatOne(row.format, row.arg), row.expected) << row.format;
}

TEST(Formatter, WideConversionsSwapSAndC) {
    // Width counts output units, not input bytes: %-4S of an accented letter reads two bytes,
    // writes one unit and adds three spaces.
    const TRow<char16_t> rows[] = {
        {u"%s", u"w\u00E9\xD800", u"w\u00E9\xD800"}, // same width: units as they stand
        {u"%ls", u"ab", u"ab"},
        {u"%ws", u"cd", u"cd"},
        {u"%.1s", u"\U0001F600", u"\xD83D"}, // same width counts units, like Windows
        {u"%S", "caf\xC3\xA9", u"caf\u00E9"},
        {u"%hs", "x", u"x"},
        {u"%S",
         "a\xC0\xAF"
         "b",
         u"a\uFFFD\uFFFDb"},                    // overlong: each byte ill-formed
        {u"%S", "a\xE2\x82", u"a\uFFFD"},       // cut sequence: one U+FFFD
        {u"[%.1S]", "\xF0\x9F\x98\x80", u"[]"}, // a pair never split by the precision
        {u"[%.2S]", "\xF0\x9F\x98\x80", u"[\U0001F600]"},
        {u"[%-4S]", "\xC3\xA9", u"[\u00E9   ]"},
        {u"%s", static_cast<const char16_t*>(nullptr), u"(null)"},
        {u"%S", static_cast<const char*>(nullptr), u"(null)"},
        {u"%c", 0x263A, u"\u263A"},
        {u"%C", 'q', u"q"},
        {u"%hc", 0xE9, u"\uFFFD"}, // a lone byte above 7F is no UTF-8 character
        {u"%ld", -1, u"-1"},
        {u"%I64x", int64_t{0x123456789}, u"123456789"},
        {u"%p", Address(0xDEADBEEF), u"00000000DEADBEEF"},
        {u"%.2f", 0.125, u"0.13"},
        {u"%g", 1e6, u"1e+06"},
        {u"%#g", 1.0, u"1.00000"},
    };
    for (const TRow<char16_t>& row : rows)
        EXPECT_EQ(FormatOne(row.format, row.arg), row.expected) << Utf16ToUtf8Lossy(row.format);
}

TEST(Formatter, HalfwayValueRoundsAwayFromZero) {
    // These values, apart from the last two, are exact in binary, so they lie exactly halfway at
    // the given precision. The C library's snprintf rounds such ties to even by default and would
    // give 0.12 for 0.125 and 2 for 2.5, which is why they have a table of their own. Rounding up
    // can carry into a new digit: 9.5 becomes 10 with %.0f and 1e+01 with %.0e.
    const TRow<char> rows[] = {
        {"%.2f", 0.125, "0.13"},
        {"%.2f", -0.125, "-0.13"},
        {"%.0f", 0.5, "1"},
        {"%.0f", 2.5, "3"},
        {"%.0f", -0.5, "-1"},
        {"%.1f", 0.25, "0.3"},
        {"%.0f", 9.5, "10"},
        {"%lf", 1.0 / 128, "0.007813"},
        {"%.1e", 1.25, "1.3e+00"},
        {"%.0e", 9.5, "1e+01"},
        {"%.1g", 2.5, "3"},
        {"%.2g", 0.0625, "0.063"},
        {"%.2f", 2.675, "2.67"}, // 2.67499999... is no tie
        {"%.3g", 1e-5 * 1.0, "1e-05"},
    };
    for (const TRow<char>& row : rows) {
        EXPECT_EQ(FormatOne(row.format, row.arg), row.expected) << row.format;
        EXPECT_EQ(FormatOne(Widen(row.format).c_str(), row.arg), Widen(row.expected)) << row.format;
    }
}

// Doubles x = odd mantissa * 2^(k - 52) with k < 41 are never exactly halfway at the precisions below:
// a tie at 10^-d needs x * 2^(d + 1) to be an integer, and d stays below 51 - k for these specs.
TEST(Formatter, FloatingPointAgreesWithGlibcOnNonTies) {
    const char* const specs[] = {"%f",   "%.0f", "%.3f",  "%#.0f",    "%+.10f",  "%012.4f",
                                 "%e",   "%.0e", "%#.0E", "% .12e",   "%-14.3e", "%g",
                                 "%.1g", "%#g",  "%.17g", "%-+14.5G", "%010.3g", "%#.10g"};
    // A fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    // Values the generator below can't produce or is unlikely to hit: signed zeros, infinities,
    // NaNs, the ends of the range, and numbers such as 999999.4 and 9.9999996 that carry into a
    // new digit when rounded.
    std::vector<double> values = {0.0,      -0.0,      INFINITY,     -INFINITY, NAN,  -NAN,
                                  DBL_MAX,  DBL_MIN,   DBL_TRUE_MIN, 1e-5,      1e-4, 123456.0,
                                  999999.4, 9.9999996, 0.1,          1e22};
    for (int i = 0; i < 3000; ++i) {
        const int k = static_cast<int>(random() % 101) - 60;
        // Keeps 52 random bits and sets the lowest. With the leading 1 added below, the value is
        // an odd integer times 2^(k - 52), as the note above requires; an even one could lie
        // exactly halfway, where the two libraries differ.
        const uint64_t mantissa = (random() & ((uint64_t{1} << 52) - 1)) | 1;
        const double x = std::ldexp(1.0 + std::ldexp(static_cast<double>(mantissa), -52), k);
        values.push_back(random() & 1 ? -x : x);
    }
    for (const double value : values) {
        for (const char* spec : specs) {
            // Has to hold DBL_MAX with %+.10f, which takes 309 digits before the point.
            char expected[2048];
            std::snprintf(expected, sizeof(expected), spec, value);
            char narrow[2048];
            // Checks the length first; the texts are compared next, with snprintf's output as the
            // reference.
            ASSERT_EQ(Format(narrow, sizeof(narrow), spec, value),
                      static_cast<std::ptrdiff_t>(std::strlen(expected)));
            ASSERT_STREQ(narrow, expected) << spec << " of " << value;
            char16_t wide[2048];
            ASSERT_GE(Format(wide, std::size(wide), Widen(spec).c_str(), value), 0);
            ASSERT_EQ(std::u16string(wide), Widen(expected)) << spec;
        }
    }
}

TEST(Formatter, RefusesAndStopsThere) {
    struct {
        const char* format;
        const char* kept;
    } rows[] = {
        {"ab%n", "ab"},  {"ab%d%n", "ab1"}, {"%a", ""},    {"x%A", "x"},         {"%Lf", ""},
        {"%1$d", ""},    {"%q", ""},        {"ab%", "ab"}, {"ab%5", "ab"},       {"%-08.3l", ""},
        {"%I6d", ""},    {"%hld", ""},      {"%Z", ""},    {"%2147483648d", ""}, {"%.2147483648f", ""},
        {"%1d%*d", "1"}, {"%k", ""},
    };
    for (const auto& row : rows) {
        char narrow[64];
        // Filled with a letter, so that the terminator after the kept text must come from Format
        // itself.
        std::memset(narrow, 'Z', sizeof(narrow));
        // Three arguments are passed to each format. Rows that use fewer ignore the rest, and only
        // the last but one row reaches INT_MIN.
        EXPECT_EQ(Format(narrow, sizeof(narrow), row.format, 1, INT_MIN, 3), -1) << row.format;
        EXPECT_STREQ(narrow, row.kept) << row.format;
        char16_t wide[64];
        std::fill_n(wide, std::size(wide), u'Z');
        EXPECT_EQ(Format(wide, std::size(wide), Widen(row.format).c_str(), 1, INT_MIN, 3), -1) << row.format;
        EXPECT_EQ(std::u16string(wide), Widen(row.kept)) << row.format;
    }
    char out[8] = "zzz";
    // A null format is refused as well, but the buffer still ends up as an empty string.
    EXPECT_EQ(Format(out, sizeof(out), static_cast<const char*>(nullptr)), -1);
    EXPECT_STREQ(out, "");
}

// cap 0, 1, one short, exact fit and one over, with a canary after the bound.
template <typename Char>
void CheckBounds(const Char* format, const TArg& arg, const std::basic_string<Char>& full) {
    constexpr Char kCanary = 0x5A;
    for (const std::size_t cap :
         {std::size_t{0}, std::size_t{1}, full.size(), full.size() + 1, full.size() + 2}) {
        // Four units more than Format is told about. They hold the canary and must still hold it
        // afterwards; with cap 0 that means the whole buffer.
        std::vector<Char> buffer(cap + 4, kCanary);
        const std::ptrdiff_t n =
            std::visit([&](auto value) { return Format(buffer.data(), cap, format, value); }, arg);
        // The full length is returned whatever the bound, so a caller can notice truncation or
        // measure first.
        EXPECT_EQ(n, static_cast<std::ptrdiff_t>(full.size()));
        for (std::size_t i = cap; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], kCanary) << "cap " << cap << " unit " << i;
        if (cap != 0) {
            // One unit is reserved for the terminator. The bound cuts by units, unlike a
            // precision: two euro signs with cap 6 keep five bytes, which ends inside the second
            // one.
            const std::size_t kept = std::min(cap - 1, full.size());
            EXPECT_EQ(std::basic_string<Char>(buffer.data()), full.substr(0, kept)) << "cap " << cap;
        }
    }
}

TEST(Formatter, NeverWritesPastTheBound) {
    CheckBounds<char>("<%s>", "abcdef", "<abcdef>");
    CheckBounds<char>("%-6d|", -12, "-12   |");
    CheckBounds<char>("%S", u"\u20AC\u20AC", "\xE2\x82\xAC\xE2\x82\xAC");
    CheckBounds<char>("%.3e", 1234.5, "1.235e+03");
    CheckBounds<char16_t>(u"<%s>", u"abcdef", u"<abcdef>");
    CheckBounds<char16_t>(u"%S", "\xF0\x9F\x98\x80z", u"\U0001F600z");
    CheckBounds<char16_t>(u"%08.2f", -1.5, u"-0001.50");
    char none = 'Z';
    // With a bound of 0 a null buffer is allowed, which makes the call a pure measurement.
    EXPECT_EQ(Format(static_cast<char*>(nullptr), 0, "%d", 12345), 5);
    EXPECT_EQ(Format(&none, 0, "%d", 12345), 5);
    EXPECT_EQ(none, 'Z');
}

// A width or precision from a translated text cannot make a caller that sizes its buffer from the result
// ask for gigabytes: each counts as 4096 at most.
TEST(Formatter, HugeWidthsAndPrecisionsAreCappedAt4096) {
    static_assert(kMaxFormatField == 4096);
    const struct {
        const char* format;
        TArg arg;
        std::ptrdiff_t length;
        const char* start;
    } rows[] = {
        {"%.100000000f", 1.0, 4098, "1.0000"},
        {"%.100000000e", 1.0, 4102, "1.0000"},
        {"%#.100000000g", 1.0, 4097, "1.0000"},
        {"%.100000000g", 1.5, 3, "1.5"},
        {"%2000000000d", 5, 4096, "     "},
        {"%.2147483647x", 10, 4096, "00000"},
        {"%-1500000000s", "ab", 4096, "ab   "},
        {"%.100000000s", "ab", 2, "ab"},
        {"%2000000000S", u"\u00E9", 4096, "     "},
        {"%.1000f", DBL_TRUE_MIN, 1002, "0.0000"},
        {"%4097d", 5, 4096, "     "},
        {"%4096d", 5, 4096, "     "},
        {"%4095d", 5, 4095, "     "},
        {"%.4097f", 0.5, 4098, "0.5000"},
    };
    for (const auto& row : rows) {
        char out[64];
        const std::ptrdiff_t n =
            std::visit([&](auto value) { return Format(out, sizeof(out), row.format, value); }, row.arg);
        EXPECT_EQ(n, row.length) << row.format;
        EXPECT_EQ(std::string(out).substr(0, 5), std::string(row.start).substr(0, 5)) << row.format;
        EXPECT_EQ(std::strlen(out), std::min<std::size_t>(63, static_cast<std::size_t>(row.length)))
            << row.format;
        if (std::holds_alternative<const char*>(row.arg) || std::holds_alternative<const char16_t*>(row.arg))
            continue;
        char16_t wide[64];
        const std::u16string wide_format = Widen(row.format);
        EXPECT_EQ(
            std::visit([&](auto value) { return Format(wide, std::size(wide), wide_format.c_str(), value); },
                       row.arg),
            row.length)
            << row.format;
    }
    // Through *, both signs of the width.
    char out[64];
    EXPECT_EQ(Format(out, sizeof(out), "%-2147483647d%2147483647d", 5, 6), 2 * 4096);
    EXPECT_EQ(Format(out, sizeof(out), "%*d|%*d|%.*f", INT_MAX, 1, -INT_MAX, 2, INT_MAX, 0.0),
              4096 + 1 + 4096 + 1 + 4098);
    EXPECT_EQ(std::string(out, 5), "     ");
    char16_t wide[64];
    EXPECT_EQ(Format(wide, std::size(wide), u"%2000000000S%2147483647s", "\xC3\xA9", u"x"), 2 * 4096);
    EXPECT_EQ(std::u16string(wide), std::u16string(63, u' '));
}

// Arguments in blocks of exactly their size, without a terminating zero: ASan sees any read past them.
TEST(Formatter, PrecisionReadsNoFurtherThanNeeded) {
    const auto narrow = std::make_unique<char[]>(4);
    std::memcpy(narrow.get(), "a\xC3\xA9z", 4);
    const auto wide = std::make_unique<char16_t[]>(3);
    std::memcpy(wide.get(), u"a\u20ACz", 3 * sizeof(char16_t));
    char out[32];
    char16_t wide_out[32];
    // The three bytes are the a and the two-byte letter, and the brackets make five. The block has
    // no terminator, so the text's length must not be searched for beyond the precision.
    EXPECT_EQ(Format(out, sizeof(out), "[%.3s]", narrow.get()), 5);
    EXPECT_STREQ(out, "[a\xC3\xA9]");
    // Here the precision counts output bytes: one for the a and three for the euro sign fill it,
    // so the z is left out.
    EXPECT_EQ(Format(out, sizeof(out), "[%.4S]", wide.get()), 6);
    EXPECT_STREQ(out, "[a\xE2\x82\xAC]");
    // Two output units come from three input bytes, so the precision must be tracked in the output
    // while reading the input.
    EXPECT_EQ(Format(wide_out, std::size(wide_out), u"[%.2S]", narrow.get()), 4);
    EXPECT_EQ(std::u16string(wide_out), u"[a\u00E9]");
    EXPECT_EQ(Format(wide_out, std::size(wide_out), u"[%.2s]", wide.get()), 4);
    EXPECT_EQ(std::u16string(wide_out), u"[a\u20AC]");
}

TEST(Formatter, StringAliasingTheOutputStaysInside) {
    char buffer[16] = "abc";
    // The first copy lands on itself. The second starts at index 3, where the terminator is, so
    // the argument's length has to be known before the first unit is written; a copy that looked
    // for the end as it went would chase its own output.
    EXPECT_EQ(Format(buffer, sizeof(buffer), "%s%s!", buffer, buffer), 7);
    EXPECT_STREQ(buffer, "abcabc!");
    EXPECT_EQ(Format(buffer, 4, "%8s", buffer), 8); // overwrites its own argument; reads stay in the block
    EXPECT_EQ(std::strlen(buffer), 3u);
    // Narrow text inside the wide output: u'a' overwrites the 'b' still to be read with a zero, which
    // ends the text; the second pass never reads beyond what the first one measured.
    char16_t wide[8];
    std::memcpy(wide, "abcdefg", 8);
    EXPECT_EQ(Format(wide, std::size(wide), u"%S", reinterpret_cast<const char*>(wide)), 1);
    EXPECT_EQ(std::u16string(wide), u"a");
}

TEST(Formatter, CheckedUsesCandidateOnlyWhenConversionsMatch) {
    // The replacement takes a single int, so a candidate is accepted only if it consumes exactly
    // that. %5.3x and %c qualify because they read an int too, and 7 then prints as 007 after two
    // spaces or as the bell character. A 64-bit, floating point, extra, missing or refused
    // conversion leads back to this text.
    const char16_t* builtin = u"\n  ERROR %d: \n  ";
    const struct {
        const char16_t* candidate;
        const char16_t* expected;
    } rows[] = {
        {u"<E%d>", u"<E7>"},         {u"%5.3x!", u"  007!"}, {u"%c", u"\a"},    {u"%s%s", nullptr},
        {u"%d %d", nullptr},         {u"%lld", nullptr},     {u"%f", nullptr},  {u"%n", nullptr},
        {u"%d%n", nullptr},          {u"%*d", nullptr},      {u"%d%", nullptr}, {u"%", nullptr},
        {u"no conversion", nullptr}, {nullptr, nullptr},
    };
    for (const auto& row : rows) {
        char16_t out[64];
        // A null entry in the table stands for the fallback, the built-in text with 7 filled in.
        const std::u16string expected = row.expected != nullptr ? row.expected : u"\n  ERROR 7: \n  ";
        EXPECT_EQ(FormatChecked(out, std::size(out), row.candidate, builtin, 7),
                  static_cast<std::ptrdiff_t>(expected.size()));
        EXPECT_EQ(std::u16string(out), expected)
            << (row.candidate ? Utf16ToUtf8Lossy(row.candidate) : "null");
    }
}

TEST(Formatter, CheckedTextClassFollowsTheFormatWidth) {
    char16_t wide[64];
    // In a wide format %ls and %s both take wide text, so the candidate is used. Below, %S would
    // take narrow text there, so the built-in format prints instead, which the square brackets
    // show.
    EXPECT_EQ(FormatChecked(wide, std::size(wide), u"(%ls)", u"[%s]", u"x"), 3);
    EXPECT_EQ(std::u16string(wide), u"(x)");
    EXPECT_EQ(FormatChecked(wide, std::size(wide), u"(%S)", u"[%s]", u"x"), 3);
    EXPECT_EQ(std::u16string(wide), u"[x]");
    char narrow[64];
    EXPECT_EQ(
        FormatChecked(narrow, sizeof(narrow), "<%s|%lld|%p>", "[%s %I64d %p]", "a", int64_t{-2}, Address(1)),
        23);
    EXPECT_STREQ(narrow, "<a|-2|0000000000000001>");
    EXPECT_EQ(FormatChecked(narrow, sizeof(narrow), "<%S>", "[%s]", "a"), 3);
    EXPECT_STREQ(narrow, "[a]");
}

TEST(Formatter, CheckedReadsOnlyTheArgumentsGiven) {
    const struct {
        const char* builtin;
        std::vector<TFormatArgument> args;
        const char* expected;
    } rows[] = {
        {"%d %s", {5}, "5 %s"},
        {"%d|%d", {u"x"}, "%d|%d"},
        {"%s|%u", {1.5, 3u}, "%s|3"},
        {"%5.1f|%u", {2.25, 3.0}, "  2.3|%u"},
        {"%*d", {4, 9}, "   9"},
        {"%*d", {int64_t{4}, 9}, "%*d"},
        {"%s", {static_cast<const char*>(nullptr)}, "(null)"},
        {"%p", {"text"}, "%p"},
    };
    for (const auto& row : rows) {
        char out[64];
        EXPECT_EQ(
            FormatCheckedArguments(out, sizeof(out), nullptr, row.builtin, row.args.data(), row.args.size()),
            static_cast<std::ptrdiff_t>(std::strlen(row.expected)));
        EXPECT_STREQ(out, row.expected) << row.builtin;
    }
    char out[8] = "zz";
    // The built-in format gets no exemption: the candidate doesn't match it, and its own %n is
    // then refused, which leaves the text before it and returns -1.
    EXPECT_EQ(FormatChecked(out, sizeof(out), "%d", "ab%n", 1), -1);
    EXPECT_STREQ(out, "ab");
}

// An output that fills the buffer but for its zero stays there; one unit more goes whole to the heap.
TEST(Formatter, WholeOutputLeavesTheBufferOnlyWhenItDoesNotFit) {
    const struct {
        const char16_t* format;
        const char16_t* text;
        bool on_heap;
        const char16_t* expected;
    } rows[] = {
        {u"<%s>", u"abcde", false, u"<abcde>"},
        {u"<%s>", u"abcdef", true, u"<abcdef>"},
        {u"<%s>", u"abcdefghijklmnopqrst", true, u"<abcdefghijklmnopqrst>"},
        {u"<%s>%n", u"abcdefghijklmnopqrst", false, u"<abcdef"}, // refused: what came before, cut
    };
    for (const auto& row : rows) {
        char16_t small[8];
        std::u16string large;
        int calls = 0;
        const std::u16string_view text = FormatWhole(small, large, [&](char16_t* out, std::size_t cap) {
            ++calls;
            return Format(out, cap, row.format, row.text);
        });
        EXPECT_EQ(text, row.expected) << Utf16ToUtf8Lossy(row.text);
        EXPECT_EQ(text.data() == large.data(), row.on_heap);
        EXPECT_EQ(calls, row.on_heap ? 2 : 1);
    }
}

} // namespace
