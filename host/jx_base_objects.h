// The common bases of the kernel's model objects: class ids and tests, names, steps, physics.
#pragma once

#include "host/jx_memory.h"
#include "host/jx_platform.h"
#include "host/jx_shared_wstring.h"
#include "host/jx_wide.h"

#include <cstdint>

#pragma GCC visibility push(default)

// Class ids answer GetClassId; IsA is true for the class's own id and those of its bases.
class JxMemoryManageableObject : public JxgObjectWithAdditionalData {
public:
    static constexpr int kClassId = 1000040;

    ~JxMemoryManageableObject() override {}

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId; }
    virtual int ObjectOpB() { return 0; }
};

// An owned zero-terminated wide text from array new, or null. Not copyable: copies are deep, by their owner.
class JxPRCName {
public:
    JxPRCName() = default;
    JxPRCName(const JxPRCName&) = delete;
    JxPRCName& operator=(const JxPRCName&) = delete;
    ~JxPRCName() { delete[] text; }

    const char16_t* Get() const { return text; }

    // The new text is copied before the old one is freed, so a name can be set from itself. Null clears it.
    void Set(const char16_t* new_text) {
        char16_t* copy = nullptr;
        if (new_text != nullptr) {
            copy = new char16_t[JxWideLength(new_text) + 1];
            JxWideCopy(copy, new_text);
        }
        delete[] text;
        text = copy;
    }

private:
    char16_t* text = nullptr;
};

static_assert(sizeof(JxPRCName) == 8);

class JxPRCAllBase : public JxMemoryManageableObject {
public:
    ~JxPRCAllBase() override;

    virtual const char16_t* GetName() const = 0;
    virtual void SetName(const JxSharedWString& name) = 0;
    virtual void SetName(const char16_t* name) = 0;
    virtual const char* GetClassName() const = 0;
};

class JxPRCBase : public JxPRCAllBase {
public:
    static constexpr int kClassId = 1000044;

    JxPRCBase() = default;
    JxPRCBase(const JxPRCBase& other);
    JxPRCBase& operator=(const JxPRCBase& other);
    ~JxPRCBase() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override {
        return class_id == kClassId || JxMemoryManageableObject::IsA(class_id);
    }
    // The name, or null.
    const char16_t* GetName() const override { return name.Get(); }
    // A string without text, or a null pointer, leaves the name null.
    void SetName(const JxSharedWString& new_name) override { name.Set(new_name.Text()); }
    void SetName(const char16_t* new_name) override { name.Set(new_name); }
    const char* GetClassName() const override { return "JxPRCBase"; }

    JxPRCName name;
    std::int64_t value64 = 0;
    std::int32_t value32 = 0;
};

// A product-structure step; its class id, test, name and class name are the kernel's.
class JxStep : public JxPRCAllBase {
public:
    static constexpr int kClassId = 1000800;

    ~JxStep() override;

    int GetClassId() const override;
    bool IsA(int class_id) const override;
    const char16_t* GetName() const override;
    void SetName(const JxSharedWString& new_name) override;
    void SetName(const char16_t* new_name) override;
    const char* GetClassName() const override;

    std::int64_t value64 = 0;
    // The kernel's own state.
    JxPRCName stepName;
};

// Physical properties of a graphics-attribute record; no reference count.
class JxPhysics : public JxgMemoryObject {
public:
    ~JxPhysics() override;

    std::uint32_t value = 0xFFFF;
};

#pragma GCC visibility pop
