// The registry of message files: per-key texts in $DOLMMSGS in language $DOLMLNG, each unpacked once into
// an anonymous temporary copy.
#pragma once

#include <cstdio>

inline constexpr int kMaxMessageFiles = 256;

// The registry index of file_key's message file, registering it at its first lookup; -1 when it has none
// (yet). DOLMMSGS or DOLMLNG unset at the first lookup gives an entry without stream for good; a file that
// cannot be read gets no entry and is tried again next time.
[[nodiscard]] int FindMessageFile(const char16_t* file_key);

// Adds an entry: without a stream when path is null, else with the unpacked copy of the file at path.
// The index of the new entry, or -1 (full registry, file unreadable or not this key's and language's).
[[nodiscard]] int RegisterMessageFile(const char16_t* file_key, const char16_t* path,
                                      const char16_t* language);

// A new stream on an anonymous file in the temporary directory, for reading and writing; null on failure,
// with the reason on stderr.
[[nodiscard]] FILE* OpenTempStream();

// The stream of a registry entry; null for an entry without one.
[[nodiscard]] FILE* MessageFileStream(int index);
