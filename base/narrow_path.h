// Splitting narrow (UTF-8 or byte) paths into their folder and name.
#pragma once

#include <string>
#include <string_view>

// Files written on Windows name their textures with '\', so by default it separates too, also on Linux.
inline constexpr std::string_view kNarrowPathSeparators = "\\/";
// What the kernel separates at, as in the text of a symbolic link: a '\' there is part of a name.
inline constexpr std::string_view kOsPathSeparators = "/";

// Up to and including the last separator; empty when there is none.
[[nodiscard]] std::string DirectoryOf(std::string_view path,
                                      std::string_view separators = kNarrowPathSeparators);
// After the last separator; the whole path when there is none.
[[nodiscard]] std::string FileNameOf(std::string_view path,
                                     std::string_view separators = kNarrowPathSeparators);
