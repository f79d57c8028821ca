// The kernel's visitor framework: visitors, their container, and the transformation, cascaded-attribute and
// active-filter visitors that a write puts before its own.
#pragma once

#include "host/jx_base_objects.h"
#include "host/jx_holders.h"
#include "host/jx_items.h"
#include "host/jx_matrix.h"
#include "host/jx_model_file.h"
#include "host/jx_platform.h"
#include "host/jx_product.h"
#include "host/jx_styles.h"
#include "host/jx_tessellation.h"

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

// The traversal's state, handed to the visitors and passed on by them; its content is the kernel's.
struct PYRKVisitContext;
class PYRKVisitorContainer;

// An Enter result: skip the later visitors and the entity's subtree.
inline constexpr int PYRKVisitSkip = 1;

// A visitor of JxModelFile::Traverse. Enter and Leave take the entity as a holder by value (released on
// return) and give 0 by default. Visitors come from the module's heap; their container deletes them.
class PYRKVisitor {
public:
    // Keeps a copy of name and the container; does not add itself to it.
    PYRKVisitor(const char* name, PYRKVisitorContainer* container);
    PYRKVisitor(const PYRKVisitor&) = delete;
    PYRKVisitor& operator=(const PYRKVisitor&) = delete;
    virtual ~PYRKVisitor();

    virtual int VisitorOp();

    // Face data is never walked by the traversal: a visitor's caller brackets a face with these itself.
    virtual int EnterFaceData(const JxTessFaceData* face, PYRKVisitContext* context = nullptr,
                              unsigned depth = 0);
    virtual int EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext* context,
                                        unsigned depth);
    virtual int EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence,
                                       PYRKVisitContext* context, unsigned depth);
    virtual int EnterModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext* context, unsigned depth);
    virtual int LeaveFaceData(const JxTessFaceData* face, PYRKVisitContext* context = nullptr,
                              unsigned depth = 0);
    virtual int LeaveRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext* context,
                                        unsigned depth);
    virtual int LeaveProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence,
                                       PYRKVisitContext* context, unsigned depth);
    virtual int LeaveModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext* context, unsigned depth);

    // Whether the entity may be visited (PYRKVisitorContainer::CanVisit asks every visitor); true by default.
    virtual bool Accepts(const JxMemoryManageableObject& entity, PYRKVisitContext* context,
                         unsigned depth) const;

    const char* GetName() const { return name.c_str(); }
    PYRKVisitorContainer* GetContainer() const { return container; }

private:
    std::string name;
    PYRKVisitorContainer* container;
};

// The visitors of one traversal, in the order they are added; it owns them.
class PYRKVisitorContainer {
public:
    // The argument and the two options are kept; the stand-in's traversal does not depend on them.
    explicit PYRKVisitorContainer(int value);
    PYRKVisitorContainer(const PYRKVisitorContainer&) = delete;
    PYRKVisitorContainer& operator=(const PYRKVisitorContainer&) = delete;
    // Deletes the visitors, the last added first.
    ~PYRKVisitorContainer();

    void SetFirstOption(bool option);
    void SetSecondOption(bool option);

    // Appends visitor and owns it from then on (it is deleted also when adding fails). A null visitor, or one
    // added before, throws JxStrongAssertFailed.
    void AddVisitor(PYRKVisitor* visitor);
    // The first visitor added under name, or null.
    PYRKVisitor* FindVisitor(const char* name) const;
    // True when every visitor accepts the entity; a null holder throws JxStrongAssertFailed.
    bool CanVisit(const JxCountedPtr<JxMemoryManageableObject>& entity, PYRKVisitContext* context,
                  unsigned depth) const;

    const std::vector<PYRKVisitor*>& GetVisitors() const { return visitors; }

    // The kernel's own state.
    int value;
    bool firstOption = false;
    bool secondOption = false;

private:
    std::vector<PYRKVisitor*> visitors;
};

// "Transformation": the placement of the entity being visited, its own (local, never accumulated); the
// identity for the model, an occurrence or item without one, and outside any entity. The scale is kept, not
// applied.
class PYRKVisitorTransfo : public PYRKVisitor {
public:
    PYRKVisitorTransfo(bool scaled, double unit_factor, PYRKVisitorContainer* container);
    ~PYRKVisitorTransfo() override;

