// The kernel's heaps, exceptions and the base parts of every kernel object (reference count, class id).
#pragma once

#include "host/jx_platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#pragma GCC visibility push(default)

// A failed allocation, carrying the requested size in bytes.
struct JxuMallocException {
    std::uint64_t size;
};

// A bad index, a null holder where an object is needed, or an array grown past its count limit.
class JxStrongAssertFailed {};

[[noreturn]] inline void ThrowStrongAssertFailed() {
    throw JxStrongAssertFailed();
}

// The heap of malloc and free, zero-filled; the blocks of JxTArray come from here.
inline void* JxuMalloc(std::size_t size) {
    void* block = std::calloc(size != 0 ? size : 1, 1);
    if (block == nullptr)
        throw JxuMallocException{size};
    return block;
}

inline void JxuFree(void* block) {
    std::free(block);
}

// Raw kernel blocks (pointer arrays, point lists, holder arrays): zero-filled, null on failure.
JX_API void* JxgAlloc(std::size_t size);
JX_API void JxgFree(void* block);

// Every kernel object allocates through these operators. They never throw: a failed allocation gives null,
// so a new-expression yields null and the object is not constructed.
class JxgMemoryObject {
public:
    JxgMemoryObject() = default;
    JxgMemoryObject(const JxgMemoryObject&) = default;
    JxgMemoryObject& operator=(const JxgMemoryObject&) = default;
    virtual ~JxgMemoryObject();

    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new[](std::size_t size) noexcept;
    static void operator delete[](void* block) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

// The reference count of JxCountedPtr and the owner mark (-1) of JxOwnedPtr. A copy starts unowned;
// assignment keeps the target's count, since it changes the contents, not who holds the object.
class JxgCountedObject : public JxgMemoryObject {
public:
    JxgCountedObject() = default;
    JxgCountedObject(const JxgCountedObject& other) : JxgMemoryObject(other) {}
    JxgCountedObject& operator=(const JxgCountedObject&) { return *this; }

    std::int32_t referenceCount = 0;
};

class JxgCountedObjectWithType : public JxgCountedObject {
public:
    virtual int GetClassId() const = 0;
    virtual bool IsA(int class_id) const = 0;
};

class JxgObjectWithAdditionalData : public JxgCountedObjectWithType {
public:
    JxgObjectWithAdditionalData();
    JxgObjectWithAdditionalData(const JxgObjectWithAdditionalData& other);
    JxgObjectWithAdditionalData& operator=(const JxgObjectWithAdditionalData& other);
    ~JxgObjectWithAdditionalData() override;

    virtual int ObjectOpA();
};

// An axis-aligned box; a minimum above the maximum means empty.
class JxgBoundingBox {
public:
    JxgBoundingBox() = default;
    JxgBoundingBox(const JxgBoundingBox&) = default;
    JxgBoundingBox& operator=(const JxgBoundingBox&) = default;
    ~JxgBoundingBox();

    double minimum[3] = {1.0, 0.0, 0.0};
    double maximum[3] = {-1.0, 0.0, 0.0};
};

class JxgPlane;

#pragma GCC visibility pop

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(JxgCountedObject, referenceCount) == 8);
static_assert(sizeof(JxgCountedObject::referenceCount) == 4);
#pragma GCC diagnostic pop
