// Message files: scrambled per-key texts in $DOLMMSGS, language $DOLMLNG, unpacked once into temporary
// copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

inline constexpr int kMaxMessageFiles = 256;
inline constexpr std::size_t kMessageHeaderBytes = 256;
// The largest message file read: far above any real one, and a bound on what a sparse or endless file costs.
inline constexpr std::size_t kMaxMessageFileBytes = 16 * 1024 * 1024;

// The obfuscation message files are stored in; it keeps casual readers out and is no encryption.
// Its own inverse, and its state runs on over the whole file, so block boundaries do not matter.
class TMessageScrambler {
public:
    void PrepareForNewFile() { state_ = kSeed; }
    void Apply(unsigned char* bytes, std::size_t count);

private:
    static constexpr std::uint32_t kSeed = 0x4D534731;
    std::uint32_t state_ = kSeed;
};

// The plain header block of the file for file_key and language: "FICHIER de MESSAGES:KEY:LANG\n", its zero,
// then zeros. False when the text and its zero do not fit the block; such a file can never match.
[[nodiscard]] bool BuildMessageFileHeader(const char16_t* file_key, const char16_t* language,
                                          unsigned char (&block)[kMessageHeaderBytes]);

// The registry index of file_key's message file, registering it at its first lookup; -1 when it has none
// (yet). DOLMMSGS or DOLMLNG unset at the first lookup gives an entry without stream for good; a file that
// cannot be read gets no entry and is tried again next time.
[[nodiscard]] int FindMessageFile(const char16_t* file_key);

// Adds an entry: without a stream when path is null, else with the unpacked copy of the file at path.
// The index of the new entry, or -1 (full registry, file unreadable or not this key's and language's).
[[nodiscard]] int RegisterMessageFile(const char16_t* file_key, const char16_t* path,
                                      const char16_t* language);

// Checks the header of the open descriptor file for file_key and language and writes the unscrambled rest
// to stream. 0, or -1 for another file, a read error, a failed write (the copy is then incomplete) or more
// than kMaxMessageFileBytes in all.
[[nodiscard]] int UnpackMessageFile(int file, FILE* stream, const char16_t* file_key,
                                    const char16_t* language);

// A new stream on an anonymous file in the temporary directory, for reading and writing; null on failure,
// with the reason on stderr.
[[nodiscard]] FILE* OpenTempStream();

// The text of message number in the unpacked stream, unescaped into the next message buffer, or null.
[[nodiscard]] const char16_t* ReadFileMessage(FILE* stream, std::u16string_view number);

// The stream of a registry entry; null for an entry without one.
[[nodiscard]] FILE* MessageFileStream(int index);
