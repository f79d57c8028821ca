// Tests of the kernel's product structure: transformations, occurrences and their tree, display parameters,
// loaded products, the model and its post-processing pass.
#include "kernel_test_support.h"
#include "tests/support/kernel_model_builder.h"

#include "host/jx_model_file.h"

#include <functional>
#include <vector>

namespace {

using ProductStructureTest = KernelTest;

TEST_F(ProductStructureTest, ClassIdsFollowTheClassTree) {
    // The function type allows a lambda that captures, which the loaded product's case needs to
    // reach the shared occurrence.
    struct Case {
        const char* label;
        std::function<JxMemoryManageableObject*()> make;
        int id;
        std::vector<int> is;
        std::vector<int> is_not;
    };
    // The occurrence is held outside the table because the loaded product's lambda captures it by
    // reference and runs later, inside the loop.
    JxCountedPtr<JxProductOccurrence> product = MakeOccurrence(u"p");
    const std::vector<Case> cases = {
        {"transformation", [] { return new JxTransformation(); }, 1000060, {1000060, 1000040}, {1000044}},
        {"model", [] { return new JxModelFile(); }, 1000900, {1000900, 1000044, 1000040}, {1000901}},
        {"occurrence",
         [] { return new JxProductOccurrence({}, {}, 0); },
         1000901,
         {1000901, 1000044, 1000040},
         {1000900, 1000902}},
        {"loaded product",
         [&] { return new JxLoadedProduct(product); },
         1000040,
         {1000040},
         {1000044, 1000901}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The holder owns the fresh object for one round and deletes it through the base class.
        JxCountedPtr<JxMemoryManageableObject> object(c.make());
        EXPECT_EQ(object->GetClassId(), c.id);
        for (int id : c.is)
            EXPECT_TRUE(object->IsA(id)) << id;
        for (int id : c.is_not)
            EXPECT_FALSE(object->IsA(id)) << id;
    }
    // No class of the stand-in answers the ids the writer skips or treats as wires beside JxPolyWire.
    JxCountedPtr<JxProductOccurrence> occurrence = MakeOccurrence(u"o");
    EXPECT_FALSE(occurrence->IsA(1000052));
    EXPECT_FALSE(occurrence->IsA(1000055));
}

// The first nine numbers are the three columns of the linear part, the next three are the
// translation and the last is the tolerance. An empty result means that the values are close
// enough to the identity for no transformation to be needed.
TEST_F(ProductStructureTest, IdentityWithinToleranceGivesNoTransformation) {
    EXPECT_TRUE(JxCreateTransformation(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1e-12).IsNull());
    // Two values are each off by 1e-13, below the tolerance of 1e-12, so the result still counts
    // as the identity.
    EXPECT_TRUE(JxCreateTransformation(1 + 1e-13, 0, 0, 0, 1, 0, 0, 0, 1, 0, -1e-13, 0, 1e-12).IsNull());
    // One translation of 2e-12 is beyond the tolerance, and a single such value is enough to give
    // a transformation.
    EXPECT_FALSE(JxCreateTransformation(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2e-12, 0, 1e-12).IsNull());
    // The same offset of 0.005 is kept at a tolerance of 0.001 and dropped at 0.01 on the next
    // line, so the caller's tolerance decides.
    EXPECT_FALSE(JxCreateTransformation(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.005, 0.001).IsNull());
    EXPECT_TRUE(JxCreateTransformation(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.005, 0.01).IsNull());
    // A NaN lies within no tolerance.
    EXPECT_FALSE(JxCreateTransformation(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, __builtin_nan(""), 1.0).IsNull());
}

TEST_F(ProductStructureTest, TransformationHoldsTheColumnsAndOneAtFifteen) {
    JxCountedPtr<JxTransformation> t = JxCreateTransformation(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1e-12);
    ASSERT_FALSE(t.IsNull());
    // The twelve arguments are stored in groups of three, each followed by a filler: 0 after the
    // three columns and 1 after the translation. The translation 10, 11, 12 therefore sits at 12
    // to 14.
    const double expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t->GetMatrix().data[i], expected[i]) << i;
}

// An empty holder already means the identity, so a failed allocation must throw. Returning empty
// would silently lose the transformation. The leading 2 keeps the values away from the identity,
// so that an allocation is really attempted.
TEST_F(ProductStructureTest, FaultedAllocationOfATransformationThrows) {
    JxKernelFailNext(JxKernelFault::ObjectAllocation, 1);
    EXPECT_THROW(JxCreateTransformation(2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1e-12), JxuMallocException);
}

TEST_F(ProductStructureTest, NewGraphicsRecordReadsShownWithoutStyle) {
    JxCountedPtr<JxProductOccurrence> occurrence = MakeOccurrence(u"o");
    // A reader's record: module heap, zero-filled, then constructed; the occurrence deletes it.
    occurrence->graphics = new JxGraphicsAttributes();
    // A style index of -1 names no style, and the flags start at 1 instead of 0. A record that was
    // merely zero-filled would have neither value, so the constructor has to run.
    EXPECT_EQ(occurrence->graphics->graphicsFlags.styleIndex, -1);
    EXPECT_EQ(occurrence->graphics->graphicsFlags.flags, 1);
    EXPECT_EQ(occurrence->graphics->physics.value, 0xFFFFu);
    EXPECT_EQ(occurrence->graphics->name.Get(), nullptr);
}

// A child keeps a plain pointer to its single parent, while the parent holds counted references to
// its children. A loop in the tree would never be freed, and a second parent would leave the first
// one's list at odds with the child, so AddChild refuses both with -1.
TEST_F(ProductStructureTest, AddChildRefusesWhatWouldBreakTheTree) {
    // The tree is a chain from top through middle to leaf, with other standing apart. It gives a
    // direct parent and a more distant ancestor to try as children.
    JxCountedPtr<JxProductOccurrence> top = MakeOccurrence(u"top");
    JxCountedPtr<JxProductOccurrence> middle = AddChild(top, u"middle");
    JxCountedPtr<JxProductOccurrence> leaf = AddChild(middle, u"leaf");
    JxCountedPtr<JxProductOccurrence> other = MakeOccurrence(u"other");
    struct Case {
        const char* label;
        JxCountedPtr<JxProductOccurrence> parent;
        JxCountedPtr<JxProductOccurrence> child;
    };
    const Case refused[] = {
        {"null", leaf, {}},
        {"itself", leaf, leaf},
        {"a child with a parent", other, leaf},
        {"its parent", leaf, middle},
        {"an ancestor further up", leaf, top},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        // The state before the call is recorded because a refused AddChild must change neither the
        // parent's list nor the child's parent pointer.
        std::uint32_t children = c.parent->children.Count();
        // The first case has no child, so there is no parent pointer to read.
        JxProductOccurrence* parent_before = c.child.IsNull() ? nullptr : c.child->GetParent();
        EXPECT_EQ(c.parent->AddChild(c.child), -1);
        EXPECT_EQ(c.parent->children.Count(), children);
        if (!c.child.IsNull()) {
            EXPECT_EQ(c.child->GetParent(), parent_before);
        }
    }
    EXPECT_EQ(top->GetParent(), nullptr);
    EXPECT_EQ(leaf->GetParent(), middle.Get());
    ASSERT_EQ(middle->children.Count(), 1u);
    EXPECT_EQ(middle->children[0], leaf);
    // Top has no parent and is not above other, so it may be added together with everything below
    // it. The 0 is the success code.
    EXPECT_EQ(other->AddChild(top), 0);
    EXPECT_EQ(top->GetParent(), other.Get());
}

// The child list grows in steps, so it can hold more room than it uses. FinishChildren is meant
// for the time when all children have been added.
TEST_F(ProductStructureTest, FinishChildrenTrimsTheCapacity) {
    JxCountedPtr<JxProductOccurrence> parent = MakeOccurrence(u"parent");
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(parent->AddChild(MakeOccurrence(u"child")), 0);
    // Six children do not fit the first block of five, so the list has grown to 10. FinishChildren
    // then cuts it down to the six in use without dropping any.
    EXPECT_EQ(parent->children.Capacity(), 10u);
    parent->FinishChildren();
    EXPECT_EQ(parent->children.Capacity(), 6u);
    EXPECT_EQ(parent->children.Count(), 6u);
    JxCountedPtr<JxProductOccurrence> leaf = MakeOccurrence(u"leaf");
    // With no children there is nothing to trim, and the call must leave the list without storage.
    leaf->FinishChildren();
    EXPECT_EQ(leaf->children.Capacity(), 0u);
}

// The child's link to its parent holds no reference, so it does not keep the parent alive. The
// parent must clear it when it goes, or the child would be left pointing at freed memory.
TEST_F(ProductStructureTest, ChildOutlivingItsParentForgetsIt) {
    JxCountedPtr<JxProductOccurrence> child;
    {
        JxCountedPtr<JxProductOccurrence> parent = MakeOccurrence(u"parent");
        // The outer holder takes a reference of its own, which lets the child survive the end of
        // this block.
        child = AddChild(parent, u"child");
    }
    EXPECT_EQ(child->GetParent(), nullptr);
}

// Prototypes are held by counted references and followed one after another. A cycle would keep its
// members alive for good and give a search along the chain no end, so SetPrototype has to look
// down the whole chain, not just at the direct neighbour.
TEST_F(ProductStructureTest, SetPrototypeRefusesNullItselfAndCycles) {
    JxCountedPtr<JxProductOccurrence> a = MakeOccurrence(u"a");
    JxCountedPtr<JxProductOccurrence> b = MakeOccurrence(u"b");
    JxCountedPtr<JxProductOccurrence> c = MakeOccurrence(u"c");
    EXPECT_EQ(a->SetPrototype({}, 0, true), -1);
    EXPECT_EQ(a->SetPrototype(a, 0, true), -1);
    EXPECT_EQ(a->SetPrototype(b, 0, true), 0);
    EXPECT_EQ(b->SetPrototype(c, 0, true), 0);
    EXPECT_EQ(c->SetPrototype(a, 0, true), -1); // c -> a -> b -> c
    // The refused call must leave the old state alone, and c had no prototype before it.
    EXPECT_TRUE(c->prototype.IsNull());
    EXPECT_EQ(a->prototype, b);
    // A prototype is not a parent.
    EXPECT_EQ(a->GetParent(), nullptr);
}

// The search starts at the occurrence itself and then follows its prototypes until it finds a
// part. Without a part anywhere on the way the result is null.
TEST_F(ProductStructureTest, EffectivePartIsTheOwnOrTheFirstDownThePrototypes) {
    JxCountedPtr<JxProductOccurrence> instance = MakeOccurrence(u"instance");
    JxCountedPtr<JxProductOccurrence> middle = MakeOccurrence(u"middle");
    JxCountedPtr<JxProductOccurrence> prototype = MakePrototype(u"prototype");
    EXPECT_EQ(instance->EffectivePart(), nullptr);
    // The instance points at middle and middle at the prototype. Middle has no part, so the search
    // has to go two steps down.
    MakeInstance(instance, middle);
    MakeInstance(middle, prototype);
    EXPECT_EQ(instance->EffectivePart(), prototype->part.Get());
    // Once the instance has its own part, that one wins over the prototype's, although the link to
    // the prototype is still there.
    JxCountedPtr<JxPartDefinition> own = OwnPart(instance);
    EXPECT_EQ(instance->EffectivePart(), own.Get());
    // The reader's marks on an instance.
    EXPECT_EQ(instance->flags.value, 2u);
    EXPECT_EQ(instance->graphics->graphicsFlags.flags, 1);
}

// The parameters returned here share the given camera and hold one counted reference to it, unlike
// lights, which are cloned on copying.
JxSceneDisplayParameters WithCamera(const JxCountedPtr<JxCamera>& camera) {
    JxSceneDisplayParameters parameters;
    parameters.camera = camera;
    return parameters;
}

// Every call appends an entry, but the root's camera list takes a camera only if the call asks for
// it and the camera is not yet there. The steps run in order on one root, so each expectation
// includes what earlier steps left.
TEST_F(ProductStructureTest, AddSceneDisplayParametersRegistersEachCameraOnce) {
    JxCountedPtr<JxProductOccurrence> root = MakeOccurrence(u"root");
    JxCountedPtr<JxCamera> first = MakeCamera(u"first", 0, 0, 5);
    JxCountedPtr<JxCamera> second = MakeCamera(u"second", 0, 0, 9);
    // The cameras expected after a step are plain pointers, so they add nothing to the reference
    // count checked at the end.
    struct Step {
        const char* label;
        JxSceneDisplayParameters parameters;
        bool withCamera;
        std::vector<JxCamera*> cameras;
    };
    // Second is first added with registering off, so its entry has the camera but the list does
    // not. The last step adds the same camera with it on, and only then does the list grow.
    Step steps[] = {
        {"no camera", JxSceneDisplayParameters(), true, {}},
        {"a camera", WithCamera(first), true, {first.Get()}},
        {"the same camera again", WithCamera(first), true, {first.Get()}},
        {"a camera without registering", WithCamera(second), false, {first.Get()}},
        {"another camera", WithCamera(second), true, {first.Get(), second.Get()}},
    };
    std::int32_t expected_index = 0;
    for (Step& step : steps) {
        SCOPED_TRACE(step.label);
        // The return value is the new entry's index, so it goes up by one at each step, even when
        // the camera list stays the same.
        EXPECT_EQ(root->AddSceneDisplayParameters(step.parameters, step.withCamera), expected_index++);
        // The sizes must match before the loop below runs, since it uses the list's count to index
        // the expected vector.
        ASSERT_EQ(root->cameras.Count(), step.cameras.size());
        for (std::uint32_t i = 0; i < root->cameras.Count(); ++i)
            EXPECT_EQ(root->cameras[i].Get(), step.cameras[i]);
    }
    ASSERT_EQ(root->displayParameters.Count(), 5u);
    EXPECT_TRUE(root->displayParameters[0].camera.IsNull());
    EXPECT_EQ(root->displayParameters[1].camera, first);
    EXPECT_EQ(root->displayParameters[2].camera, first);
    EXPECT_EQ(root->displayParameters[3].camera, second);
    // Held by the caller, the two steps, the two entries and the camera list: no reference is left over.
    EXPECT_EQ(first->referenceCount, 1 + 2 + 2 + 1);
}

// The entry kept by the root must not depend on the caller's object, so its lights are clones and
// its values copies.
TEST_F(ProductStructureTest, AddSceneDisplayParametersCopiesLightsAndValues) {
    JxCountedPtr<JxProductOccurrence> root = MakeOccurrence(u"root");
    JxSceneDisplayParameters parameters;
    parameters.flag = 1;
    parameters.styleIndices[0] = parameters.styleIndices[1] = 4;
    parameters.AddLight(new JxAmbientLight(0, 3, 6));
    // Room for exactly one entry is reserved first. The capacity checked at the end shows that
    // adding into free room does not make the array grow.
    root->displayParameters.SetCapacity(1);
    EXPECT_EQ(root->AddSceneDisplayParameters(parameters, true), 0);
    const JxSceneDisplayParameters& kept = root->displayParameters[0];
    EXPECT_EQ(kept.flag, 1);
    EXPECT_EQ(kept.styleIndices[1], 4);
    ASSERT_EQ(kept.lights.Count(), 1u);
    // The parameters still own their light, so the kept entry needs a different object with the
    // same colours.
    EXPECT_NE(kept.lights[0].Get(), parameters.lights[0].Get());
    EXPECT_EQ(kept.lights[0]->diffuseColor, 3);
    EXPECT_EQ(root->displayParameters.Capacity(), 1u);
}

TEST_F(ProductStructureTest, LoadedProductKeepsItsProductAndLoadValue) {
    JxCountedPtr<JxProductOccurrence> product = MakeOccurrence(u"p");
    JxCountedPtr<JxLoadedProduct> loaded(new JxLoadedProduct(product));
    // The value needs more than 32 bits, so storing it in a narrower member would lose its upper
    // digits.
    loaded->SetLoadValue(0x123456789ABCull);
    EXPECT_EQ(loaded->product, product);
    EXPECT_EQ(loaded->loadValue, 0x123456789ABCull);
}

// GetUnit reports an unset unit with the code 303 and leaves the output as it was, which is why it
// starts at 7. GetUnitFactor has no error code and answers 1.0 instead, which leaves lengths
// unscaled.
TEST_F(ProductStructureTest, UnitIsUnsetUntilSet) {
    JxModelFile model;
    double unit = 7.0;
    EXPECT_EQ(model.GetUnit(unit), 303);
    EXPECT_EQ(unit, 7.0);
    EXPECT_EQ(model.GetUnitFactor(), 1.0);
    model.SetUnit(25.4);
    EXPECT_EQ(model.GetUnit(unit), 0);
    EXPECT_EQ(unit, 25.4);
    EXPECT_EQ(model.GetUnitFactor(), 25.4);
}

// The root and the product list are separate. Setting a root always replaces the old one, and the
// second argument decides whether it is also appended to the products.
TEST_F(ProductStructureTest, SetRootOccurrenceReplacesTheRootAndMayAppendIt) {
    TestModel model;
    JxCountedPtr<JxProductOccurrence> first = MakeOccurrence(u"first");
    JxCountedPtr<JxProductOccurrence> second = MakeOccurrence(u"second");
    model->SetRootOccurrence(first, false);
    EXPECT_EQ(model->root, first);
    EXPECT_EQ(model->GetProducts().Count(), 0u);
    // First is already the root, but it has not been listed yet, so this call appends it.
    model->SetRootOccurrence(first, true);
    model->SetRootOccurrence(second, true);
    EXPECT_EQ(model->root, second);
    ASSERT_EQ(model->GetProducts().Count(), 2u);
    EXPECT_EQ(model->GetProducts()[0], first);
    EXPECT_EQ(model->GetProducts()[1], second);
    // A null root clears the current one. Nothing is appended despite the true argument, and the
    // two listed products stay.
    model->SetRootOccurrence({}, true);
    EXPECT_TRUE(model->root.IsNull());
    EXPECT_EQ(model->GetProducts().Count(), 2u);
}

TEST_F(ProductStructureTest, FileNameAndNameAreNullUntilSet) {
    JxModelFile model;
    // An unset name reads as a null pointer, not as an empty text, so callers must check it before
    // building a string.
    EXPECT_EQ(model.GetFileName(), nullptr);
    EXPECT_EQ(model.GetName(), nullptr);
    model.SetFileName(JxSharedWString::FromWide(u"/models/a.obj"));
    EXPECT_EQ(std::u16string(model.GetFileName()), u"/models/a.obj");
}

// Every member is first given a value other than its default, so that a member which Clear forgets
// would show up below.
TEST_F(ProductStructureTest, ClearResetsEveryMember) {
    TestModel model;
    model->formatCode = 38;
    model->SetUnit(2.0);
    model->modellerInformation.Assign(new JxModellerInformation(38, 0));
    JxCountedPtr<JxProductOccurrence> product = model.AddProduct(u"p");
    model->loadedProducts.Add(JxCountedPtr<JxLoadedProduct>(new JxLoadedProduct(product)));
    model->SetFileName(JxSharedWString::FromWide(u"a.obj"));
    model->SetName(u"model");
    JxModelPostProcess pass;
    // The run raises the model's run counter above zero, which gives Clear something to reset
    // there.
    ASSERT_NE(pass.Run(*model, 5), nullptr);

    model->Clear();
    double unit = 0.0;
    EXPECT_EQ(model->formatCode, 0);
    EXPECT_EQ(model->GetUnit(unit), 303);
    EXPECT_TRUE(model->modellerInformation.IsNull());
    EXPECT_EQ(model->loadedProducts.Count(), 0u);
    EXPECT_EQ(model->GetProducts().Count(), 0u);
    EXPECT_TRUE(model->root.IsNull());
    EXPECT_EQ(model->GetFileName(), nullptr);
    EXPECT_EQ(model->GetName(), nullptr);
    EXPECT_EQ(model->postProcessRuns, 0);
    // The loaded product and the model's own lists referred to this occurrence too. A count of 1
    // means that they have all let go and only the local holder is left.
    EXPECT_EQ(product->referenceCount, 1);
}

// A pass works in two stages. Run notes the run and its load value in the model, and the
// completion is counted only when Complete is called on the result.
TEST_F(ProductStructureTest, PostProcessRecordsTheRunAndTheCompletion) {
    JxModelFile model;
    JxModelPostProcess pass;
    JxModelPostProcessResult* result = pass.Run(model, 0xFEEDull);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(model.postProcessRuns, 1);
    EXPECT_EQ(model.postProcessLoadValue, 0xFEEDull);
    // No completion may be counted yet, since the caller has not called Complete on the result.
    EXPECT_EQ(model.postProcessCompletions, 0);
    EXPECT_EQ(result->Complete(), 0);
    EXPECT_EQ(model.postProcessCompletions, 1);
}

// A failed run returns null and must leave the model as if it had not been tried. The fault covers
// one call, so the same pass object can then run normally.
TEST_F(ProductStructureTest, PostProcessFaultYieldsNullAndRecordsNothing) {
    JxModelFile model;
    JxModelPostProcess pass;
    JxKernelFailNext(JxKernelFault::PostProcess, 1);
    EXPECT_EQ(pass.Run(model, 3), nullptr);
    EXPECT_EQ(model.postProcessRuns, 0);
    EXPECT_NE(pass.Run(model, 3), nullptr);
}

} // namespace
