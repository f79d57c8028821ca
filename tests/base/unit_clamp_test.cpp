// The clamp of colour channels and factors.
#include "base/unit_clamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Runs single values through ClampUnit in its float and double forms, expecting NaN to come out as
// 0 and everything else to be held between 0 and 1.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(UnitClamp, EveryFloatLandsInTheUnitRange) {
    struct Case {
        float value;
        float expected;
    };
    const Case cases[] = {
        {kNan, 0.0f},   {-kNan, 0.0f}, {kInf, 1.0f}, {-kInf, 0.0f},    {-0.5f, 0.0f}, {-0.0f, 0.0f},
        {0.25f, 0.25f}, {1.0f, 1.0f},  {2.0f, 1.0f}, {1e-42f, 1e-42f}, // a subnormal is a number like any
                                                                       // other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const float clamped = ClampUnit(c.value);
        EXPECT_FALSE(std::isnan(clamped));
        // Equality treats -0.0f and 0.0f as the same, so the sign of a zero result is not checked.
        EXPECT_EQ(clamped, c.expected);
    }
}

TEST(UnitClamp, DoublesBeyondTheFloatRangeAreClampedToo) {
    EXPECT_EQ(ClampUnit(1e300), 1.0);
    EXPECT_EQ(ClampUnit(-1e300), 0.0);
    EXPECT_EQ(ClampUnit(std::numeric_limits<double>::quiet_NaN()), 0.0);
    // 1e40 is above the largest float, about 3.4e38, so the clamp must come before the narrowing.
    EXPECT_EQ(static_cast<float>(ClampUnit(1e40)), 1.0f);
}

} // namespace
