// The module's printf-style formatter, narrow and wide, with the Windows C runtime's conversions.
//
// Windows meaning throughout: in a wide format %s and %c take char16_t text and %S and %C narrow text
// (the reverse in a narrow format; h forces narrow, l and w wide); integers are LLP64 (no modifier, l
// and I32 are 32-bit; ll, I64, I, z, j and t 64-bit); %p prints 16 upper-case hex digits; a null string
// prints "(null)"; a floating-point value exactly halfway rounds away from zero. Text crossing widths
// goes through the lossy converters (U+FFFD for what cannot be decoded). Refused, with result -1:
// %n, %a, L, positional $, unknown conversions, widths or precisions above INT_MAX, and a format that
// ends inside a conversion; the output then stops where the refusal was met. Widths and precisions
// between kMaxFormatField and INT_MAX, written or passed through *, count as kMaxFormatField: a
// translated text from outside cannot make a conversion longer than that.
//
// Every form writes at most cap - 1 units and a terminating zero, never past cap (cap 0, or a null
// out, writes nothing), and returns the full length of the output as C99 snprintf does: the output
// was cut when the result is at least cap. No printf format attribute: the compiler's checks follow
// glibc, whose l, %s and %S mean something else.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The widest field and the longest precision that one conversion produces: far more than any message
// needs, and small enough that a caller who sizes a buffer from the result never asks for much.
inline constexpr int kMaxFormatField = 4096;

[[nodiscard]] std::ptrdiff_t FormatV(char* out, std::size_t cap, const char* format, va_list args);
[[nodiscard]] std::ptrdiff_t FormatV(char16_t* out, std::size_t cap, const char16_t* format, va_list args);
[[nodiscard]] std::ptrdiff_t Format(char* out, std::size_t cap, const char* format, ...);
[[nodiscard]] std::ptrdiff_t Format(char16_t* out, std::size_t cap, const char16_t* format, ...);

// The whole output of one formatting call, on the heap only when it does not fit in small:
// format_into(out, cap) formats as FormatV does, once into small and, for a longer output, again into
// large at its full length (std::bad_alloc when the heap has no room; small holds the output cut then).
// The view is of small when the output fits or a conversion was refused (then the text before the
// refusal), else of large.
template <typename Char, std::size_t N, typename FormatInto>
[[nodiscard]] std::basic_string_view<Char> FormatWhole(Char (&small)[N], std::basic_string<Char>& large,
                                                       FormatInto format_into) {
    const std::ptrdiff_t length = format_into(small, N);
    if (length < 0)
        return small;
    if (length < static_cast<std::ptrdiff_t>(N))
        return {small, static_cast<std::size_t>(length)};
    large.assign(static_cast<std::size_t>(length), Char(0));
    if (format_into(large.data(), large.size() + 1) < 0)
        large.clear();
    return large;
}

// FormatWhole over FormatV; each pass reads its own copy of args.
template <std::size_t N>
[[nodiscard]] std::u16string_view FormatWholeV(char16_t (&small)[N], std::u16string& large,
                                               const char16_t* format, va_list args) {
    return FormatWhole(small, large, [&](char16_t* out, std::size_t cap) {
        va_list pass;
        va_copy(pass, args);
        const std::ptrdiff_t length = FormatV(out, cap, format, pass);
        va_end(pass);
        return length;
    });
}

// What one conversion reads; %s and %S resolve to narrow or wide text by the format's width.
enum class TFormatClass : uint8_t { Int32, Int64, Double, NarrowText, WideText, Pointer };

// One typed argument of FormatChecked.
struct TFormatArgument {
    TFormatClass kind;
    union {
        uint64_t bits; // integers, zero- or sign-extended from their own width
        double real;
        const char* narrow;
        const char16_t* wide;
        const void* pointer;
    };

    TFormatArgument(int value) : kind(TFormatClass::Int32), bits(static_cast<uint64_t>(int64_t{value})) {}
    TFormatArgument(unsigned value) : kind(TFormatClass::Int32), bits(value) {}
    TFormatArgument(int64_t value) : kind(TFormatClass::Int64), bits(static_cast<uint64_t>(value)) {}
    TFormatArgument(uint64_t value) : kind(TFormatClass::Int64), bits(value) {}
    TFormatArgument(double value) : kind(TFormatClass::Double), real(value) {}
    TFormatArgument(const char* value) : kind(TFormatClass::NarrowText), narrow(value) {}
    TFormatArgument(const char16_t* value) : kind(TFormatClass::WideText), wide(value) {}
    TFormatArgument(const void* value) : kind(TFormatClass::Pointer), pointer(value) {}
};

// For formats from outside (message files, message modules). The candidate is used only when it
// parses wholly, has no * and no refused conversion, and its conversions read, in order, the same
// classes as the built-in format's; otherwise the built-in format is used. Only the count arguments
// given are read: a conversion without an argument, or with one of another class, prints as written.
[[nodiscard]] std::ptrdiff_t FormatCheckedArguments(char* out, std::size_t cap, const char* candidate,
                                                    const char* builtin, const TFormatArgument* args,
                                                    std::size_t count);
[[nodiscard]] std::ptrdiff_t FormatCheckedArguments(char16_t* out, std::size_t cap, const char16_t* candidate,
                                                    const char16_t* builtin, const TFormatArgument* args,
                                                    std::size_t count);

// FormatCheckedArguments over typed arguments: int, unsigned, int64_t, uint64_t, double, const char*,
// const char16_t* or const void*.
template <typename... Args>
[[nodiscard]] std::ptrdiff_t FormatChecked(char* out, std::size_t cap, const char* candidate,
                                           const char* builtin, Args... args) {
    const std::array<TFormatArgument, sizeof...(Args)> list{TFormatArgument(args)...};
    return FormatCheckedArguments(out, cap, candidate, builtin, list.data(), list.size());
}

template <typename... Args>
[[nodiscard]] std::ptrdiff_t FormatChecked(char16_t* out, std::size_t cap, const char16_t* candidate,
                                           const char16_t* builtin, Args... args) {
    const std::array<TFormatArgument, sizeof...(Args)> list{TFormatArgument(args)...};
    return FormatCheckedArguments(out, cap, candidate, builtin, list.data(), list.size());
}
