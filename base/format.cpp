// The module's printf-style formatter: one engine for narrow and wide output, with Windows semantics.
#include "base/format.h"

#include "base/utf_codec.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// ---- Output ----

// Writes the first cap - 1 units and counts them all, so that padding and zeros beyond the bound cost
// nothing: time and memory follow the units kept, not the length reported.
template <typename Char>
class TSink {
public:
    // One unit of cap is held back for the terminator, so cap 1 keeps no text but still ends the
    // string. With cap 0 or a null out nothing is written and the sink only counts.
    TSink(Char* out, std::size_t cap)
        : out_(cap == 0 ? nullptr : out), room_(out_ == nullptr ? 0 : cap - 1) {}

    void PutUnits(const Char* units, uint64_t count) {
        // The full count is added before clipping, so Total reports the length the text would have
        // had in an unbounded block.
        Count(count);
        const std::size_t kept = Keep(count);
        // Leaving here also keeps a null out_ away from memmove, since a sink without a block has
        // no room.
        if (kept == 0)
            return;
        // memmove: a string argument may lie in the output block.
        std::memmove(out_ + written_, units, kept * sizeof(Char));
        written_ += kept;
    }

    void PutAscii(const char* text, uint64_t count) {
        Count(count);
        const std::size_t kept = Keep(count);
        // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended into
        // a wide unit. The loop needs no null check, because kept is 0 when there is no block.
        for (std::size_t i = 0; i < kept; ++i)
            out_[written_ + i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
        written_ += kept;
    }

    void Repeat(Char unit, uint64_t count) {
        Count(count);
        const std::size_t kept = Keep(count);
        if (kept == 0)
            return;
        std::fill_n(out_ + written_, kept, unit);
        written_ += kept;
    }

    // Must follow the last Put or Repeat. written_ is at most cap - 1, so the terminator fits:
    // with cap 4, "hello" leaves "hel" and a zero while Total gives 5.
    void Finish() {
        if (out_ != nullptr)
            out_[written_] = 0;
    }

    std::ptrdiff_t Total() const { return total_; }

private:
    std::size_t Keep(uint64_t count) const {
        // written_ never exceeds room_, so the subtraction cannot wrap. Every writer advances
        // written_ by exactly what this returns, which keeps that true.
        return static_cast<std::size_t>(std::min<uint64_t>(count, room_ - written_));
    }

    // Saturates, so that no format, however many conversions it holds, can wrap the result.
    void Count(uint64_t count) {
        // total_ stays between 0 and PTRDIFF_MAX, so left is exact and the addition below cannot
        // overflow.
        const uint64_t left = static_cast<uint64_t>(PTRDIFF_MAX - total_);
        total_ += static_cast<std::ptrdiff_t>(std::min(count, left));
    }

    Char* out_;
    std::size_t room_;
    std::size_t written_ = 0;
    std::ptrdiff_t total_ = 0;
};

// ---- Conversions ----

enum class TModifier : uint8_t { None, Hh, H, L, Ll, I32, I64, I, Z, J, T, W };

// One parsed conversion. A '*' leaves width or precision at 0 and sets its star flag;
// EmitConversion fills in the number once the argument is read.
struct TSpec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alternate = false;
    bool zero = false;
    bool width_star = false;
    bool precision_star = false;
    // Tells "%.0f" from "%f", which both have precision 0 here; without it the default of 6 digits
    // could not be applied. A bare point as in "%.f" also sets it, with precision 0.
    bool has_precision = false;
    int width = 0;
    int precision = 0;
    TModifier modifier = TModifier::None;
    char conversion = 0;
};

template <typename Char>
bool IsDigit(Char c) {
    return c >= '0' && c <= '9';
}

// Digits up to INT_MAX, capped at kMaxFormatField; false above INT_MAX.
template <typename Char>
bool ParseCount(const Char*& p, int& value) {
    int64_t n = 0;
    for (; IsDigit(*p); ++p) {
        n = n * 10 + (*p - '0');
        if (n > INT_MAX)
            return false;
    }
    value = static_cast<int>(std::min<int64_t>(n, kMaxFormatField));
    return true;
}

template <typename Char>
TModifier ParseModifier(const Char*& p) {
    // The second and third units are looked at only after the ones before them matched, so a
    // format ending inside a modifier is not read past its terminator. The longer spellings are
    // tried first; otherwise "ll" would leave an 'l' where the conversion is expected.
    switch (*p) {
    case 'h':
        if (p[1] == 'h') {
            p += 2;
            return TModifier::Hh;
        }
        ++p;
        return TModifier::H;
    case 'l':
        if (p[1] == 'l') {
            p += 2;
            return TModifier::Ll;
        }
        ++p;
        return TModifier::L;
    case 'I':
        if (p[1] == '3' && p[2] == '2') {
            p += 3;
            return TModifier::I32;
        }
        if (p[1] == '6' && p[2] == '4') {
            p += 3;
            return TModifier::I64;
        }
        ++p;
        return TModifier::I;
    case 'z':
        ++p;
        return TModifier::Z;
    case 'j':
        ++p;
        return TModifier::J;
    case 't':
        ++p;
        return TModifier::T;
    case 'w':
        ++p;
        return TModifier::W;
    default:
        return TModifier::None;
    }
}

