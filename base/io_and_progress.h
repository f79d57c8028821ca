// The module's one copy of the host's callback record, and the default callbacks it starts with.
#pragma once

#include "host/jx_io_and_progress.h"

#include <cstdint>

// Counts of the reports that reached the defaults, over the life of the module.
struct TDefaultIoContext {
    int error_count;
    int warning_count;
};

// Every trace, error, warning, progress step and status text of the module goes through gIoAndProgress.
extern S_io_and_progress gIoAndProgress;
extern TDefaultIoContext gDefaultIoContext;

// Overwrites gIoAndProgress with record, slot by slot; a null function slot gets its default, so a host
// that leaves slots empty cannot crash the module. The context is taken as given.
void CopyIoAndProgress(const S_io_and_progress& record);

// The defaults. Errors and warnings are numbered and written to stdout under a header from the message
// texts "GENERAL:17"/"GENERAL:1" (errors) and "GENERAL:18"/"GENERAL:2" (warnings); texts over 1023 units
// are cut. Trace, indented message and indent write nothing; print writes its text; query answers 0.
// No exception leaves them: when the translated header cannot be had (a message module that throws, a heap
// without room) the built-in header goes out, and writing needs no heap.
int DefaultTrace(const char16_t* format, ...);
int DefaultError(const char16_t* source, const char16_t* format, ...);
int DefaultWarning(const char16_t* source, const char16_t* format, ...);
int DefaultQuery(const char16_t* argument, ...);
int DefaultPrint(const char16_t* format, ...);
int DefaultIndentedMessage(const char16_t* format, ...);
void DefaultIndent(int change);

// One no-op per progress slot type: a single function stored under five types would be undefined behaviour.
void IgnoreProgressBegin(int mode);
void IgnoreProgressTotal(std::uint32_t total);
void IgnoreProgressPosition(std::uint32_t position);
void IgnoreProgressEnd();
void IgnoreProgressText(const char16_t* text);

// The record gIoAndProgress holds at load.
[[nodiscard]] S_io_and_progress DefaultIoAndProgress();
