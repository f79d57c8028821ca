// One entry of the host's load-file list (JxInfoLoadFile), built by the readers' load-file entry.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_platform.h"
#include "host/jx_shared_wstring.h"

#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

// The host's record: member order and widths are fixed.
class JxInfoLoadFileEntry {
public:
    // Pending (-1001, StatusEntryPending), empty lists, three strings without text, both values 0.
    JxInfoLoadFileEntry() = default;
    JxInfoLoadFileEntry(const JxInfoLoadFileEntry&) = default;
    // Member by member; each string shares the source's record.
    JxInfoLoadFileEntry& operator=(const JxInfoLoadFileEntry& other) {
        if (this == &other)
            return *this;
        status = other.status;
        firstList = other.firstList;
        name = other.name;
        secondList = other.secondList;
        secondText = other.secondText;
        thirdText = other.thirdText;
        shortValue = other.shortValue;
        longValue = other.longValue;
        return *this;
    }
    // The strings and lists go in reverse order.
    ~JxInfoLoadFileEntry() = default;

    std::int32_t status = -1001;
    JxObjectArray<JxSharedWString> firstList;
    // The file's name without directory and extension.
    JxSharedWString name;
    JxObjectArray<JxSharedWString> secondList;
    JxSharedWString secondText;
    JxSharedWString thirdText;
    std::uint16_t shortValue = 0;
    std::uint32_t longValue = 0;
};

static_assert(offsetof(JxInfoLoadFileEntry, status) == 0);
static_assert(offsetof(JxInfoLoadFileEntry, firstList) == 8);
static_assert(offsetof(JxInfoLoadFileEntry, name) == 24);
static_assert(offsetof(JxInfoLoadFileEntry, secondList) == 32);
static_assert(offsetof(JxInfoLoadFileEntry, secondText) == 48);
static_assert(offsetof(JxInfoLoadFileEntry, thirdText) == 56);
static_assert(offsetof(JxInfoLoadFileEntry, shortValue) == 64);
static_assert(offsetof(JxInfoLoadFileEntry, longValue) == 68);
static_assert(sizeof(JxInfoLoadFileEntry) == 72);

#pragma GCC visibility pop
