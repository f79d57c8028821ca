// The host's auto-close registry: sections of C streams that the host closes when it leaves a section.
//
// Contract of the host, which owns the registry:
// - Before the first call of a reader, setenv the variable kAutoCloseSectionVariable to the registry's
//   address as printf's "%p" writes it (setenv, not a shell: dash drops names with colons).
// - Keep the registry alive while the module is loaded. To end it earlier: unsetenv the variable first,
//   then write null through every entry of `users` (each is the address of the module's own pointer to
//   the registry), then free it. The module reads the variable again whenever its pointer is null, so a
//   variable left set would make its next registration append to the freed registry.
// - Unset the variable before starting child processes: the address means nothing in another process.
// - Push a section before a call and pop it after, closing the streams left in it. The module inserts the
//   streams it opens with auto-close into the last section and erases them again when it closes them.
// Contract of the module: it appends the address of its pointer to `users` once, when it first finds the
// registry, and erases that entry again when it is unloaded (dlclose), so that the host never writes into
// an unmapped module.
// Both sides must build against the same standard library and allocate from one heap.
#pragma once

#include <cstddef>
#include <cstdio>
#include <type_traits>
#include <unordered_set>
#include <vector>

// The environment variable holding the registry's address.
inline constexpr char kAutoCloseSectionVariable[] = "PYRK::TFileUtils::AutoCloseSection";

struct AutoCloseRegistry {
    std::vector<std::unordered_set<FILE*>> sections; // the last one is the innermost
    std::vector<void*> users;                        // appended by the module, never read by it
};

static_assert(std::is_standard_layout_v<AutoCloseRegistry>);
static_assert(sizeof(AutoCloseRegistry) == 48);
static_assert(offsetof(AutoCloseRegistry, users) == 24);
static_assert(alignof(AutoCloseRegistry) == 8);
