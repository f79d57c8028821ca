// The model format codes that readers store in the model and writers are run with.
#pragma once

inline constexpr int FormatObj = 38;
inline constexpr int FormatDae = 40;
inline constexpr int Format3ds = 41;
inline constexpr int FormatGltf = 49;
inline constexpr int FormatFbx = 51;
