// The buffering file system of an export and the commit of its files to disk.
#include "writer/export_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

TMemoryStream::~TMemoryStream() {
    // The index, not a pointer, names the entry, because a later Open may grow the vector and move
    // its elements. The file system must outlive its streams.
    system_.Store(file_index_, std::move(bytes_));
}

size_t TMemoryStream::Read(void*, size_t, size_t) {
    return 0;
}

// All or nothing: either the whole block is stored and count is returned, or nothing changes and
// the result is 0.
size_t TMemoryStream::Write(const void* buffer, size_t size, size_t count) {
    if (buffer == nullptr || size == 0 || count == 0)
        return 0;
    // Dividing first keeps size * count from wrapping to a small length.
    if (count > std::numeric_limits<std::size_t>::max() / size)
        return 0;
    const std::size_t length = size * count;
    // position_ never exceeds bytes_.size(), so neither this subtraction nor the one below can
    // wrap.
    if (length > bytes_.max_size() - position_)
        return 0;
    const auto* data = static_cast<const char*>(buffer);
    // Overwritten bytes are copied in place, the rest appended: nothing is filled twice.
    const std::size_t overwritten = std::min(length, bytes_.size() - position_);
    // With 10 bytes held and position 8, a write of 5 copies 2 here, appends 3 and ends at
    // position 13.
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
    // Tested by subtraction, since base + offset itself could overflow. The offset is unsigned, so
    // a seek only goes forward from its base.
    if (offset > bytes_.max_size() || base > bytes_.max_size() - offset)
        return aiReturn_FAILURE;
    const std::size_t target = base + offset;
    // Growing now, not at the next Write, keeps the position within the bytes.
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
    // A buffered path counts as existing from Open on, though the disk has nothing yet.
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
    // Tested before 'w', so "w+" is refused too.
    if (how.find_first_of("a+") != std::string_view::npos)
        return nullptr;
    if (how.find('w') == std::string_view::npos)
        return disk_.Open(path, mode);

    // A path opened again keeps its place in the list, but loses its bytes and its closed mark
    // until the new stream is deleted.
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
    // Deleting a memory stream is what stores its bytes; streams from disk_ end here as well.
    delete stream;
}

namespace {

// A descriptor that closes itself unless the close was already checked.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : fd_(fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int Get() const { return fd_; }
    // close's own result: a full disk may only show here (deferred write-back, network file systems).
    [[nodiscard]] bool Close() {
        // Cleared before the close, so the destructor won't close the same number again, even when
        // this close fails.
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// write may take only part: of 10 bytes with 4 taken, the loop goes on with 6. An interrupted call
// is repeated; a result of 0 counts as failure, so the loop cannot spin.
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

} // namespace

bool WriteFilesOrNone(const std::vector<TBufferedFile>& files) {
    // Only regular files are removed after a failure: a device or a pipe named as output is not ours.
    std::vector<std::string> written;
    written.reserve(files.size());
    auto remove_written = [&written] {
        for (const std::string& path : written)
            ::unlink(path.c_str());
        return false;
    };
    for (const TBufferedFile& file : files) {
        // O_TRUNC empties an existing file at once, so after a failure its old contents are not
        // restored.
        TFileDescriptor fd(::open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (fd.Get() < 0)
            return remove_written();
        struct stat status;
        // Listed before the first write, so that a half-written file is removed too.
        if (::fstat(fd.Get(), &status) == 0 && S_ISREG(status.st_mode))
            written.push_back(file.path);
        // After a failed write Close is skipped and the destructor closes the descriptor, after
        // the unlink, which POSIX allows on an open file.
        if (!WriteAll(fd.Get(), file.bytes) || !fd.Close())
            return remove_written();
    }
    return true;
}
