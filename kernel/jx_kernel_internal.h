// Links between the stand-in's own sources: fault checks and the reset of the global data.
#pragma once

#include "kernel/jx_kernel_testing.h"

// True when an armed fault makes this call of f fail; counts the call against the fault's skip and count.
__attribute__((visibility("hidden"))) bool JxKernelTakeFault(JxKernelFault f);

// Empties every table of the global data and forgets the kept callback record.
__attribute__((visibility("hidden"))) void JxKernelResetGlobalData();
