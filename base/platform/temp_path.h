// The user's temporary directory and the test for a free temporary name, in place of GetTempPathW and
// _waccess_s.
#pragma once

#include <string>

// $TMPDIR (when set, see GetEnvironmentValue), else /tmp; UTF-8, always ending in '/'.
[[nodiscard]] std::string GetTempDirectory();

enum class TTempNameState { kFree, kTaken, kUnknown };

// What stands at path for a new temporary file: kTaken when something is there (a dangling symlink too),
// kFree when nothing is (also below a missing folder), kUnknown when the folder cannot be searched or the
// name looked up (errno tells why). Counting kUnknown as taken would try every name in vain.
[[nodiscard]] TTempNameState ProbeTempName(const char* path);