// Takes the whole unit as char32_t, so a wide unit whose low byte happens to be a valid letter is
// not mistaken for one. The terminator falls into the default as well, which is how a format
// ending in '%' is refused.
bool IsConversion(char32_t c) {
    switch (c) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
    case 'c':
    case 'C':
    case 's':
    case 'S':
    case 'p':
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case '%':
        return true;
    default: // n, a, A and everything unknown are refused
        return false;
    }
}

// Parses one conversion; p points after the '%' and, on success, moves past the conversion.
// Refused (false): an unknown or refused conversion, L, $, a count above INT_MAX, or the end.
template <typename Char>
bool ParseSpec(const Char*& p, TSpec& spec) {
    // Inside the switch, continue steps to the next flag, while break leaves only the switch and
    // reaches the break that ends the loop. Flags may repeat and come in any order. Zeros are
    // taken here before the width is parsed: "%08d" gives the zero flag and width 8.
    for (;; ++p) {
        switch (*p) {
        case '-':
            spec.left = true;
            continue;
        case '+':
            spec.plus = true;
            continue;
        case ' ':
            spec.space = true;
            continue;
        case '#':
            spec.alternate = true;
            continue;
        case '0':
            spec.zero = true;
            continue;
        default:
            break;
        }
        break;
    }
    if (*p == '*') {
        spec.width_star = true;
        ++p;
    } else if (!ParseCount(p, spec.width)) {
        return false;
    }
    if (*p == '.') {
        ++p;
        spec.has_precision = true;
        if (*p == '*') {
            spec.precision_star = true;
            ++p;
        } else if (!ParseCount(p, spec.precision)) {
            return false;
        }
    }
    spec.modifier = ParseModifier(p);
    const Char c = *p;
    if (!IsConversion(static_cast<char32_t>(c)))
        return false;
    // The narrowing loses nothing, since IsConversion has accepted only ASCII letters and '%'.
    spec.conversion = static_cast<char>(c);
    ++p;
    return true;
}

// strchr also finds the string's terminator, so c must not be 0. A spec that ParseSpec accepted
// satisfies this; IsFloat depends on it too.
bool IsInteger(char c) {
    return std::strchr("diuoxX", c) != nullptr;
}
bool IsFloat(char c) {
    return std::strchr("fFeEgG", c) != nullptr;
}

// A plain l is absent because long has 32 bits on Windows: "%ld" reads an Int32, "%lld" and "%Id"
// an Int64. The answer decides both how much is read from the arguments and whether EmitInteger
// narrows the value.
bool Is64Bit(TModifier m) {
    return m == TModifier::Ll || m == TModifier::I64 || m == TModifier::I || m == TModifier::Z ||
           m == TModifier::J || m == TModifier::T;
}

// Whether %c/%C or %s/%S take wide text in a format of the given width.
bool TakesWide(const TSpec& spec, bool wide_format) {
    // An explicit h, l or w settles the width and overrides the letter's case. Without one, the
    // lower-case letter takes the format's own width and the upper-case letter the other: "%S" is
    // wide in a narrow format and narrow in a wide one.
    if (spec.modifier == TModifier::H)
        return false;
    if (spec.modifier == TModifier::L || spec.modifier == TModifier::W)
        return true;
    const bool upper = spec.conversion == 'S' || spec.conversion == 'C';
    return wide_format != upper;
}

// What the conversion's value reads; false for %%, which reads nothing.
bool ValueClass(const TSpec& spec, bool wide_format, TFormatClass& out) {
    // TReadScanner and EmitConversion both take the class from here, so what is checked and what
    // is read agree for the value. out is left untouched for '%'.
    const char c = spec.conversion;
    if (c == '%')
        return false;
    if (IsInteger(c))
        out = Is64Bit(spec.modifier) ? TFormatClass::Int64 : TFormatClass::Int32;
    else if (c == 'c' || c == 'C')
        out = TFormatClass::Int32;
    else if (c == 's' || c == 'S')
        out = TakesWide(spec, wide_format) ? TFormatClass::WideText : TFormatClass::NarrowText;
    else if (c == 'p')
        out = TFormatClass::Pointer;
    else
        out = TFormatClass::Double;
    return true;
}

// ---- Argument sources ----

struct TValue {
    // Integers and characters use bits, floating-point values real, and strings and %p pointer;
    // the class passed to Read tells which one is set.
    uint64_t bits = 0;
    double real = 0;
    const void* pointer = nullptr;
};

// A va_list: every read succeeds.
struct TVaSource {
    va_list args;

    // Nothing can verify that the caller passed what the format names, so the class must be right:
    // a wrong one makes va_arg undefined and also shifts every later argument.
    bool Read(TFormatClass cls, TValue& value) {
        switch (cls) {
        case TFormatClass::Int32:
            // Read as int because variadic calls promote char and short. The value is
            // zero-extended here, and EmitInteger restores the sign when the conversion is a
            // signed one.
            value.bits = static_cast<uint32_t>(va_arg(args, int));
            break;
        case TFormatClass::Int64:
            value.bits = static_cast<uint64_t>(va_arg(args, int64_t));
            break;
        case TFormatClass::Double:
            value.real = va_arg(args, double);
            break;
        case TFormatClass::NarrowText:
            value.pointer = va_arg(args, const char*);
            break;
        case TFormatClass::WideText:
            value.pointer = va_arg(args, const char16_t*);
            break;
        case TFormatClass::Pointer:
            value.pointer = va_arg(args, const void*);
            break;
        }
        return true;
    }
};

