// Tests of the kernel's arrays: growth, count limits, capacity, copies and the allocator of each element
// type.
#include "kernel_test_support.h"

#include <cstdint>
#include <vector>

namespace {

// Drives the kernel's two array templates through adding, resizing, copying, assigning and
// clearing, and compares capacity, block address and share counts with the expected ones. Three
// helper templates carry the repeated work: one records the capacities seen while adding, one
// fakes a nearly full array, and one watches the live block count for an allocator family. The
// fake writes the count and capacity fields directly through JxArrayTestAccess, so the true values
// must be back before the array is destroyed. The list here is the capacity sequence expected for
// the first eighty items.
const std::vector<std::uint32_t> kGrowth = {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 66, 72, 79, 86};

// The capacities an array passes through while n elements are added.
template <class Array, class Value>
std::vector<std::uint32_t> CapacitiesWhileAdding(Array& array, const Value& value, int n) {
    // The array must be empty on entry, because Add is expected to return the new item's index and
    // the loop counts from 0.
    std::vector<std::uint32_t> seen;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(array.Add(value), static_cast<std::uint32_t>(i));
        if (seen.empty() || seen.back() != array.Capacity())
            seen.push_back(array.Capacity());
    }
    return seen;
}

using ArrayTest = KernelTest;

// From five up, the step is the larger of five and a tenth of the capacity, rounded down: 50 gives
// 55, 60 gives 66, 72 gives 79. The eightieth item no longer fits 79, so the list ends at 86.
TEST_F(ArrayTest, GrowsByFiveBelowFiftyThenByATenth) {
    JxTArray<std::uint32_t> values;
    EXPECT_EQ(CapacitiesWhileAdding(values, 7u, 80), kGrowth);
    JxObjectArray<JxMatrix> matrices;
    EXPECT_EQ(CapacitiesWhileAdding(matrices, JxMatrix(), 80), kGrowth);
    JxObjectArray<double[3]> points;
    const double point[3] = {1.0, 2.0, 3.0};
    EXPECT_EQ(CapacitiesWhileAdding(points, point, 80), kGrowth);
    EXPECT_EQ(points[79][2], 3.0);
}

// Adding five to 2 would give 7, but 5 is expected: a block set smaller than the first step grows
// to that step. Items 0 and 2 are one value carried over and the one that forced the growth.
TEST_F(ArrayTest, GrowsFromASmallExactCapacityToFive) {
    JxTArray<float> values;
    values.SetCapacity(2);
    values.Add(1.0f);
    values.Add(2.0f);
    values.Add(3.0f);
    EXPECT_EQ(values.Capacity(), 5u);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[2], 3.0f);
}

// Count and capacity set just below the limit, over a block of five: growth passes the limit and throws
// before any allocation, keeping the items.
template <class Array, class Value>
void ExpectGrowthPastLimitThrows(Array& array, const Value& value, std::uint32_t limit) {
    for (int i = 0; i < 5; ++i)
        array.Add(value);
    auto* block = array.Data();
    // A sixteenth below the limit is close enough for a growth by a tenth to pass it: 15/16 times
    // 1.1 is about 1.03. For 0xFFFFFFFF this gives 0xF0000000, whose tenth, 0x18000000, takes the
    // sum to 0x108000000; 32 bits would cut that to 0x08000000.
    std::uint32_t near_limit = limit - limit / 16;
    // Count and capacity must be equal, or Add would find room and write far outside the five-item
    // block.
    JxArrayTestAccess::Count(array) = near_limit;
    JxArrayTestAccess::Capacity(array) = near_limit;
    EXPECT_THROW(array.Add(value), JxStrongAssertFailed);
    EXPECT_EQ(array.Count(), near_limit);
    EXPECT_EQ(array.Capacity(), near_limit);
    EXPECT_EQ(array.Data(), block);
    // The caller reads items and the destructor runs after this, and both need the true numbers.
    JxArrayTestAccess::Count(array) = 5;
    JxArrayTestAccess::Capacity(array) = 5;
}

