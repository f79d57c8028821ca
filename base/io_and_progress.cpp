// The callback copy gIoAndProgress, its defaults, and the numbered error and warning reports on stdout.
#include "base/io_and_progress.h"

#include "base/format.h"
#include "base/message_text.h"
#include "base/utf_codec.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

// Constant-initialised: the load hook may report before dynamic initialisers run.
constinit TDefaultIoContext gDefaultIoContext = {0, 0};

namespace {

// The defaults; the message slot shares the trace default.
constexpr S_io_and_progress kDefaultIoAndProgress = {
    DefaultTrace,        DefaultError,        DefaultWarning,         DefaultQuery,
    DefaultPrint,        DefaultTrace,        DefaultIndentedMessage, DefaultIndent,
    IgnoreProgressBegin, IgnoreProgressTotal, IgnoreProgressPosition, IgnoreProgressEnd,
    IgnoreProgressText,  &gDefaultIoContext,
};

} // namespace

constinit S_io_and_progress gIoAndProgress = kDefaultIoAndProgress;

namespace {

// Reports are formatted into 1024 units: a longer text keeps its first 1023.
constexpr std::size_t kReportUnits = 1024;

struct THeaders {
    const char16_t* key_with_source;
    const char16_t* with_source; // conversions: the count, then the source
    const char16_t* key_without_source;
    const char16_t* without_source; // conversion: the count
};

constexpr THeaders kErrorHeaders = {u"GENERAL:17", u"\n  ERROR %d: [%s]\n", u"GENERAL:1",
                                    u"\n  ERROR %d: \n  "};
constexpr THeaders kWarningHeaders = {u"GENERAL:18", u"\n  WARNING %d : [%s]\n", u"GENERAL:2",
                                      u"\n  WARNING %d :\n  "};

bool IsSurrogate(char32_t unit, char32_t first) {
    return unit >= first && unit <= first + 0x3FF;
}

// UTF-8 through a fixed buffer: writing a report needs no heap, so it works when the heap has none.
void WriteToStdout(std::u16string_view text) {
    char bytes[1024];
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code_point = text[i];
        if (IsSurrogate(code_point, 0xD800) && i + 1 < text.size() && IsSurrogate(text[i + 1], 0xDC00)) {
            code_point = (((code_point & 0x3FF) << 10) | (text[i + 1] & 0x3FF)) + 0x10000;
            ++i;
        } else if (IsSurrogate(code_point, 0xD800) || IsSurrogate(code_point, 0xDC00)) {
            code_point = 0xFFFD;
        }
        if (sizeof(bytes) - used < 4) {
            std::fwrite(bytes, 1, used, stdout);
            used = 0;
        }
        char* next = bytes + used;
        if (EncodeUtf8(code_point, bytes + used, 4, &next) == kCodecOk)
            used = static_cast<std::size_t>(next - bytes);
    }
    std::fwrite(bytes, 1, used, stdout);
}

// A translated header is an outside format: FormatChecked takes it only when its conversions read what the
// built-in one's do, since "%s" where an int is passed would read an argument never given. Its fields are
// capped (kMaxFormatField), so the text stays a few thousand units long.
template <typename... Args>
std::u16string FormatHeader(const char16_t* translated, const char16_t* builtin, Args... args) {
    char16_t small[kReportUnits];
    std::u16string large;
    return std::u16string(FormatWhole(small, large, [&](char16_t* out, std::size_t cap) {
        return FormatChecked(out, cap, translated, builtin, args...);
    }));
}

void WriteHeader(const THeaders& headers, const char16_t* source, int count) {
    try {
        if (source != nullptr) {
            const char16_t* translated = GetMessageText(headers.key_with_source, headers.with_source);
            WriteToStdout(FormatHeader(translated, headers.with_source, count, source));
        } else {
            const char16_t* translated = GetMessageText(headers.key_without_source, headers.without_source);
            WriteToStdout(FormatHeader(translated, headers.without_source, count));
        }
    } catch (...) {
        // A message module that threw, or no heap left: the built-in header, cut to the report buffer.
        char16_t header[kReportUnits];
        if (source != nullptr)
            (void)Format(header, std::size(header), headers.with_source, count, source);
        else
            (void)Format(header, std::size(header), headers.without_source, count);
        WriteToStdout(header);
    }
}

int ReportNumbered(int& count, const THeaders& headers, const char16_t* source, const char16_t* format,
                   va_list args) {
    // Unsigned, so that the count wraps instead of overflowing.
    count = static_cast<int>(static_cast<unsigned>(count) + 1u);
    char16_t text[kReportUnits];
    // A refused conversion still leaves the text before it, which goes out.
    [[maybe_unused]] std::ptrdiff_t length = FormatV(text, std::size(text), format, args);
    WriteHeader(headers, source, count);
    WriteToStdout(text);
    return 0;
}

} // namespace

S_io_and_progress DefaultIoAndProgress() {
    return kDefaultIoAndProgress;
}

void CopyIoAndProgress(const S_io_and_progress& record) {
    const S_io_and_progress& defaults = kDefaultIoAndProgress;
    auto slot = [](auto given, auto fallback) { return given != nullptr ? given : fallback; };
    gIoAndProgress.trace = slot(record.trace, defaults.trace);
    gIoAndProgress.error = slot(record.error, defaults.error);
    gIoAndProgress.warning = slot(record.warning, defaults.warning);
    gIoAndProgress.query = slot(record.query, defaults.query);
    gIoAndProgress.print = slot(record.print, defaults.print);
    gIoAndProgress.message = slot(record.message, defaults.message);
    gIoAndProgress.indented_message = slot(record.indented_message, defaults.indented_message);
    gIoAndProgress.indent = slot(record.indent, defaults.indent);
    gIoAndProgress.progress_begin = slot(record.progress_begin, defaults.progress_begin);
    gIoAndProgress.progress_total = slot(record.progress_total, defaults.progress_total);
    gIoAndProgress.progress_position = slot(record.progress_position, defaults.progress_position);
    gIoAndProgress.progress_end = slot(record.progress_end, defaults.progress_end);
    gIoAndProgress.progress_text = slot(record.progress_text, defaults.progress_text);
    gIoAndProgress.context = record.context;
}

int DefaultTrace(const char16_t*, ...) {
    return 0;
}

int DefaultError(const char16_t* source, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = ReportNumbered(gDefaultIoContext.error_count, kErrorHeaders, source, format, args);
    va_end(args);
    return result;
}

int DefaultWarning(const char16_t* source, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = ReportNumbered(gDefaultIoContext.warning_count, kWarningHeaders, source, format, args);
    va_end(args);
    return result;
}

int DefaultQuery(const char16_t*, ...) {
    return 0;
}

int DefaultPrint(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    char16_t small[kReportUnits];
    std::u16string large;
    try {
        WriteToStdout(FormatWholeV(small, large, format, args));
    } catch (const std::bad_alloc&) {
        WriteToStdout(small); // the text cut to the buffer rather than none
    }
    va_end(args);
    return 0;
}

int DefaultIndentedMessage(const char16_t*, ...) {
    return 0;
}

void DefaultIndent(int) {}

void IgnoreProgressBegin(int) {}
void IgnoreProgressTotal(std::uint32_t) {}
void IgnoreProgressPosition(std::uint32_t) {}
void IgnoreProgressEnd() {}
void IgnoreProgressText(const char16_t*) {}
