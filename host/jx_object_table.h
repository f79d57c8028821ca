// The kernel's tables of counted objects (materials, texture definitions, pictures), read by index.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_holders.h"
#include "host/jx_platform.h"

#include <cstdint>

#pragma GCC visibility push(default)

template <class T>
class JxObjectTable {
public:
    // out receives a new reference to entry index (its former object released). The index is 64-bit, so a
    // signed -1 and an unsigned 0xFFFFFFFF both stay outside the table: JxStrongAssertFailed.
    void At(std::int64_t index, JxCountedPtr<T>& out) const {
        if (index < 0 || index >= static_cast<std::int64_t>(entries.Count()))
            ThrowStrongAssertFailed();
        out = entries[static_cast<std::uint32_t>(index)];
    }

    std::uint32_t Count() const { return entries.Count(); }

    // For the kernel: the new entry's index.
    std::uint32_t Append(const JxCountedPtr<T>& entry) { return entries.Add(entry); }
    void Clear() { entries.Clear(); }

private:
    JxObjectArray<JxCountedPtr<T>> entries;
};

#pragma GCC visibility pop
