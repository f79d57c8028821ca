// An owned file descriptor and the checked write of a whole buffer to one.
#include "base/file_descriptor.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

void TFileDescriptor::Reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

bool TFileDescriptor::Close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
}

bool WriteAll(int fd, const void* bytes, std::size_t size) {
    const auto* next = static_cast<const char*>(bytes);
    std::size_t left = size;
    while (left != 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}
