// The kernel's parts of colours and display styles.
#include "host/jx_styles.h"

#include "host/jx_global_data.h"

// Packs a line style into one index and a byte of flags. The material flag decides whether the
// index names a colour or a material, so the two setters overwrite each other and the getters
// answer -1 for the kind not in use.
JxRgbColor::~JxRgbColor() {}

JxCategory1LineStyle::~JxCategory1LineStyle() {}

// Index and flag change together; a changed flag alone would make the old index be read against
// the wrong table.
void JxCategory1LineStyle::SetColorIndex(std::int32_t color_index) {
    index = color_index;
    flags = static_cast<std::uint8_t>(flags & ~kFlagMaterial);
}

void JxCategory1LineStyle::SetMaterialIndex(std::int32_t material_index) {
    index = material_index;
    flags = static_cast<std::uint8_t>(flags | kFlagMaterial);
}

void JxCategory1LineStyle::SetLinePatternIndex(std::int32_t pattern_index) {
    linePatternIndex = pattern_index;
}

// Touches just its own bit. The transparency value is kept apart, so SetTransparency does not mark
// it as defined.
void JxCategory1LineStyle::SetTransparencyDefined(bool defined) {
    flags = static_cast<std::uint8_t>(defined ? flags | kFlagTransparencyDefined
                                              : flags & ~kFlagTransparencyDefined);
}

void JxCategory1LineStyle::SetTransparency(std::uint8_t transparency) {
    alpha = transparency;
}

void JxCategory1LineStyle::SetStyleFlag(bool flag) {
    flags = static_cast<std::uint8_t>(flag ? flags | kFlagStyle : flags & ~kFlagStyle);
}

bool JxCategory1LineStyle::IsMaterial() const {
    return (flags & kFlagMaterial) != 0;
}

std::int32_t JxCategory1LineStyle::GetMaterialIndex() const {
    return IsMaterial() ? index : -1;
}

std::int32_t JxCategory1LineStyle::GetColorIndex() const {
    return IsMaterial() ? -1 : index;
}

// Meant for a material style: for a colour style the index passed on is -1.
void JxCategory1LineStyle::GetMaterial(JxCountedPtr<JxMaterial>& out) const {
    gJxGlobalData->materials.At(GetMaterialIndex(), out);
}

std::int32_t JxCategory1LineStyle::GetLinePatternIndex() const {
    return linePatternIndex;
}

bool JxCategory1LineStyle::IsTransparencyDefined() const {
    return (flags & kFlagTransparencyDefined) != 0;
}

std::uint8_t JxCategory1LineStyle::GetTransparency() const {
    return alpha;
}

bool JxCategory1LineStyle::GetStyleFlag() const {
    return (flags & kFlagStyle) != 0;
}