// Typed arguments: each read takes the next one; a missing one, or one of another class, fails.
struct TTypedSource {
    const TFormatArgument* args;
    std::size_t count;
    std::size_t next = 0;

    bool Read(TFormatClass cls, TValue& value) {
        if (next >= count)
            return false;
        // The position moves on before the class is compared, so a mismatched argument is used up
        // and the next conversion still gets its own.
        const TFormatArgument& arg = args[next++];
        if (arg.kind != cls)
            return false;
        switch (cls) {
        case TFormatClass::Int32:
        case TFormatClass::Int64:
            value.bits = arg.bits;
            break;
        case TFormatClass::Double:
            value.real = arg.real;
            break;
        case TFormatClass::NarrowText:
            value.pointer = arg.narrow;
            break;
        case TFormatClass::WideText:
            value.pointer = arg.wide;
            break;
        case TFormatClass::Pointer:
            value.pointer = arg.pointer;
            break;
        }
        return true;
    }
};

// ---- Padded layout of numbers ----

// A run of ASCII text, or fill repeated size times when text is null.
struct TPiece {
    const char* text;
    uint64_t size;
    char fill;
};

// Collects a number's parts without copying them, so that the total size is known before the
// padding is written. The pieces point into the caller's buffers, which must live until EmitLayout
// returns.
struct TLayout {
    // Two characters suffice: either one sign or "0x". The two do not meet, because x and X are
    // unsigned conversions.
    char prefix[2] = {};
    int prefix_size = 0;
    // LayFixed is the longest user with up to six pieces: integer digits, their zeros, the point,
    // leading zeros, fraction digits and trailing zeros. Empty pieces are not stored.
    TPiece pieces[8] = {};
    int piece_count = 0;
    bool zero_pad = true; // whether the 0 flag may pad between prefix and body

    void AddPrefix(char c) { prefix[prefix_size++] = c; }
    void AddText(const char* text, uint64_t size) {
        if (size != 0)
            pieces[piece_count++] = {text, size, 0};
    }
    void AddFill(char fill, uint64_t size) {
        if (size != 0)
            pieces[piece_count++] = {nullptr, size, fill};
    }
    uint64_t Size() const {
        uint64_t size = static_cast<uint64_t>(prefix_size);
        for (int i = 0; i < piece_count; ++i)
            size += pieces[i].size;
        return size;
    }
};

template <typename Char>
void EmitLayout(TSink<Char>& sink, const TSpec& spec, const TLayout& layout) {
    const uint64_t size = layout.Size();
    // The comparison comes before the subtraction, which is unsigned and would wrap for a number
    // longer than its field.
    const uint64_t pad = static_cast<uint64_t>(spec.width) > size ? spec.width - size : 0;
    // The '-' flag beats the 0 flag. Zeros go between prefix and body: "%08.3f" of -1.5 has size 6
    // and pad 2, giving "-001.500" and not "00-1.500".
    const bool zeros = spec.zero && !spec.left && layout.zero_pad;
    if (!spec.left && !zeros)
        sink.Repeat(' ', pad);
    sink.PutAscii(layout.prefix, static_cast<uint64_t>(layout.prefix_size));
    if (zeros)
        sink.Repeat('0', pad);
    for (int i = 0; i < layout.piece_count; ++i) {
        const TPiece& piece = layout.pieces[i];
        if (piece.text != nullptr)
            sink.PutAscii(piece.text, piece.size);
        else
            sink.Repeat(static_cast<Char>(piece.fill), piece.size);
    }
    if (spec.left)
        sink.Repeat(' ', pad);
}

// ---- Integers ----

