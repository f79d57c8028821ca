// The file system an export writes through: model files go to unnamed temporary files as the exporter
// writes them, and are committed to disk all or none once the export has succeeded, every write checked.
#pragma once

#include "base/file_descriptor.h"
#include "writer/rewrite_splice.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One file the exporter opened for writing, with the bytes it left when it closed the stream.
struct TBufferedFile {
    std::string path;
    std::string bytes;
    bool closed = false;
};

// One file the exporter opened for writing: an unnamed temporary (gone when closed) beside its target, or
// in TMPDIR for a device or a pipe and wherever the target's folder cannot hold one.
struct TStagedFile {
    std::string path;
    TFileDescriptor fd;
    // What the exporter left: it may have sought past the last byte it wrote.
    std::size_t size = 0;
    bool closed = false;
    // The first failed write's errno (a full disk), 0 when none failed.
    int error = 0;
};

// A file held open for reading at any offset; not owned.
class TFileSource final : public TByteSource {
public:
    TFileSource(int fd, std::size_t size) : fd_(fd), size_(size) {}
    [[nodiscard]] std::size_t Size() const override { return size_; }
    [[nodiscard]] bool ReadAt(std::size_t at, std::size_t length, std::string& out) const override;
    [[nodiscard]] int Descriptor() const override { return fd_; }

private:
    int fd_;
    std::size_t size_;
};

// Writes through a buffer to a descriptor, from its current offset on; a copy from a file stays in the
// kernel where it can. Finish writes what is buffered.
class TFileSink final : public TByteSink {
public:
    explicit TFileSink(int fd) : fd_(fd) {}
    [[nodiscard]] bool Write(std::string_view bytes) override;
    [[nodiscard]] bool Copy(const TByteSource& source, std::size_t at, std::size_t length) override;
    [[nodiscard]] bool Finish();

private:
    int fd_;
    std::string buffer_;
};

class TStagingIOSystem;

// A stream over a staged file. Assimp closes a stream by deleting it, so the destructor tells the file
// system its size.
class TStagingStream : public Assimp::IOStream {
public:
    TStagingStream(TStagingIOSystem& system, std::size_t file_index)
        : system_(system), file_index_(file_index) {}
    TStagingStream(const TStagingStream&) = delete;
    TStagingStream& operator=(const TStagingStream&) = delete;
    ~TStagingStream() override;

    // Nothing to read: the stream only receives what the exporter writes.
    size_t Read(void* buffer, size_t size, size_t count) override;
    // Overwrites or extends at the position; the count of elements. A failed write is kept in the file's
    // error, the position moving on as if written.
    size_t Write(const void* buffer, size_t size, size_t count) override;
    // A seek past the end reads as zeros (the binary writers seek ahead and back-patch).
    aiReturn Seek(size_t offset, aiOrigin origin) override;
    size_t Tell() const override { return position_; }
    size_t FileSize() const override { return size_; }
    void Flush() override {}

private:
    TStagingIOSystem& system_;
    std::size_t file_index_;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

// Given to a new Assimp::Exporter for one export (the exporter owns it). Opening for writing gives a stream
// over a new staged file; reading goes to the disk as it would without this system.
class TStagingIOSystem : public Assimp::IOSystem {
public:
    TStagingIOSystem() = default;
    TStagingIOSystem(const TStagingIOSystem&) = delete;
    TStagingIOSystem& operator=(const TStagingIOSystem&) = delete;
    ~TStagingIOSystem() override;

    bool Exists(const char* path) const override;
    char getOsSeparator() const override { return '/'; }
    // A mode with 'w' gives a staged file (a path opened again starts over), null when none can be made;
    // a plain read mode opens the file on disk; appending or updating is refused (null), as nothing of it
    // would reach the disk.
    Assimp::IOStream* Open(const char* path, const char* mode) override;
    void Close(Assimp::IOStream* stream) override;

    // The files opened for writing, in the order first opened.
    [[nodiscard]] std::deque<TStagedFile>& Files() { return files_; }

private:
    friend class TStagingStream;
    // A deque, so that a file stays where a stream finds it as others are added.
    std::deque<TStagedFile> files_;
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
//
// Each file's bytes come from its write function, called once, into its temporary, or for a device or a
// pipe into the device once every temporary is there; false from it, with errno set, fails the commit.
struct TOutputFile {
    std::string path;
    std::function<bool(TByteSink&)> write;
};
[[nodiscard]] bool WriteFilesOrNone(const std::vector<TOutputFile>& files, TCommitFailure& failure);
// The same for files held in memory.
[[nodiscard]] bool WriteFilesOrNone(const std::vector<TBufferedFile>& files, TCommitFailure& failure);
