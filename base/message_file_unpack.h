// A message file unpacked into a stream: its header checked, the rest unscrambled, its size bounded.
#pragma once

#include <cstddef>
#include <cstdio>

// The largest message file read: far above any real one, and a bound on what a sparse or endless file costs.
inline constexpr std::size_t kMaxMessageFileBytes = 16 * 1024 * 1024;

// Checks the header of the open descriptor file for file_key and language and writes the unscrambled rest
// to stream. 0, or -1 for another file, a read error, a failed write (the copy is then incomplete) or more
// than kMaxMessageFileBytes in all.
[[nodiscard]] int UnpackMessageFile(int file, FILE* stream, const char16_t* file_key,
                                    const char16_t* language);
