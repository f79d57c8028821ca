// The kernel's growable arrays: plain values (JxTArray), objects and holders (JxObjectArray), point triples.
#pragma once

#include "host/jx_memory.h"
#include "host/jx_platform.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#pragma GCC visibility push(default)

// A full array grows to 5, then by 5 below 50 elements, then by a tenth of its capacity. Computed in 64 bits,
// so that a capacity near the 32-bit range never wraps; JxCheckedCapacity then holds it to the array's limit.
inline std::uint64_t JxGrowCapacity(std::uint32_t count, std::uint32_t capacity) {
    if (count < 5)
        return 5;
    if (count < 50)
        return std::uint64_t{count} + 5;
    return std::uint64_t{capacity} + capacity / 10;
}

// A capacity of n for an array kind whose count limit is limit: above it the kernel's strong assertion
// fails, before anything is allocated or changed. A limit of 0xFFFFFFFF still refuses a grown n past 32 bits.
inline std::uint32_t JxCheckedCapacity(std::uint64_t n, std::uint32_t limit) {
    if (n > limit)
        ThrowStrongAssertFailed();
    return static_cast<std::uint32_t>(n);
}

template <class T>
class JxArrayBase {};

// Plain values copied bytewise; the block comes from JxuMalloc. A capacity of 0 means no block.
template <class T>
class JxTArray : public JxArrayBase<T> {
    static_assert(std::is_trivially_copyable_v<T>, "JxTArray copies its items bytewise");

public:
    // The largest count whose size in bytes fits in 32 bits.
    static constexpr std::uint32_t kCountLimit = static_cast<std::uint32_t>(0xFFFFFFFFu / sizeof(T));

    JxTArray() = default;
    JxTArray(const JxTArray& other) {
        if (other.capacity == 0)
            return;
        items = AllocateItems(other.capacity);
        CopyItems(items, other.items, other.count);
        count = other.count;
        capacity = other.capacity;
    }
    JxTArray& operator=(const JxTArray& other) {
        if (this == &other)
            return *this;
        if (other.capacity == 0) {
            FreeBlock();
            return *this;
        }
        if (capacity < other.count) {
            T* block = AllocateItems(other.count);
            if (capacity != 0)
                JxuFree(items);
            items = block;
            capacity = other.count;
        }
        CopyItems(items, other.items, other.count);
        count = other.count;
        return *this;
    }
    virtual ~JxTArray() {
        if (capacity != 0)
            JxuFree(items);
    }

    // Appends value and returns its index.
    std::uint32_t Add(const T& value) {
        T copy = value; // value may lie in the block that growth frees
        if (count == capacity)
            Reallocate(JxGrowCapacity(count, capacity));
        items[count] = copy;
        return count++;
    }

    // Exact capacity; the count is cut to it. 0 frees the block.
    void SetCapacity(std::uint32_t n) {
        if (n == capacity)
            return;
        if (n == 0) {
            FreeBlock();
            return;
        }
        Reallocate(n);
    }

    // Shortens the array and keeps the block for the next items.
    void SetCount(std::uint32_t n) {
        if (n > count)
            ThrowStrongAssertFailed();
        count = n;
    }

    // Count n for a caller that fills the items itself: a smaller capacity first grows to exactly n (the
    // items kept); items past the old count hold what the block held.
    void Resize(std::uint32_t n) {
        if (n > capacity)
            Reallocate(n);
        count = n;
    }

    std::uint32_t Count() const { return count; }
    std::uint32_t Capacity() const { return capacity; }
    T* Data() { return items; }
    const T* Data() const { return items; }
    T& operator[](std::uint32_t i) {
        if (i >= count)
            ThrowStrongAssertFailed();
        return items[i];
    }
    const T& operator[](std::uint32_t i) const {
        if (i >= count)
            ThrowStrongAssertFailed();
        return items[i];
    }

private:
    static T* AllocateItems(std::uint64_t n) {
        return static_cast<T*>(JxuMalloc(std::size_t{JxCheckedCapacity(n, kCountLimit)} * sizeof(T)));
    }

