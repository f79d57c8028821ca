// The buffering file system of an export and the commit of its files to disk.
#include "writer/export_io.h"

#include "base/file_descriptor.h"
#include "base/narrow_path.h"
#include "base/platform/temp_path.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// An unnamed file in folder, open for reading and writing; -1 with errno when none can be made there. A
// file system without unnamed files gets a named one, removed at once.
int CreateUnnamedFile(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    std::string name = folder + "/.jxstage.XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

// Beside the target, where the commit's temporary will be made, so that a full disk shows while the export
// writes; in TMPDIR for a device or a pipe, or when the folder cannot hold a file.
int CreateStagedFile(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)) {
        const std::string folder = DirectoryOf(path, kOsPathSeparators);
        const int fd = CreateUnnamedFile(folder.empty() ? "." : folder);
        if (fd >= 0)
            return fd;
    }
    return CreateUnnamedFile(GetTempDirectory());
}

constexpr std::size_t kCopyChunkBytes = std::size_t{1} << 20;

} // namespace

bool TFileSource::ReadAt(std::size_t at, std::size_t length, std::string& out) const {
    if (at > size_ || length > size_ - at) {
        errno = EIO;
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got =
            ::pread(fd_, out.data() + start + done, length - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            out.resize(start);
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool TFileSink::Write(std::string_view bytes) {
    constexpr std::size_t kBufferBytes = std::size_t{256} << 10;
    if (buffer_.size() + bytes.size() > kBufferBytes) {
        if (!Finish())
            return false;
        if (bytes.size() > kBufferBytes)
            return WriteAll(fd_, bytes.data(), bytes.size());
    }
    buffer_.append(bytes);
    return true;
}

bool TFileSink::Copy(const TByteSource& source, std::size_t at, std::size_t length) {
    constexpr std::size_t kKernelCopyBytes = std::size_t{64} << 10;
    const int in = source.Descriptor();
    if (in < 0 || length < kKernelCopyBytes)
        return TByteSink::Copy(source, at, length);
    if (at > source.Size() || length > source.Size() - at) {
        errno = EIO;
        return false;
    }
    if (!Finish())
        return false;
    // In the kernel while it can (a file system or a kernel that cannot, or a pipe, gets a read and write).
    auto from = static_cast<loff_t>(at);
    while (length > 0) {
        const ssize_t copied =
            ::copy_file_range(in, &from, fd_, nullptr, std::min(length, kCopyChunkBytes), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF))
            return TByteSink::Copy(source, static_cast<std::size_t>(from), length) && Finish();
        if (copied <= 0) {
            if (copied == 0)
                errno = EIO;
            return false;
        }
        length -= static_cast<std::size_t>(copied);
    }
    return true;
}

bool TFileSink::Finish() {
    if (buffer_.empty())
        return true;
    const bool written = WriteAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return written;
}

TStagingStream::~TStagingStream() {
    TStagedFile& file = system_.files_[file_index_];
    // A seek past the last byte written leaves zeros, as the file's end.
    struct stat status;
    if (file.error == 0 && (::fstat(file.fd.Get(), &status) != 0 ||
                            (static_cast<std::size_t>(status.st_size) < size_ &&
                             ::ftruncate(file.fd.Get(), static_cast<off_t>(size_)) != 0)))
        file.error = errno;
    file.size = size_;
    file.closed = true;
}

size_t TStagingStream::Read(void*, size_t, size_t) {
    return 0;
}

size_t TStagingStream::Write(const void* buffer, size_t size, size_t count) {
    if (buffer == nullptr || size == 0 || count == 0)
        return 0;
    TStagedFile& file = system_.files_[file_index_];
    if (count > std::numeric_limits<std::size_t>::max() / size)
        return 0;
    const std::size_t length = size * count;
    if (length > static_cast<std::size_t>(std::numeric_limits<off_t>::max()) - position_)
        return 0;
    const auto* data = static_cast<const char*>(buffer);
    std::size_t done = 0;
    // After a failure the positions still move as written, since the library's writers ignore what Write
    // returns and assert on what Tell gives; the file remembers the failure, which fails the export.
    while (done < length && file.error == 0) {
        const ssize_t wrote =
            ::pwrite(file.fd.Get(), data + done, length - done, static_cast<off_t>(position_ + done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            file.error = wrote < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(wrote);
    }
    position_ += length;
    size_ = std::max(size_, position_);
    return count;
}

aiReturn TStagingStream::Seek(size_t offset, aiOrigin origin) {
    std::size_t base = 0;
    switch (origin) {
    case aiOrigin_SET:
        break;
    case aiOrigin_CUR:
        base = position_;
        break;
    case aiOrigin_END:
        base = size_;
        break;
    default:
        return aiReturn_FAILURE;
    }
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<off_t>::max());
    if (offset > kMax || base > kMax - offset)
        return aiReturn_FAILURE;
    position_ = base + offset;
    size_ = std::max(size_, position_);
    return aiReturn_SUCCESS;
}

TStagingIOSystem::~TStagingIOSystem() = default;

bool TStagingIOSystem::Exists(const char* path) const {
    if (path == nullptr)
        return false;
    for (const TStagedFile& file : files_) {
        if (file.path == path)
            return true;
    }
    return disk_.Exists(path);
}

Assimp::IOStream* TStagingIOSystem::Open(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr)
        return nullptr;
    const std::string_view how(mode);
    if (how.find_first_of("a+") != std::string_view::npos)
        return nullptr;
    if (how.find('w') == std::string_view::npos)
        return disk_.Open(path, mode);

    const int fd = CreateStagedFile(path);
    if (fd < 0)
        return nullptr;
    std::size_t index = 0;
    while (index < files_.size() && files_[index].path != path)
        ++index;
    if (index == files_.size())
        files_.emplace_back();
    TStagedFile& file = files_[index];
    file.path = path;
    file.fd.Reset(fd);
    file.size = 0;
    file.closed = false;
    file.error = 0;
    return new TStagingStream(*this, index);
}

void TStagingIOSystem::Close(Assimp::IOStream* stream) {
    delete stream;
}

namespace {

// How one file of a commit reaches the disk.
enum class TCommitKind {
    // A name that holds nothing yet: the temporary is renamed in.
    New,
    // A regular file: the temporary is exchanged with it, so that the step can be taken back.
    Replace,
    // A device or a pipe: written in place, as nothing can be renamed over it.
    Direct,
};

struct TCommitTarget {
    // For New and Replace the path with its symbolic links followed: what is replaced, so that a link stays
    // a link. For Direct the path as given, opened as it is.
    std::string path;
    TCommitKind kind = TCommitKind::New;
    // Of the file replaced.
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
};

// Follows the chain of symbolic links at path to its end as the kernel would (a relative link text from
// the link's own folder; a '\' is part of a name there). lstat's result for the name it ends at: 0, or -1
// with errno, ENOENT for a dangling link, whose path is then the name it gives.
int FollowLinks(std::string& path, struct stat& status) {
    // The kernel's own limit on links in one lookup.
    constexpr int kMaxLinks = 40;
    for (int links = 0;; ++links) {
        if (::lstat(path.c_str(), &status) != 0)
            return -1;
        if (!S_ISLNK(status.st_mode))
            return 0;
        if (links == kMaxLinks) {
            errno = ELOOP;
            return -1;
        }
        char text[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), text, sizeof text);
        if (length < 0)
            return -1;
        if (length == 0 || static_cast<std::size_t>(length) == sizeof text) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string link(text, static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : DirectoryOf(path, kOsPathSeparators) + link;
    }
}

// Where the file at path goes, or false with errno. stat comes first: the kernel follows the links with
// its own protections (a link that another user planted in a sticky folder gives EACCES) and through
// links such as /proc/self/fd/N, which name no file that a rename could replace.
[[nodiscard]] bool FindTarget(const std::string& path, TCommitTarget& target) {
    struct stat found;
    target.path = path;
    if (::stat(path.c_str(), &found) != 0) {
        // Any other reason than a missing name (a refused link, a loop, a file as a folder) stands.
        if (errno != ENOENT)
            return false;
        // A new name, or a dangling link, which makes the name it gives.
        struct stat status;
        if (FollowLinks(target.path, status) == 0) {
            errno = EAGAIN; // made since stat looked
            return false;
        }
        if (errno != ENOENT)
            return false;
        if (FileNameOf(target.path, kOsPathSeparators).empty()) {
            errno = EISDIR;
            return false;
        }
        target.kind = TCommitKind::New;
        return true;
    }
    if (S_ISDIR(found.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(found.st_mode)) {
        target.kind = TCommitKind::Direct;
        return true;
    }
    // The name to replace must still hold the file stat found: otherwise the links changed meanwhile.
    struct stat status;
    if (FollowLinks(target.path, status) != 0)
        return false;
    if (!S_ISREG(status.st_mode) || status.st_dev != found.st_dev || status.st_ino != found.st_ino) {
        errno = EAGAIN;
        return false;
    }
    // A file the caller could not open for writing is not replaced either, though its folder would
    // allow the rename.
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
        return false;
    target.kind = TCommitKind::Replace;
    target.uid = status.st_uid;
    target.gid = status.st_gid;
    target.mode = status.st_mode & 0777;
    return true;
}

// A temporary file beside its target and the step that put it in the target's place, so that the step can
// be taken back. Removed by the destructor, unless renamed in; after an exchange it holds the old file, so
// that the old file goes only when the whole commit is through.
class TTemporaryFile {
public:
    TTemporaryFile() = default;
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    ~TTemporaryFile() {
        if (!path_.empty()) {
            fd_.Reset(-1);
            ::unlink(path_.c_str());
        }
    }

    // Creates the temporary, writes the file's bytes and closes it, each step checked.
    [[nodiscard]] bool Write(const TCommitTarget& target, const TOutputFile& file) {
        if (!Create(target))
            return false;
        if (target.kind == TCommitKind::Replace && !KeepOwnerAndMode(target))
            return false;
        TFileSink sink(fd_.Get());
        return file.write(sink) && sink.Finish() && fd_.Close();
    }

    // A new file: a name taken meanwhile is not replaced, where the file system can tell.
    [[nodiscard]] bool RenameIn(const std::string& target) {
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0 &&
            (errno != EINVAL || ::rename(path_.c_str(), target.c_str()) != 0))
            return false;
        step_ = TStep::RenamedIn;
        target_ = target;
        path_.clear();
        return true;
    }

    // An existing file: exchanged, so that the old one sits under the temporary's name until the end. A file
    // system that cannot exchange replaces it only as the last step, where no failure can follow.
    [[nodiscard]] bool Replace(const std::string& target, bool last_step) {
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
            step_ = TStep::Exchanged;
            target_ = target;
            return true;
        }
        if (errno != EINVAL || !last_step || ::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        step_ = TStep::Final;
        path_.clear();
        return true;
    }

    // Puts back what the step changed: the old file into its name (the new bytes go with the temporary), and
    // a file renamed in away. When that fails, the file stays: an old one under the temporary's name is
    // never removed.
    void Undo() {
        switch (step_) {
        case TStep::Exchanged:
            if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) != 0)
                path_.clear();
            break;
        case TStep::RenamedIn:
            ::unlink(target_.c_str());
            break;
        case TStep::None:
        case TStep::Final:
            break;
        }
        step_ = TStep::None;
    }

private:
    enum class TStep { None, RenamedIn, Exchanged, Final };

    // ".NAME.PID.N" in the target's folder: hidden, on the target's file system (so that the rename is
    // atomic), and cut to fit a file name's limit.
    static std::string NameFor(const std::string& target, unsigned attempt) {
        const std::string suffix =
            std::string(".").append(std::to_string(::getpid())).append(".").append(std::to_string(attempt));
        std::string name = FileNameOf(target, kOsPathSeparators);
        const std::size_t room = NAME_MAX - 1 - suffix.size();
        if (name.size() > room) {
            std::size_t cut = room;
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
                --cut; // not inside a UTF-8 sequence
            name.resize(cut);
        }
        return DirectoryOf(target, kOsPathSeparators) + "." + name + suffix;
    }

    // Exclusive, so that nothing another process put there is written through. A new file is created with
    // 0666 as any new file is: the kernel applies the umask and the folder's default ACL at once, without
    // reading the process-wide umask, and the temporary shows no more than the finished file will. A
    // replacement starts at 0600, since the old file's bits may be narrower.
    [[nodiscard]] bool Create(const TCommitTarget& target) {
        constexpr unsigned kMaxAttempts = 1000;
        const mode_t mode = target.kind == TCommitKind::Replace ? 0600 : 0666;
        for (unsigned attempt = 0; attempt < kMaxAttempts; ++attempt) {
            std::string path = NameFor(target.path, attempt);
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                fd_.Reset(fd);
                path_ = std::move(path);
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    // The old file's owner and group, then its permission bits, before the bytes show under its name
    // (root replacing a user's file must not make it root's). fchown first, as it may clear set-id bits;
    // those are not copied anyway. Where the caller may not give the file away, it keeps the old group if
    // it may; else neither group nor others get write access, which the old bits gave to another group.
    [[nodiscard]] bool KeepOwnerAndMode(const TCommitTarget& target) {
        mode_t mode = target.mode;
        if (::fchown(fd_.Get(), target.uid, target.gid) != 0 &&
            ::fchown(fd_.Get(), static_cast<uid_t>(-1), target.gid) != 0)
            mode &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
        return ::fchmod(fd_.Get(), mode) == 0;
    }

    std::string path_;
    TFileDescriptor fd_;
    TStep step_ = TStep::None;
    // The name the step put the temporary at.
    std::string target_;
};

// A device or a pipe named as output. Non-blocking, so that a pipe without a reader fails (ENXIO) rather
// than waits; blocking again for the writes.
[[nodiscard]] bool WriteDirectly(const std::string& path, const TOutputFile& file) {
    TFileDescriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0)
        return false;
    // Replaced by a file or a folder since it was looked at: nothing to write in place.
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) {
        errno = EAGAIN;
        return false;
    }
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return false;
    TFileSink sink(fd.Get());
    return file.write(sink) && sink.Finish() && fd.Close();
}

} // namespace

