// Representation items of part definitions: B-rep and poly-B-rep models, wires and point sets.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_base_objects.h"
#include "host/jx_graphics.h"
#include "host/jx_holders.h"
#include "host/jx_platform.h"
#include "host/jx_styles.h"
#include "host/jx_tessellation.h"

#include <cstdint>

#pragma GCC visibility push(default)

// Defined with the product structure; an item holds its own placement by reference.
class JxTransformation;

class JxRepresentationItem : public JxPRCBase {
public:
    static constexpr int kClassId = 1000050;

    JxRepresentationItem() = default;
    JxRepresentationItem(const JxRepresentationItem&) = delete;
    JxRepresentationItem& operator=(const JxRepresentationItem&) = delete;
    // Deletes the graphics-attribute record.
    ~JxRepresentationItem() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxRepresentationItem"; }

    // 0 when the item accepts the tessellation: it then holds it in place of the one before. Otherwise -1 and
    // nothing changes; the caller's holder still frees a refused tessellation. This base class accepts none.
    virtual int SetTessellation(const JxCountedPtr<JxBaseTessData>& new_tessellation);
    // The tessellation held, or null.
    JxBaseTessData* GetTessellation() const { return tessellation.GetRaw(); }
    bool IsTessellationSkipped() const { return tessellationSkipped; }
    int GetProgressWeight() const { return progressWeight; }
    // Adds the colour to the global colour table and keeps its index in colorIndex, and the two flags.
    void SetColor(const JxRgbColor& color, bool& first_flag, bool& second_flag);
    // Tessellation from parameters into out: -1, nothing computed, for every class but JxBrepModel.
    virtual int ComputeTessellation(const JxTessParameters& parameters, Jx3DTessData& out);

    // Owned; from the module's heap.
    JxGraphicsAttributes* graphics = nullptr;
    JxCountedPtr<JxBaseTessData> tessellation;
    // The item's own placement in its part, null for none.
    JxCountedPtr<JxTransformation> transformation;
    std::int32_t progressWeight = 1;
    bool tessellationSkipped = false;
    // A colour-table index (its red float) set by SetColor; -1 for none.
    std::int32_t colorIndex = -1;

    // The kernel's own state: the flags of the last SetColor.
    bool colorFlags[2] = {false, false};
};

// A boundary-representation item. Its tessellation from parameters copies the shape that tests attach.
class JxBrepModel : public JxRepresentationItem {
public:
    static constexpr int kClassId = 1000065;

    JxBrepModel() = default;
    ~JxBrepModel() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override {
        return class_id == kClassId || JxRepresentationItem::IsA(class_id);
    }
    const char* GetClassName() const override { return "JxBrepModel"; }

    // Accepts a Jx3DTessData.
    int SetTessellation(const JxCountedPtr<JxBaseTessData>& new_tessellation) override;
    // Counts the call and keeps the parameters' base part and option; then -1 without a shape (or under the
    // ComputeTessellation fault), else 0 with the shape's lists and faces copied into out. Out is not kept.
    int ComputeTessellation(const JxTessParameters& parameters, Jx3DTessData& out) override;
    bool IsSolid() const { return solid; }

    bool solid = false;
    // What tessellation from parameters gives; null: it fails.
    JxCountedPtr<Jx3DTessData> shape;

    // The kernel's own state: the calls of ComputeTessellation and the last parameters.
    int computeCount = 0;
    JxTessParametersBase lastParameters;
    std::uint16_t lastOption = 0;
};

// An item made of triangles only.
class JxPolyBrepModel : public JxRepresentationItem {
public:
    static constexpr int kClassId = 1000066;

    JxPolyBrepModel() = default;
    ~JxPolyBrepModel() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override {
        return class_id == kClassId || JxRepresentationItem::IsA(class_id);
    }
    const char* GetClassName() const override { return "JxPolyBrepModel"; }

    // Accepts a Jx3DTessData.
    int SetTessellation(const JxCountedPtr<JxBaseTessData>& new_tessellation) override;
    void SetKind(std::int32_t new_kind) { kind = new_kind; }
    std::int32_t GetKind() const { return kind; }

    std::int32_t kind = 0;
};

// A wire item: polylines in a Jx3DWireTessData.
class JxPolyWire : public JxRepresentationItem {
public:
    static constexpr int kClassId = 1000069;

    JxPolyWire() = default;
    ~JxPolyWire() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override {
        return class_id == kClassId || JxRepresentationItem::IsA(class_id);
    }
    const char* GetClassName() const override { return "JxPolyWire"; }

    // Accepts a Jx3DWireTessData.
    int SetTessellation(const JxCountedPtr<JxBaseTessData>& new_tessellation) override;
};

// Loose points; no tessellation.
class JxPointSet : public JxRepresentationItem {
public:
    static constexpr int kClassId = 1000067;

    // Keeps a copy of the points.
    explicit JxPointSet(const JxObjectArray<double[3]>& point_list);
    ~JxPointSet() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override {
        return class_id == kClassId || JxRepresentationItem::IsA(class_id);
    }
    const char* GetClassName() const override { return "JxPointSet"; }

    JxObjectArray<double[3]> points;
};

#pragma GCC visibility pop