    int EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext* context,
                                unsigned depth) override;
    int EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence, PYRKVisitContext* context,
                               unsigned depth) override;
    int EnterModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext* context, unsigned depth) override;
    int LeaveRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext* context,
                                unsigned depth) override;
    int LeaveProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence, PYRKVisitContext* context,
                               unsigned depth) override;
    int LeaveModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext* context, unsigned depth) override;

    const JxMatrix& GetTransformation() const;

    // The kernel's own state.
    bool isScaled;
    double unitFactor;
    std::vector<JxMatrix> placements;
    JxMatrix identity;
};

// The graphics that reach an entity: shown, removed, override (the inherited style replaces a tessellation's
// own per-triangle styles and vertex colours) and the style.
class JxCascadedAttribute {
public:
    JxCascadedAttribute();
    JxCascadedAttribute(const JxCascadedAttribute&) = delete;
    JxCascadedAttribute& operator=(const JxCascadedAttribute&) = delete;
    ~JxCascadedAttribute();

    bool IsShown() const { return isShown; }
    bool IsRemoved() const { return isRemoved; }
    bool IsOverride() const { return isOverride; }
    const JxCategory1LineStyle& GetStyle() const { return style; }

    // The kernel's own state.
    bool isShown = true;
    bool isRemoved = false;
    bool isOverride = false;
    JxCategory1LineStyle style;
};

// "CascadedAttribute": one level per entered model, occurrence and item, and per face between EnterFaceData
// and LeaveFaceData. A level starts as its parent's (the model's as shown, not removed, no override, no
// style). Then the entity's graphics record (an occurrence's own, else the first down its chain of
// prototypes; an item's own): flag 0x1 clear hides, 0x4 removes, a styleIndex >= 0 replaces the style unless
// an override is inherited, and 0x2 starts an override for what lies below. Then an item's colorIndex >= 0
// (a colour style) or a face's first style (a line-style index; 0xFFFF names none) replaces the style
// unless an override is in force.
class PYRKVisitorColorMaterials : public PYRKVisitor {
public:
    explicit PYRKVisitorColorMaterials(PYRKVisitorContainer* container);
    ~PYRKVisitorColorMaterials() override;

    // A null face throws JxStrongAssertFailed, as do the null entities below.
    int EnterFaceData(const JxTessFaceData* face, PYRKVisitContext* context = nullptr,
                      unsigned depth = 0) override;
    int EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext* context,
                                unsigned depth) override;
    int EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence, PYRKVisitContext* context,
                               unsigned depth) override;
    int EnterModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext* context, unsigned depth) override;
    int LeaveFaceData(const JxTessFaceData* face, PYRKVisitContext* context = nullptr,
                      unsigned depth = 0) override;
    int LeaveRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext* context,
                                unsigned depth) override;
    int LeaveProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence, PYRKVisitContext* context,
                               unsigned depth) override;
    int LeaveModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext* context, unsigned depth) override;

    // -1 without a level. Otherwise 0 and the current level in result: its style a copy of the global
    // line style it names (a bad index throws JxStrongAssertFailed), a colour style, or, without either, a
    // default style with colour -1.
    int GetCascadedAttribute(JxCascadedAttribute& result) const;
    // Whether the current level is hidden or removed; false without a level.
    bool IsCurrentInactive() const;

    // The kernel's own state.
    enum class StyleKind : std::uint8_t { None, LineStyle, Color };
    struct Level {
        bool isShown = true;
        bool isRemoved = false;
        bool isOverride = false;
        StyleKind kind = StyleKind::None;
        std::int32_t index = -1;
    };
    std::vector<Level> levels;

private:
    void Push(Level level);
    void Pop();
};

// "ActiveFilter": skips an occurrence or item, with its subtree and the visitors after it, whose level in
// the cascaded-attribute visitor is hidden or removed; Accepts answers the same. It reads the level that the
// cascaded-attribute visitor has pushed for the entity, so that visitor stands before it.
class PYRKVisitorActiveFilter : public PYRKVisitor {
public:
    PYRKVisitorActiveFilter(PYRKVisitorColorMaterials* colors, PYRKVisitorContainer* container);
    ~PYRKVisitorActiveFilter() override;

    int EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext* context,
                                unsigned depth) override;
    int EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence, PYRKVisitContext* context,
                               unsigned depth) override;
    bool Accepts(const JxMemoryManageableObject& entity, PYRKVisitContext* context,
                 unsigned depth) const override;

    // The kernel's own state; null filters nothing.
    PYRKVisitorColorMaterials* colors;
};

#pragma GCC visibility pop