TEST_F(ArrayTest, GrowthPastTheCountLimitThrowsAndKeepsTheItems) {
    // The limit is 0xFFFFFFFF divided by the item size, rounded down, so that a block's size in
    // bytes fits 32 bits: for eight-byte items, 0x1FFFFFFF times 8 is 0xFFFFFFF8.
    EXPECT_EQ(JxTArray<std::uint8_t>::kCountLimit, 0xFFFFFFFFu);
    EXPECT_EQ(JxTArray<std::uint16_t>::kCountLimit, 0x7FFFFFFFu);
    EXPECT_EQ(JxTArray<std::uint32_t>::kCountLimit, 0x3FFFFFFFu);
    EXPECT_EQ(JxTArray<double>::kCountLimit, 0x1FFFFFFFu);

    // For 1-byte items a 32-bit growth would wrap to a small block and be overrun.
    JxTArray<std::uint8_t> bytes;
    ExpectGrowthPastLimitThrows(bytes, std::uint8_t{9}, JxTArray<std::uint8_t>::kCountLimit);
    EXPECT_EQ(bytes[4], 9);
    JxTArray<std::uint16_t> shorts;
    ExpectGrowthPastLimitThrows(shorts, std::uint16_t{9}, JxTArray<std::uint16_t>::kCountLimit);
    JxTArray<std::uint32_t> words;
    ExpectGrowthPastLimitThrows(words, 9u, JxTArray<std::uint32_t>::kCountLimit);
    EXPECT_EQ(words[4], 9u);
    JxTArray<double> doubles;
    ExpectGrowthPastLimitThrows(doubles, 9.0, JxTArray<double>::kCountLimit);

    JxObjectArray<double[3]> points;
    const double point[3] = {1.0, 2.0, 3.0};
    ExpectGrowthPastLimitThrows(points, point, 0x0AAAAAAAu);
    JxObjectArray<JxSharedWString> strings;
    ExpectGrowthPastLimitThrows(strings, JxSharedWString::FromWide(u"s"), 0xFFFFFFFFu);
    // Five items share one text. The temporary holder ended with the call, and the Add that threw
    // must not leave a sixth share behind.
    EXPECT_EQ(strings[4].ShareCount(), 5);
}

TEST_F(ArrayTest, SetCapacityAboveTheLimitThrowsWithoutAllocating) {
    JxTArray<std::uint32_t> words;
    words.Add(1u);
    EXPECT_THROW(words.SetCapacity(0x40000000u), JxStrongAssertFailed);
    EXPECT_EQ(words.Capacity(), 5u);
    JxObjectArray<double[3]> points;
    // One above the limit for 24-byte triples: 0x0AAAAAAB of them make 2^32 + 8 bytes, a size that
    // 32 bits would turn into 8.
    EXPECT_THROW(points.SetCapacity(0x0AAAAAABu), JxStrongAssertFailed);
    EXPECT_EQ(points.Capacity(), 0u);
}

TEST_F(ArrayTest, SetCapacityIsExactCutsTheCountAndZeroFreesTheBlock) {
    JxTArray<int> values;
    for (int i = 0; i < 7; ++i)
        values.Add(i);
    const int* block = values.Data();
    values.SetCapacity(10);
    EXPECT_EQ(values.Data(), block); // same capacity: nothing happens
    values.SetCapacity(3);
    EXPECT_EQ(values.Capacity(), 3u);
    EXPECT_EQ(values.Count(), 3u);
    EXPECT_EQ(values[2], 2);
    EXPECT_THROW(values[3], JxStrongAssertFailed);
    values.SetCapacity(0);
    EXPECT_EQ(values.Data(), nullptr);
    EXPECT_EQ(values.Count(), 0u);
    EXPECT_EQ(values.Capacity(), 0u);
}

TEST_F(ArrayTest, CopyConstructionKeepsCapacityAndCopiesNoBlockForAnEmptyArray) {
    JxTArray<int> empty;
    JxTArray<int> empty_copy(empty);
    EXPECT_EQ(empty_copy.Data(), nullptr);
    EXPECT_EQ(empty_copy.Capacity(), 0u);

    JxTArray<int> values;
    // Capacity 8 with two items tells the possible results apart: the copy takes the source's
    // capacity, not its count and not the first growth step of 5.
    values.SetCapacity(8);
    values.Add(4);
    values.Add(5);
    JxTArray<int> copy(values);
    EXPECT_NE(copy.Data(), values.Data());
    EXPECT_EQ(copy.Capacity(), 8u);
    EXPECT_EQ(copy.Count(), 2u);
    EXPECT_EQ(copy[1], 5);
}