template <typename Char>
void EmitInteger(TSink<Char>& sink, TSpec spec, uint64_t bits) {
    const char c = spec.conversion;
    const bool is_signed = c == 'd' || c == 'i';
    // Narrow the value to the modifier's width; p and the 64-bit modifiers keep all bits.
    if (c != 'p' && !Is64Bit(spec.modifier)) {
        // Signed values are sign-extended to 64 bits after the cut, so one test for negative
        // serves every width. For an argument of 200, "%hhd" cuts to -56 while "%hhu" stays 200.
        if (spec.modifier == TModifier::Hh)
            bits = is_signed ? static_cast<uint64_t>(int64_t{static_cast<int8_t>(bits)})
                             : static_cast<uint8_t>(bits);
        else if (spec.modifier == TModifier::H)
            bits = is_signed ? static_cast<uint64_t>(int64_t{static_cast<int16_t>(bits)})
                             : static_cast<uint16_t>(bits);
        else
            bits = is_signed ? static_cast<uint64_t>(int64_t{static_cast<int32_t>(bits)})
                             : static_cast<uint32_t>(bits);
    }
    bool negative = false;
    uint64_t magnitude = bits;
    if (is_signed && static_cast<int64_t>(bits) < 0) {
        negative = true;
        // Negating in unsigned arithmetic also handles the smallest int64_t, whose magnitude of
        // 2^63 has no signed counterpart.
        magnitude = 0 - bits;
    }
    if (c == 'p') {
        // 16 upper-case digits, no prefix, like %.16I64X.
        spec.has_precision = true;
        spec.precision = 16;
        spec.alternate = false;
    }

    // A 64-bit value has at most 22 digits, reached in octal. Zeros asked for by the precision
    // become a fill piece and do not use this buffer, so a huge precision is harmless to it.
    char digits[24];
    int size = 0;
    const unsigned base = c == 'o' ? 8 : (c == 'x' || c == 'X' || c == 'p') ? 16 : 10;
    const char* alphabet = c == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // Digits come out lowest first and are reversed afterwards. Zero produces none here; whether
    // it gets a '0' is decided by the precision below.
    for (uint64_t v = magnitude; v != 0; v /= base)
        digits[size++] = alphabet[v % base];
    std::reverse(digits, digits + size);

    TLayout layout;
    uint64_t min_digits = 1;
    if (spec.has_precision) {
        min_digits = static_cast<uint64_t>(spec.precision);
        // A given precision switches off zero padding for integers: "%08.3d" of 5 gives five
        // spaces and "005".
        layout.zero_pad = false;
    }
    // Zero with an explicit precision of 0 prints no digits at all, though sign and padding
    // remain. Without a precision min_digits is 1 and a single '0' appears.
    if (magnitude == 0 && min_digits == 0)
        size = 0;
    else if (magnitude == 0)
        digits[size++] = '0';
    uint64_t zeros = min_digits > static_cast<uint64_t>(size) ? min_digits - size : 0;
    // For octal, # guarantees a leading zero but adds none where one is already there: 8 gives
    // "010", "%#.3o" of 8 also gives "010", and 0 stays "0". With precision 0, the value 0 has no
    // digits and gets its '0' here.
    if (c == 'o' && spec.alternate && zeros == 0 && (size == 0 || digits[0] != '0'))
        zeros = 1;

    // '+' wins over the space flag, and unsigned conversions ignore both.
    if (negative)
        layout.AddPrefix('-');
    else if (is_signed && spec.plus)
        layout.AddPrefix('+');
    else if (is_signed && spec.space)
        layout.AddPrefix(' ');
    // Zero gets no "0x", as in C. The letter follows the conversion's case, so "%#X" of 255 gives
    // "0XFF".
    if ((c == 'x' || c == 'X') && spec.alternate && magnitude != 0) {
        layout.AddPrefix('0');
        layout.AddPrefix(c);
    }
    layout.AddFill('0', zeros);
    layout.AddText(digits, static_cast<uint64_t>(size));
    EmitLayout(sink, spec, layout);
}

// ---- Floating point ----

// A non-negative value as significant digits d0.d1d2... times 10^exponent, without trailing zeros;
// count 0 is the value zero.
struct TDecimal {
    // ExactDecimal stores up to 767 digits. Only the first count entries are set; the layout
    // functions supply any further zeros as fill pieces.
    char digits[800];
    int count = 0;
    int exponent = 0;

    char DigitAt(int64_t index) const { return index >= 0 && index < count ? digits[index] : '0'; }
};

// 766 digits after the point hold every double exactly, so rounding these digits is exact.
void ExactDecimal(double magnitude, TDecimal& d) {
    // Room for a digit, the point, 766 digits and an exponent of at most five characters such as
    // "e-308", 773 in all.
    char text[800];
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof(text), magnitude, std::chars_format::scientific, 766);
    assert(r.ec == std::errc{});
    const char* e = std::find(text, r.ptr, 'e');
    d.count = 0;
    d.digits[d.count++] = text[0];
    for (const char* p = text + 2; p < e; ++p)
        d.digits[d.count++] = *p;
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over first.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
    d.exponent = exponent;
    // Dropping trailing zeros keeps count small for simple values and lets %g tell how many digits
    // matter. The value zero loses its only digit here and ends with count 0.
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
    if (d.count == 0)
        d.exponent = 0;
}