    static void CopyItems(T* to, const T* from, std::uint32_t n) {
        if (n != 0)
            std::memcpy(static_cast<void*>(to), from, std::size_t{n} * sizeof(T));
    }

    // Nothing changes when the limit or the allocation fails.
    void Reallocate(std::uint64_t n) {
        T* block = AllocateItems(n);
        std::uint32_t kept = count < n ? count : static_cast<std::uint32_t>(n);
        CopyItems(block, items, kept);
        if (capacity != 0)
            JxuFree(items);
        items = block;
        count = kept;
        capacity = static_cast<std::uint32_t>(n);
    }

    void FreeBlock() {
        if (capacity != 0)
            JxuFree(items);
        items = nullptr;
        count = 0;
        capacity = 0;
    }

    T* items = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;

    friend struct JxArrayLayout;
    friend struct JxArrayTestAccess;
};

// Where the blocks of a JxObjectArray come from; each block goes back to its own family.
enum class JxBlockFamily {
    ModuleHeap,    // array new and delete
    KernelObjects, // JxgMemoryObject::operator new[] and delete[]
    KernelRaw,     // JxgAlloc and JxgFree
};

// Kernel objects live in kernel object blocks, holder types say otherwise where they are declared.
template <class T>
struct JxObjectArrayFamily {
    static constexpr JxBlockFamily value =
        std::is_base_of_v<JxgMemoryObject, T> ? JxBlockFamily::KernelObjects : JxBlockFamily::ModuleHeap;
};

// Count-headed blocks: a 64-bit element count, then that many elements, all constructed when the block is
// made (first to last) and destroyed when it is freed (last to first).
template <class T>
struct JxObjectBlock {
    static_assert(alignof(T) <= sizeof(std::uint64_t));
    static constexpr std::size_t kHeader = sizeof(std::uint64_t);

    static T* Make(std::uint32_t n) {
        std::size_t bytes = kHeader + std::size_t{n} * sizeof(T);
        void* block = Allocate(bytes);
        if (block == nullptr)
            throw JxuMallocException{bytes};
        *static_cast<std::uint64_t*>(block) = n;
        T* elements = reinterpret_cast<T*>(static_cast<char*>(block) + kHeader);
        std::uint32_t made = 0;
        try {
            for (; made < n; ++made)
                ::new (static_cast<void*>(elements + made)) T();
        } catch (...) {
            while (made > 0)
                elements[--made].~T();
            Deallocate(block);
            throw;
        }
        return elements;
    }

    static void Free(T* elements) {
        if (elements == nullptr)
            return;
        char* block = reinterpret_cast<char*>(elements) - kHeader;
        std::uint64_t n = *reinterpret_cast<std::uint64_t*>(block);
        while (n > 0)
            elements[--n].~T();
        Deallocate(block);
    }

private:
    static void* Allocate(std::size_t bytes) {
        constexpr JxBlockFamily family = JxObjectArrayFamily<T>::value;
        if constexpr (family == JxBlockFamily::KernelObjects)
            return JxgMemoryObject::operator new[](bytes);
        else if constexpr (family == JxBlockFamily::KernelRaw)
            return JxgAlloc(bytes);
        else
            return ::operator new[](bytes, std::nothrow);
    }

    static void Deallocate(void* block) {
        constexpr JxBlockFamily family = JxObjectArrayFamily<T>::value;
        if constexpr (family == JxBlockFamily::KernelObjects)
            JxgMemoryObject::operator delete[](block);
        else if constexpr (family == JxBlockFamily::KernelRaw)
            JxgFree(block);
        else
            ::operator delete[](block);
    }
};

// Objects and holders in count-headed blocks. Elements of a new block are constructed once and later only
// assigned; elements past the count stay constructed until the block goes.
template <class T>
class JxObjectArray {
public:
    static constexpr std::uint32_t kCountLimit = 0xFFFFFFFFu;

