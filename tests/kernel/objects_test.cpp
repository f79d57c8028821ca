// Tests of the kernel object classes the module builds: class ids, tests, names, defaults and copies.
#include "kernel_test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using ObjectTest = KernelTest;

// The make function returns a new object that nobody owns yet. The two lists hold ids that IsA
// must accept and ids from neighbouring branches that it must refuse.
struct ClassCase {
    const char* label;
    std::function<JxMemoryManageableObject*()> make;
    int id;
    std::vector<int> is;
    std::vector<int> is_not;
};

// IsA must accept an object's own id and those of its bases, up to the common root 1000040. A
// part, for instance, answers to 1000902, to the step's 1000800 and to the root, but not to
// 1000044, the id shared by the classes named through JxPRCBase.
TEST_F(ObjectTest, ClassIdsAndTestsFollowTheClassTree) {
    // The colour, modeller and product have no id of their own and answer with the root's. IsA
    // therefore cannot tell these three apart.
    const std::vector<ClassCase> cases = {
        {"colour", [] { return new JxRgbColor(); }, 1000040, {1000040}, {1000044, 1001601}},
        {"modeller", [] { return new JxModellerInformation(38, 0); }, 1000040, {1000040}, {1000044}},
        {"product", [] { return new JxProductInformationGeneric(); }, 1000040, {1000040}, {1000044}},
        {"pattern", [] { return new JxLinePattern(); }, 1001621, {1001621, 1000044, 1000040}, {1001601}},
        {"style", [] { return new JxCategory1LineStyle(); }, 1001601, {1001601, 1000044, 1000040}, {1001621}},
        {"display",
         [] { return new JxSceneDisplayParameters(); },
         1001641,
         {1001641, 1000044, 1000040},
         {1001650}},
        {"light", [] { return new TestLight(0, 1, 2); }, 1001650, {1001650, 1000044, 1000040}, {1001641}},
        {"step", [] { return new JxStep(); }, 1000800, {1000800, 1000040}, {1000044, 1000902}},
        {"part", [] { return new JxPartDefinition(); }, 1000902, {1000902, 1000800, 1000040}, {1000044}},
        {"base tessellation", [] { return new JxBaseTessData(); }, 1000227, {1000227, 1000040}, {1000228}},
        {"triangles", [] { return new Jx3DTessData(); }, 1000228, {1000228, 1000227, 1000040}, {1000229}},
        {"wires", [] { return new Jx3DWireTessData(); }, 1000229, {1000229, 1000227, 1000040}, {1000228}},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The holder takes the only reference and deletes the object at the end of each round,
        // through the common base class.
        JxCountedPtr<JxMemoryManageableObject> object(c.make());
        EXPECT_EQ(object->GetClassId(), c.id);
        for (int id : c.is)
            EXPECT_TRUE(object->IsA(id)) << id;
        for (int id : c.is_not)
            EXPECT_FALSE(object->IsA(id)) << id;
        EXPECT_EQ(object->ObjectOpA(), 0);
        EXPECT_EQ(object->ObjectOpB(), 0);
    }
}

TEST_F(ObjectTest, NamedClassesGiveTheirClassNames) {
    // The qualified call goes around virtual dispatch and reaches the base class's own answer. The
    // calls below get the name of the actual class.
    EXPECT_STREQ(JxCategory1LineStyle().JxPRCBase::GetClassName(), "JxPRCBase");
    EXPECT_STREQ(JxLinePattern().GetClassName(), "JxLinePattern");
    EXPECT_STREQ(JxCategory1LineStyle().GetClassName(), "JxCategory1LineStyle");
    EXPECT_STREQ(JxSceneDisplayParameters().GetClassName(), "JxSceneDisplayParameters");
    EXPECT_STREQ(JxPartDefinition().GetClassName(), "JxPartDefinition");
    EXPECT_STREQ(JxStep().GetClassName(), "JxStep");
    // TestLight does not override the method, so it reports the name of the class it derives from.
    EXPECT_STREQ(TestLight(0, 0, 0).GetClassName(), "JxLight");
}

