// The fixture of tests that make kernel objects: the stand-in reset before and after each test, and its live
// counts checked.
#pragma once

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
