// The host's callback record: reports as UTF-8 lines on stderr, traces when verbose, a progress bar.
#pragma once

#include "host/jx_io_and_progress.h"

struct THostCallbackOptions {
    // Traces, prints and messages go out too.
    bool verbose = false;
    // A progress bar on stderr, redrawn in place and cleared at each phase's end.
    bool progress_bar = false;
};

// The record to hand to a callback setter; the options take effect for every later report.
[[nodiscard]] S_io_and_progress HostCallbacks(const THostCallbackOptions& options);

// Error reports received since the start (a read failed when this grew).
[[nodiscard]] int HostErrorCount();
