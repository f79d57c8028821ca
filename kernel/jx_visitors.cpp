// The kernel's visitor framework and the model traversal, with its transformation, cascaded-attribute and
// active-filter visitors.
#include "host/jx_visitors.h"

#include "host/jx_global_data.h"
#include "host/jx_items.h"
#include "host/jx_model_file.h"

#include <algorithm>
#include <cstring>

// Walks a model depth first and calls a list of visitors at each entity, entering them in order
// and leaving them in reverse. Traverse lends the model a reference, and Walk goes through
// products, part items and children with one shared context. A negative result stops the walk, and
// PYRKVisitSkip passes over what lies below. The placement and attribute visitors each keep a
// stack, pushed on enter and popped on leave, whose top describes the current entity. The active
// filter reads the attribute visitor's top, so it has to come after that visitor in the container.
struct PYRKVisitContext {
    PYRKVisitorContainer* container = nullptr;
    // The first negative result; the walk stops once it is set.
    int result = 0;
};

namespace {

// Holds the model one reference more for the length of a traversal, without ever deleting it.
class ModelCallReference {
public:
    explicit ModelCallReference(JxModelFile& walked) : model(walked) {
        // An owned model (mark -1) cannot be lent to the visitors' holders.
        if (model.referenceCount < 0)
            ThrowStrongAssertFailed();
        // Holders made during the walk may all go away again; with this extra reference their
        // release cannot bring the count to zero and delete a model the caller still uses.
        ++model.referenceCount;
    }
    // A copy would lower the count a second time.
    ModelCallReference(const ModelCallReference&) = delete;
    ModelCallReference& operator=(const ModelCallReference&) = delete;
    ~ModelCallReference() { --model.referenceCount; }

private:
    JxModelFile& model;
};

// One traversal's state. The model is at depth 0, its products at 1, and items and children lie
// one deeper than their occurrence.
class Walk {
public:
    Walk(PYRKVisitorContainer& container) : visitors(container.GetVisitors()) {
        context.container = &container;
    }

    int Run(JxModelFile& model) {
        JxCountedPtr<JxModelFile> holder(&model);
        Visit(holder, 0, &PYRKVisitor::EnterModelFile, &PYRKVisitor::LeaveModelFile, [&] {
            const auto& products = model.GetProducts();
            // The count is read again on each turn, so a product added by a visitor during the
            // walk is reached too.
            for (std::uint32_t i = 0; i < products.Count() && !Stopped(); ++i) {
                // The holder is a copy, which keeps the product alive if a visitor takes it out of
                // the list.
                JxCountedPtr<JxProductOccurrence> product = products[i];
                if (!product.IsNull())
                    WalkOccurrence(product, 1);
            }
        });
        return context.result;
    }

private:
    template <class T>
    using Operation = int (PYRKVisitor::*)(JxCountedPtr<T>, PYRKVisitContext*, unsigned);

    bool Stopped() const { return context.result < 0; }

    // Keeps the first failure: a later negative result, say from a leave call, does not replace
    // it.
    void Stop(int result) {
        if (!Stopped())
            context.result = result;
    }

    // Enters the visitors in order, walks below unless one skipped or the walk stopped, then leaves those
    // entered in reverse.
    template <class T, class Below>
    void Visit(const JxCountedPtr<T>& entity, unsigned depth, Operation<T> enter, Operation<T> leave,
               Below below) {
        // The number of visitors that are owed a leave call.
        std::size_t entered = 0;
        bool skip = false;
        for (; entered < visitors.size(); ++entered) {
            int result = (visitors[entered]->*enter)(entity, &context, depth);
            // The failing visitor is not counted, so it gets no leave call; it must undo its own
            // work before it returns a negative result.
            if (result < 0) {
                Stop(result);
                break;
            }
            // A skipping visitor counts as entered. With visitors A, B and C where B skips, C is
            // not entered, nothing below is walked, and B and then A are left.
            if (result == PYRKVisitSkip) {
                ++entered;
                skip = true;
                break;
            }
        }
        if (!skip && !Stopped())
            below();
        // Runs after a skip or a stop as well, so that stacks pushed on enter are popped again.
        while (entered > 0) {
            int result = (visitors[--entered]->*leave)(entity, &context, depth);
            if (result < 0)
                Stop(result);
        }
    }

