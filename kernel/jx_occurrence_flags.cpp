// The occurrence flags word's update: the stand-in has nothing to bring in line, so it only records the call.
#include "host/jx_product.h"
#include "kernel/jx_occurrence_flags_testing.h"

#include <utility>

namespace {

// Bounded, so that a long conversion in the host program cannot grow it without end.
constexpr std::size_t kKeptUpdates = 4096;

std::vector<JxKernelFlagsUpdate> gUpdates;

} // namespace

void JxOccurrenceFlags::Update() {
    if (gUpdates.size() < kKeptUpdates)
        gUpdates.push_back(JxKernelFlagsUpdate{this, value});
}

std::vector<JxKernelFlagsUpdate> JxKernelTakeFlagsUpdates() {
    return std::exchange(gUpdates, {});
}