TEST_F(ObjectTest, SetNameCopiesTheTextAndClearsForNoText) {
    JxCategory1LineStyle style;
    JxPRCBase& named = style;
    EXPECT_EQ(named.GetName(), nullptr);
    named.SetName(u"Red");
    const char16_t* first = named.GetName();
    named.SetName(u"Red"); // a copy of its own, the first one freed
    // The addresses are sure to differ only if the new copy is made while the old one still
    // exists. Freed first, the old block could be handed out again.
    EXPECT_NE(named.GetName(), first);
    EXPECT_EQ(std::u16string(named.GetName()), u"Red");
    // The argument points into the very text that is being replaced, so it has to be copied before
    // the old text is freed.
    named.SetName(named.GetName()); // its own name
    EXPECT_EQ(std::u16string(named.GetName()), u"Red");
    named.SetName(JxSharedWString());
    EXPECT_EQ(named.GetName(), nullptr);
    named.SetName(JxSharedWString::FromWide(u"Blue"));
    EXPECT_EQ(std::u16string(named.GetName()), u"Blue");
    // The cast picks the pointer overload, so that a null pointer is tested apart from the empty
    // shared string above.
    named.SetName(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(named.GetName(), nullptr);

    // JxStep is not a JxPRCBase and has a SetName of its own, so setting it to its own name is
    // checked again here.
    JxStep step;
    step.SetName(u"Step");
    EXPECT_EQ(std::u16string(step.GetName()), u"Step");
    step.SetName(step.GetName());
    EXPECT_EQ(std::u16string(step.GetName()), u"Step");
}

// Both the copy constructor and the assignment must duplicate the name. A shared pointer would be
// freed once by each object.
TEST_F(ObjectTest, CopiesOfNamedObjectsOwnTheirNames) {
    JxCategory1LineStyle style;
    style.SetName(u"Style");
    style.width = 2.0f;
    style.index = 6;
    JxCategory1LineStyle copy(style);
    EXPECT_NE(copy.GetName(), style.GetName());
    EXPECT_EQ(std::u16string(copy.GetName()), u"Style");
    EXPECT_EQ(copy.index, 6);
    JxCategory1LineStyle assigned;
    assigned = style;
    EXPECT_EQ(std::u16string(assigned.GetName()), u"Style");
    EXPECT_EQ(assigned.width, 2.0f);
    // Assigning an object to itself must not free the name before it is copied.
    assigned = assigned;
    EXPECT_EQ(std::u16string(assigned.GetName()), u"Style");
}

// Each component is limited to the range 0 to 1: -0.5 becomes 0, 3.0 becomes 1, and 0.25 stays as
// it is.
TEST_F(ObjectTest, ColourComponentsAreClamped) {
    JxRgbColor color(-0.5f, 0.25f, 3.0f);
    EXPECT_EQ(color.red, 0.0f);
    EXPECT_EQ(color.green, 0.25f);
    EXPECT_EQ(color.blue, 1.0f);
    JxRgbColor black;
    // Clamped components cannot be negative, so a sum of zero means that all three are zero.
    EXPECT_EQ(black.red + black.green + black.blue, 0.0f);
    black = color;
    EXPECT_EQ(black.blue, 1.0f);
}

TEST_F(ObjectTest, MembersStartWithTheirDefaults) {
    JxCategory1LineStyle style;
    EXPECT_EQ(style.width, 0.1f);
    EXPECT_EQ(style.linePatternIndex, 0);
    // The index starts at -1, so a new style names neither a colour nor a material, whereas line
    // pattern 0 is already a valid default.
    EXPECT_EQ(style.index, -1);
    EXPECT_EQ(style.alpha, 255);
    EXPECT_EQ(style.flags, 0);
    EXPECT_EQ(style.value64, 0);
    EXPECT_EQ(style.value32, 0);

    JxSceneDisplayParameters display;
    EXPECT_EQ(display.GetName(), nullptr);
    EXPECT_EQ(display.flag, 0);
    EXPECT_EQ(display.lights.Count(), 0u);
    EXPECT_TRUE(display.camera.IsNull());
    // 0xFFFF marks both style indices as unset, since 0 could be a real index.
    EXPECT_EQ(display.styleIndices[0], 0xFFFF);
    EXPECT_EQ(display.styleIndices[1], 0xFFFF);
    EXPECT_EQ(display.planes.Count() + display.shortValues.Count() + display.intValues.Count(), 0u);

    JxPartDefinition part;
    EXPECT_EQ(part.representationItems.Count() + part.secondList.Count() + part.thirdList.Count() +
                  part.fourthList.Count(),
              0u);
    // In the first axis the minimum 1 lies above the maximum -1. The box starts inverted, so it
    // cannot be taken for one that encloses something.
    EXPECT_EQ(part.boundingBox.minimum[0], 1.0);
    EXPECT_EQ(part.boundingBox.maximum[0], -1.0);
    EXPECT_EQ(part.boundingBox.minimum[1] + part.boundingBox.maximum[2], 0.0);
    EXPECT_TRUE(part.ownedData.IsNull());
    EXPECT_EQ(part.value64, 0);
    EXPECT_EQ(part.values[0] + part.values[1], 0);
    // A null item is refused with -1, and the list stays empty instead of gaining an empty entry.
    EXPECT_EQ(part.AddRepresentationItem(JxCountedPtr<JxRepresentationItem>(), 0), -1);
    EXPECT_EQ(part.representationItems.Count(), 0u);

    JxProductInformationGeneric product;
    EXPECT_EQ(product.value32, 0);
    for (double value : product.values)
        EXPECT_EQ(value, 0.0);
    EXPECT_EQ(product.shortValue, 0);
    EXPECT_EQ(product.name.Text(), nullptr);
    EXPECT_EQ(product.flags, 0);
    product.SetName(JxSharedWString::FromWide(u"model.obj"));
    EXPECT_EQ(std::u16string(product.GetName().Text()), u"model.obj");
    product.entries.push_back(new JxProductInformationEntry()); // freed by the destructor

    JxModellerInformation modeller(40, 0);
    // The first constructor argument becomes the single entry of the type list.
    ASSERT_EQ(modeller.modellerTypes.Count(), 1u);
    EXPECT_EQ(modeller.modellerTypes[0], 40);
    EXPECT_EQ(modeller.name.Text(), nullptr);

    EXPECT_EQ(JxPhysics().value, 0xFFFFu);
    EXPECT_EQ(JxStep().value64, 0);

    JxLinePattern pattern;
    EXPECT_EQ(pattern.lengths.Count(), 0u);
    JxTArray<float> lengths;
    lengths.Add(2.0f);
    JxLinePattern dashed(lengths, 0.0f, true);
    // The pattern copies the lengths into storage of its own, so later changes to the caller's
    // array do not reach it.
    EXPECT_NE(dashed.lengths.Data(), lengths.Data());
    EXPECT_EQ(dashed.lengths[0], 2.0f);
    EXPECT_TRUE(dashed.realLength);
}

TEST_F(ObjectTest, MatrixStartsAsTheIdentityAndCopiesItsValues) {
    JxMatrix m;
    // In a 4 by 4 matrix stored as 16 values in a row, the diagonal lies at 0, 5, 10 and 15, the
    // multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.GetData()[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    // GetData gives access to the matrix's own storage, so a write through it is seen by the
    // copies made afterwards.
    m.GetData()[12] = 4.0;
    JxMatrix copy(m);
    EXPECT_EQ(copy.GetData()[12], 4.0);
    JxMatrix assigned;
    assigned = m;
    EXPECT_EQ(assigned.data[12], 4.0);
}

// A display owns its lights alone, so a copy cannot share them and has to clone each one. The test
// covers the three ways a copy arises: construction, assignment and storage in an array.
TEST_F(ObjectTest, SceneDisplayCopiesCloneTheLights) {
    JxSceneDisplayParameters display;
    display.SetName(u"Scene");
    display.flag = 1;
    display.styleIndices[0] = 3;
    auto* light = new TestLight(1, 2, 3);
    light->SetName(u"Sun");
    display.AddLight(light);
    // A count of -1 marks the light as owned by one holder instead of being counted. The raw
    // pointer stays usable here because the display keeps the light alive.
    EXPECT_EQ(light->referenceCount, -1);
    display.AddLight(new TestLight(4, 5, 6));

    JxSceneDisplayParameters copy(display);
    ASSERT_EQ(copy.lights.Count(), 2u);
    EXPECT_NE(copy.lights[0].GetRaw(), light);
    // A clone starts its own life as an owned light, with the same -1 mark in the copy.
    EXPECT_EQ(copy.lights[0]->referenceCount, -1);
    EXPECT_EQ(copy.lights[0]->diffuseColor, 2);
    EXPECT_EQ(std::u16string(copy.lights[0]->GetName()), u"Sun");
    EXPECT_EQ(copy.lights[1]->specularColor, 6);
    EXPECT_EQ(std::u16string(copy.GetName()), u"Scene");
    EXPECT_EQ(copy.flag, 1);
    EXPECT_EQ(copy.styleIndices[0], 3);

    JxSceneDisplayParameters assigned;
    assigned.AddLight(new TestLight(7, 7, 7)); // replaced, and deleted
    assigned = display;
    ASSERT_EQ(assigned.lights.Count(), 2u);
    EXPECT_EQ(assigned.lights[1]->ambientColor, 4);
    EXPECT_NE(assigned.lights[1].GetRaw(), display.lights[1].GetRaw());
    // Self-assignment must not delete the lights that it is about to clone.
    assigned = assigned;
    EXPECT_EQ(assigned.lights.Count(), 2u);

    // In an array of display parameters, the elements are assigned the same way.
    JxObjectArray<JxSceneDisplayParameters> array;
    array.Add(display);
    array.Add(display);
    EXPECT_EQ(array[1].lights[0]->ambientColor, 1);
    // Both elements come from the same display, yet each holds its own clone. Otherwise the array
    // would delete the same light twice.
    EXPECT_NE(array[0].lights[0].GetRaw(), array[1].lights[0].GetRaw());
}

// Assignment has to finish every clone before it gives up the target's old lights. If it released
// them first, a failure halfway would leave the target with neither set.
TEST_F(ObjectTest, SceneDisplayCopyWithoutStorageThrowsAndKeepsTheTarget) {
    JxSceneDisplayParameters display;
    display.AddLight(new TestLight(1, 1, 1));
    display.AddLight(new TestLight(2, 2, 2));
    JxSceneDisplayParameters target;
    target.AddLight(new TestLight(9, 9, 9));

    JxKernelFailNext(JxKernelFault::ObjectAllocation, 1, 1); // the second clone fails
    // The first light has already been cloned when the second clone fails. That clone must be
    // freed on the way out, or the live counts checked in TearDown would differ.
    EXPECT_THROW(target = display, JxuMallocException);
    ASSERT_EQ(target.lights.Count(), 1u);
    EXPECT_EQ(target.lights[0]->ambientColor, 9);

    JxKernelFailNext(JxKernelFault::ObjectAllocation, 1);
    // Here the very first clone fails. The constructor does not complete, so no destructor of the
    // copy runs, and nothing may be left allocated.
    EXPECT_THROW(JxSceneDisplayParameters copy(display), JxuMallocException);
}

// AddLight takes sole ownership of a raw pointer, so it must refuse a light that something else
// will delete. Otherwise two owners would release the same object.
TEST_F(ObjectTest, AddLightRefusesANullLightAndOneHeldElsewhere) {
    JxSceneDisplayParameters display;
    EXPECT_THROW(display.AddLight(nullptr), JxStrongAssertFailed);
    JxCountedPtr<TestLight> counted(new TestLight(0, 0, 0));
    EXPECT_THROW(display.AddLight(counted.Get()), JxStrongAssertFailed);
    // The refusal leaves the count at 1, so the local holder still deletes the light as usual.
    EXPECT_EQ(counted->referenceCount, 1);
    JxSceneDisplayParameters other;
    auto* owned = new TestLight(0, 0, 0);
    other.AddLight(owned);
    // This light carries the mark of an owned object from the other display, which remains its
    // only owner.
    EXPECT_THROW(display.AddLight(owned), JxStrongAssertFailed);
    EXPECT_EQ(display.lights.Count(), 0u);
}

TEST_F(ObjectTest, LoadFileEntryStartsPendingAndAssignsBySharing) {
    JxInfoLoadFileEntry entry;
    // The status starts at -1001, which differs from the 0 that the source below carries.
    EXPECT_EQ(entry.status, -1001);
    EXPECT_EQ(entry.firstList.Count() + entry.secondList.Count(), 0u);
    EXPECT_EQ(entry.name.Text(), nullptr);
    // A count of 1 on each of the three empty strings shows that they do not share one common
    // empty text.
    EXPECT_EQ(entry.name.ShareCount(), 1);
    EXPECT_EQ(entry.secondText.ShareCount(), 1);
    EXPECT_EQ(entry.thirdText.ShareCount(), 1);
    EXPECT_EQ(entry.shortValue, 0);
    EXPECT_EQ(entry.longValue, 0u);

    JxInfoLoadFileEntry source;
    source.status = 0;
    source.name = JxSharedWString::FromWide(u"wheel.left");
    source.firstList.Add(JxSharedWString::FromWide(u"a"));
    source.shortValue = 3;
    source.longValue = 4;
    entry = source;
    EXPECT_EQ(entry.status, 0);
    // Assignment shares the text instead of copying it: both names point at the same characters
    // and the count goes to 2. The strings inside the lists are shared in the same way.
    EXPECT_EQ(entry.name.Text(), source.name.Text());
    EXPECT_EQ(source.name.ShareCount(), 2);
    EXPECT_EQ(entry.firstList[0].Text(), source.firstList[0].Text());
    EXPECT_EQ(entry.shortValue, 3);
    EXPECT_EQ(entry.longValue, 4u);

    entry = entry;
    // Self-assignment must neither drop the shared text nor add a reference, so the count stays at
    // 2.
    EXPECT_EQ(source.name.ShareCount(), 2);
    EXPECT_EQ(entry.firstList.Count(), 1u);
    EXPECT_EQ(std::u16string(entry.name.Text()), u"wheel.left");
}

} // namespace
