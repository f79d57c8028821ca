// Product structure the module builds: modeller and product information, part definitions.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_base_objects.h"
#include "host/jx_holders.h"
#include "host/jx_memory.h"
#include "host/jx_platform.h"
#include "host/jx_shared_wstring.h"

#include <cstdint>
#include <vector>

#pragma GCC visibility push(default)

// The modeller a model comes from; the readers give their format code.
enum EModellerType : std::int32_t {};

class JxModellerInformation : public JxMemoryManageableObject {
public:
    // Modeller types {format}, no name.
    JxModellerInformation(std::int32_t format, std::int32_t version);
    // What JxOwnedPtr::Assign takes for an object held elsewhere: the types copied, the name shared.
    JxModellerInformation(const JxModellerInformation&) = default;
    ~JxModellerInformation() override;

    JxTArray<EModellerType> modellerTypes;
    JxSharedWString name;
};

// An object already owned or referenced elsewhere is not refused: the holder owns a copy of it.
template <>
inline void JxOwnedPtr<JxModellerInformation>::Assign(JxModellerInformation* object_to_own) {
    JxgCountedObject* p = object_to_own;
    if (p == object)
        return;
    if (p != nullptr && p->referenceCount != 0)
        p = new JxModellerInformation(*object_to_own); // null when the allocator yields no storage
    Destroy();
    object = p;
    if (p != nullptr)
        p->referenceCount = -1;
}

// One entry of a product information, from the module's heap.
class JxProductInformationEntry {
public:
    JxProductInformationEntry() = default;
    JxProductInformationEntry(const JxProductInformationEntry&) = delete;
    JxProductInformationEntry& operator=(const JxProductInformationEntry&) = delete;
    ~JxProductInformationEntry();
};

class JxProductInformation : public JxMemoryManageableObject {
public:
    JxProductInformation();
    JxProductInformation(const JxProductInformation&) = delete;
    JxProductInformation& operator=(const JxProductInformation&) = delete;
    ~JxProductInformation() override {
        for (JxProductInformationEntry* entry : entries)
            delete entry;
        entries.clear();
    }

    JxObjectArray<JxSharedWString> firstTexts;
    JxSharedWString firstText;
    JxSharedWString secondText;
    JxObjectArray<JxSharedWString> secondTexts;
    // Owned entries.
    std::vector<JxProductInformationEntry*> entries;
    std::int64_t value64 = 0;
    JxSharedWString thirdText;
};

class JxProductInformationGeneric : public JxProductInformation {
public:
    JxProductInformationGeneric() = default;
    ~JxProductInformationGeneric() override;

    void SetName(const JxSharedWString& new_name);
    const JxSharedWString& GetName() const;

    static double DefaultValue1();
    static double DefaultValue2();
    static double DefaultValue3();
    static double DefaultValue4();
    static double DefaultValue5();
    static double DefaultValue6();
    static std::int16_t DefaultShortValue();

    std::int32_t value32 = 0;
    double values[6] = {DefaultValue1(), DefaultValue2(), DefaultValue3(),
                        DefaultValue4(), DefaultValue5(), DefaultValue6()};
    std::int16_t shortValue = DefaultShortValue();
    JxSharedWString name;
    std::uint16_t flags = 0;
};

// Defined by the kernel stand-in's model; the part definition holds its items by reference.
class JxRepresentationItem;

class JxPartDefinition : public JxStep {
public:
    static constexpr int kClassId = 1000902;

    JxPartDefinition() = default;
    JxPartDefinition(const JxPartDefinition&) = delete;
    JxPartDefinition& operator=(const JxPartDefinition&) = delete;
    ~JxPartDefinition() override;

    int GetClassId() const override { return kClassId; }
    // Any other id is the step's answer.
    bool IsA(int class_id) const override { return class_id == kClassId || JxStep::IsA(class_id); }
    const char* GetClassName() const override { return "JxPartDefinition"; }

    // Appends a reference to item and returns 0; a null item adds nothing and gives -1.
    virtual int AddRepresentationItem(const JxCountedPtr<JxRepresentationItem>& item, int flags);

    JxObjectArray<JxCountedPtr<JxRepresentationItem>> representationItems;
    JxObjectArray<JxCountedPtr<JxMemoryManageableObject>> secondList;
    // Kernel entries; display parameters among them may name a camera.
    JxObjectArray<JxCountedPtr<JxMemoryManageableObject>> thirdList;
    JxgBoundingBox boundingBox;
    JxOwnedPtr<JxMemoryManageableObject> ownedData;
    JxObjectArray<JxCountedPtr<JxMemoryManageableObject>> fourthList;
    std::int64_t values[2] = {0, 0};
};

#pragma GCC visibility pop
