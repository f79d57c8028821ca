// Test hook of the kernel stand-in: the occurrence flag words that JxOccurrenceFlags::Update has seen.
#pragma once

#include "host/jx_platform.h"
#include "host/jx_product.h"

#include <cstdint>
#include <vector>

#pragma GCC visibility push(default)

// One call of JxOccurrenceFlags::Update: the word and the value it held then.
struct JxKernelFlagsUpdate {
    const JxOccurrenceFlags* word;
    std::uint32_t value;
};

// The updates since the last call, in call order (at most the first 4096), and forgets them.
JX_API std::vector<JxKernelFlagsUpdate> JxKernelTakeFlagsUpdates();

#pragma GCC visibility pop
