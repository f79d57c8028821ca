// Shared pieces of the kernel tests: the fixture that checks live kernel counts, array internals, a test
// light.
#pragma once

#include "host/jx_kernel.h"
#include "kernel/jx_kernel_testing.h"
#include "tests/support/kernel_test.h"

#include <gtest/gtest.h>

#include <cstdint>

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