    JxObjectArray() = default;
    JxObjectArray(const JxObjectArray& other) { *this = other; }
    JxObjectArray& operator=(const JxObjectArray& other) {
        if (this == &other)
            return *this;
        if (other.capacity == 0) {
            Clear();
            return *this;
        }
        if (capacity < other.count) {
            // Filled before the old block goes: the source may live inside one of its elements.
            T* block = Blocks::Make(other.count);
            try {
                for (std::uint32_t i = 0; i < other.count; ++i)
                    block[i] = other.items[i];
            } catch (...) {
                Blocks::Free(block);
                throw;
            }
            Blocks::Free(items);
            items = block;
            capacity = other.count;
        } else {
            for (std::uint32_t i = 0; i < other.count; ++i)
                items[i] = other.items[i];
        }
        count = other.count;
        return *this;
    }
    ~JxObjectArray() { Clear(); }

    // Appends a copy of element and returns its index.
    std::uint32_t Add(const T& element) { return Append(element); }
    // Appends element by moving it, for elements that cannot be copied (owned holders).
    std::uint32_t Add(T&& element) { return Append(std::move(element)); }

    // Exact capacity; the count is cut to it. 0 frees the block with its elements.
    void SetCapacity(std::uint32_t n) {
        if (n == capacity)
            return;
        if (n == 0) {
            Clear();
            return;
        }
        std::uint32_t kept = count < n ? count : n;
        T* block = Blocks::Make(n);
        try {
            for (std::uint32_t i = 0; i < kept; ++i)
                Transfer(block[i], items[i]);
        } catch (...) {
            Blocks::Free(block);
            throw;
        }
        Blocks::Free(items);
        items = block;
        count = kept;
        capacity = n;
    }

    // Frees the block with its elements.
    void Clear() {
        if (capacity != 0)
            Blocks::Free(items);
        items = nullptr;
        count = 0;
        capacity = 0;
    }

    // Shortens the array; the elements past the count stay in the block and are assigned over by Add.
    void SetCount(std::uint32_t n) {
        if (n > count)
            ThrowStrongAssertFailed();
        count = n;
    }

    void Swap(JxObjectArray& other) noexcept {
        std::swap(items, other.items);
        std::swap(count, other.count);
        std::swap(capacity, other.capacity);
    }

    std::uint32_t Count() const { return count; }
    std::uint32_t Capacity() const { return capacity; }
    T* Data() { return items; }
    const T* Data() const { return items; }
    T& operator[](std::uint32_t i) {
        if (i >= count)
            ThrowStrongAssertFailed();
        return items[i];
    }
    const T& operator[](std::uint32_t i) const {
        if (i >= count)
            ThrowStrongAssertFailed();
        return items[i];
    }

private:
    using Blocks = JxObjectBlock<T>;

    // Copies where the element type can be copied (a holder gains a reference), else moves.
    static void Transfer(T& to, T& from) {
        if constexpr (std::is_copy_assignable_v<T>)
            to = from;
        else
            to = std::move(from);
    }

    template <class U>
    std::uint32_t Append(U&& element) {
        if (count == capacity) {
            std::uint64_t n = JxGrowCapacity(count, capacity);
            T* block = MakeGrown(n);
            // The argument is assigned before the old block goes, so it may be one of its elements.
            try {
                block[count] = std::forward<U>(element);
            } catch (...) {
                Blocks::Free(block);
                throw;
            }
            Replace(block, static_cast<std::uint32_t>(n));
        } else {
            items[count] = std::forward<U>(element);
        }
        return count++;
    }

    // A block of n elements holding the current ones; the array itself is not changed.
    T* MakeGrown(std::uint64_t n) {
        T* block = Blocks::Make(JxCheckedCapacity(n, kCountLimit));
        try {
            for (std::uint32_t i = 0; i < count; ++i)
                Transfer(block[i], items[i]);
        } catch (...) {
            Blocks::Free(block);
            throw;
        }
        return block;
    }

    void Replace(T* block, std::uint32_t n) {
        if (capacity != 0)
            Blocks::Free(items);
        items = block;
        capacity = n;
    }

    T* items = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;

    friend struct JxArrayLayout;
    friend struct JxArrayTestAccess;
};

