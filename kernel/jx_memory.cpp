// The kernel's allocators: each block carries a header naming its family, checked when it comes back.
#include "host/jx_memory.h"
#include "kernel/jx_kernel_internal.h"
#include "kernel/jx_kernel_testing.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Puts a 16-byte header before each block handed out and checks it when the block comes back, so
// memory returned through the wrong function ends the program with a message. JxgAlloc and the
// class operators all go through Allocate and Deallocate, which differ only by family. Tests can
// arm a knob per fault to make coming calls fail, and can read counters of what is still live.
enum class Family : std::uint32_t { Object = 1, ObjectArray = 2, RawBlock = 3, Freed = 0xDEAD };

// 16 bytes, so the block after it keeps malloc's alignment.
struct BlockHeader {
    std::uint32_t magic;
    Family family;
    std::uint64_t size;
};
static_assert(sizeof(BlockHeader) == 16);

constexpr std::uint32_t kMagic = 0x4A784B6D;

// The number of calls to let pass, then the number to fail after those.
struct FaultKnob {
    int skip = 0;
    int fail = 0;
};

// Counts on PostProcess being the last enumerator: a fault added after it would index past
// gFaults.
constexpr int kFaultCount = static_cast<int>(JxKernelFault::PostProcess) + 1;

FaultKnob gFaults[kFaultCount];
std::int64_t gLiveObjects = 0;
std::int64_t gLiveBlocks = 0;

const char* FamilyName(Family family) {
    switch (family) {
    case Family::Object:
        return "JxgMemoryObject::operator new";
    case Family::ObjectArray:
        return "JxgMemoryObject::operator new[]";
    case Family::RawBlock:
        return "JxgAlloc";
    case Family::Freed:
        return "a block already freed";
    }
    return "an unknown allocator";
}

// Each call uses up one unit. With skip 2 and fail 1, the first two calls pass, the third fails
// and the fourth passes again.
bool ShouldFail(JxKernelFault fault) {
    FaultKnob& knob = gFaults[static_cast<int>(fault)];
    if (knob.skip > 0) {
        --knob.skip;
        return false;
    }
    if (knob.fail > 0) {
        --knob.fail;
        return true;
    }
    return false;
}

// Object arrays and raw blocks share one counter.
std::int64_t& LiveCount(Family family) {
    return family == Family::Object ? gLiveObjects : gLiveBlocks;
}

// The size test keeps header plus size from wrapping round to a small allocation. calloc zeroes
// the block, and the caller gets the address just past the header.
void* Allocate(std::size_t size, Family family, JxKernelFault fault) {
    if (ShouldFail(fault) || size > SIZE_MAX - sizeof(BlockHeader))
        return nullptr;
    auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (header == nullptr)
        return nullptr;
    *header = BlockHeader{kMagic, family, size};
    ++LiveCount(family);
    return header + 1;
}

void Deallocate(void* block, Family family) {
    if (block == nullptr)
        return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->magic != kMagic || header->family != family) {
        // Without the magic number the family field means nothing, so 0 is used and reported as
        // unknown.
        Family found = header->magic == kMagic ? header->family : Family{0};
        std::fprintf(stderr, "jxkernel: block %p returned to %s but it came from %s\n", block,
                     FamilyName(family), FamilyName(found));
        std::abort();
    }
    header->family = Family::Freed;
    --LiveCount(family);
    std::free(header);
}

} // namespace

void* JxgAlloc(std::size_t size) {
    return Allocate(size, Family::RawBlock, JxKernelFault::RawBlock);
}
void JxgFree(void* block) {
    Deallocate(block, Family::RawBlock);
}

JxgMemoryObject::~JxgMemoryObject() {}

// Being noexcept, a null result makes the new expression yield null without running the
// constructor, so callers must test for it.
void* JxgMemoryObject::operator new(std::size_t size) noexcept {
    return Allocate(size, Family::Object, JxKernelFault::ObjectAllocation);
}
void JxgMemoryObject::operator delete(void* block) noexcept {
    Deallocate(block, Family::Object);
}
void* JxgMemoryObject::operator new[](std::size_t size) noexcept {
    return Allocate(size, Family::ObjectArray, JxKernelFault::ArrayAllocation);
}
void JxgMemoryObject::operator delete[](void* block) noexcept {
    Deallocate(block, Family::ObjectArray);
}

JxgObjectWithAdditionalData::JxgObjectWithAdditionalData() = default;
JxgObjectWithAdditionalData::JxgObjectWithAdditionalData(const JxgObjectWithAdditionalData& other) = default;
JxgObjectWithAdditionalData&
JxgObjectWithAdditionalData::operator=(const JxgObjectWithAdditionalData& other) = default;
JxgObjectWithAdditionalData::~JxgObjectWithAdditionalData() {}
int JxgObjectWithAdditionalData::ObjectOpA() {
    return 0;
}

JxgBoundingBox::~JxgBoundingBox() {}

// Replaces what was armed before; negative arguments count as 0, and a count of 0 disarms the
// fault.
void JxKernelFailNext(JxKernelFault f, int count, int skip) {
    FaultKnob& knob = gFaults[static_cast<int>(f)];
    knob.skip = skip > 0 ? skip : 0;
    knob.fail = count > 0 ? count : 0;
}

// The knobs are cleared first, so an armed fault cannot strike during the global reset.
void JxKernelReset() {
    for (FaultKnob& knob : gFaults)
        knob = FaultKnob{};
    JxKernelResetGlobalData();
}

bool JxKernelTakeFault(JxKernelFault f) {
    return ShouldFail(f);
}

std::int64_t JxKernelLiveObjects() {
    return gLiveObjects;
}
std::int64_t JxKernelLiveBlocks() {
    return gLiveBlocks;
}
