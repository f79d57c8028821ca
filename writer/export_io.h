// The file system an export writes through: model files are kept in memory until the export has succeeded,
// then committed to disk all or none, with every write checked.
#pragma once

#include <assimp/DefaultIOSystem.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include <cstddef>
#include <string>
#include <vector>

// One file the exporter opened for writing, with the bytes it left when it closed the stream.
struct TBufferedFile {
    std::string path;
    std::string bytes;
    bool closed = false;
};

class TBufferingIOSystem;

// A write-only stream over memory. Assimp closes a stream by deleting it, so the destructor hands the bytes
// to the file system.
class TMemoryStream : public Assimp::IOStream {
public:
    TMemoryStream(TBufferingIOSystem& system, std::size_t file_index)
        : system_(system), file_index_(file_index) {}
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;
    ~TMemoryStream() override;

    // Nothing to read: the stream only receives what the exporter writes.
    size_t Read(void* buffer, size_t size, size_t count) override;
    // Overwrites or extends at the position; the count of whole elements written.
    size_t Write(const void* buffer, size_t size, size_t count) override;
    // A seek past the end fills the gap with zeros (the binary writers seek ahead and back-patch).
    aiReturn Seek(size_t offset, aiOrigin origin) override;
    size_t Tell() const override { return position_; }
    size_t FileSize() const override { return bytes_.size(); }
    void Flush() override {}

private:
    TBufferingIOSystem& system_;
    std::size_t file_index_;
    std::string bytes_;
    std::size_t position_ = 0;
};

// Given to a new Assimp::Exporter for one export (the exporter owns it). Opening for writing gives a memory
// stream; reading goes to the disk as it would without this system.
class TBufferingIOSystem : public Assimp::IOSystem {
public:
    TBufferingIOSystem() = default;
    TBufferingIOSystem(const TBufferingIOSystem&) = delete;
    TBufferingIOSystem& operator=(const TBufferingIOSystem&) = delete;
    ~TBufferingIOSystem() override;

    bool Exists(const char* path) const override;
    char getOsSeparator() const override { return '/'; }
    // A mode with 'w' gives a memory stream (a path opened again starts over); a plain read mode opens the
    // file on disk; appending or updating is refused (null), as nothing of it would reach the disk.
    Assimp::IOStream* Open(const char* path, const char* mode) override;
    void Close(Assimp::IOStream* stream) override;

    // The files opened for writing, in the order first opened.
    [[nodiscard]] std::vector<TBufferedFile>& Files() { return files_; }

private:
    friend class TMemoryStream;
    // Called by a closing stream; moving the bytes cannot fail, so a destructor may call it.
    void Store(std::size_t file_index, std::string&& bytes) noexcept;

    std::vector<TBufferedFile> files_;
    Assimp::DefaultIOSystem disk_;
};

// Writes the files all or none. Each goes to a new temporary file beside its target, and only when all are
// written and closed are they renamed over their targets; on a failure only the temporaries are removed, so
// every file that was there stays as it was. A symbolic link is followed and its target replaced (the link
// stays); a replaced file keeps its permission bits, a new one gets those of any new file. A device or a
// pipe is written in place, after the temporaries and before the renames; a pipe without a reader fails.
[[nodiscard]] bool WriteFilesOrNone(const std::vector<TBufferedFile>& files);
