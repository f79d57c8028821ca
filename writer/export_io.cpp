// The buffering file system of an export and the commit of its files to disk.
#include "writer/export_io.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

TMemoryStream::~TMemoryStream() {
    system_.Store(file_index_, std::move(bytes_));
}

size_t TMemoryStream::Read(void*, size_t, size_t) {
    return 0;
}

size_t TMemoryStream::Write(const void* buffer, size_t size, size_t count) {
    if (buffer == nullptr || size == 0 || count == 0)
        return 0;
    if (count > std::numeric_limits<std::size_t>::max() / size)
        return 0;
    const std::size_t length = size * count;
    if (length > bytes_.max_size() - position_)
        return 0;
    const auto* data = static_cast<const char*>(buffer);
    // Overwritten bytes are copied in place, the rest appended: nothing is filled twice.
    const std::size_t overwritten = std::min(length, bytes_.size() - position_);
    std::memcpy(bytes_.data() + position_, data, overwritten);
    bytes_.append(data + overwritten, length - overwritten);
    position_ += length;
    return count;
}

aiReturn TMemoryStream::Seek(size_t offset, aiOrigin origin) {
    std::size_t base = 0;
    switch (origin) {
    case aiOrigin_SET:
        break;
    case aiOrigin_CUR:
        base = position_;
        break;
    case aiOrigin_END:
        base = bytes_.size();
        break;
    default:
        return aiReturn_FAILURE;
    }
    if (offset > bytes_.max_size() || base > bytes_.max_size() - offset)
        return aiReturn_FAILURE;
    const std::size_t target = base + offset;
    if (target > bytes_.size())
        bytes_.resize(target);
    position_ = target;
    return aiReturn_SUCCESS;
}

TBufferingIOSystem::~TBufferingIOSystem() = default;

void TBufferingIOSystem::Store(std::size_t file_index, std::string&& bytes) noexcept {
    TBufferedFile& file = files_[file_index];
    file.bytes = std::move(bytes);
    file.closed = true;
}

bool TBufferingIOSystem::Exists(const char* path) const {
    if (path == nullptr)
        return false;
    for (const TBufferedFile& file : files_) {
        if (file.path == path)
            return true;
    }
    return disk_.Exists(path);
}

Assimp::IOStream* TBufferingIOSystem::Open(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr)
        return nullptr;
    const std::string_view how(mode);
    if (how.find_first_of("a+") != std::string_view::npos)
        return nullptr;
    if (how.find('w') == std::string_view::npos)
        return disk_.Open(path, mode);

    std::size_t index = 0;
    while (index < files_.size() && files_[index].path != path)
        ++index;
    if (index == files_.size())
        files_.push_back(TBufferedFile{path, {}, false});
    else
        files_[index] = TBufferedFile{path, {}, false};
    return new TMemoryStream(*this, index);
}

void TBufferingIOSystem::Close(Assimp::IOStream* stream) {
    delete stream;
}

