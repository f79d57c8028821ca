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

// Why a commit failed: the file of the commit that could not be written (its path as given) and errno.
struct TCommitFailure {
    std::string path;
    int error = 0;
};

// Writes the files all or none. Each goes to a new temporary file beside its target; only when all are
// written and closed do they take their targets' places, one after another in the order given (the caller
// puts the model file last, so that it never names side files that are not there). An existing file is
// exchanged with its temporary (RENAME_EXCHANGE), a new one renamed in, and the old files are removed only
// when every file is in place; a failure on the way exchanges back and removes again what was done, so
// every file that was there stays as it was. Where the file system cannot exchange, an existing file is
// replaced only as the last step, by a plain rename that no later failure can leave half done; otherwise
// the commit fails.
//
// Each path is looked up by the kernel first, with its protections on links: a device or a pipe, also one
// reached through a link such as /proc/self/fd/N, is written in place, after the temporaries and before
// the renames (a pipe without a reader fails). For a regular file or a new name the symbolic links are
// followed and what they lead to is replaced or made (the link stays); it must still be the file first
// found. A replaced file keeps its owner and group where the caller may set them (else its group where it
// may, else group and others lose write access) and its permission bits; a new one gets those of any new
// file. False, with failure filled in, when the commit failed.
[[nodiscard]] bool WriteFilesOrNone(const std::vector<TBufferedFile>& files, TCommitFailure& failure);
