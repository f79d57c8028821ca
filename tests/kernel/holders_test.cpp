// Tests of the kernel's holders and object tables: reference counts, owner marks, bounds.
#include "kernel_test_support.h"

#include <cstdint>
#include <utility>

namespace {

using HolderTest = KernelTest;

TEST_F(HolderTest, CountedHoldersCountTheirReferences) {
    std::int64_t before = JxKernelLiveObjects();
    // The raw pointer lets the test read the count without adding a reference of its own.
    auto* node = new TestNode();
    JxCountedPtr<TestNode> first(node);
    EXPECT_EQ(node->referenceCount, 1);
    {
        // The original, the copy and the assigned holder make three references. Leaving the block
        // drops two of them, back to 1.
        JxCountedPtr<TestNode> copy(first);
        JxCountedPtr<TestNode> assigned;
        assigned = first;
        EXPECT_EQ(node->referenceCount, 3);
        EXPECT_TRUE(copy == first);
        first = first; // own object again: nothing changes
        EXPECT_EQ(node->referenceCount, 3);
    }
    EXPECT_EQ(node->referenceCount, 1);
    // A holder of the base class shares the count kept in the object, so the two holder types
    // together keep it alive. Only after both release does the live count return to its start.
    JxCountedPtr<JxMemoryManageableObject> base(first);
    EXPECT_EQ(base.Get()->GetClassId(), 1000040);
    EXPECT_EQ(node->referenceCount, 2);
    base.Release();
    first.Release();
    EXPECT_EQ(JxKernelLiveObjects(), before);
}

// Release gives up one reference and also clears the holder. If the pointer stayed, the destructor
// would release a second time and take away the keeper's reference.
TEST_F(HolderTest, ReleaseLeavesTheHolderNullAlsoWhenOthersStillHold) {
    JxCountedPtr<TestNode> keeper(new TestNode());
    {
        JxCountedPtr<TestNode> visitor(keeper);
        visitor.Release();
        EXPECT_TRUE(visitor.IsNull());
        EXPECT_EQ(keeper->referenceCount, 1);
    } // the destructor must not release again
    EXPECT_EQ(keeper->referenceCount, 1);
}

// Get, the arrow and the star throw on a null holder, while GetRaw returns the null pointer. Code
// that may meet a null has to use GetRaw or IsNull.
TEST_F(HolderTest, NullHolderThrowsWhereAnObjectIsNeeded) {
    JxCountedPtr<TestNode> counted;
    EXPECT_THROW(counted.Get(), JxStrongAssertFailed);
    EXPECT_THROW(counted->next, JxStrongAssertFailed);
    EXPECT_THROW(*counted, JxStrongAssertFailed);
    EXPECT_EQ(counted.GetRaw(), nullptr);
    JxOwnedPtr<TestNode> owned;
    EXPECT_THROW(owned.Get(), JxStrongAssertFailed);
    EXPECT_THROW(*owned, JxStrongAssertFailed);
}

// The source of the assignment lives inside the object that is about to be released. Taking the
// new reference first raises the second node to 2; freeing the first node then drops it to 1. In
// the other order the second node would be freed before it was taken.
TEST_F(HolderTest, AssignmentTakesTheNewReferenceBeforeReleasingTheOld) {
    // The only reference to the second node lies inside the first one, which the assignment releases.
    JxCountedPtr<TestNode> head(new TestNode());
    head->next.Reset(new TestNode());
    TestNode* second = head->next.GetRaw();
    head = head->next;
    EXPECT_EQ(head.GetRaw(), second);
    EXPECT_EQ(second->referenceCount, 1);

    // The same inside an array: an element assigned from a holder that its old object owns.
    JxObjectArray<JxCountedPtr<TestNode>> array;
    array.Add(JxCountedPtr<TestNode>(new TestNode()));
    array[0]->next.Reset(new TestNode());
    TestNode* inner = array[0]->next.GetRaw();
    array[0] = array[0]->next;
    EXPECT_EQ(array[0].GetRaw(), inner);
    EXPECT_EQ(inner->referenceCount, 1);
    array[0] = array[0];
    EXPECT_EQ(inner->referenceCount, 1);
}

// A count of -1 marks an object as having a single owner. Counting references on it would destroy
// the mark, so the counted holder throws and leaves the -1 in place.
TEST_F(HolderTest, CountedHolderRefusesAnOwnedObject) {
    JxOwnedPtr<TestNode> owner;
    owner.Assign(new TestNode());
    EXPECT_THROW(JxCountedPtr<TestNode>(owner.GetRaw()), JxStrongAssertFailed);
    EXPECT_EQ(owner->referenceCount, -1);
}

TEST_F(HolderTest, OwnedHolderMarksTheObjectAndDeletesIt) {
    std::int64_t before = JxKernelLiveObjects();
    JxOwnedPtr<TestNode> owner;
    auto* node = new TestNode();
    owner.Assign(node);
    EXPECT_EQ(node->referenceCount, -1);
    owner.Assign(node); // already held: nothing happens
    EXPECT_EQ(owner.GetRaw(), node);

    // Moving passes the object on without deleting it, so only the source becomes null and the
    // node's address stays the same.
    JxOwnedPtr<TestNode> moved(std::move(owner));
    EXPECT_TRUE(owner.IsNull());
    EXPECT_EQ(moved.GetRaw(), node);
    moved.Assign(new TestNode()); // the first one is deleted
    // One live object more than at the start: the replacement. The first node was deleted when the
    // holder took the new one.
    EXPECT_EQ(JxKernelLiveObjects() - before, 1);
    moved.Assign(nullptr);
    EXPECT_TRUE(moved.IsNull());
    EXPECT_EQ(JxKernelLiveObjects(), before);
}

// An object with counted references and one marked by another owner are both refused. The check
// comes before the old object is given up, so the holder still has it after both exceptions.
TEST_F(HolderTest, OwnedHolderRefusesAnObjectHeldElsewhere) {
    JxCountedPtr<TestNode> shared(new TestNode());
    JxOwnedPtr<TestNode> other_owner;
    other_owner.Assign(new TestNode());
    JxOwnedPtr<TestNode> owner;
    auto* kept = new TestNode();
    owner.Assign(kept);
    EXPECT_THROW(owner.Assign(shared.GetRaw()), JxStrongAssertFailed);
    EXPECT_THROW(owner.Assign(other_owner.GetRaw()), JxStrongAssertFailed);
    EXPECT_EQ(owner.GetRaw(), kept);
    EXPECT_EQ(shared->referenceCount, 1);
    EXPECT_EQ(other_owner->referenceCount, -1);
}

// Modeller information is the exception to the refusal above: if another holder has it, the second
// one gets a copy with its own -1 mark. The copy shares the name's text, so the share count
// becomes 2.
TEST_F(HolderTest, ModellerInformationHeldElsewhereIsOwnedAsACopy) {
    JxOwnedPtr<JxModellerInformation> first_owner;
    auto* information = new JxModellerInformation(38, 0);
    information->name = JxSharedWString::FromWide(u"Modeller");
    first_owner.Assign(information);

    JxOwnedPtr<JxModellerInformation> second_owner;
    second_owner.Assign(information);
    ASSERT_FALSE(second_owner.IsNull());
    EXPECT_NE(second_owner.GetRaw(), information);
    EXPECT_EQ(information->referenceCount, -1);
    EXPECT_EQ(second_owner->referenceCount, -1);
    EXPECT_EQ(second_owner->modellerTypes.Count(), 1u);
    EXPECT_EQ(second_owner->modellerTypes[0], 38);
    EXPECT_EQ(second_owner->name.Text(), information->name.Text());
    EXPECT_EQ(information->name.ShareCount(), 2);

    // Without storage for the copy the holder ends up null; what it held is released.
    JxKernelFailNext(JxKernelFault::ObjectAllocation, 1);
    // The holder has a copy, not this object, so this is no repeated assignment and a new copy is
    // tried. The old copy is gone even though the new one fails, which brings the share count back
    // to 1.
    second_owner.Assign(information);
    EXPECT_TRUE(second_owner.IsNull());
    EXPECT_EQ(information->name.ShareCount(), 1);

    // An object nobody holds yet is taken as it is.
    auto* fresh = new JxModellerInformation(51, 0);
    second_owner.Assign(fresh);
    EXPECT_EQ(second_owner.GetRaw(), fresh);
}

TEST_F(HolderTest, TableLookupIsBoundedForSignedAndUnsignedIndices) {
    JxObjectTable<TestNode> table;
    JxCountedPtr<TestNode> out;
    // An empty table has no valid index, so 0 is refused as well as -1.
    for (std::int64_t index : {std::int64_t{0}, std::int64_t{-1}})
        EXPECT_THROW(table.At(index, out), JxStrongAssertFailed);

    JxCountedPtr<TestNode> first(new TestNode());
    EXPECT_EQ(table.Append(first), 0u);
    // A null holder is accepted here, takes a slot and counts. The refusal of null lies in the
    // global data's own add functions, not in the table.
    EXPECT_EQ(table.Append(JxCountedPtr<TestNode>()), 1u);
    EXPECT_EQ(table.Count(), 2u);
    // The signed -1 and the unsigned 0xFFFFFFFF have the same 32 bits. Both must be refused,
    // however the index is widened.
    std::int32_t minus_one = -1;
    std::uint32_t all_ones = 0xFFFFFFFFu;
    EXPECT_THROW(table.At(minus_one, out), JxStrongAssertFailed);
    EXPECT_THROW(table.At(all_ones, out), JxStrongAssertFailed);
    EXPECT_THROW(table.At(2, out), JxStrongAssertFailed);

    table.At(0, out);
    EXPECT_EQ(out.GetRaw(), first.GetRaw());
    // The local holder, the table and the output make 3. The next lookup reuses the output, which
    // lets go of this node and leaves 2.
    EXPECT_EQ(first->referenceCount, 3);
    table.At(1u, out); // the former entry is released
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(first->referenceCount, 2);
}

} // namespace