namespace {

// A descriptor that closes itself unless the close was already checked.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd = -1) : fd_(fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor() { Reset(-1); }
    [[nodiscard]] int Get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // close's own result: a full disk may only show here (deferred write-back, network file systems).
    [[nodiscard]] bool Close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

[[nodiscard]] bool WriteAll(int fd, const std::string& bytes) {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left != 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

// The folder part of a path, with its trailing '/' (empty for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How one file of a commit reaches the disk.
enum class TCommitKind {
    // A new file, or one that replaces a regular file by a rename.
    Replace,
    // A device or a pipe: written in place, as nothing can be renamed over it.
    Direct,
};

struct TCommitTarget {
    // The path with its symbolic links followed: what is replaced, so that a link stays a link.
    std::string path;
    TCommitKind kind = TCommitKind::Replace;
    // The permission bits of the file replaced; none for a new file.
    bool replaces = false;
    mode_t mode = 0;
};

// The chain of symbolic links at path, followed to its end as the kernel would (relative link texts are
// read from the link's own folder); a dangling link ends at the path it names.
[[nodiscard]] bool FindTarget(const std::string& path, TCommitTarget& target) {
    // The kernel's own limit on links in one lookup.
    constexpr int kMaxLinks = 40;
    target.path = path;
    for (int links = 0;; ++links) {
        struct stat status;
        if (::lstat(target.path.c_str(), &status) != 0) {
            // A new file needs a name; its folder shows when the temporary is created.
            return errno == ENOENT && !NameOf(target.path).empty();
        }
        if (S_ISLNK(status.st_mode)) {
            char text[PATH_MAX];
            const ssize_t length = ::readlink(target.path.c_str(), text, sizeof text);
            if (links == kMaxLinks || length <= 0 || static_cast<std::size_t>(length) == sizeof text)
                return false;
            const std::string link(text, static_cast<std::size_t>(length));
            target.path = link.front() == '/' ? link : FolderOf(target.path) + link;
            continue;
        }
        if (S_ISDIR(status.st_mode))
            return false;
        if (!S_ISREG(status.st_mode)) {
            target.kind = TCommitKind::Direct;
            return true;
        }
        // A file the caller could not open for writing is not replaced either, though its folder would
        // allow the rename.
        if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
            return false;
        target.replaces = true;
        target.mode = status.st_mode & 0777;
        return true;
    }
}

// A temporary file beside its target, removed again unless it was renamed over the target.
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

    // Creates the temporary, writes bytes and closes it, each step checked.
    [[nodiscard]] bool Write(const TCommitTarget& target, const std::string& bytes) {
        if (!Create(target))
            return false;
        // The old file's permission bits, set before the bytes are visible under its name.
        if (target.replaces && ::fchmod(fd_.Get(), target.mode) != 0)
            return false;
        return WriteAll(fd_.Get(), bytes) && fd_.Close();
    }

    [[nodiscard]] bool RenameOver(const std::string& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        path_.clear();
        return true;
    }

private:
    // ".NAME.PID.N" in the target's folder: hidden, on the target's file system (so that the rename is
    // atomic), and cut to fit a file name's limit.
    static std::string NameFor(const std::string& target, unsigned attempt) {
        const std::string suffix = "." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        std::string name = NameOf(target);
        const std::size_t room = NAME_MAX - 1 - suffix.size();
        if (name.size() > room) {
            std::size_t cut = room;
            while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
                --cut; // not inside a UTF-8 sequence
            name.resize(cut);
        }
        return FolderOf(target) + "." + name + suffix;
    }

    // Exclusive, so that nothing another process put there is written through. A new file is created with
    // 0666 as any new file is: the kernel applies the umask and the folder's default ACL at once, without
    // reading the process-wide umask, and the temporary shows no more than the finished file will. A
    // replacement starts at 0600, since the old file's bits may be narrower.
    [[nodiscard]] bool Create(const TCommitTarget& target) {
        constexpr unsigned kMaxAttempts = 1000;
        const mode_t mode = target.replaces ? 0600 : 0666;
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

    std::string path_;
    TFileDescriptor fd_;
};

// A device or a pipe named as output. Non-blocking, so that a pipe without a reader fails (ENXIO) rather
// than waits; blocking again for the writes.
[[nodiscard]] bool WriteDirectly(const std::string& path, const std::string& bytes) {
    TFileDescriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0)
        return false;
    // Replaced by a file or a folder since it was looked at: nothing to write in place.
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        return false;
    const int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return false;
    return WriteAll(fd.Get(), bytes) && fd.Close();
}

} // namespace

bool WriteFilesOrNone(const std::vector<TBufferedFile>& files) {
    std::vector<TCommitTarget> targets(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!FindTarget(files[i].path, targets[i]))
            return false;
    }
    // Every temporary complete before anything on disk changes; on any failure the destructors remove them.
    std::vector<TTemporaryFile> temporaries(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (targets[i].kind == TCommitKind::Replace && !temporaries[i].Write(targets[i], files[i].bytes))
            return false;
    }
    // What goes to a device cannot be taken back: it goes only when every temporary is there.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (targets[i].kind == TCommitKind::Direct && !WriteDirectly(targets[i].path, files[i].bytes))
            return false;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (targets[i].kind == TCommitKind::Replace && !temporaries[i].RenameOver(targets[i].path))
            return false;
    }
    return true;
}