// Keeps keep significant digits; the first dropped digit decides, so a value exactly halfway rounds
// away from zero.
void RoundDecimal(TDecimal& d, int64_t keep) {
    // Nothing is dropped when the value has no more digits than asked for; the layout functions
    // pad the rest with zeros.
    if (keep >= d.count)
        return;
    // A negative keep means that even the first digit lies below the first dropped place, so the
    // value is under a tenth of the last shown unit and cannot round up. "%.0f" of 0.05 has
    // exponent -2 and keep -1, and gives 0.
    if (keep < 0) {
        d.count = 0;
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.count = static_cast<int>(keep);
    if (up) {
        // The carry passes over nines, which would become zeros and are therefore cut. Keeping
        // three digits of 1.996 turns 1, 9, 9 into the single digit 2.
        int i = d.count - 1;
        while (i >= 0 && d.digits[i] == '9')
            --i;
        if (i < 0) {
            // All kept digits were nines, or none were kept: 9.96 to two digits becomes 1 with
            // exponent 1, that is 10. With keep 0, "%.0f" of 0.5 comes here as well and gives 1.
            d.digits[0] = '1';
            d.count = 1;
            ++d.exponent;
        } else {
            ++d.digits[i];
            d.count = i + 1;
        }
    }
    // Rounding down can expose zeros, as when 1.002 is cut to three digits. If nothing is left,
    // count is 0 but exponent keeps its old value, so users must test count before trusting the
    // exponent.
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
}

// [integer digits][.][fraction digits], with precision fraction digits.
void LayFixed(TLayout& layout, const TDecimal& d, uint64_t precision, bool point) {
    if (d.count == 0 || d.exponent < 0) {
        layout.AddText("0", 1);
    } else {
        // Digits beyond those stored are zeros: 1500 is held as "15" with exponent 3, so the
        // integer part takes four places, two from the digits and two from the fill.
        const uint64_t integer_size = static_cast<uint64_t>(d.exponent) + 1;
        const uint64_t shown = std::min<uint64_t>(integer_size, static_cast<uint64_t>(d.count));
        layout.AddText(d.digits, shown);
        layout.AddFill('0', integer_size - shown);
    }
    if (point)
        layout.AddText(".", 1);
    if (d.count == 0) {
        layout.AddFill('0', precision);
        return;
    }
    // Zeros between the point and the first significant digit: 0.00123 has exponent -3 and gets
    // two. The bound by precision keeps the subtractions below from wrapping.
    const uint64_t leading =
        std::min<uint64_t>(precision, d.exponent < -1 ? static_cast<uint64_t>(-d.exponent - 1) : 0);
    // Index of the first digit after the point. For 12.5 with precision 3 the exponent is 1, so
    // the fraction starts at index 2, shows one digit and is filled with two zeros: "12.500".
    const int64_t first = std::max(d.exponent + 1, 0);
    const uint64_t available = d.count > first ? static_cast<uint64_t>(d.count - first) : 0;
    const uint64_t shown = std::min(available, precision - leading);
    layout.AddFill('0', leading);
    layout.AddText(d.digits + first, shown);
    layout.AddFill('0', precision - leading - shown);
}

// d[.ddd]e+XX, at least two exponent digits.
void LayScientific(TLayout& layout, const TDecimal& d, uint64_t precision, bool point, char e,
                   char* exponent_text) {
    layout.AddText(d.count == 0 ? "0" : d.digits, 1);
    if (point)
        layout.AddText(".", 1);
    const uint64_t shown =
        std::min<uint64_t>(precision, d.count > 1 ? static_cast<uint64_t>(d.count - 1) : 0);
    layout.AddText(d.digits + 1, shown);
    layout.AddFill('0', precision - shown);
    // Rounding may leave an old exponent behind when no digit remains, so zero is given exponent 0
    // explicitly.
    const int exponent = d.count == 0 ? 0 : d.exponent;
    // The text goes into the caller's buffer because the layout keeps a pointer to it after this
    // function returns. A double needs at most five characters here, such as "e+308".
    char* p = exponent_text;
    *p++ = e;
    *p++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10)
        *p++ = '0';
    p = std::to_chars(p, exponent_text + 8, magnitude).ptr;
    layout.AddText(exponent_text, static_cast<uint64_t>(p - exponent_text));
}

template <typename Char>
void EmitFloat(TSink<Char>& sink, const TSpec& spec, double value) {
    const char c = spec.conversion;
    const bool upper = c == 'F' || c == 'E' || c == 'G';
    TLayout layout;
    // signbit and not a comparison with 0, so that negative zero prints as "-0.000000" and a NaN
    // shows its sign bit too.
    if (std::signbit(value))
        layout.AddPrefix('-');
    else if (spec.plus)
        layout.AddPrefix('+');
    else if (spec.space)
        layout.AddPrefix(' ');
    if (!std::isfinite(value)) {
        // As glibc: inf and nan, upper-case for F, E and G, padded with spaces only.
        layout.AddText(std::isinf(value) ? (upper ? "INF" : "inf") : (upper ? "NAN" : "nan"), 3);
        layout.zero_pad = false;
        EmitLayout(sink, spec, layout);
        return;
    }

    TDecimal d;
    ExactDecimal(std::fabs(value), d);
    const uint64_t precision = spec.has_precision ? static_cast<uint64_t>(spec.precision) : 6;
    char exponent_text[8];
    if (c == 'f' || c == 'F') {
        // The digits to keep are those before the point plus the precision. 123.456 with "%.1f"
        // has exponent 2, so four digits are kept and 1235 is laid out as "123.5". For values
        // below 1 the sum may be 0 or negative, which RoundDecimal accepts.
        RoundDecimal(d, int64_t{d.exponent} + 1 + static_cast<int64_t>(precision));
        LayFixed(layout, d, precision, precision != 0 || spec.alternate);
    } else if (c == 'e' || c == 'E') {
        RoundDecimal(d, static_cast<int64_t>(precision) + 1);
        LayScientific(layout, d, precision, precision != 0 || spec.alternate, upper ? 'E' : 'e',
                      exponent_text);
    } else {
        const uint64_t significant = precision == 0 ? 1 : precision;
        // Rounding comes before the choice of style because it can raise the exponent: 999999.5
        // with "%g" rounds to 1 with exponent 6, which no longer fits six significant digits and
        // prints as "1e+06".
        RoundDecimal(d, static_cast<int64_t>(significant));
        const int64_t x = d.count == 0 ? 0 : d.exponent;
        const bool fixed = static_cast<int64_t>(significant) > x && x >= -4;
        // Without #, trailing zeros go, and the point with them when no fraction digit is left.
        uint64_t fraction = fixed ? significant - 1 - x : significant - 1;
        if (!spec.alternate) {
            // Counts the stored digits that fall after the point. 0.0001 has one digit and x = -4,
            // giving 4 fraction places; 100000 has one digit and x = 5, giving a negative number
            // that becomes 0, so no point is printed.
            const int64_t kept = fixed ? int64_t{d.count} - 1 - x : int64_t{d.count} - 1;
            fraction = kept > 0 ? static_cast<uint64_t>(kept) : 0;
        }
        const bool point = fraction != 0 || spec.alternate;
        if (fixed)
            LayFixed(layout, d, fraction, point);
        else
            LayScientific(layout, d, fraction, point, upper ? 'E' : 'e', exponent_text);
    }
    EmitLayout(sink, spec, layout);
}

