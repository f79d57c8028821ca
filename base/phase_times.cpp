// Phase times as traces, only while the host's environment asks for them.
#include "base/phase_times.h"

#include "base/io_and_progress.h"
#include "base/platform/environment.h"

TPhaseTimes::TPhaseTimes()
    : asked_(GetEnvironmentValue(kPhaseTimesVariable) != nullptr), start_(std::chrono::steady_clock::now()) {}

void TPhaseTimes::End(const char16_t* name) {
    if (!asked_)
        return;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    gIoAndProgress.trace(u"phase %s: %.3f s", name, seconds);
    // The trace's own cost belongs to no phase.
    start_ = std::chrono::steady_clock::now();
}
