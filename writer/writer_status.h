// Results of the writer entry points.
#pragma once

inline constexpr int StatusNotSupported = -1;
inline constexpr int StatusNotModelFileWriterData = -2002;
inline constexpr int StatusWriteFailed = -2006;
inline constexpr int StatusCannotCreateScene = -2099;
