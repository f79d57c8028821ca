// The host's callback record: reports as UTF-8 lines on stderr, traces when verbose, a progress bar.
#pragma once

#include "host/jx_io_and_progress.h"

struct THostCallbackOptions {
    // Traces, prints and messages go out too.
    bool verbose = false;
    // A progress bar on stderr, redrawn in place and cleared at each phase's end.
    bool progress_bar = false;
    // Phase lines on stderr: the progress phases timed here, and the module's own "phase" traces.
    bool timings = false;
};

// The record to hand to a callback setter; the options take effect for every later report.
[[nodiscard]] S_io_and_progress HostCallbacks(const THostCallbackOptions& options);

// One phase line on stderr, "phase NAME: SECONDS s", as --timings prints them.
void PrintPhase(const char* name, double seconds);

// Error reports received since the start (a read failed when this grew).
[[nodiscard]] int HostErrorCount();
