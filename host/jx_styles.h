// Colours, line patterns and display styles, built on the stack and copied into the kernel's global tables.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_base_objects.h"
#include "host/jx_platform.h"

#include <cstdint>

#pragma GCC visibility push(default)

// Red, green and blue, each clamped to [0, 1] when built from components.
class JxRgbColor : public JxMemoryManageableObject {
public:
    // Black.
    JxRgbColor() = default;
    JxRgbColor(float r, float g, float b) : red(Clamp(r)), green(Clamp(g)), blue(Clamp(b)) {}
    JxRgbColor(const JxRgbColor&) = default;
    JxRgbColor& operator=(const JxRgbColor& other) {
        JxgObjectWithAdditionalData::operator=(other);
        red = other.red;
        green = other.green;
        blue = other.blue;
        return *this;
    }
    ~JxRgbColor() override;

    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;

private:
    static float Clamp(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }
};

class JxLinePattern : public JxPRCBase {
public:
    static constexpr int kClassId = 1001621;

    // For the elements of the kernel's pattern table.
    JxLinePattern() = default;
    JxLinePattern(const JxTArray<float>& pattern_lengths, float pattern_phase, bool is_real_length)
        : lengths(pattern_lengths), phase(pattern_phase), realLength(is_real_length) {}
    JxLinePattern(const JxLinePattern&) = default;
    JxLinePattern& operator=(const JxLinePattern&) = default;
    ~JxLinePattern() override {}

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxLinePattern"; }

    JxTArray<float> lengths;
    float phase = 0.0f;
    bool realLength = false;
};

class JxCategory1LineStyle : public JxPRCBase {
public:
    static constexpr int kClassId = 1001601;

    JxCategory1LineStyle() = default;
    JxCategory1LineStyle(const JxCategory1LineStyle&) = default;
    JxCategory1LineStyle& operator=(const JxCategory1LineStyle&) = default;
    ~JxCategory1LineStyle() override;

    int GetClassId() const override { return kClassId; }
    bool IsA(int class_id) const override { return class_id == kClassId || JxPRCBase::IsA(class_id); }
    const char* GetClassName() const override { return "JxCategory1LineStyle"; }

    float width = 0.1f;
    std::int32_t linePatternIndex = 0;
    // A colour or material index; -1 names none.
    std::int32_t index = -1;
    std::uint8_t alpha = 255;
    // Bits 0 to 3: sidedness (all clear: two-sided).
    std::uint8_t flags = 0;
    std::uint8_t reserved[2] = {0, 0};
};

#pragma GCC visibility pop
