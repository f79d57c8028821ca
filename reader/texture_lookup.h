// Finding files that a model names in another case, as Windows file systems allow.
#pragma once

#include "base/ascii_case.h"

#include <string>
#include <string_view>

// Looks the '/'-separated name up below folder, one component at a time, each matched against the entries
// of the folder reached so far ignoring ASCII case; of several matches the first in byte order. Empty
// components are skipped, "." and ".." taken as they stand. An empty folder means the working directory, or
// the root for a name beginning with '/'. True with found = folder followed by the names matched; false when
// a component matches nothing or a folder cannot be listed.
[[nodiscard]] bool FindPathIgnoringCase(std::string_view folder, std::string_view name, std::string& found);
