// Shared pieces of the kernel tests: a fixture that checks live kernel counts, array internals, a test light.
#pragma once

#include "host/jx_kernel.h"
#include "kernel/jx_kernel_testing.h"

#include <gtest/gtest.h>

#include <cstdint>

// Every test leaves as many kernel objects and blocks alive as it found, and no fault armed.
class KernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        JxKernelReset();
        live_objects_ = JxKernelLiveObjects();
        live_blocks_ = JxKernelLiveBlocks();
    }
    void TearDown() override {
        JxKernelReset();
        EXPECT_EQ(JxKernelLiveObjects(), live_objects_);
        EXPECT_EQ(JxKernelLiveBlocks(), live_blocks_);
    }

private:
    std::int64_t live_objects_ = 0;
    std::int64_t live_blocks_ = 0;
};

// Count and capacity of an array, for count-limit tests over a small block (restore them before destruction).
struct JxArrayTestAccess {
    template <class A>
    static std::uint32_t& Count(A& array) {
        return array.count;
    }
    template <class A>
    static std::uint32_t& Capacity(A& array) {
        return array.capacity;
    }
};

// A light as the stand-in's lights will be: its colour indices and a clone from the kernel's allocator.
class TestLight : public JxLight {
public:
    TestLight(std::int32_t ambient, std::int32_t diffuse, std::int32_t specular)
        : JxLight(ambient, diffuse, specular) {}
    JxLight* Clone() const override { return CloneOf(*this); }
};

// A counted object that holds another one, for holders whose source lives in the object they release.
class TestNode : public JxMemoryManageableObject {
public:
    ~TestNode() override {}
    JxCountedPtr<TestNode> next;
};
