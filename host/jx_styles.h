// Colours, line patterns and display styles, built on the stack and copied into the kernel's global tables.
#pragma once

#include "host/jx_arrays.h"
#include "host/jx_base_objects.h"
#include "host/jx_holders.h"
#include "host/jx_platform.h"

#include <cstdint>

#pragma GCC visibility push(default)

class JxMaterial;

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

    // Bits of the flag byte that the kernel keeps; bits 0 to 3 are the module's.
    static constexpr std::uint8_t kFlagMaterial = 0x10;
    static constexpr std::uint8_t kFlagTransparencyDefined = 0x20;
    static constexpr std::uint8_t kFlagStyle = 0x40;

    // A colour-table index (that of its red float); the style no longer names a material.
    void SetColorIndex(std::int32_t color_index);
    // A material-table index (a material or a texture application).
    void SetMaterialIndex(std::int32_t material_index);
    void SetLinePatternIndex(std::int32_t pattern_index);
    void SetTransparencyDefined(bool defined);
    // The alpha byte, 255 opaque.
    void SetTransparency(std::uint8_t transparency);
    void SetStyleFlag(bool flag);

    bool IsMaterial() const;
    // -1 when the style names a colour.
    std::int32_t GetMaterialIndex() const;
    // -1 when the style names a material.
    std::int32_t GetColorIndex() const;
    // A new reference to the material-table entry; a colour style or a bad index throws JxStrongAssertFailed.
    void GetMaterial(JxCountedPtr<JxMaterial>& out) const;
    std::int32_t GetLinePatternIndex() const;
    bool IsTransparencyDefined() const;
    std::uint8_t GetTransparency() const;
    bool GetStyleFlag() const;

    float width = 0.1f;
    std::int32_t linePatternIndex = 0;
    // A colour or material index; -1 names none.
    std::int32_t index = -1;
    std::uint8_t alpha = 255;
    // Bits 0 to 3: sidedness (all clear: two-sided); the kernel's bits above (kFlag...).
    std::uint8_t flags = 0;
    std::uint8_t reserved[2] = {0, 0};
};

#pragma GCC visibility pop
