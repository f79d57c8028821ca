// Test hooks of the kernel stand-in (tests and jxhost only, never the module): faults, reset, live counts.
#pragma once

#include "host/jx_platform.h"

#include <cstdint>

#pragma GCC visibility push(default)

enum class JxKernelFault {
    ObjectAllocation, // JxgMemoryObject::operator new yields null
    ArrayAllocation,  // JxgMemoryObject::operator new[] yields null
    RawBlock,         // JxgAlloc yields null
};

// Lets the next skip calls of f pass, then fails count calls.
JX_API void JxKernelFailNext(JxKernelFault f, int count, int skip = 0);
// Clears every fault.
JX_API void JxKernelReset();
// Objects from JxgMemoryObject::operator new not yet deleted.
JX_API std::int64_t JxKernelLiveObjects();
// Blocks from JxgMemoryObject::operator new[] and JxgAlloc not yet freed.
JX_API std::int64_t JxKernelLiveBlocks();

#pragma GCC visibility pop