// Assignment, unlike copy construction, does not take over the source's capacity. The source has
// room for five after its three additions, yet the targets end with 10, 3 and 3.
TEST_F(ArrayTest, AssignmentKeepsAFittingBlockAndReplacesAShortOne) {
    JxTArray<std::uint16_t> source;
    for (std::uint16_t i = 0; i < 3; ++i)
        source.Add(i);

    // Room for more than the source's count, and for exactly its count: the block stays.
    for (std::uint32_t room : {10u, 3u}) {
        SCOPED_TRACE(room);
        JxTArray<std::uint16_t> fitting;
        fitting.SetCapacity(room);
        fitting.Add(99);
        const std::uint16_t* block = fitting.Data();
        fitting = source;
        EXPECT_EQ(fitting.Data(), block);
        EXPECT_EQ(fitting.Capacity(), room);
        EXPECT_EQ(fitting.Count(), 3u);
        EXPECT_EQ(fitting[2], 2);
    }
    JxTArray<std::uint16_t> roomy;
    roomy.SetCapacity(10);
    roomy = source;

    JxTArray<std::uint16_t> small;
    small.SetCapacity(2);
    small = source;
    EXPECT_EQ(small.Capacity(), 3u); // exactly the source's count
    EXPECT_EQ(small[1], 1);

    JxTArray<std::uint16_t> no_block;
    roomy = no_block;
    EXPECT_EQ(roomy.Data(), nullptr);
    EXPECT_EQ(roomy.Capacity(), 0u);
    EXPECT_EQ(roomy.Count(), 0u);

    // Self-assignment must leave the items alone; freeing the target's block first would destroy
    // the source as well.
    small = small;
    EXPECT_EQ(small.Count(), 3u);
    EXPECT_EQ(small[2], 2);
}

// The argument is a reference into the block that Add replaces. The sixth addition outgrows the
// block of five, so the value must be taken before the old block is released, or the new item
// would be read from freed memory.
TEST_F(ArrayTest, AddingAnElementOfTheArrayItselfSurvivesGrowth) {
    JxTArray<int> values;
    for (int i = 0; i < 5; ++i)
        values.Add(i + 10);
    values.Add(values[0]); // grows: the old block goes
    EXPECT_EQ(values[5], 10);

    JxObjectArray<JxSharedWString> strings;
    for (int i = 0; i < 5; ++i)
        strings.Add(JxSharedWString::FromWide(u"x"));
    strings.Add(strings[2]);
    EXPECT_EQ(strings[5].Text(), strings[2].Text());
}

TEST_F(ArrayTest, SetCountShortensAndKeepsTheElementsForReuse) {
    JxObjectArray<JxInfoLoadFileEntry> entries;
    JxInfoLoadFileEntry entry;
    entry.status = 0;
    entries.Add(entry);
    entries.Add(entry);
    const JxInfoLoadFileEntry* block = entries.Data();
    // The count drops and the block stays. It cannot be raised again this way: going from 0 to 1
    // throws below, although the block has room for five.
    entries.SetCount(0);
    EXPECT_EQ(entries.Count(), 0u);
    EXPECT_EQ(entries.Capacity(), 5u);
    EXPECT_THROW(entries[0], JxStrongAssertFailed);
    EXPECT_THROW(entries.SetCount(1), JxStrongAssertFailed);
    entries.Add(JxInfoLoadFileEntry());
    EXPECT_EQ(entries.Data(), block);
    // The slot held status 0 before, so -1001 shows that Add wrote the default entry over the old
    // element instead of bringing it back.
    EXPECT_EQ(entries[0].status, -1001);
}

TEST_F(ArrayTest, CountedHolderSetCapacityKeepsTheFirstAndReleasesTheRest) {
    std::vector<JxCountedPtr<TestNode>> nodes;
    JxObjectArray<JxCountedPtr<TestNode>> array;
    for (int i = 0; i < 5; ++i) {
        nodes.emplace_back(new TestNode());
        array.Add(nodes.back());
    }
    for (const auto& node : nodes)
        EXPECT_EQ(node->referenceCount, 2);
    // The two kept holders end with their counts unchanged, while items 2 to 4 lose the array's
    // holder and fall to 1, the vector's.
    array.SetCapacity(2);
    EXPECT_EQ(array.Count(), 2u);
    EXPECT_EQ(array.Capacity(), 2u);
    EXPECT_EQ(nodes[0]->referenceCount, 2);
    EXPECT_EQ(nodes[1]->referenceCount, 2);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(nodes[i]->referenceCount, 1);
    EXPECT_EQ(array[1].GetRaw(), nodes[1].GetRaw());
}

TEST_F(ArrayTest, ClearFreesTheElementsAndTheBlock) {
    JxCountedPtr<TestNode> node(new TestNode());
    JxObjectArray<JxCountedPtr<TestNode>> array;
    array.Add(node);
    array.Clear();
    EXPECT_EQ(node->referenceCount, 1);
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_EQ(array.Capacity(), 0u);
}

