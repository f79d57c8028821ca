// The host's record of report and progress callbacks, handed to the readers' setter and carried by writer
// data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Formats are wide printf-style: "%s" takes a wide string, "%d" an int, "%u" an unsigned int, "%lf" a double.
// Return values are ignored by the module. Fourteen pointer-sized slots in this order; the host's binary
// layout depends on it.
struct S_io_and_progress {
    int (*trace)(const char16_t* format, ...);
    int (*error)(const char16_t* source, const char16_t* format, ...);   // source may be null
    int (*warning)(const char16_t* source, const char16_t* format, ...); // source may be null
    int (*query)(const char16_t* argument, ...);
    int (*print)(const char16_t* format, ...);
    int (*message)(const char16_t* format, ...);
    int (*indented_message)(const char16_t* format, ...);
    void (*indent)(int change);
    void (*progress_begin)(int mode); // 1 importing, 3 converting, 2 writing
    void (*progress_total)(std::uint32_t total);
    void (*progress_position)(std::uint32_t position);
    void (*progress_end)();
    void (*progress_text)(const char16_t* text); // an empty text clears it
    void* context;                               // the host's own data; the module never reads it
};

static_assert(std::is_standard_layout_v<S_io_and_progress>);
static_assert(sizeof(S_io_and_progress) == 112);
static_assert(offsetof(S_io_and_progress, context) == 104);