// Point triples (three doubles, 24 bytes each) in a block from JxgAlloc without a count header.
template <>
class JxObjectArray<double[3]> {
public:
    using Point = double[3];
    // Keeps the block below 2^32 bytes.
    static constexpr std::uint32_t kCountLimit = 0x0AAAAAAA;

    JxObjectArray() = default;
    JxObjectArray(const JxObjectArray& other) {
        if (other.capacity == 0)
            return;
        items = AllocatePoints(other.capacity);
        CopyPoints(items, other.items, other.count);
        count = other.count;
        capacity = other.capacity;
    }
    JxObjectArray& operator=(const JxObjectArray& other) {
        if (this == &other)
            return *this;
        if (other.capacity == 0) {
            Clear();
            return *this;
        }
        if (capacity < other.count) {
            Point* block = AllocatePoints(other.count);
            if (capacity != 0)
                JxgFree(items);
            items = block;
            capacity = other.count;
        }
        CopyPoints(items, other.items, other.count);
        count = other.count;
        return *this;
    }
    ~JxObjectArray() { Clear(); }

    std::uint32_t Add(const Point& point) {
        double copy[3] = {point[0], point[1], point[2]}; // point may lie in the block that growth frees
        if (count == capacity)
            Reallocate(JxGrowCapacity(count, capacity));
        std::memcpy(items[count], copy, sizeof(Point));
        return count++;
    }

    void SetCapacity(std::uint32_t n) {
        if (n == capacity)
            return;
        if (n == 0) {
            Clear();
            return;
        }
        Reallocate(n);
    }

    void Clear() {
        if (capacity != 0)
            JxgFree(items);
        items = nullptr;
        count = 0;
        capacity = 0;
    }

    std::uint32_t Count() const { return count; }
    std::uint32_t Capacity() const { return capacity; }
    Point* Data() { return items; }
    const Point* Data() const { return items; }
    Point& operator[](std::uint32_t i) {
        if (i >= count)
            ThrowStrongAssertFailed();
        return items[i];
    }
    const Point& operator[](std::uint32_t i) const {
        if (i >= count)
            ThrowStrongAssertFailed();
        return items[i];
    }

private:
    static Point* AllocatePoints(std::uint64_t n) {
        const std::size_t bytes = std::size_t{JxCheckedCapacity(n, kCountLimit)} * sizeof(Point);
        void* block = JxgAlloc(bytes);
        if (block == nullptr)
            throw JxuMallocException{bytes};
        return static_cast<Point*>(block);
    }

    static void CopyPoints(Point* to, const Point* from, std::uint32_t n) {
        if (n != 0)
            std::memcpy(to, from, std::size_t{n} * sizeof(Point));
    }

    void Reallocate(std::uint64_t n) {
        Point* block = AllocatePoints(n);
        std::uint32_t kept = count < n ? count : static_cast<std::uint32_t>(n);
        CopyPoints(block, items, kept);
        if (capacity != 0)
            JxgFree(items);
        items = block;
        count = kept;
        capacity = static_cast<std::uint32_t>(n);
    }

    Point* items = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;

    friend struct JxArrayLayout;
    friend struct JxArrayTestAccess;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct JxArrayLayout {
    static_assert(sizeof(JxTArray<int>) == 24);
    static_assert(offsetof(JxTArray<int>, items) == 8);
    static_assert(offsetof(JxTArray<int>, count) == 16);
    static_assert(offsetof(JxTArray<int>, capacity) == 20);
    static_assert(sizeof(JxObjectArray<int>) == 16);
    static_assert(offsetof(JxObjectArray<int>, items) == 0);
    static_assert(offsetof(JxObjectArray<int>, count) == 8);
    static_assert(offsetof(JxObjectArray<int>, capacity) == 12);
    static_assert(sizeof(JxObjectArray<double[3]>) == 16);
    static_assert(offsetof(JxObjectArray<double[3]>, items) == 0);
    static_assert(offsetof(JxObjectArray<double[3]>, count) == 8);
    static_assert(offsetof(JxObjectArray<double[3]>, capacity) == 12);
};
#pragma GCC diagnostic pop

#pragma GCC visibility pop
