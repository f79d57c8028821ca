// Tests of the kernel's heaps: zero fill, failures, the fault knobs, live counts and allocator families.
#include "kernel_test_support.h"

#include <cstdint>
#include <cstdlib>

namespace {

using MemoryTest = KernelTest;

// Callers may rely on both heaps for cleared memory. Each block goes back through the function
// that pairs with its allocator, and both of those accept null.
TEST_F(MemoryTest, HeapBlocksAreZeroFilled) {
    auto* bytes = static_cast<unsigned char*>(JxuMalloc(64));
    auto* raw = static_cast<unsigned char*>(JxgAlloc(64));
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(bytes[i], 0);
        EXPECT_EQ(raw[i], 0);
    }
    JxuFree(bytes);
    JxgFree(raw);
    JxuFree(nullptr);
    JxgFree(nullptr);
}

// Needs ASAN_OPTIONS=allocator_may_return_null=1 under the sanitizers (set for these tests in CMake).
TEST_F(MemoryTest, FailedMallocThrowsWithTheRequestedSize) {
    // 2 to the power 62 bytes is more than a machine can supply, so the request fails without
    // using up memory.
    const std::size_t huge = std::size_t{1} << 62;
    try {
        // If the allocation did succeed, JxuFree would return the block before the test reports
        // the failure.
        JxuFree(JxuMalloc(huge));
        FAIL() << "no exception";
    } catch (const JxuMallocException& e) {
        EXPECT_EQ(e.size, huge);
    }
}

// Objects and blocks are counted apart: the colour raises the object count by one, and the two raw
// allocations raise the block count by two. Differences are compared because the counts need not
// start at zero.
TEST_F(MemoryTest, LiveCountsFollowObjectsAndBlocks) {
    std::int64_t objects = JxKernelLiveObjects();
    std::int64_t blocks = JxKernelLiveBlocks();
    auto* color = new JxRgbColor();
    void* raw = JxgAlloc(8);
    // The operator is called directly, so storage is obtained but no object is constructed. It
    // must go back through the matching operator delete[].
    void* array = JxgMemoryObject::operator new[](8);
    EXPECT_EQ(JxKernelLiveObjects() - objects, 1);
    EXPECT_EQ(JxKernelLiveBlocks() - blocks, 2);
    delete color;
    JxgFree(raw);
    JxgMemoryObject::operator delete[](array);
    EXPECT_EQ(JxKernelLiveObjects(), objects);
    EXPECT_EQ(JxKernelLiveBlocks(), blocks);
}

TEST_F(MemoryTest, ObjectFaultYieldsNullObjectsAfterTheSkippedOnes) {
    // Let one object allocation pass, then fail the next two. The fourth one succeeds again.
    JxKernelFailNext(JxKernelFault::ObjectAllocation, 2, 1);
    JxCountedPtr<JxRgbColor> passed(new JxRgbColor(1.0f, 0.0f, 0.0f));
    JxCountedPtr<JxRgbColor> failed(new JxRgbColor(1.0f, 0.0f, 0.0f));
    auto* also_failed = new Jx3DTessData();
    JxCountedPtr<JxRgbColor> after(new JxRgbColor());
    EXPECT_FALSE(passed.IsNull());
    EXPECT_TRUE(failed.IsNull());
    EXPECT_THROW(failed.Get(), JxStrongAssertFailed);
    EXPECT_EQ(also_failed, nullptr);
    EXPECT_FALSE(after.IsNull());

    // This fault is armed but not used. The reset must disarm it, or the next allocation would
    // fail.
    JxKernelFailNext(JxKernelFault::ObjectAllocation, 1);
    JxKernelReset();
    JxCountedPtr<JxRgbColor> after_reset(new JxRgbColor());
    EXPECT_FALSE(after_reset.IsNull());
}

// A kernel allocator that yields nothing inside an array operation: JxuMallocException, array unchanged.
template <class Array, class Value>
void ExpectFailedGrowthKeepsTheArray(Array& array, const Value& value, JxKernelFault fault) {
    // Five elements fill the first block exactly, so the next Add has to allocate.
    for (int i = 0; i < 5; ++i)
        array.Add(value);
    auto* block = array.Data();
    JxKernelFailNext(fault, 1);
    EXPECT_THROW(array.Add(value), JxuMallocException);
    EXPECT_EQ(array.Count(), 5u);
    EXPECT_EQ(array.Capacity(), 5u);
    EXPECT_EQ(array.Data(), block);
    // The first fault was used up by Add, so SetCapacity needs one of its own.
    JxKernelFailNext(fault, 1);
    EXPECT_THROW(array.SetCapacity(9), JxuMallocException);
    EXPECT_EQ(array.Capacity(), 5u);
    // The same Add that failed now works, which shows that the array is still usable and no fault
    // is left.
    array.Add(value);
    EXPECT_EQ(array.Count(), 6u);
}

// The fault must match the way an array gets its storage. Arrays of these class objects use
// ArrayAllocation, while arrays of holders and of plain double triples use RawBlock.
TEST_F(MemoryTest, ArrayFaultsThrowAndLeaveTheArrayUnchanged) {
    JxObjectArray<JxLinePattern> patterns;
    ExpectFailedGrowthKeepsTheArray(patterns, JxLinePattern(), JxKernelFault::ArrayAllocation);
    JxObjectArray<JxSceneDisplayParameters> displays;
    ExpectFailedGrowthKeepsTheArray(displays, JxSceneDisplayParameters(), JxKernelFault::ArrayAllocation);
    JxCountedPtr<TestNode> node(new TestNode());
    JxObjectArray<JxCountedPtr<TestNode>> holders;
    ExpectFailedGrowthKeepsTheArray(holders, node, JxKernelFault::RawBlock);
    // Six elements and the local holder make 7, so the failed calls left no extra reference
    // behind.
    EXPECT_EQ(node->referenceCount, 7);
    JxObjectArray<double[3]> points;
    const double point[3] = {1.0, 2.0, 3.0};
    ExpectFailedGrowthKeepsTheArray(points, point, JxKernelFault::RawBlock);
    EXPECT_EQ(points[5][0], 1.0);
}

TEST_F(MemoryTest, RawBlockFaultYieldsNull) {
    JxKernelFailNext(JxKernelFault::RawBlock, 1);
    // JxgAlloc reports failure with null, unlike JxuMalloc, which throws. The fault covers one
    // call, so the next one succeeds.
    EXPECT_EQ(JxgAlloc(16), nullptr);
    void* block = JxgAlloc(16);
    EXPECT_NE(block, nullptr);
    JxgFree(block);
}

using MemoryDeathTest = MemoryTest;

TEST_F(MemoryDeathTest, BlockReturnedToAnotherFamilyAborts) {
    // The threadsafe style runs the death statement in a freshly started process. The blocks
    // allocated in the statements below therefore do not disturb this process's live counts.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each block remembers which allocator it came from. The message names the family that the
    // called release function expects, not the one that supplied the block.
    EXPECT_DEATH(JxgMemoryObject::operator delete[](JxgAlloc(8)),
                 "returned to JxgMemoryObject::operator new\\[\\]");
    EXPECT_DEATH(JxgFree(JxgMemoryObject::operator new(8)), "returned to JxgAlloc");
}

} // namespace
