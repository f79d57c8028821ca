// Splitting narrow (UTF-8) paths of models and their textures, where '\' and '/' both separate.
#pragma once

#include "base/narrow_path.h"

#include <string>
#include <string_view>

// FileNameOf cut before its last '.'; the whole file name when it holds none (".hidden" gives "").
[[nodiscard]] std::string BaseNameOf(std::string_view path);