bool WriteFilesOrNone(const std::vector<TOutputFile>& files, TCommitFailure& failure) {
    const auto fail = [&](std::size_t index, int error) {
        failure.path = files[index].path;
        failure.error = error;
        return false;
    };
    std::vector<TCommitTarget> targets(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!FindTarget(files[i].path, targets[i]))
            return fail(i, errno);
    }
    // Every temporary complete before anything on disk changes; on any failure the destructors remove them.
    std::vector<TTemporaryFile> temporaries(files.size());
    std::size_t last_step = files.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (targets[i].kind == TCommitKind::Direct)
            continue;
        if (!temporaries[i].Write(targets[i], files[i]))
            return fail(i, errno);
        last_step = i;
    }
    // What goes to a device cannot be taken back: it goes only when every temporary is there.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (targets[i].kind == TCommitKind::Direct && !WriteDirectly(targets[i].path, files[i]))
            return fail(i, errno);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const TCommitTarget& target = targets[i];
        if (target.kind == TCommitKind::Direct)
            continue;
        const bool placed = target.kind == TCommitKind::New
                                ? temporaries[i].RenameIn(target.path)
                                : temporaries[i].Replace(target.path, i == last_step);
        if (!placed) {
            const int error = errno;
            for (std::size_t done = i; done-- > 0;)
                temporaries[done].Undo();
            return fail(i, error);
        }
    }
    // The destructors remove the old files, now under the temporaries' names.
    return true;
}

bool WriteFilesOrNone(const std::vector<TBufferedFile>& files, TCommitFailure& failure) {
    std::vector<TOutputFile> outputs;
    outputs.reserve(files.size());
    for (const TBufferedFile& file : files)
        outputs.push_back({file.path, [&bytes = file.bytes](TByteSink& sink) { return sink.Write(bytes); }});
    return WriteFilesOrNone(outputs, failure);
}