    void WalkOccurrence(const JxCountedPtr<JxProductOccurrence>& occurrence, unsigned depth) {
        Visit(occurrence, depth, &PYRKVisitor::EnterProductOccurrence, &PYRKVisitor::LeaveProductOccurrence,
              [&] {
                  // Held for the walk, so that a visitor changing the model cannot free what is being walked.
                  JxCountedPtr<JxPartDefinition> part(occurrence->EffectivePart());
                  // The part may come from a prototype, so two occurrences that share one both
                  // visit its items, each below its own placement.
                  if (!part.IsNull()) {
                      const auto& items = part->representationItems;
                      for (std::uint32_t i = 0; i < items.Count() && !Stopped(); ++i) {
                          JxCountedPtr<JxRepresentationItem> item = items[i];
                          // Items are leaves: there is nothing to walk between their enter and
                          // leave calls.
                          if (!item.IsNull())
                              Visit(item, depth + 1, &PYRKVisitor::EnterRepresentationItem,
                                    &PYRKVisitor::LeaveRepresentationItem, [] {});
                      }
                  }
                  // These are the occurrence's own children; those of its prototype are not walked
                  // here.
                  const auto& children = occurrence->children;
                  for (std::uint32_t i = 0; i < children.Count() && !Stopped(); ++i) {
                      JxCountedPtr<JxProductOccurrence> child = children[i];
                      if (!child.IsNull())
                          WalkOccurrence(child, depth + 1);
                  }
              });
    }

    // A copy: a visitor that adds visitors during the walk does not disturb it.
    std::vector<PYRKVisitor*> visitors;
    PYRKVisitContext context;
};

} // namespace

// The reference is declared first and so released last, after the walk and its holders are gone.
// The result is 0 or the first negative one.
int JxModelFile::Traverse(PYRKVisitorContainer& container) {
    ModelCallReference call_reference(*this);
    Walk walk(container);
    return walk.Run(*this);
}

// A null name becomes empty text, so that FindVisitor can compare it.
PYRKVisitor::PYRKVisitor(const char* visitor_name, PYRKVisitorContainer* visitor_container)
    : name(visitor_name != nullptr ? visitor_name : ""), container(visitor_container) {}

PYRKVisitor::~PYRKVisitor() {}

int PYRKVisitor::VisitorOp() {
    return 0;
}
// The default enter and leave functions return 0, which lets the walk go on, so a visitor
// overrides just those it needs.
int PYRKVisitor::EnterFaceData(const JxTessFaceData*, PYRKVisitContext*, unsigned) {
    return 0;
}
int PYRKVisitor::EnterRepresentationItem(JxCountedPtr<JxRepresentationItem>, PYRKVisitContext*, unsigned) {
    return 0;
}
int PYRKVisitor::EnterProductOccurrence(JxCountedPtr<JxProductOccurrence>, PYRKVisitContext*, unsigned) {
    return 0;
}
int PYRKVisitor::EnterModelFile(JxCountedPtr<JxModelFile>, PYRKVisitContext*, unsigned) {
    return 0;
}
int PYRKVisitor::LeaveFaceData(const JxTessFaceData*, PYRKVisitContext*, unsigned) {
    return 0;
}
int PYRKVisitor::LeaveRepresentationItem(JxCountedPtr<JxRepresentationItem>, PYRKVisitContext*, unsigned) {
    return 0;
}
int PYRKVisitor::LeaveProductOccurrence(JxCountedPtr<JxProductOccurrence>, PYRKVisitContext*, unsigned) {
    return 0;
}
int PYRKVisitor::LeaveModelFile(JxCountedPtr<JxModelFile>, PYRKVisitContext*, unsigned) {
    return 0;
}
bool PYRKVisitor::Accepts(const JxMemoryManageableObject&, PYRKVisitContext*, unsigned) const {
    return true;
}

PYRKVisitorContainer::PYRKVisitorContainer(int container_value) : value(container_value) {}

