// Holders of kernel objects: shared through the reference count (JxCountedPtr) or owned alone (JxOwnedPtr).
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_memory.h"
#include "host/jx_platform.h"

#include <cstdint>
#include <type_traits>

#pragma GCC visibility push(default)

// The holders keep the object as its JxgCountedObject part and delete it through the virtual destructor, so a
// holder of a class that is only declared can be copied and destroyed; Get, ->, * and construction from T*
// need the complete class.
template <class T>
class JxCountedPtr {
public:
    JxCountedPtr() = default;
    // Takes a reference unless object is null.
    explicit JxCountedPtr(T* object) { Adopt(Base(object)); }
    template <class U>
    JxCountedPtr(const JxCountedPtr<U>& other) {
        static_assert(std::is_base_of_v<T, U>, "a holder converts only to a holder of a base class");
        Adopt(other.object);
    }
    JxCountedPtr(const JxCountedPtr& other) { Adopt(other.object); }
    JxCountedPtr& operator=(const JxCountedPtr& other) {
        // The new reference first: the old object may own other.
        JxgCountedObject* held = other.object;
        if (held != nullptr)
            ++held->referenceCount;
        Release();
        object = held;
        return *this;
    }
    ~JxCountedPtr() { Release(); }

    // Gives up this holder's reference; the holder is null afterwards, also when others still hold the
    // object.
    void Release() {
        JxgCountedObject* held = object;
        object = nullptr;
        if (held != nullptr && --held->referenceCount == 0)
            delete held;
    }

    // Holds object instead (a reference taken unless null).
    void Reset(T* object_to_hold) { *this = JxCountedPtr(object_to_hold); }

    T* Get() const {
        if (object == nullptr)
            ThrowStrongAssertFailed();
        return Derived(object);
    }
    T* GetRaw() const { return object != nullptr ? Derived(object) : nullptr; }
    bool IsNull() const { return object == nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    bool operator==(const JxCountedPtr& other) const { return object == other.object; }

private:
    static JxgCountedObject* Base(T* p) {
        static_assert(std::is_base_of_v<JxgCountedObject, T>, "kernel holders hold counted objects");
        return p;
    }
    static T* Derived(JxgCountedObject* p) {
        static_assert(std::is_base_of_v<JxgCountedObject, T>, "kernel holders hold counted objects");
        return static_cast<T*>(p);
    }

    void Adopt(JxgCountedObject* p) {
        // An owned object (mark -1) is not shared: a count taken on it would be lost to the owner's reset.
        if (p != nullptr && p->referenceCount < 0)
            ThrowStrongAssertFailed();
        object = p;
        if (p != nullptr)
            ++p->referenceCount;
    }

    JxgCountedObject* object = nullptr;

    template <class U>
    friend class JxCountedPtr;
    friend struct JxHolderLayout;
};

// Arrays of counted holders live in kernel raw blocks.
template <class T>
struct JxObjectArrayFamily<JxCountedPtr<T>> {
    static constexpr JxBlockFamily value = JxBlockFamily::KernelRaw;
};

// The single owner of a kernel object, which carries the owner mark -1 while held. Not copyable.
template <class T>
class JxOwnedPtr {
public:
    JxOwnedPtr() = default;
    JxOwnedPtr(JxOwnedPtr&& other) noexcept : object(other.object) { other.object = nullptr; }
    JxOwnedPtr& operator=(JxOwnedPtr&& other) noexcept {
        if (this != &other) {
            JxgCountedObject* taken = other.object;
            other.object = nullptr;
            Destroy();
            object = taken;
        }
        return *this;
    }
    JxOwnedPtr(const JxOwnedPtr&) = delete;
    JxOwnedPtr& operator=(const JxOwnedPtr&) = delete;
    ~JxOwnedPtr() { Destroy(); }

    // Owns object, deleting the one held before. An object owned or referenced elsewhere (its word is not 0)
    // is refused with JxStrongAssertFailed and nothing changes. Null leaves the holder null.
    void Assign(T* object_to_own);

    T* Get() const {
        if (object == nullptr)
            ThrowStrongAssertFailed();
        return static_cast<T*>(object);
    }
    T* GetRaw() const { return static_cast<T*>(object); }
    bool IsNull() const { return object == nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

private:
    // The word goes back to 0 just before the owner deletes the object.
    void Destroy() {
        JxgCountedObject* held = object;
        object = nullptr;
        if (held != nullptr) {
            held->referenceCount = 0;
            delete held;
        }
    }

    JxgCountedObject* object = nullptr;

    friend struct JxHolderLayout;
};

template <class T>
void JxOwnedPtr<T>::Assign(T* object_to_own) {
    static_assert(std::is_base_of_v<JxgCountedObject, T>, "kernel holders hold counted objects");
    JxgCountedObject* p = object_to_own;
    if (p == object)
        return;
    if (p != nullptr && p->referenceCount != 0)
        ThrowStrongAssertFailed();
    Destroy();
    object = p;
    if (p != nullptr)
        p->referenceCount = -1;
}

struct JxHolderLayout {
    static_assert(sizeof(JxCountedPtr<JxgCountedObject>) == 8);
    static_assert(sizeof(JxOwnedPtr<JxgCountedObject>) == 8);
};

#pragma GCC visibility pop