// ---- Text ----

// Pads units already in the output's width, as Windows does: the 0 flag pads text with zeros too.
template <typename Char>
void EmitPaddingBefore(TSink<Char>& sink, const TSpec& spec, uint64_t size) {
    // size counts output units, not characters. "%05s" of "ab" gives "000ab"; with '-' the padding
    // is left to EmitPaddingAfter, which uses spaces whatever the 0 flag says.
    if (!spec.left && static_cast<uint64_t>(spec.width) > size)
        sink.Repeat(spec.zero ? '0' : ' ', spec.width - size);
}

template <typename Char>
void EmitPaddingAfter(TSink<Char>& sink, const TSpec& spec, uint64_t size) {
    if (spec.left && static_cast<uint64_t>(spec.width) > size)
        sink.Repeat(' ', spec.width - size);
}

// A code point in the output's width: UTF-8 bytes or UTF-16 units.
int EncodeUnits(char32_t code_point, char* out) {
    char* next = out;
    // A code point that cannot be encoded yields length 0. EmitText ends the string there, and
    // EmitCharacter then writes nothing but padding.
    if (EncodeUtf8(code_point, out, 4, &next) != kCodecOk)
        return 0;
    return static_cast<int>(next - out);
}

int EncodeUnits(char32_t code_point, char16_t* out) {
    if (code_point < 0x10000) {
        out[0] = static_cast<char16_t>(code_point);
        return 1;
    }
    // Above U+FFFF the code point becomes a surrogate pair: for U+1F600 the offset is 0xF600,
    // whose upper bits give 0xD83D and lower ten bits 0xDE00. out needs room for two units.
    out[0] = static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF));
    return 2;
}

// The two overloads let the templates below choose the decoder by the argument's unit type. Both
// move p past what they decoded.
char32_t NextCodePoint(const char*& p) {
    return NextCodePointUtf8Lossy(p);
}
char32_t NextCodePoint(const char16_t*& p) {
    return NextCodePointUtf16Lossy(p);
}

// One step over at most the units left before end, so that a second pass never reads past what the
// first one measured, even when the output overwrites the argument.
template <typename Source>
char32_t NextCodePointBefore(const Source*& p, const Source* end) {
    constexpr std::ptrdiff_t kLongest = std::is_same_v<Source, char> ? 4 : 2;
    // One element longer than the longest sequence and zero-filled, so the decoder finds a
    // terminator even when fewer units remain before end.
    Source local[kLongest + 1] = {};
    const std::ptrdiff_t take = std::min(kLongest, end - p);
    std::copy(p, p + take, local);
    const Source* q = local;
    const char32_t code_point = NextCodePoint(q);
    p += q - local;
    return code_point;
}

// A string argument: same width copied as it stands, the other width converted character by
// character. The precision counts output units and never cuts a converted character; the argument is
// read no further than the precision needs.
template <typename Char, typename Source>
void EmitText(TSink<Char>& sink, const TSpec& spec, const Source* text) {
    // A null argument prints as "(null)" in the argument's own width and then obeys precision and
    // padding like any string: "%.3s" gives "(nu".
    static constexpr Source kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
    if (text == nullptr)
        text = kNull;
    // With a precision, the argument needs no terminator within that many units, because the loops
    // test the limit before they read.
    const uint64_t limit = spec.has_precision ? static_cast<uint64_t>(spec.precision) : UINT64_MAX;
    if constexpr (std::is_same_v<Char, Source>) {
        uint64_t size = 0;
        while (size < limit && text[size] != 0)
            ++size;
        EmitPaddingBefore(sink, spec, size);
        sink.PutUnits(text, size);
        EmitPaddingAfter(sink, spec, size);
    } else {
        Char units[4];
        uint64_t size = 0;
        // The first pass only measures: padding on the left has to be written before the text, so
        // the converted size must be known first. end stops after the last character that fits.
        const Source* end = text;
        while (size < limit) {
            const Source* q = end;
            const char32_t code_point = NextCodePoint(q);
            const uint64_t n = code_point == 0 ? 0 : static_cast<uint64_t>(EncodeUnits(code_point, units));
            // A character is taken whole or not at all. With precision 4 and two wide euro signs
            // of three UTF-8 bytes each, the first fits and the second would need 6, so three
            // bytes are written.
            if (n == 0 || size + n > limit)
                break;
            size += n;
            end = q;
        }
        EmitPaddingBefore(sink, spec, size);
        for (const Source* p = text; p < end;) {
            // The text is decoded again instead of being stored, so no buffer is needed. If
            // writing the output has changed the argument in the meantime, the bound at end still
            // holds and a zero ends the loop.
            const char32_t code_point = NextCodePointBefore(p, end);
            if (code_point == 0)
                break;
            sink.PutUnits(units, static_cast<uint64_t>(EncodeUnits(code_point, units)));
        }
        EmitPaddingAfter(sink, spec, size);
    }
}

