// The host's callback record: reports as UTF-8 lines on stderr, traces when verbose, a progress bar.
#include "hostapp/host_callbacks.h"

#include "base/format.h"
#include "base/utf_codec.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>

namespace {

struct THostReportState {
    THostCallbackOptions options;
    int errors = 0;
    // The progress bar: the phase's mode, total, position and text, and the width last drawn.
    int mode = 0;
    std::uint32_t total = 0;
    std::uint32_t position = 0;
    std::string text;
    std::size_t drawn = 0;
    int drawn_percent = -1;
    // The progress phase being timed (0: none) and when it began.
    int timed_mode = 0;
    std::chrono::steady_clock::time_point timed_start;
};

THostReportState gState;

// The module's formats are Windows-style wide printf formats: its own formatter reads them as it writes.
std::string FormatReport(const char16_t* format, va_list args) {
    if (format == nullptr)
        return {};
    char16_t small[1024];
    std::u16string large;
    return Utf16ToUtf8Lossy(FormatWholeV(small, large, format, args));
}

void ClearProgressBar() {
    if (gState.drawn == 0)
        return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(gState.drawn), "");
    gState.drawn = 0;
    gState.drawn_percent = -1;
}

// One line on stderr; a progress bar on the line is cleared first and drawn again by its next change.
void WriteLine(const char* kind, const char16_t* source, const std::string& text) {
    ClearProgressBar();
    if (source != nullptr)
        std::fprintf(stderr, "%s: %s: %s\n", kind, Utf16ToUtf8Lossy(source).c_str(), text.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", kind, text.c_str());
}

// What the progress bar and the phase timings call a progress mode.
struct TModeNames {
    const char* bar;
    const char* phase;
};

TModeNames NamesOfMode(int mode) {
    switch (mode) {
    case 1:
        return {"importing", "read import"};
    case 2:
        return {"writing", "write scene build"};
    case 3:
        return {"converting", "read conversion"};
    default:
        return {"working", "other"};
    }
}

// Redrawn when the percentage or the text changes, so that a position per face stays cheap.
void DrawProgressBar(bool force) {
    if (!gState.options.progress_bar)
        return;
    int percent = gState.total == 0 ? 0
                                    : static_cast<int>(std::min<std::uint64_t>(
                                          100, std::uint64_t{gState.position} * 100 / gState.total));
    if (!force && percent == gState.drawn_percent)
        return;
    char line[256];
    int length = std::snprintf(line, sizeof line, "%s %u/%u (%d%%) %s", NamesOfMode(gState.mode).bar,
                               gState.position, gState.total, percent, gState.text.c_str());
    std::size_t width =
        std::min<std::size_t>(length < 0 ? 0 : static_cast<std::size_t>(length), sizeof line - 1);
    std::fprintf(stderr, "\r%s%*s", line, static_cast<int>(gState.drawn > width ? gState.drawn - width : 0),
                 "");
    std::fflush(stderr);
    gState.drawn = std::max(width, gState.drawn);
    gState.drawn_percent = percent;
}

int Trace(const char16_t* format, ...) {
    if (!gState.options.verbose && !gState.options.timings)
        return 0;
    va_list args;
    va_start(args, format);
    std::string text = FormatReport(format, args);
    va_end(args);
    // The module traces its inner phases only when asked; the line is the host's timing line then.
    if (gState.options.timings && text.starts_with("phase ")) {
        ClearProgressBar();
        std::fprintf(stderr, "%s\n", text.c_str());
    } else if (gState.options.verbose) {
        WriteLine("trace", nullptr, text);
    }
    return 0;
}

int Error(const char16_t* source, const char16_t* format, ...) {
    ++gState.errors;
    va_list args;
    va_start(args, format);
    std::string text = FormatReport(format, args);
    va_end(args);
    WriteLine("error", source, text);
    return 0;
}

int Warning(const char16_t* source, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatReport(format, args);
    va_end(args);
    WriteLine("warning", source, text);
    return 0;
}

// No one is there to answer.
int Query(const char16_t*, ...) {
    return 0;
}

void Indent(int) {}

void ProgressBegin(int mode) {
    if (gState.options.timings) {
        gState.timed_mode = mode;
        gState.timed_start = std::chrono::steady_clock::now();
    }
    gState.mode = mode;
    gState.total = 0;
    gState.position = 0;
    gState.text.clear();
    DrawProgressBar(true);
}

void ProgressTotal(std::uint32_t total) {
    gState.total = total;
    DrawProgressBar(true);
}

void ProgressPosition(std::uint32_t position) {
    gState.position = position;
    DrawProgressBar(false);
}

void ProgressEnd() {
    ClearProgressBar();
    if (gState.timed_mode != 0) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - gState.timed_start;
        PrintPhase(NamesOfMode(gState.timed_mode).phase, elapsed.count());
        gState.timed_mode = 0;
    }
}

void ProgressText(const char16_t* text) {
    gState.text = text != nullptr ? Utf16ToUtf8Lossy(text) : std::string();
    DrawProgressBar(true);
}

} // namespace

S_io_and_progress HostCallbacks(const THostCallbackOptions& options) {
    gState.options = options;
    return S_io_and_progress{
        Trace,         Error,         Warning,          Query,       Trace,        Trace,   Trace, Indent,
        ProgressBegin, ProgressTotal, ProgressPosition, ProgressEnd, ProgressText, &gState,
    };
}

void PrintPhase(const char* name, double seconds) {
    ClearProgressBar();
    std::fprintf(stderr, "phase %s: %.3f s\n", name, seconds);
}

int HostErrorCount() {
    return gState.errors;
}
