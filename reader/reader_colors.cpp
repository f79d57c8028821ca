// Colours and the default line pattern added to the kernel's global tables by the reader.
#include "reader/reader_colors.h"

#include "base/unit_clamp.h"
#include "host/jx_global_data.h"
#include "host/jx_styles.h"

std::int32_t AddColor(const float* rgb, std::int32_t& index) {
    JxRgbColor color(ClampUnit(rgb[0]), ClampUnit(rgb[1]), ClampUnit(rgb[2]));
    index = gJxGlobalData->AddColor(color);
    return index;
}

std::int32_t AddColor(double red, double green, double blue, std::int32_t& index) {
    // Clamped before narrowing: a double beyond the float range has no float value.
    const float rgb[3] = {static_cast<float>(ClampUnit(red)), static_cast<float>(ClampUnit(green)),
                          static_cast<float>(ClampUnit(blue))};
    return AddColor(rgb, index);
}

int AddDefaultLinePattern(std::int32_t& index) {
    JxTArray<float> lengths;
    lengths.SetCapacity(2);
    lengths.Add(10000.0f);
    lengths.Add(0.0f);
    JxLinePattern pattern(lengths, 0.0f, true);
    index = gJxGlobalData->AddLinePattern(pattern, 0);
    return 0;
}