TEST_F(ArrayTest, SharedStringArrayAssignmentSharesEachString) {
    JxObjectArray<JxSharedWString> source;
    source.Add(JxSharedWString::FromWide(u"a"));
    source.Add(JxSharedWString::FromWide(u"b"));

    JxObjectArray<JxSharedWString> target;
    target = source;
    EXPECT_EQ(target.Capacity(), 2u);
    EXPECT_EQ(target[1].Text(), source[1].Text());
    EXPECT_EQ(source[0].ShareCount(), 2);

    JxObjectArray<JxSharedWString> roomy;
    roomy.SetCapacity(6);
    const JxSharedWString* block = roomy.Data();
    roomy = source;
    EXPECT_EQ(roomy.Data(), block);
    EXPECT_EQ(source[0].ShareCount(), 3);

    roomy = JxObjectArray<JxSharedWString>();
    EXPECT_EQ(roomy.Data(), nullptr);
    EXPECT_EQ(source[0].ShareCount(), 2);
    target = target;
    EXPECT_EQ(source[0].ShareCount(), 2);
}

// Each element type's blocks go to their own allocator family (a wrong family aborts); the kernel's
// families show in the live block count.
template <class T>
void ExpectBlocksInFamily(const T& element, JxBlockFamily family) {
    EXPECT_EQ(JxObjectArrayFamily<T>::value, family);
    // Read after the caller has built the element, so the element's own allocations are not
    // counted.
    std::int64_t before = JxKernelLiveBlocks();
    {
        JxObjectArray<T> array;
        array.Add(element);
        array.Add(element);
        EXPECT_EQ(JxKernelLiveBlocks() - before, family == JxBlockFamily::ModuleHeap ? 0 : 1);
        // A new capacity replaces the block, so the array still accounts for one block and the
        // copy below adds the second.
        array.SetCapacity(7);
        JxObjectArray<T> copy(array);
        EXPECT_EQ(JxKernelLiveBlocks() - before, family == JxBlockFamily::ModuleHeap ? 0 : 2);
    }
    EXPECT_EQ(JxKernelLiveBlocks(), before);
}

TEST_F(ArrayTest, EveryElementTypeUsesItsAllocatorFamily) {
    ExpectBlocksInFamily(JxSharedWString::FromWide(u"name"), JxBlockFamily::ModuleHeap);
    ExpectBlocksInFamily(JxCountedPtr<TestNode>(new TestNode()), JxBlockFamily::KernelRaw);
    ExpectBlocksInFamily(JxSceneDisplayParameters(), JxBlockFamily::KernelObjects);
    ExpectBlocksInFamily(JxInfoLoadFileEntry(), JxBlockFamily::ModuleHeap);
    ExpectBlocksInFamily(JxTessFaceData(), JxBlockFamily::ModuleHeap);
    ExpectBlocksInFamily(JxMatrix(), JxBlockFamily::ModuleHeap);
    ExpectBlocksInFamily(JxLinePattern(), JxBlockFamily::KernelObjects);
    ExpectBlocksInFamily(JxCategory1LineStyle(), JxBlockFamily::KernelObjects);

    // Owned holders are moved in and moved on growth.
    EXPECT_EQ(JxObjectArrayFamily<JxOwnedPtr<TestLight>>::value, JxBlockFamily::ModuleHeap);
    JxObjectArray<JxOwnedPtr<TestLight>> lights;
    // The sixth light outgrows the block of five, so the owners move to a new block and each light
    // keeps a single owner.
    for (int i = 0; i < 6; ++i) {
        JxOwnedPtr<TestLight> light;
        light.Assign(new TestLight(i, i, i));
        lights.Add(std::move(light));
    }
    EXPECT_EQ(lights[5]->ambientColor, 5);
    EXPECT_EQ(lights[0]->referenceCount, -1);
    lights.SetCapacity(3);
    EXPECT_EQ(lights[2]->diffuseColor, 2);
}

TEST_F(ArrayTest, PointTriplesLiveInARawKernelBlock) {
    std::int64_t before = JxKernelLiveBlocks();
    JxObjectArray<double[3]> points;
    const double point[3] = {1.0, 2.0, 3.0};
    points.Add(point);
    EXPECT_EQ(JxKernelLiveBlocks() - before, 1);
    JxObjectArray<double[3]> copy(points);
    EXPECT_EQ(copy[0][1], 2.0);
    // Clearing one array and assigning it to the other frees both blocks while the arrays still
    // live, so the count is back at its start before a destructor runs.
    points.Clear();
    copy = points;
    EXPECT_EQ(copy.Data(), nullptr);
    EXPECT_EQ(JxKernelLiveBlocks(), before);
}

} // namespace