// Deletes in reverse order of adding. Each visitor is taken off the list before it is deleted, so
// its destructor cannot find itself there.
PYRKVisitorContainer::~PYRKVisitorContainer() {
    while (!visitors.empty()) {
        PYRKVisitor* last = visitors.back();
        visitors.pop_back();
        delete last;
    }
}

void PYRKVisitorContainer::SetFirstOption(bool option) {
    firstOption = option;
}
void PYRKVisitorContainer::SetSecondOption(bool option) {
    secondOption = option;
}

// Takes ownership: the container's destructor deletes the visitor. The order of adding is the
// order of entering.
void PYRKVisitorContainer::AddVisitor(PYRKVisitor* visitor) {
    // A visitor added before is owned already: refused without deleting it.
    if (visitor == nullptr || std::find(visitors.begin(), visitors.end(), visitor) != visitors.end())
        ThrowStrongAssertFailed();
    // Ownership has passed already, so when the list cannot grow the visitor is deleted here and
    // the caller must not do it.
    try {
        visitors.push_back(visitor);
    } catch (...) {
        delete visitor;
        throw;
    }
}

// Gives the first visitor of that name, or null. The container still owns it.
PYRKVisitor* PYRKVisitorContainer::FindVisitor(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (PYRKVisitor* visitor : visitors) {
        if (std::strcmp(visitor->GetName(), name) == 0)
            return visitor;
    }
    return nullptr;
}

// One refusal is enough, and a container without visitors accepts. The entity must not be empty,
// since it is dereferenced before the loop.
bool PYRKVisitorContainer::CanVisit(const JxCountedPtr<JxMemoryManageableObject>& entity,
                                    PYRKVisitContext* context, unsigned depth) const {
    const JxMemoryManageableObject& object = *entity.Get();
    for (const PYRKVisitor* visitor : visitors) {
        if (!visitor->Accepts(object, context, depth))
            return false;
    }
    return true;
}

// The transformation visitor: a stack of placements, one per entered model, occurrence and item.

namespace {

JxMatrix PlacementOf(const JxCountedPtr<JxTransformation>& transformation) {
    return transformation.IsNull() ? JxMatrix() : transformation->GetMatrix();
}

} // namespace

PYRKVisitorTransfo::PYRKVisitorTransfo(bool scaled, double unit_factor,
                                       PYRKVisitorContainer* visitor_container)
    : PYRKVisitor("Transformation", visitor_container), isScaled(scaled), unitFactor(unit_factor) {}

PYRKVisitorTransfo::~PYRKVisitorTransfo() {}

int PYRKVisitorTransfo::EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item, PYRKVisitContext*,
                                                unsigned) {
    // The item's own placement is pushed as it is, not multiplied by the one beneath it on the
    // stack.
    placements.push_back(PlacementOf(item->transformation));
    return 0;
}
int PYRKVisitorTransfo::EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence,
                                               PYRKVisitContext*, unsigned) {
    placements.push_back(PlacementOf(occurrence->transformation));
    return 0;
}
int PYRKVisitorTransfo::EnterModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext*, unsigned) {
    model.Get();
    // The model has no placement, but its leave call pops one, so a level is pushed to keep the
    // two in step.
    placements.push_back(identity);
    return 0;
}

namespace {

template <class T>
void PopLevel(std::vector<T>& levels) {
    // An unmatched leave call does nothing, as pop_back on an empty vector is undefined.
    if (!levels.empty())
        levels.pop_back();
}

} // namespace

int PYRKVisitorTransfo::LeaveRepresentationItem(JxCountedPtr<JxRepresentationItem>, PYRKVisitContext*,
                                                unsigned) {
    PopLevel(placements);
    return 0;
}
int PYRKVisitorTransfo::LeaveProductOccurrence(JxCountedPtr<JxProductOccurrence>, PYRKVisitContext*,
                                               unsigned) {
    PopLevel(placements);
    return 0;
}
int PYRKVisitorTransfo::LeaveModelFile(JxCountedPtr<JxModelFile>, PYRKVisitContext*, unsigned) {
    PopLevel(placements);
    return 0;
}

