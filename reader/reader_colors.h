// Colours and the default line pattern added to the kernel's global tables by the reader.
#pragma once

#include <cstdint>

// Each form clamps red, green and blue to [0, 1] (a NaN becomes 0), adds the colour to the global colour
// table and returns its index, which index also receives.
std::int32_t AddColor(const float* rgb, std::int32_t& index);
// The doubles become floats first.
std::int32_t AddColor(double red, double green, double blue, std::int32_t& index);

// Adds the pattern {10000.0, 0.0} with phase 0.0 and the real-length flag to the global pattern table;
// index receives its index. Returns 0.
int AddDefaultLinePattern(std::int32_t& index);
