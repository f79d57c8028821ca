// The host's records of the reader entry points: the binding record, the probe's record and the load record.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_io_and_progress.h"
#include "host/jx_load_file_entry.h"
#include "host/jx_platform.h"
#include "host/jx_shared_wstring.h"

#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(default)

// Global namespace on purpose: the decorated names of the entry points that take these records depend on it.
// Member order and widths are the host's; the reserved bytes are host members the module never touches.

class JxModelFile;

// The statuses a probe writes into its record: 0 when it accepts the file, else one of these.
inline constexpr int StatusNotThisFormat = -1099;
inline constexpr int StatusFbxTooOld = -1014;
inline constexpr int StatusFbxAsciiTooNew = -1015;

// Lent to a probe: the file to look at, and the probe's verdict.
class JxInfoFastCheck {
public:
    std::byte reserved0[8]{};
    JxSharedWString path;
    std::int32_t status = 0;
};

// Lent to the load-file and read entries.
class JxInfoLoadFile {
public:
    std::byte reserved0[8]{};
    // The file to import.
    JxSharedWString path;
    std::int32_t status = 0;
    std::byte reserved1[4]{};
    alignas(void*) std::byte reserved2[16]{};
    // Rebuilt by the load-file entry; the read selects its one entry.
    JxObjectArray<JxInfoLoadFileEntry> entries;
    alignas(void*) std::byte reserved3[16]{};
    // Handed on unchanged to the kernel's post-processing of the model.
    std::uint64_t loadValue = 0;
};

// Handed to a binding entry, which installs the reader's entry points in it.
class JxInfoLoadFunctions {
public:
    std::byte reserved0[32]{};
    // The wide path of the message module to load; its text may be null.
    JxSharedWString messageModulePath;
    // Set to 1 once a binding has dealt with the path.
    std::uint8_t messageModuleFlag = 0;
    alignas(void*) std::byte reserved1[8]{};
    int (*probe)(JxInfoFastCheck&) = nullptr;
    int (*setIoAndProgress)(const S_io_and_progress&) = nullptr;
    alignas(void*) std::byte reserved2[16]{};
    int (*readEntry)(JxInfoLoadFile&, JxModelFile&) = nullptr;
};

static_assert(offsetof(JxInfoLoadFunctions, messageModulePath) == 32);
static_assert(offsetof(JxInfoLoadFunctions, messageModuleFlag) == 40);
static_assert(offsetof(JxInfoLoadFunctions, reserved1) == 48);
static_assert(offsetof(JxInfoLoadFunctions, probe) == 56);
static_assert(offsetof(JxInfoLoadFunctions, setIoAndProgress) == 64);
static_assert(offsetof(JxInfoLoadFunctions, reserved2) == 72);
static_assert(offsetof(JxInfoLoadFunctions, readEntry) == 88);
static_assert(sizeof(JxInfoLoadFunctions) == 96);

static_assert(offsetof(JxInfoFastCheck, path) == 8);
static_assert(offsetof(JxInfoFastCheck, status) == 16);
static_assert(sizeof(JxInfoFastCheck) == 24);

static_assert(offsetof(JxInfoLoadFile, path) == 8);
static_assert(offsetof(JxInfoLoadFile, status) == 16);
static_assert(offsetof(JxInfoLoadFile, reserved1) == 20);
static_assert(offsetof(JxInfoLoadFile, reserved2) == 24);
static_assert(offsetof(JxInfoLoadFile, entries) == 40);
static_assert(offsetof(JxInfoLoadFile, reserved3) == 56);
static_assert(offsetof(JxInfoLoadFile, loadValue) == 72);
static_assert(sizeof(JxInfoLoadFile) == 80);
static_assert(sizeof(JxObjectArray<JxInfoLoadFileEntry>) == 16);

#pragma GCC visibility pop
