// Tests of the model traversal and the visitor container: order, skip, stop, exceptions, ownership.
#include "kernel_test_support.h"
#include "recording_visitor.h"
#include "tests/support/kernel_model_builder.h"

#include "host/jx_visitors.h"

#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Both visitors' lines for one entity: "+X" enters v1 then v2, "-X" leaves v2 then v1; "=..." is one line.
Log Expand(const std::vector<std::string>& events) {
    // The sign is cut off and the rest is kept: "+item i1 3" becomes "v1 enter item i1 3" and "v2
    // enter item i1 3". A "=" line names its visitor and verb itself, for steps that only one
    // visitor sees. Events must not be empty, as substr(1) would throw.
    Log lines;
    for (const std::string& e : events) {
        std::string rest = e.substr(1);
        if (e[0] == '+') {
            lines.push_back("v1 enter " + rest);
            lines.push_back("v2 enter " + rest);
        } else if (e[0] == '-') {
            lines.push_back("v2 leave " + rest);
            lines.push_back("v1 leave " + rest);
        } else {
            lines.push_back(rest);
        }
    }
    return lines;
}

// M: products A (with a transformation) and E. A has the child B, an instance of P whose part holds i1 and i2
// (P has a child Q that is never walked); B has the child C with its own part: i3 and a null entry.
class TraversalTest : public KernelTest {
protected:
    // Each part of the model sets a trap for the walk: an instance whose items come from another
    // occurrence's part, a prototype child that must not show up, an occurrence with both items
    // and a child, and a null item.
    void SetUp() override {
        KernelTest::SetUp();
        model->SetName(u"M");
        JxCountedPtr<JxProductOccurrence> a = model.AddProduct(u"A", MakeTranslation(1, 2, 3));
        JxCountedPtr<JxProductOccurrence> prototype = MakePrototype(u"P");
        AddPolyBrep(prototype->part, u"i1", MakeSimpleTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
        AddPolyBrep(prototype->part, u"i2", MakeSimpleTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
        AddChild(prototype, u"Q");
        JxCountedPtr<JxProductOccurrence> b = AddChild(a, u"B");
        MakeInstance(b, prototype);
        JxCountedPtr<JxProductOccurrence> c = AddChild(b, u"C");
        JxCountedPtr<JxPartDefinition> part = OwnPart(c);
        AddPointSet(part, u"i3", {0, 0, 0});
        // The null entry must be passed over without a call to any visitor; no line of the
        // expected walk stands for it.
        part->representationItems.Add(JxCountedPtr<JxRepresentationItem>());
        model.AddProduct(u"E");
    }

    // Runs the traversal with two recording visitors, v1 and v2, set up by prepare.
    template <class Prepare>
    int Run(Prepare prepare) {
        // The container lives for one call and takes its visitors with it, so each run starts with
        // empty result maps. Only the fixture's log remains, and the caller reads it after the
        // return.
        PYRKVisitorContainer container(0);
        auto* v1 = new RecordingVisitor("v1", &container, log);
        auto* v2 = new RecordingVisitor("v2", &container, log);
        // The order of these two calls fixes the order of Enter, and in reverse that of Leave.
        container.AddVisitor(v1);
        container.AddVisitor(v2);
        // Results must be set before the walk begins, as the visitors look them up during it.
        prepare(*v1, *v2);
        return model->Traverse(container);
    }

    // Clears the model while the base fixture is still set up; the member itself is destroyed only
    // after TearDown.
    void TearDown() override {
        model->Clear();
        KernelTest::TearDown();
    }

    TestModel model;
    Log log;
};

// Items of an occurrence come before its child occurrences, both one level deeper than their
// owner: i1, i2 and C are all at depth 3 under B. P itself leaves no line, though its items appear
// under the instance B.
const std::vector<std::string> kFullWalk = {
    "+model M 0",      "+occurrence A 1", "+occurrence B 2", "+item i1 3",
    "-item i1 3",      "+item i2 3",      "-item i2 3",      "+occurrence C 3",
    "+item i3 4",      "-item i3 4",      "-occurrence C 3", "-occurrence B 2",
    "-occurrence A 1", "+occurrence E 1", "-occurrence E 1", "-model M 0",
};

TEST_F(TraversalTest, EntersInContainerOrderAndLeavesInReverse) {
    EXPECT_EQ(Run([](RecordingVisitor&, RecordingVisitor&) {}), 0);
    EXPECT_EQ(log, Expand(kFullWalk));
    // The model went back to the test's one reference.
    EXPECT_EQ(model->referenceCount, 1);
}

TEST_F(TraversalTest, ResultsOfEnterAndLeaveSkipOrStopTheWalk) {
    // visitor is 1 or 2 for v1 or v2, leave chooses between the two result maps, and the entity is
    // the name for which that visitor returns result.
    struct Case {
        const char* label;
        int visitor;
        bool leave;
        const char* entity;
        int result;
        int traversalResult;
        std::vector<std::string> events;
    };
    // A skip drops the entity's contents but not its siblings or its Leave: when v1 skips B, v2
    // never enters B, yet v1 still leaves it and E is walked. A negative Enter ends the walk: v2,
    // which returned -7 for i2, gets no Leave for it, while v1 does, and then both leave B, A and
    // M. After a negative Leave the open entities are closed in the same way, and i2 and E are not
    // entered. Traverse returns the negative number itself, but 0 after a skip.
    const Case cases[] = {
        {"the first visitor skips",
         1,
         false,
         "B",
         PYRKVisitSkip,
         0,
         {"+model M 0", "+occurrence A 1", "=v1 enter occurrence B 2", "=v1 leave occurrence B 2",
          "-occurrence A 1", "+occurrence E 1", "-occurrence E 1", "-model M 0"}},
        {"the second visitor skips",
         2,
         false,
         "B",
         PYRKVisitSkip,
         0,
         {"+model M 0", "+occurrence A 1", "+occurrence B 2", "-occurrence B 2", "-occurrence A 1",
          "+occurrence E 1", "-occurrence E 1", "-model M 0"}},
        {"a negative Enter stops after the pending Leave calls",
         2,
         false,
         "i2",
         -7,
         -7,
         {"+model M 0", "+occurrence A 1", "+occurrence B 2", "+item i1 3", "-item i1 3",
          "=v1 enter item i2 3", "=v2 enter item i2 3", "=v1 leave item i2 3", "-occurrence B 2",
          "-occurrence A 1", "-model M 0"}},
        {"a negative Leave stops too",
         1,
         true,
         "i1",
         -3,
         -3,
         {"+model M 0", "+occurrence A 1", "+occurrence B 2", "+item i1 3", "-item i1 3", "-occurrence B 2",
          "-occurrence A 1", "-model M 0"}},
        {"another result counts as 0", 1, false, "B", 2, 0, kFullWalk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The log belongs to the fixture and would otherwise still hold the lines of the case
        // before.
        log.clear();
        int result = Run([&c](RecordingVisitor& v1, RecordingVisitor& v2) {
            RecordingVisitor& chosen = c.visitor == 1 ? v1 : v2;
            (c.leave ? chosen.leaveResults : chosen.enterResults)[c.entity] = c.result;
        });
        EXPECT_EQ(result, c.traversalResult);
        EXPECT_EQ(log, Expand(c.events));
    }
}

TEST_F(TraversalTest, ExceptionOfAVisitorPassesThrough) {
    EXPECT_THROW(Run([](RecordingVisitor&, RecordingVisitor& v2) { v2.throwAt = "C"; }),
                 JxStrongAssertFailed);
    // An exception differs from a negative result: the walk ends at once, with no Leave for C or
    // for the occurrences and the model around it.
    EXPECT_EQ(log.back(), "v2 enter occurrence C 3");
    // The references taken during the walk are given back even when it ends by an exception.
    EXPECT_EQ(model->referenceCount, 1);
}

TEST_F(TraversalTest, VisitorsShareOneContextThatTheContainerAccepts) {
    // Run does not fit here: its container and visitors are gone when it returns, and this test
    // still reads the visitor afterwards.
    PYRKVisitorContainer container(0);
    auto* visitor = new RecordingVisitor("v", &container, log);
    container.AddVisitor(visitor);
    EXPECT_EQ(model->Traverse(container), 0);
    EXPECT_NE(visitor->lastContext, nullptr);
    EXPECT_TRUE(
        container.CanVisit(JxCountedPtr<JxMemoryManageableObject>(model.Holder()), visitor->lastContext, 0));
}

using StackTraversalTest = KernelTest;

// A counted pointer normally deletes its object when the last reference goes, which would be fatal
// for a local variable. The walk passes the model to visitors in counted pointers, so it has to
// bring the count back to 0 without a delete.
TEST_F(StackTraversalTest, ModelOnTheStackIsLentAndNeverDeleted) {
    Log log;
    {
        // Declared before the container, so the container and its visitor are destroyed first.
        JxModelFile model;
        model.SetName(u"S");
        model.SetRootOccurrence(MakeOccurrence(u"R"), true);
        PYRKVisitorContainer container(0);
        container.AddVisitor(new RecordingVisitor("v", &container, log));
        EXPECT_EQ(model.Traverse(container), 0);
        EXPECT_EQ(model.referenceCount, 0);
    }
    EXPECT_EQ(log, (Log{"v enter model S 0", "v enter occurrence R 1", "v leave occurrence R 1",
                        "v leave model S 0"}));
}

TEST_F(StackTraversalTest, OwnedModelIsRefused) {
    JxOwnedPtr<JxModelFile> owner;
    owner.Assign(new JxModelFile());
    PYRKVisitorContainer container(0);
    EXPECT_THROW(owner->Traverse(container), JxStrongAssertFailed);
    // Under its owning pointer the count reads -1, which is no number of holders, and it still
    // does after the refused call.
    EXPECT_EQ(owner->referenceCount, -1);
}

using ContainerTest = KernelTest;

// Counts its deletions into a shared log.
class DeletionVisitor : public PYRKVisitor {
public:
    // The accepts flag is the fixed answer of Accepts, so a test can place a refusing visitor
    // among accepting ones. The log must outlive the container, since the destructor writes to it.
    DeletionVisitor(const char* name, PYRKVisitorContainer* container, Log& log, bool accepts = true)
        : PYRKVisitor(name, container), deletions(log), accepting(accepts) {}
    // GetName still works here because the base part is destroyed only after this body.
    ~DeletionVisitor() override { deletions.push_back(GetName()); }
    bool Accepts(const JxMemoryManageableObject&, PYRKVisitContext*, unsigned) const override {
        return accepting;
    }

private:
    Log& deletions;
    bool accepting;
};

TEST_F(ContainerTest, OwnsItsVisitorsAndDeletesTheLastAddedFirst) {
    // Outside the block, so that it is still there when the container deletes its visitors.
    Log deletions;
    {
        PYRKVisitorContainer container(0);
        container.SetFirstOption(true);
        container.SetSecondOption(true);
        // A visitor does not add itself.
        auto* first = new DeletionVisitor("first", &container, deletions);
        // The container pointer in the constructor is only a link back; the visitor joins the
        // list, and gets an owner, with AddVisitor.
        EXPECT_TRUE(container.GetVisitors().empty());
        container.AddVisitor(first);
        container.AddVisitor(new DeletionVisitor("second", &container, deletions));
        // Names need not be unique. FindVisitor gives the one added first, and null for an unknown
        // or a null name.
        container.AddVisitor(new DeletionVisitor("first", &container, deletions));
        EXPECT_EQ(container.FindVisitor("first"), first);
        EXPECT_EQ(container.FindVisitor("none"), nullptr);
        EXPECT_EQ(container.FindVisitor(nullptr), nullptr);
        EXPECT_EQ(first->GetContainer(), &container);
        EXPECT_THROW(container.AddVisitor(nullptr), JxStrongAssertFailed);
        // The same object twice is refused, as an owner holding it twice would delete it twice.
        EXPECT_THROW(container.AddVisitor(first), JxStrongAssertFailed);
        // The two refused calls left the list as it was.
        EXPECT_EQ(container.GetVisitors().size(), 3u);
    }
    EXPECT_EQ(deletions, (Log{"first", "second", "first"}));
}

TEST_F(ContainerTest, CanVisitAsksEveryVisitor) {
    Log deletions;
    PYRKVisitorContainer container(0);
    JxCountedPtr<JxMemoryManageableObject> entity(MakeOccurrence(u"o"));
    // With no visitor there is nobody to refuse, so the answer is true.
    EXPECT_TRUE(container.CanVisit(entity, nullptr, 0));
    container.AddVisitor(new DeletionVisitor("yes", &container, deletions));
    EXPECT_TRUE(container.CanVisit(entity, nullptr, 0));
    container.AddVisitor(new DeletionVisitor("no", &container, deletions, false));
    // One refusal is enough, even though the first visitor accepts.
    EXPECT_FALSE(container.CanVisit(entity, nullptr, 0));
    // The braces make an empty counted pointer, which is an error and not simply a refusal.
    EXPECT_THROW(container.CanVisit({}, nullptr, 0), JxStrongAssertFailed);
}

TEST_F(ContainerTest, DefaultOperationsOfAVisitorGiveZero) {
    PYRKVisitorContainer container(0);
    // The base class can be used as it is: its operations give 0, the result that lets a walk go
    // on, so a visitor overrides only what it needs.
    PYRKVisitor* visitor = new PYRKVisitor("plain", &container);
    container.AddVisitor(visitor);
    JxTessFaceData face;
    EXPECT_EQ(visitor->VisitorOp(), 0);
    EXPECT_EQ(visitor->EnterFaceData(&face), 0);
    EXPECT_EQ(visitor->LeaveFaceData(&face), 0);
    EXPECT_STREQ(visitor->GetName(), "plain");
}

// The transformation visitor: what it gives while each entity is visited.
class TransformationProbe : public PYRKVisitor {
public:
    TransformationProbe(PYRKVisitorContainer* container, Log& log)
        : PYRKVisitor("probe", container), lines(log) {}
    int EnterRepresentationItem(JxCountedPtr<JxRepresentationItem>, PYRKVisitContext*, unsigned) override {
        return Record();
    }
    int EnterProductOccurrence(JxCountedPtr<JxProductOccurrence>, PYRKVisitContext*, unsigned) override {
        return Record();
    }
    int EnterModelFile(JxCountedPtr<JxModelFile>, PYRKVisitContext*, unsigned) override { return Record(); }

private:
    // Writes the translation, elements 12 to 14, and then the first diagonal element: a move by 2
    // along y gives "0 2 0 1". The cast to int keeps the lines short and loses nothing with the
    // whole numbers used here.
    int Record() {
        // Found by name and cast without a check, so the container must hold a PYRKVisitorTransfo
        // under this name.
        auto* transfo = static_cast<PYRKVisitorTransfo*>(GetContainer()->FindVisitor("Transformation"));
        const double* m = transfo->GetTransformation().GetData();
        lines.push_back(std::to_string(int(m[12])) + " " + std::to_string(int(m[13])) + " " +
                        std::to_string(int(m[14])) + " " + std::to_string(int(m[0])));
        return 0;
    }
    Log& lines;
};

// B lies under A, which moves by (1, 0, 0), yet B gives "0 2 0 1" and not "1 2 0 1". The item
// "still" and C have no transformation of their own and give the identity, so nothing is left over
// from the entity visited before.
TEST_F(ContainerTest, TransformationIsTheVisitedEntitysOwnAndNeverAccumulated) {
    TestModel model;
    JxCountedPtr<JxProductOccurrence> a = model.AddProduct(u"A", MakeTranslation(1, 0, 0));
    JxCountedPtr<JxProductOccurrence> b = AddChild(a, u"B", MakeTranslation(0, 2, 0));
    JxCountedPtr<JxPolyBrepModel> moved =
        AddPolyBrep(OwnPart(b), u"moved", MakeSimpleTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
    moved->transformation = MakeTranslation(0, 0, 3);
    AddPolyBrep(OwnPart(b), u"still", MakeSimpleTriangles({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
    AddChild(a, u"C");

    Log log;
    PYRKVisitorContainer container(0);
    auto* transfo = new PYRKVisitorTransfo(true, 25.4, &container);
    // Must come before the probe: Enter runs in container order, so the matrix is already that of
    // the current entity when the probe reads it.
    container.AddVisitor(transfo);
    container.AddVisitor(new TransformationProbe(&container, log));
    // Before any walk the matrix starts with 1 on its diagonal.
    EXPECT_EQ(transfo->GetTransformation().data[0], 1.0);
    EXPECT_EQ(model->Traverse(container), 0);
    // The model, A, B, its two items, C.
    EXPECT_EQ(log, (Log{"0 0 0 1", "1 0 0 1", "0 2 0 1", "0 0 3 1", "0 0 0 1", "0 0 0 1"}));
    EXPECT_STREQ(transfo->GetName(), "Transformation");
    // The scale flag and the factor 25.4 are only stored here; the last number of each line above
    // stays 1.
    EXPECT_TRUE(transfo->isScaled);
    EXPECT_EQ(transfo->unitFactor, 25.4);
    EXPECT_TRUE(transfo->placements.empty());
}

} // namespace
