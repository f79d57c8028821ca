// Tests of the cascaded-attribute visitor and of the active filter in both traversals of a write.
#include "kernel_test_support.h"
#include "recording_visitor.h"
#include "tests/support/kernel_model_builder.h"

#include "host/jx_visitors.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// Calls the visitors' enter and leave methods by hand, or lets a model traversal call them, and
// checks which display attributes apply at each depth. PYRKVisitorColorMaterials gains a level on
// each enter and drops it on leave; GetCascadedAttribute reads the innermost one.
// PYRKVisitorActiveFilter keeps no attributes itself but asks that visitor, so the colour visitor
// has to enter an entity before the filter judges it. The fixtures register two line styles first,
// and the cases refer to them by index.
struct Record {
    std::int32_t style;
    std::uint16_t flags;
};

// What a level reads as: shown, removed, override and the style ("c<colour>" or "m<material>").
struct Reading {
    // Shown and removed are separate: a removed entity can still read as shown, so both are
    // compared.
    bool shown;
    bool removed;
    bool isOverride;
    std::string style;
    bool operator==(const Reading&) const = default;
};

// Lets a failed comparison print both readings as text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Reading& r) {
    return out << "{shown " << r.shown << ", removed " << r.removed << ", override " << r.isOverride << ", "
               << r.style << "}";
}

// Needs at least one entered level, since the call returns -1 without one. The style becomes a
// short text, so \"m0\" is material 0, \"c3\" is colour 3 and \"c-1\" means that no level has set
// a colour.
Reading Read(const PYRKVisitorColorMaterials& colors) {
    JxCascadedAttribute attribute;
    EXPECT_EQ(colors.GetCascadedAttribute(attribute), 0);
    const JxCategory1LineStyle& style = attribute.GetStyle();
    std::string text = style.IsMaterial() ? "m" + std::to_string(style.GetMaterialIndex())
                                          : "c" + std::to_string(style.GetColorIndex());
    return Reading{attribute.IsShown(), attribute.IsRemoved(), attribute.IsOverride(), text};
}

class CascadeTest : public KernelTest {
protected:
    void SetUp() override {
        // The base set-up has to come first. The order of the next two calls fixes the indices 0
        // and 1 that the cases use as plain numbers, so a style added before them would change
        // what the cases read.
        KernelTest::SetUp();
        colorStyle = AddColorStyle(3);       // style 0: colour 3
        materialStyle = AddMaterialStyle(0); // style 1: material 0
    }

    std::uint16_t colorStyle = 0;
    std::uint16_t materialStyle = 0;
};

