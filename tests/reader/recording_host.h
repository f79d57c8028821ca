// A host's callback record for read tests: errors and warnings formatted as the module sends them, and
// the progress reports in order ("begin 1", "total 3", "position 2", "end").
#pragma once

#include "base/format.h"
#include "base/io_and_progress.h"

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Gives tests a callback record that writes down what the module reports. A test calls Clear,
// installs Record() and runs a read; the static callbacks format each error or warning at once and
// append it, with progress reports, to lists the test then compares. The lists are shared by the
// whole test program and keep their contents until cleared.
struct TRecordedReport {
    std::optional<std::u16string> source;
    std::u16string text;
};

class TRecordingHost {
public:
    // The defaults, with the error, warning and progress slots recording.
    static S_io_and_progress Record() {
        // Slots not replaced below keep their default function.
        S_io_and_progress record = DefaultIoAndProgress();
        record.error = &Error;
        record.warning = &Warning;
        record.progress_begin = &Begin;
        record.progress_total = &Total;
        record.progress_position = &Position;
        record.progress_end = &End;
        return record;
    }
    static void Clear() {
        Errors().clear();
        Warnings().clear();
        Progress().clear();
    }

    // A static inside an inline function is one object for the whole program, so test files that
    // include this header share the list.
    static std::vector<TRecordedReport>& Errors() {
        static std::vector<TRecordedReport> reports;
        return reports;
    }
    static std::vector<TRecordedReport>& Warnings() {
        static std::vector<TRecordedReport> reports;
        return reports;
    }
    static std::vector<std::string>& Progress() {
        static std::vector<std::string> reports;
        return reports;
    }
    // The progress without its position reports, which come once per face.
    static std::vector<std::string> Phases() {
        // For example "begin 3", "total 2", "position 1", "position 2", "end" becomes "begin 3",
        // "total 2", "end".
        std::vector<std::string> phases;
        for (const std::string& report : Progress()) {
            if (!report.starts_with("position"))
                phases.push_back(report);
        }
        return phases;
    }

private:
    static TRecordedReport Format(const char16_t* source, const char16_t* format, va_list args) {
        char16_t text[2048];
        // A negative length means that the text was not formatted; the buffer is then not read,
        // and "<refused>" is recorded instead.
        std::ptrdiff_t length = FormatV(text, sizeof text / sizeof text[0], format, args);
        TRecordedReport report;
        // A null source leaves the optional without a value, which keeps it apart from an empty
        // one.
        if (source != nullptr)
            report.source = source;
        report.text = length >= 0 ? std::u16string(text) : u"<refused>";
        return report;
    }
    static int Error(const char16_t* source, const char16_t* format, ...) {
        va_list args;
        va_start(args, format);
        // Formatted before va_end, since the arguments cannot be read after it.
        Errors().push_back(Format(source, format, args));
        va_end(args);
        return 0;
    }
    static int Warning(const char16_t* source, const char16_t* format, ...) {
        va_list args;
        va_start(args, format);
        Warnings().push_back(Format(source, format, args));
        va_end(args);
        return 0;
    }
    static void Begin(int mode) { Progress().push_back("begin " + std::to_string(mode)); }
    static void Total(std::uint32_t total) { Progress().push_back("total " + std::to_string(total)); }
    static void Position(std::uint32_t position) {
        Progress().push_back("position " + std::to_string(position));
    }
    static void End() { Progress().push_back("end"); }
};
