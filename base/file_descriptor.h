// An owned file descriptor and the checked write of a whole buffer to one.
#pragma once

#include <cstddef>

// A descriptor that closes itself unless its close was taken and checked with Close.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd = -1) : fd_(fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor() { Reset(-1); }

    [[nodiscard]] int Get() const { return fd_; }
    // Closes the one held, unchecked, and holds fd.
    void Reset(int fd);
    // close's own result: a full disk may only show here (deferred write-back, network file systems).
    // False, with errno set, also when nothing is held.
    [[nodiscard]] bool Close();

private:
    int fd_;
};

// Writes every byte, retrying after a signal; false with errno set when a write fails (EIO for one that
// wrote nothing).
[[nodiscard]] bool WriteAll(int fd, const void* bytes, std::size_t size);