TEST_F(CascadeTest, LevelsInheritAndRecordsHideRemoveRestyleAndOverride) {
    constexpr std::uint16_t kShown = kJxGraphicsShown;
    constexpr std::uint16_t kOverride = kJxGraphicsOverride;
    constexpr std::uint16_t kRemoved = kJxGraphicsRemoved;
    // An empty optional means that the entity has no graphics record at all, which differs from a
    // record with style -1 and flags 0: the first inherits, the second hides. An item colour of -1
    // sets none.
    struct Case {
        const char* label;
        std::optional<Record> prototype;
        std::optional<Record> occurrence;
        std::optional<Record> item;
        std::int32_t itemColor;
        std::vector<std::uint16_t> faceStyles;
        Reading atItem;
        Reading atFace;
    };
    // Each case gives the records from the outside in, then the readings at the item and at its
    // face. With an override on the occurrence, style 0 gives colour 3, and neither the item's
    // style 1, its colour 6 nor the face's style 1 replaces it, so both read c3. With the override
    // on the item, its colour 6 first replaces its own style 1 and is then kept against the face's
    // style 0, so both read c6.
    const Case cases[] = {
        {"no records", {}, {}, {}, -1, {}, {true, false, false, "c-1"}, {true, false, false, "c-1"}},
        {"the reader's records",
         Record{-1, kShown},
         Record{-1, kShown},
         Record{-1, kShown},
         -1,
         {},
         {true, false, false, "c-1"},
         {true, false, false, "c-1"}},
        {"a hidden occurrence hides what lies below",
         {},
         Record{-1, 0},
         Record{-1, kShown},
         -1,
         {},
         {false, false, false, "c-1"},
         {false, false, false, "c-1"}},
        {"a removed item",
         {},
         {},
         Record{-1, kShown | kRemoved},
         -1,
         {},
         {true, true, false, "c-1"},
         {true, true, false, "c-1"}},
        {"the occurrence's style, replaced by the face's first",
         {},
         Record{0, kShown},
         Record{-1, kShown},
         -1,
         {1, 0},
         {true, false, false, "c3"},
         {true, false, false, "m0"}},
        {"the item's colour replaces its record's style",
         {},
         {},
         Record{1, kShown},
         6,
         {},
         {true, false, false, "c6"},
         {true, false, false, "c6"}},
        {"an occurrence's override keeps its style below",
         {},
         Record{0, kShown | kOverride},
         Record{1, kShown},
         6,
         {1},
         {true, false, true, "c3"},
         {true, false, true, "c3"}},
        {"an item's own override keeps its colour for its faces",
         {},
         {},
         Record{1, kShown | kOverride},
         6,
         {0},
         {true, false, true, "c6"},
         {true, false, true, "c6"}},
        {"an instance without a record takes its prototype's",
         Record{1, kShown},
         {},
         {},
         -1,
         {},
         {true, false, false, "m0"},
         {true, false, false, "m0"}},
        {"an instance's own record wins over its prototype's",
         Record{1, kShown},
         Record{-1, 0},
         {},
         -1,
         {},
         {false, false, false, "c-1"},
         {false, false, false, "c-1"}},
        {"a face style 0xFFFF names none",
         {},
         Record{0, kShown},
         {},
         -1,
         {0xFFFF},
         {true, false, false, "c3"},
         {true, false, false, "c3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestModel model;
        JxCountedPtr<JxProductOccurrence> occurrence = model.AddProduct(u"o");
        JxCountedPtr<JxProductOccurrence> prototype = MakeOccurrence(u"p");
        // The prototype is linked before the records are set, so that a case can give either of
        // the two a record, both or neither. When both have one, the occurrence's is used whole:
        // style -1 reads as c-1, not as the prototype's material.
        ASSERT_EQ(occurrence->SetPrototype(prototype, 0, true), 0);
        if (c.prototype)
            SetGraphics(*prototype, c.prototype->style, c.prototype->flags);
        if (c.occurrence)
            SetGraphics(*occurrence, c.occurrence->style, c.occurrence->flags);
        JxCountedPtr<JxPointSet> item = AddPointSet(OwnPart(prototype), u"i", {0, 0, 0});
        // Any record the item already has is removed, so that a case without an item record really
        // tests inheritance. The pointer is cleared at once because a stale one could be used or
        // freed again later.
        delete item->graphics;
        item->graphics = nullptr;
        if (c.item)
            SetGraphics(*item, c.item->style, c.item->flags);
        item->colorIndex = c.itemColor;
        JxTessFaceData face;
        // Order matters here: for {1, 0} the face reads as m0, which is style 1, the first in the
        // list.
        for (std::uint16_t style : c.faceStyles)
            face.styles.Add(style);

        // No container is needed when the visitor is driven by hand; the enter and leave calls
        // below stand in for a traversal.
        PYRKVisitorColorMaterials colors(nullptr);
        ASSERT_EQ(colors.EnterModelFile(model.Holder(), nullptr, 0), 0);
        // The model file alone gives the starting values that everything below inherits: shown,
        // not removed, no override, no colour.
        EXPECT_EQ(Read(colors), (Reading{true, false, false, "c-1"}));
        ASSERT_EQ(colors.EnterProductOccurrence(occurrence, nullptr, 1), 0);
        ASSERT_EQ(colors.EnterRepresentationItem(item, nullptr, 2), 0);
        EXPECT_EQ(Read(colors), c.atItem);
        ASSERT_EQ(colors.EnterFaceData(&face), 0);
        EXPECT_EQ(Read(colors), c.atFace);
        ASSERT_EQ(colors.LeaveFaceData(&face), 0);
        // Leaving the face must bring back the item's reading, which shows that the face's style
        // was held in its own level and did not alter the item's.
        EXPECT_EQ(Read(colors), c.atItem);
        ASSERT_EQ(colors.LeaveRepresentationItem(item, nullptr, 2), 0);
        ASSERT_EQ(colors.LeaveProductOccurrence(occurrence, nullptr, 1), 0);
        ASSERT_EQ(colors.LeaveModelFile(model.Holder(), nullptr, 0), 0);
        JxCascadedAttribute none;
        // The leaves mirror the enters in reverse order, so no level remains and there is nothing
        // to read.
        EXPECT_EQ(colors.GetCascadedAttribute(none), -1);
    }
}

TEST_F(CascadeTest, StyleIsACopyOfTheGlobalLineStyle) {
    JxCategory1LineStyle styled;
    styled.SetColorIndex(9);
    styled.SetTransparencyDefined(true);
    styled.SetTransparency(128);
    // The returned index is used instead of a fixed number, because the fixture has already added
    // styles of its own.
    std::uint16_t index = gJxGlobalData->AddLineStyle(styled, 0);
    JxCountedPtr<JxProductOccurrence> occurrence = MakeOccurrence(u"o");
    SetGraphics(*occurrence, index, kJxGraphicsShown);

    PYRKVisitorColorMaterials colors(nullptr);
    JxCascadedAttribute attribute;
    // Asked before the first enter, the visitor reports -1 rather than default values.
    EXPECT_EQ(colors.GetCascadedAttribute(attribute), -1);
    colors.EnterProductOccurrence(occurrence, nullptr, 1);
    ASSERT_EQ(colors.GetCascadedAttribute(attribute), 0);
    // Colour and transparency both come back through the cascade, so the reading carries the whole
    // line style and not just its colour.
    EXPECT_EQ(attribute.GetStyle().GetColorIndex(), 9);
    EXPECT_TRUE(attribute.GetStyle().IsTransparencyDefined());
    EXPECT_EQ(attribute.GetStyle().GetTransparency(), 128);
}

TEST_F(CascadeTest, BadStyleIndexThrowsWhenRead) {
    JxCountedPtr<JxProductOccurrence> occurrence = MakeOccurrence(u"o");
    SetGraphics(*occurrence, 99, kJxGraphicsShown);
    PYRKVisitorColorMaterials colors(nullptr);
    // Entering succeeds because the index is not looked up yet; the error appears only when the
    // attribute is read.
    EXPECT_EQ(colors.EnterProductOccurrence(occurrence, nullptr, 1), 0);
    JxCascadedAttribute attribute;
    EXPECT_THROW(colors.GetCascadedAttribute(attribute), JxStrongAssertFailed);
    // Null face data and an empty occurrence holder throw on enter, without waiting for a read.
    EXPECT_THROW(colors.EnterFaceData(nullptr), JxStrongAssertFailed);
    EXPECT_THROW(colors.EnterProductOccurrence({}, nullptr, 1), JxStrongAssertFailed);
}

// R: A (hidden) with item a1 and child A1; B with items b1 (removed) and b2; C (removed) with child D; E.
class ActiveFilterTest : public CascadeTest {
protected:
    void SetUp() override {
        CascadeTest::SetUp();
        model->SetName(u"M");
        JxCountedPtr<JxProductOccurrence> root = model.AddProduct(u"R");
        JxCountedPtr<JxProductOccurrence> a = AddChild(root, u"A");
        // Flags of 0 lack the shown bit, which is what hides A. Style -1 names no style.
        SetGraphics(*a, -1, 0);
        AddPointSet(OwnPart(a), u"a1", {0, 0, 0});
        AddChild(a, u"A1");
        JxCountedPtr<JxProductOccurrence> b = AddChild(root, u"B");
        SetGraphics(*AddPointSet(OwnPart(b), u"b1", {0, 0, 0}), -1, kJxGraphicsShown | kJxGraphicsRemoved);
        AddPointSet(OwnPart(b), u"b2", {0, 0, 0});
        JxCountedPtr<JxProductOccurrence> c = AddChild(root, u"C");
        // C keeps the shown bit and a valid style, so only its removed bit can cause it to be
        // skipped.
        SetGraphics(*c, 0, kJxGraphicsShown | kJxGraphicsRemoved);
        AddChild(c, u"D");
        AddChild(root, u"E");
    }

    void TearDown() override {
        // The model is a member and outlives this method, so its contents have to be released
        // here, before the base class's teardown runs.
        model->Clear();
        CascadeTest::TearDown();
    }

    TestModel model;
};

TEST_F(ActiveFilterTest, SkipsHiddenAndRemovedEntitiesInBothSetUps) {
    // The number at the end of each line is the depth. A and C are missing together with
    // everything below them, while B stays and loses only b1. A skipped entity gives the writer
    // neither an enter nor a leave line.
    const std::vector<std::string> expected = {
        "w enter model M 0",      "w enter occurrence R 1", "w enter occurrence B 2",
        "w enter item b2 3",      "w leave item b2 3",      "w leave occurrence B 2",
        "w enter occurrence E 2", "w leave occurrence E 2", "w leave occurrence R 1",
        "w leave model M 0",
    };
    // Both option settings must give the same log; the second run also puts a transformation
    // visitor in front.
    for (bool second_traversal : {false, true}) {
        SCOPED_TRACE(second_traversal ? "transformation, colours, filter, writer"
                                      : "colours, filter, writer");
        std::vector<std::string> log;
        PYRKVisitorContainer container(0);
        container.SetFirstOption(true);
        container.SetSecondOption(second_traversal);
        if (second_traversal)
            container.AddVisitor(new PYRKVisitorTransfo(false, 1.0, &container));
        // The pointer is kept because the filter reads this visitor's levels and the last check
        // looks at them after the traversal.
        auto* colors = new PYRKVisitorColorMaterials(&container);
        container.AddVisitor(colors);
        // The order of adding matters: the colour visitor must have entered an entity before the
        // filter judges it, and the writer comes last so that it sees only what the filter let
        // through.
        container.AddVisitor(new PYRKVisitorActiveFilter(colors, &container));
        container.AddVisitor(new RecordingVisitor("w", &container, log));
        EXPECT_EQ(container.FindVisitor("ActiveFilter")->GetContainer(), &container);
        EXPECT_EQ(model->Traverse(container), 0);
        EXPECT_EQ(log, expected);
        // Every level entered was left, skipped entities included.
        EXPECT_TRUE(colors->levels.empty());
    }
}

TEST_F(ActiveFilterTest, AcceptsAnswersForTheEntityBeingVisited) {
    PYRKVisitorContainer container(0);
    auto* colors = new PYRKVisitorColorMaterials(&container);
    auto* filter = new PYRKVisitorActiveFilter(colors, &container);
    container.AddVisitor(colors);
    container.AddVisitor(filter);
    const JxCountedPtr<JxProductOccurrence>& root = model->GetProducts()[0];
    JxCountedPtr<JxProductOccurrence> hidden = root->children[0];
    // Without a level there is nothing to judge by, so even the hidden occurrence A is accepted.
    EXPECT_TRUE(filter->Accepts(*hidden, nullptr, 2)); // no level yet
    colors->EnterModelFile(model.Holder(), nullptr, 0);
    colors->EnterProductOccurrence(root, nullptr, 1);
    // The container gives the same answer as its filter: yes for the root here, no for A once its
    // level has been entered.
    EXPECT_TRUE(container.CanVisit(JxCountedPtr<JxMemoryManageableObject>(root), nullptr, 1));
    EXPECT_EQ(filter->EnterProductOccurrence(root, nullptr, 1), 0);
    colors->EnterProductOccurrence(hidden, nullptr, 2);
    EXPECT_FALSE(filter->Accepts(*hidden, nullptr, 2));
    EXPECT_FALSE(container.CanVisit(JxCountedPtr<JxMemoryManageableObject>(hidden), nullptr, 2));
    // For a rejected entity the filter returns the skip code instead of 0, and this is what keeps
    // the traversal out of the subtree.
    EXPECT_EQ(filter->EnterProductOccurrence(hidden, nullptr, 2), PYRKVisitSkip);
    // Only occurrences and items are filtered.
    EXPECT_TRUE(filter->Accepts(*model, nullptr, 2));
    // A filter without a colour visitor has no attributes to ask for and lets even the hidden
    // occurrence through.
    PYRKVisitorActiveFilter without_colors(nullptr, &container);
    EXPECT_EQ(without_colors.EnterProductOccurrence(hidden, nullptr, 2), 0);
    EXPECT_STREQ(filter->GetName(), "ActiveFilter");
    EXPECT_STREQ(colors->GetName(), "CascadedAttribute");
}

} // namespace
