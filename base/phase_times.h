// Wall times of the phases inside a module call, traced for a host that asks for them.
#pragma once

#include <chrono>

// The variable a host sets (to any non-empty value) to receive the phase times; without it nothing is
// traced, so that what a host sees stays as it was.
inline constexpr const char* kPhaseTimesVariable = "JXASSIMP_PHASE_TIMES";

// A clock over consecutive phases, started when made: each End traces "phase NAME: SECONDS s" through
// gIoAndProgress.trace for the time since the previous End (or the start), when the host asked.
class TPhaseTimes {
public:
    TPhaseTimes();
    void End(const char16_t* name);

private:
    bool asked_;
    std::chrono::steady_clock::time_point start_;
};
