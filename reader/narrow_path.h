// Splitting narrow (UTF-8) paths of models and their textures, where '\' and '/' both separate.
#pragma once

#include <string>
#include <string_view>

// Files written on Windows name their textures with '\', so it separates here too, also on Linux.

// Up to and including the last separator; empty when there is none.
[[nodiscard]] std::string DirectoryOf(std::string_view path);
// After the last separator; the whole path when there is none.
[[nodiscard]] std::string FileNameOf(std::string_view path);
// FileNameOf cut before its last '.'; the whole file name when it holds none (".hidden" gives "").
[[nodiscard]] std::string BaseNameOf(std::string_view path);
