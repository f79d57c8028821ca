// A host's auto-close registry for tests: one per process, on the heap, never destroyed.
#pragma once

#include "host/jx_auto_close.h"

#include <cstddef>
#include <cstdio>
#include <string>

// The registry; the first call creates it and publishes its address in the environment.
AutoCloseRegistry& TestAutoCloseRegistry();

// The registry's address as a host writes it into the environment ("%p").
std::string TestAutoCloseRegistryAddress();

// Sets the environment variable to the registry's address again (after a test changed it).
void PublishTestAutoCloseRegistry();

// Enters a section, as a host does before a call.
void PushAutoCloseSection();

// Leaves the innermost section, closing the streams left in it, as a host does after a call.
// Returns how many it closed.
std::size_t PopAutoCloseSection();

// Whether the stream stands in any section.
[[nodiscard]] bool IsInAutoCloseSection(FILE* stream);

// Entries of users through which the module's pointer to this registry can be reached.
[[nodiscard]] std::size_t CountAutoCloseUsers();