// A character argument: a unit of its own width (8 or 16 bits of the int read), converted when the
// widths differ.
template <typename Char>
void EmitCharacter(TSink<Char>& sink, const TSpec& spec, uint64_t bits, bool wide_argument) {
    Char units[4];
    int size = 1;
    if (wide_argument == std::is_same_v<Char, char16_t>) {
        // Equal widths copy the unit without checking it, so half of a surrogate pair or a single
        // UTF-8 byte passes through, and two such conversions in a row can build a whole
        // character. A zero unit is written too and counts as one.
        units[0] = static_cast<Char>(bits);
    } else if (wide_argument) {
        const char16_t text[2] = {static_cast<char16_t>(bits), 0};
        const char16_t* p = text;
        // Zero is kept from the decoder, which would see an empty string, and is encoded as the
        // character U+0000.
        const char32_t code_point = text[0] == 0 ? 0 : NextCodePointUtf16Lossy(p);
        size = EncodeUnits(code_point, units);
    } else {
        const char text[2] = {static_cast<char>(bits), 0};
        const char* p = text;
        const char32_t code_point = text[0] == 0 ? 0 : NextCodePointUtf8Lossy(p);
        size = EncodeUnits(code_point, units);
    }
    EmitPaddingBefore(sink, spec, static_cast<uint64_t>(size));
    sink.PutUnits(units, static_cast<uint64_t>(size));
    EmitPaddingAfter(sink, spec, static_cast<uint64_t>(size));
}

// ---- The engine ----

enum class TOutcome { Done, AsWritten, Refused };

template <typename Char, typename Source>
TOutcome EmitConversion(TSink<Char>& sink, TSpec spec, Source& source) {
    constexpr bool kWideFormat = std::is_same_v<Char, char16_t>;
    if (spec.conversion == '%') {
        const Char percent = '%';
        sink.PutUnits(&percent, 1);
        return TOutcome::Done;
    }
    // Arguments are read in order: * width, * precision, value. Each is read even after a mismatch,
    // so that every conversion of a checked format keeps its own argument.
    bool matched = true;
    TValue width;
    TValue precision;
    if (spec.width_star)
        matched &= source.Read(TFormatClass::Int32, width);
    if (spec.precision_star)
        matched &= source.Read(TFormatClass::Int32, precision);
    TFormatClass cls{};
    ValueClass(spec, kWideFormat, cls);
    TValue value;
    matched &= source.Read(cls, value);
    if (!matched)
        return TOutcome::AsWritten;
    if (spec.width_star) {
        const int32_t w = static_cast<int32_t>(width.bits);
        if (w == INT_MIN)
            return TOutcome::Refused;
        spec.left |= w < 0;
        spec.width = std::min(w < 0 ? -w : w, kMaxFormatField);
    }
    if (spec.precision_star) {
        const int32_t p = static_cast<int32_t>(precision.bits);
        spec.has_precision = p >= 0;
        spec.precision = std::clamp(p, 0, kMaxFormatField);
    }

    const char c = spec.conversion;
    if (IsInteger(c) || c == 'p') {
        EmitInteger(sink, spec, c == 'p' ? reinterpret_cast<uintptr_t>(value.pointer) : value.bits);
    } else if (IsFloat(c)) {
        EmitFloat(sink, spec, value.real);
    } else if (c == 'c' || c == 'C') {
        EmitCharacter(sink, spec, value.bits, TakesWide(spec, kWideFormat));
    } else if (cls == TFormatClass::WideText) {
        EmitText(sink, spec, static_cast<const char16_t*>(value.pointer));
    } else {
        EmitText(sink, spec, static_cast<const char*>(value.pointer));
    }
    return TOutcome::Done;
}

// Alternates literal runs with conversions. It returns the full length without the terminator,
// which may exceed what cap allowed, or -1 for a null or refused format. The output is terminated
// on each path if there is a block.
template <typename Char, typename Source>
std::ptrdiff_t Run(Char* out, std::size_t cap, const Char* format, Source& source) {
    TSink<Char> sink(out, cap);
    if (format == nullptr) {
        sink.Finish();
        return -1;
    }
    const Char* p = format;
    for (;;) {
        const Char* literal = p;
        while (*p != 0 && *p != '%')
            ++p;
        sink.PutUnits(literal, static_cast<uint64_t>(p - literal));
        if (*p == 0)
            break;
        // Remembers the '%' so that a conversion with an unsuitable argument can be copied out
        // exactly as the format spells it.
        const Char* written = p++;
        TSpec spec;
        TOutcome outcome = ParseSpec(p, spec) ? EmitConversion(sink, spec, source) : TOutcome::Refused;
        // Text produced before the refused conversion stays in the block: "abc%n" leaves "abc" and
        // returns -1.
        if (outcome == TOutcome::Refused) {
            sink.Finish();
            return -1;
        }
        if (outcome == TOutcome::AsWritten)
            sink.PutUnits(written, static_cast<uint64_t>(p - written));
    }
    sink.Finish();
    return sink.Total();
}

