// Windows code-page conversions over glibc's iconv, with the CP1252 fix-up and UTF-8 by the own encoder.
#include "base/platform/codepage.h"

#include "base/ascii_case.h"
#include "base/utf_codec.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <new>

namespace {

static_assert(std::endian::native == std::endian::little, "char16_t text is UTF-16LE in memory");

constexpr char kUtf16Le[] = "UTF-16LE"; // no byte-order mark, unlike "UTF-16"
constexpr char kDefaultChar = '?';

// How one code page converts.
struct TCodePageForm {
    enum Kind { kUtf16, kUtf8, kIconv } kind = kUtf8;
    char iconv_name[64] = {};
    // glibc's CP1252 lacks 81 8D 8F 90 9D, which Windows maps to the C1 controls of the same value.
    bool cp1252_holes = false;
};

bool IsCp1252Hole(unsigned value) {
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

TCodePageForm FormOfCodePage(UINT code_page) {
    TCodePageForm form;
    switch (code_page) {
    case 1200:
        form.kind = TCodePageForm::kUtf16;
        return form;
    case CP_UTF8:
        form.kind = TCodePageForm::kUtf8;
        return form;
    case 28591:
        std::strcpy(form.iconv_name, "ISO-8859-1");
        break;
    case 932:
        // CP932, not SHIFT_JIS or SJIS: those turn 0x5C into a yen sign and 0x7E into an overline.
        std::strcpy(form.iconv_name, "CP932");
        break;
    case 1252:
        std::strcpy(form.iconv_name, "CP1252");
        form.cp1252_holes = true;
        break;
    default:
        std::snprintf(form.iconv_name, sizeof form.iconv_name, "CP%u", code_page);
        break;
    }
    form.kind = TCodePageForm::kIconv;
    return form;
}

// The character set of a locale's LC_CTYPE, without touching the process or thread locale.
bool FormOfLocale(const char* locale_name, TCodePageForm& form) {
    form = {};
    form.kind = TCodePageForm::kUtf8; // the ANSI code page
    if (locale_name == nullptr)
        return true;
    locale_t locale = newlocale(LC_CTYPE_MASK, locale_name, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return true;
    const char* codeset = nl_langinfo_l(CODESET, locale);
    const bool fits = codeset != nullptr && std::strlen(codeset) < sizeof form.iconv_name;
    if (fits && !EqualIgnoringAsciiCase(codeset, "UTF-8") && !EqualIgnoringAsciiCase(codeset, "UTF8")) {
        form.kind = TCodePageForm::kIconv;
        std::strcpy(form.iconv_name, codeset);
    }
    freelocale(locale);
    return fits;
}

// Counts converted units and, when there is an output block, copies them into it while they fit.
template <typename Unit>
class TUnitSink {
public:
    TUnitSink(Unit* output, int room) : output_(room > 0 ? output : nullptr), room_(room > 0 ? room : 0) {}

    [[nodiscard]] bool Put(const Unit* units, std::size_t n) {
        if (n > static_cast<std::size_t>(INT_MAX) - count_)
            return false;
        if (output_ != nullptr) {
            if (n > room_ - count_)
                return false; // too little room, as ERROR_INSUFFICIENT_BUFFER
            std::memcpy(output_ + count_, units, n * sizeof(Unit));
        }
        count_ += n;
        return true;
    }
    [[nodiscard]] bool Put(Unit unit) { return Put(&unit, 1); }
    [[nodiscard]] int Count() const { return static_cast<int>(count_); }

private:
    Unit* output_;
    std::size_t room_;
    std::size_t count_ = 0;
};

struct TIconvCloser {
    void operator()(void* descriptor) const { iconv_close(static_cast<iconv_t>(descriptor)); }
};
using TIconvHolder = std::unique_ptr<void, TIconvCloser>;

TIconvHolder OpenIconv(const char* to, const char* from) {
    iconv_t descriptor = iconv_open(to, from);
    return TIconvHolder(descriptor == reinterpret_cast<iconv_t>(-1) ? nullptr : descriptor);
}

// One iconv call into chunk; with in_left null it returns the descriptor to its initial state.
template <typename Unit, std::size_t N>
std::size_t RunIconv(void* descriptor, char** in, std::size_t* in_left, Unit (&chunk)[N], std::size_t& units,
                     int& error) {
    char* out = reinterpret_cast<char*>(chunk);
    std::size_t out_left = sizeof chunk;
    errno = 0;
    const std::size_t result = in_left == nullptr ? iconv(descriptor, nullptr, nullptr, &out, &out_left)
                                                  : iconv(descriptor, in, in_left, &out, &out_left);
    error = errno;
    units = (sizeof chunk - out_left) / sizeof(Unit);
    return result;
}

constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);

// Strict, as MB_ERR_INVALID_CHARS: an invalid byte or a cut character fails the whole conversion.
bool IconvToWide(const TCodePageForm& form, const char* input, std::size_t bytes, TUnitSink<char16_t>& sink) {
    TIconvHolder descriptor = OpenIconv(kUtf16Le, form.iconv_name);
    if (descriptor == nullptr)
        return false;
    char* in = const_cast<char*>(input);
    std::size_t in_left = bytes;
    char16_t chunk[256];
    for (;;) {
        const bool flushing = in_left == 0;
        std::size_t units = 0;
        int error = 0;
        const std::size_t result =
            RunIconv(descriptor.get(), &in, flushing ? nullptr : &in_left, chunk, units, error);
        if (!sink.Put(chunk, units))
            return false;
        if (result != kIconvFailed) {
            if (flushing)
                return true;
            continue;
        }
        if (error == E2BIG)
            continue;
        const unsigned char byte = static_cast<unsigned char>(*in);
        if (error == EILSEQ && form.cp1252_holes && IsCp1252Hole(byte)) {
            if (!sink.Put(static_cast<char16_t>(byte)))
                return false;
            ++in;
            --in_left;
            continue;
        }
        return false; // EILSEQ, or EINVAL: the input ends inside a character
    }
}

// With the page's default character for what it lacks: one '?' per character (a surrogate pair is one).
bool IconvFromWide(const TCodePageForm& form, const char16_t* input, std::size_t units,
                   TUnitSink<char>& sink) {
    TIconvHolder descriptor = OpenIconv(form.iconv_name, kUtf16Le);
    if (descriptor == nullptr)
        return false;
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(input));
    std::size_t in_left = units * sizeof(char16_t);
    char chunk[256];
    for (;;) {
        const bool flushing = in_left == 0;
        std::size_t bytes = 0;
        int error = 0;
        const std::size_t result =
            RunIconv(descriptor.get(), &in, flushing ? nullptr : &in_left, chunk, bytes, error);
        if (!sink.Put(chunk, bytes))
            return false;
        if (result != kIconvFailed) {
            if (flushing)
                return true;
            continue;
        }
        if (error == E2BIG)
            continue;
        if (error != EILSEQ && error != EINVAL)
            return false;
        // EILSEQ: a character the page lacks or a lone surrogate; EINVAL: a high surrogate last.
        char16_t unit, next_unit = 0;
        std::memcpy(&unit, in, sizeof unit);
        if (in_left >= 2 * sizeof(char16_t))
            std::memcpy(&next_unit, in + sizeof(char16_t), sizeof next_unit);
        if (form.cp1252_holes && IsCp1252Hole(unit)) {
            if (!sink.Put(static_cast<char>(unit)))
                return false;
            in += sizeof(char16_t);
            in_left -= sizeof(char16_t);
            continue;
        }
        // Back to the initial shift state before the default character, so stateful pages stay valid.
        if (RunIconv(descriptor.get(), nullptr, nullptr, chunk, bytes, error) == kIconvFailed ||
            !sink.Put(chunk, bytes) || !sink.Put(kDefaultChar))
            return false;
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && next_unit >= 0xDC00 && next_unit <= 0xDFFF;
        const std::size_t skipped = (pair ? 2 : 1) * sizeof(char16_t);
        in += skipped;
        in_left -= skipped;
    }
}

int ToWide(const TCodePageForm& form, DWORD flags, const char* input, int input_bytes, char16_t* output,
           int output_units) {
    if (flags != MB_ERR_INVALID_CHARS || input == nullptr || input_bytes <= 0)
        return 0;
    TUnitSink<char16_t> sink(output, output_units);
    const std::size_t bytes = static_cast<std::size_t>(input_bytes);
    switch (form.kind) {
    case TCodePageForm::kUtf16: {
        if (bytes % sizeof(char16_t) != 0)
            return 0;
        const std::size_t units = bytes / sizeof(char16_t);
        for (std::size_t i = 0; i < units; ++i) {
            char16_t unit;
            std::memcpy(&unit, input + i * sizeof unit, sizeof unit);
            if (!sink.Put(unit))
                return 0;
        }
        return sink.Count();
    }
    case TCodePageForm::kUtf8: {
        // glibc's UTF-8 decoder refuses overlong forms, encoded surrogates, values above 10FFFF and a cut
        // end.
        TCodePageForm utf8;
        std::strcpy(utf8.iconv_name, "UTF-8");
        return IconvToWide(utf8, input, bytes, sink) ? sink.Count() : 0;
    }
    case TCodePageForm::kIconv:
        return IconvToWide(form, input, bytes, sink) ? sink.Count() : 0;
    }
    return 0;
}

int FromWide(const TCodePageForm& form, DWORD flags, const char16_t* input, int input_units, char* output,
             int output_bytes) {
    if (flags != 0 || input == nullptr || input_units <= 0)
        return 0;
    TUnitSink<char> sink(output, output_bytes);
    const std::size_t units = static_cast<std::size_t>(input_units);
    switch (form.kind) {
    case TCodePageForm::kUtf16:
        return sink.Put(reinterpret_cast<const char*>(input), units * sizeof(char16_t)) ? sink.Count() : 0;
    case TCodePageForm::kUtf8:
        try {
            const std::string text = Utf16ToUtf8Lossy(std::u16string_view(input, units));
            return sink.Put(text.data(), text.size()) ? sink.Count() : 0;
        } catch (const std::bad_alloc&) {
            return 0;
        }
    case TCodePageForm::kIconv:
        return IconvFromWide(form, input, units, sink) ? sink.Count() : 0;
    }
    return 0;
}

} // namespace

int MultiByteToWideChar(UINT code_page, DWORD flags, const char* input, int input_bytes, char16_t* output,
                        int output_units) {
    return ToWide(FormOfCodePage(code_page), flags, input, input_bytes, output, output_units);
}

int WideCharToMultiByte(UINT code_page, DWORD flags, const char16_t* input, int input_units, char* output,
                        int output_bytes) {
    return FromWide(FormOfCodePage(code_page), flags, input, input_units, output, output_bytes);
}

int MultiByteToWideCharInLocale(const char* locale_name, DWORD flags, const char* input, int input_bytes,
                                char16_t* output, int output_units) {
    TCodePageForm form;
    if (!FormOfLocale(locale_name, form))
        return 0;
    return ToWide(form, flags, input, input_bytes, output, output_units);
}

int WideCharToMultiByteInLocale(const char* locale_name, DWORD flags, const char16_t* input, int input_units,
                                char* output, int output_bytes) {
    TCodePageForm form;
    if (!FormOfLocale(locale_name, form))
        return 0;
    return FromWide(form, flags, input, input_units, output, output_bytes);
}