// The reference may lead into the stack, so a caller that needs the matrix past the next enter or
// leave call must copy it.
const JxMatrix& PYRKVisitorTransfo::GetTransformation() const {
    return placements.empty() ? identity : placements.back();
}

// The cascaded-attribute visitor.

JxCascadedAttribute::JxCascadedAttribute() = default;
JxCascadedAttribute::~JxCascadedAttribute() {}

namespace {

using Level = PYRKVisitorColorMaterials::Level;
using StyleKind = PYRKVisitorColorMaterials::StyleKind;

// The record's flags and style on a level that started as its parent's.
void ApplyRecord(Level& level, const JxGraphicsAttributes* record) {
    if (record == nullptr)
        return;
    const JxGraphicsFlags& flags = record->graphicsFlags;
    // Both states only go one way: below a hidden or removed entity, no record can show or restore
    // anything.
    if ((flags.flags & kJxGraphicsShown) == 0)
        level.isShown = false;
    if ((flags.flags & kJxGraphicsRemoved) != 0)
        level.isRemoved = true;
    // An entity's own style counts unless an override comes from above; its own override bit acts below it.
    if (flags.styleIndex >= 0 && !level.isOverride) {
        level.kind = StyleKind::LineStyle;
        level.index = flags.styleIndex;
    }
    // Set after the style test, or an entity's own override bit would block its own style.
    if ((flags.flags & kJxGraphicsOverride) != 0)
        level.isOverride = true;
}

// Takes the override state from above as an argument, because ApplyRecord may have set the level's
// flag from the entity's own record by then.
void ApplyStyle(Level& level, bool inherited_override, StyleKind kind, std::int32_t index) {
    if (inherited_override)
        return;
    level.kind = kind;
    level.index = index;
}

// An occurrence's own record, else the first down its chain of prototypes.
const JxGraphicsAttributes* RecordOf(const JxProductOccurrence& occurrence) {
    for (const JxProductOccurrence* o = &occurrence; o != nullptr; o = o->prototype.GetRaw()) {
        if (o->graphics != nullptr)
            return o->graphics;
    }
    return nullptr;
}

JxCategory1LineStyle ColorStyle(std::int32_t color_index) {
    JxCategory1LineStyle style;
    style.SetColorIndex(color_index);
    return style;
}

} // namespace

PYRKVisitorColorMaterials::PYRKVisitorColorMaterials(PYRKVisitorContainer* visitor_container)
    : PYRKVisitor("CascadedAttribute", visitor_container) {}

PYRKVisitorColorMaterials::~PYRKVisitorColorMaterials() {}

void PYRKVisitorColorMaterials::Push(Level level) {
    levels.push_back(level);
}

void PYRKVisitorColorMaterials::Pop() {
    PopLevel(levels);
}

// Looks at the first style alone; with no styles, or 0xFFFF as the first, the face keeps the
// inherited one.
int PYRKVisitorColorMaterials::EnterFaceData(const JxTessFaceData* face, PYRKVisitContext*, unsigned) {
    if (face == nullptr)
        ThrowStrongAssertFailed();
    Level level = levels.empty() ? Level{} : levels.back();
    if (face->styles.Count() > 0 && face->styles[0] != 0xFFFF)
        ApplyStyle(level, level.isOverride, StyleKind::LineStyle, face->styles[0]);
    Push(level);
    return 0;
}

int PYRKVisitorColorMaterials::EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item,
                                                       PYRKVisitContext*, unsigned) {
    const JxRepresentationItem& entity = *item.Get();
    Level level = levels.empty() ? Level{} : levels.back();
    // Saved before ApplyRecord can change it. An item with style 4, colour 6 and its own override
    // bit ends with colour 6, while under an override from above it keeps the inherited style.
    bool inherited_override = level.isOverride;
    ApplyRecord(level, entity.graphics);
    // Applied after the record, so an item's colour index wins over the style index in its record.
    if (entity.colorIndex >= 0)
        ApplyStyle(level, inherited_override, StyleKind::Color, entity.colorIndex);
    Push(level);
    return 0;
}