// ---- Checking a candidate format ----

// The classes a format reads, one at a time.
template <typename Char>
class TReadScanner {
public:
    explicit TReadScanner(const Char* format) : p_(format) {}

    enum TStep { kRead, kEnd, kRefused };

    TStep Next(TFormatClass& cls) {
        // Loops until a conversion queues at least one read, since %% queues none. Reads already
        // queued are handed out before parsing goes on.
        while (next_ == pending_) {
            while (*p_ != 0 && *p_ != '%')
                ++p_;
            if (*p_ == 0)
                return kEnd;
            ++p_;
            TSpec spec;
            if (!ParseSpec(p_, spec))
                return kRefused;
            // The queue is used up here, so it restarts at index 0. One conversion adds at most
            // three entries, in the order EmitConversion reads them: width, precision, value.
            next_ = pending_ = 0;
            star_ |= spec.width_star || spec.precision_star;
            if (spec.width_star)
                reads_[pending_++] = TFormatClass::Int32;
            if (spec.precision_star)
                reads_[pending_++] = TFormatClass::Int32;
            if (ValueClass(spec, std::is_same_v<Char, char16_t>, reads_[pending_]))
                ++pending_;
        }
        cls = reads_[next_++];
        return kRead;
    }

    // Stays true once a '*' has been parsed, so the caller can ask after each step.
    bool SawStar() const { return star_; }

private:
    const Char* p_;
    TFormatClass reads_[3] = {};
    int pending_ = 0;
    int next_ = 0;
    bool star_ = false;
};

// Walks both formats in step and accepts the candidate if they read the same classes in the same
// order. Literal text, flags, widths and letters of the same class may differ: "%5s=%i" matches
// "%s: %d", while "%d %s" does not.
template <typename Char>
bool CandidateMatches(const Char* candidate, const Char* builtin) {
    if (candidate == nullptr || builtin == nullptr)
        return false;
    TReadScanner<Char> own(candidate);
    TReadScanner<Char> reference(builtin);
    for (;;) {
        TFormatClass a{};
        TFormatClass b{};
        const auto step_a = own.Next(a);
        const auto step_b = reference.Next(b);
        if (step_a == TReadScanner<Char>::kRefused || step_b == TReadScanner<Char>::kRefused || own.SawStar())
            return false;
        // A conversion too many or too few shows up as one format ending while the other still
        // reads, so the step kinds differ.
        if (step_a != step_b || (step_a == TReadScanner<Char>::kRead && a != b))
            return false;
        if (step_a == TReadScanner<Char>::kEnd)
            return true;
    }
}

template <typename Char>
std::ptrdiff_t FormatCheckedImpl(Char* out, std::size_t cap, const Char* candidate, const Char* builtin,
                                 const TFormatArgument* args, std::size_t count) {
    TTypedSource source{args, count};
    // An unsuitable or null candidate falls back silently to the built-in format, and the result
    // does not tell which was used. The built-in one is still read against the typed arguments, so
    // a mismatch there is copied as written.
    return Run(out, cap, CandidateMatches(candidate, builtin) ? candidate : builtin, source);
}

} // namespace

std::ptrdiff_t FormatV(char* out, std::size_t cap, const char* format, va_list args) {
    TVaSource source;
    // Works on a copy, so the caller's va_list stays where it was and may be used again; the
    // caller still ends its own.
    va_copy(source.args, args);
    const std::ptrdiff_t result = Run(out, cap, format, source);
    va_end(source.args);
    return result;
}

std::ptrdiff_t FormatV(char16_t* out, std::size_t cap, const char16_t* format, va_list args) {
    TVaSource source;
    va_copy(source.args, args);
    const std::ptrdiff_t result = Run(out, cap, format, source);
    va_end(source.args);
    return result;
}

std::ptrdiff_t Format(char* out, std::size_t cap, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The type of out and format selects the narrow FormatV here and the wide one in the overload
    // below.
    const std::ptrdiff_t result = FormatV(out, cap, format, args);
    va_end(args);
    return result;
}

std::ptrdiff_t Format(char16_t* out, std::size_t cap, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const std::ptrdiff_t result = FormatV(out, cap, format, args);
    va_end(args);
    return result;
}

std::ptrdiff_t FormatCheckedArguments(char* out, std::size_t cap, const char* candidate, const char* builtin,
                                      const TFormatArgument* args, std::size_t count) {
    // Both overloads pass on unchanged; the unit type picks the instance, and with it whether a
    // plain %s expects a narrow or a wide argument.
    return FormatCheckedImpl(out, cap, candidate, builtin, args, count);
}

std::ptrdiff_t FormatCheckedArguments(char16_t* out, std::size_t cap, const char16_t* candidate,
                                      const char16_t* builtin, const TFormatArgument* args,
                                      std::size_t count) {
    return FormatCheckedImpl(out, cap, candidate, builtin, args, count);
}
