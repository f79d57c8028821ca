// The user's temporary directory and the test for a free temporary name, in place of GetTempPathW and
// _waccess_s.
#pragma once

#include <string>

// $TMPDIR (when set, see GetEnvironmentValue), else /tmp; UTF-8, always ending in '/'.
[[nodiscard]] std::string GetTempDirectory();

// Whether path is taken for a new temporary file: something is there (a dangling symlink too) or its
// access is denied.
[[nodiscard]] bool IsTempNameTaken(const char* path);