int PYRKVisitorColorMaterials::EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence,
                                                      PYRKVisitContext*, unsigned) {
    // A level starts as a copy of its parent's, which is how attributes cascade; the first one
    // starts from the defaults.
    Level level = levels.empty() ? Level{} : levels.back();
    ApplyRecord(level, RecordOf(*occurrence.Get()));
    Push(level);
    return 0;
}

int PYRKVisitorColorMaterials::EnterModelFile(JxCountedPtr<JxModelFile> model, PYRKVisitContext*, unsigned) {
    model.Get();
    Push(levels.empty() ? Level{} : levels.back());
    return 0;
}

int PYRKVisitorColorMaterials::LeaveFaceData(const JxTessFaceData*, PYRKVisitContext*, unsigned) {
    Pop();
    return 0;
}
int PYRKVisitorColorMaterials::LeaveRepresentationItem(JxCountedPtr<JxRepresentationItem>, PYRKVisitContext*,
                                                       unsigned) {
    Pop();
    return 0;
}
int PYRKVisitorColorMaterials::LeaveProductOccurrence(JxCountedPtr<JxProductOccurrence>, PYRKVisitContext*,
                                                      unsigned) {
    Pop();
    return 0;
}
int PYRKVisitorColorMaterials::LeaveModelFile(JxCountedPtr<JxModelFile>, PYRKVisitContext*, unsigned) {
    Pop();
    return 0;
}

// Returns -1 and leaves result alone when no entity is entered. Otherwise it resolves the top
// level's index into a full style.
int PYRKVisitorColorMaterials::GetCascadedAttribute(JxCascadedAttribute& result) const {
    if (levels.empty())
        return -1;
    const Level& level = levels.back();
    // The style first: a bad index throws before the result changes.
    switch (level.kind) {
    case StyleKind::LineStyle:
        result.style = gJxGlobalData->lineStyles[static_cast<std::uint32_t>(level.index)];
        break;
    case StyleKind::Color:
        result.style = ColorStyle(level.index);
        break;
    // No style was met on the way down, so the answer is a colour style with index -1.
    case StyleKind::None:
        result.style = ColorStyle(-1);
        break;
    }
    result.isShown = level.isShown;
    result.isRemoved = level.isRemoved;
    result.isOverride = level.isOverride;
    return 0;
}

// Tells of the innermost entered entity, with what it inherited; outside a walk the answer is
// false.
bool PYRKVisitorColorMaterials::IsCurrentInactive() const {
    return !levels.empty() && (!levels.back().isShown || levels.back().isRemoved);
}

// The active filter.

PYRKVisitorActiveFilter::PYRKVisitorActiveFilter(PYRKVisitorColorMaterials* color_visitor,
                                                 PYRKVisitorContainer* visitor_container)
    : PYRKVisitor("ActiveFilter", visitor_container), colors(color_visitor) {}

PYRKVisitorActiveFilter::~PYRKVisitorActiveFilter() {}

int PYRKVisitorActiveFilter::EnterRepresentationItem(JxCountedPtr<JxRepresentationItem> item,
                                                     PYRKVisitContext*, unsigned) {
    item.Get();
    // The attribute visitor must have pushed this item's level already; entered earlier, the
    // filter would judge the parent's level. Without an attribute visitor nothing is skipped.
    return colors != nullptr && colors->IsCurrentInactive() ? PYRKVisitSkip : 0;
}

int PYRKVisitorActiveFilter::EnterProductOccurrence(JxCountedPtr<JxProductOccurrence> occurrence,
                                                    PYRKVisitContext*, unsigned) {
    occurrence.Get();
    return colors != nullptr && colors->IsCurrentInactive() ? PYRKVisitSkip : 0;
}

bool PYRKVisitorActiveFilter::Accepts(const JxMemoryManageableObject& entity, PYRKVisitContext*,
                                      unsigned) const {
    // Other kinds of entity are accepted whatever the state. For these two the answer rests on the
    // attribute visitor's current level, not on the entity passed in.
    bool filtered = entity.IsA(JxProductOccurrence::kClassId) || entity.IsA(JxRepresentationItem::kClassId);
    return !(filtered && colors != nullptr && colors->IsCurrentInactive());
}
