// Product structure the module builds: modeller and product information, part definitions, transformations,
// occurrences and loaded products.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_base_objects.h"
#include "host/jx_graphics.h"
#include "host/jx_holders.h"
#include "host/jx_matrix.h"
#include "host/jx_memory.h"
#include "host/jx_platform.h"
#include "host/jx_scene_display.h"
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

// A placement: an occurrence's relative to its parent, or an item's own within its part.
class JxTransformation : public JxMemoryManageableObject {
public:
    static constexpr int kClassId = 1000060;

    JxTransformation() = default;
    explicit JxTransformation(const JxMatrix& placement) : matrix(placement) {}
    ~JxTransformation() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override {
        return class_id == kClassId || JxMemoryManageableObject::IsA(class_id);
    }

    const JxMatrix& GetMatrix() const { return matrix; }

    JxMatrix matrix;
};

// The upper three rows of a 4x4 matrix, column by column (a1, b1, c1 ... a4, b4, c4; the last column is the
// translation). An identity transformation is no transformation: null when every element lies within
// tolerance of the identity's, else a new transformation whose matrix holds the columns at 0-2, 4-6, 8-10 and
// 12-14 and 1 at 15. Throws JxuMallocException when the kernel's allocator yields no storage.
JX_API JxCountedPtr<JxTransformation> JxCreateTransformation(double a1, double b1, double c1, double a2,
                                                             double b2, double c2, double a3, double b3,
                                                             double c3, double a4, double b4, double c4,
                                                             double tolerance);

// The occurrence flags word; Update brings the occurrence in line with it (the stand-in has nothing to do).
struct JxOccurrenceFlags {
    void Update();

    std::uint32_t value = 0;
};

// One node of the product tree. Children are held by reference and know their parent (a plain back link);
// an instance names a prototype that stands outside the tree and lends it its part definition.
class JxProductOccurrence : public JxPRCBase {
public:
    static constexpr int kClassId = 1000901;

    // A null transformation is the identity.
    JxProductOccurrence(const JxCountedPtr<JxProductInformation>& information,
                        const JxCountedPtr<JxTransformation>& transformation, int value);
    JxProductOccurrence(const JxProductOccurrence&) = delete;
    JxProductOccurrence& operator=(const JxProductOccurrence&) = delete;
    // Deletes the graphics record; the children forget their parent.
    ~JxProductOccurrence() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxProductOccurrence"; }

    // Appends child and makes this its parent: 0. Refused with -1, changing nothing: a null child, this
    // occurrence itself, a child that has a parent, or one of this occurrence's ancestors.
    virtual int AddChild(const JxCountedPtr<JxProductOccurrence>& child);
    // Trims the children's capacity to their count.
    void FinishChildren();
    // Makes this an instance of prototype: 0. Refused with -1, changing nothing: null, this occurrence
    // itself, or a prototype whose own chain of prototypes leads back here.
    int SetPrototype(const JxCountedPtr<JxProductOccurrence>& new_prototype, int value, bool flag);

    // The parent in the product tree, or null for a top-level occurrence (and a prototype).
    JxProductOccurrence* GetParent() const { return parent; }
    // Its own part, else the first part down its chain of prototypes; null when none has one.
    JxPartDefinition* EffectivePart() const;

    // Registers the parameters' camera in the camera list unless that very camera is there already (only
    // with with_camera), then appends a copy of the parameters; returns the copy's index.
    std::int32_t AddSceneDisplayParameters(JxSceneDisplayParameters parameters, bool with_camera) {
        if (with_camera) {
            JxCountedPtr<JxCamera> camera = parameters.camera;
            if (!camera.IsNull() && !HoldsCamera(camera))
                cameras.Add(camera);
            camera.Release();
        }
        return static_cast<std::int32_t>(displayParameters.Add(parameters));
    }

    // Owned, from the module's heap; null when the occurrence has none.
    JxGraphicsAttributes* graphics = nullptr;
    JxCountedPtr<JxPartDefinition> part;
    JxOccurrenceFlags flags;
    JxObjectArray<JxCountedPtr<JxCamera>> cameras;
    JxObjectArray<JxSceneDisplayParameters> displayParameters;

    // The kernel's own state.
    JxCountedPtr<JxProductInformation> information;
    JxCountedPtr<JxTransformation> transformation;
    JxObjectArray<JxCountedPtr<JxProductOccurrence>> children;
    JxCountedPtr<JxProductOccurrence> prototype;
    JxProductOccurrence* parent = nullptr;
    int value = 0;
    int prototypeValue = 0;
    bool prototypeFlag = false;

private:
    bool HoldsCamera(const JxCountedPtr<JxCamera>& camera) const {
        for (std::uint32_t i = 0; i < cameras.Count(); ++i) {
            if (cameras[i] == camera)
                return true;
        }
        return false;
    }
};

// A product as loaded from a file, with the host's load value.
class JxLoadedProduct : public JxMemoryManageableObject {
public:
    explicit JxLoadedProduct(const JxCountedPtr<JxProductOccurrence>& loaded_product);
    ~JxLoadedProduct() override;

    void SetLoadValue(std::uint64_t value);

    // The kernel's own state.
    JxCountedPtr<JxProductOccurrence> product;
    std::uint64_t loadValue = 0;
};

#pragma GCC visibility pop
