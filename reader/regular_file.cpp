// Opening the files a read takes in: regular files only.
#include "reader/regular_file.h"

#include "base/file_utils.h"
#include "base/text_string.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

FILE* OpenRegularFile(const char* os_path) {
    if (os_path == nullptr)
        return nullptr;
    // O_NONBLOCK only for the open: a FIFO would otherwise wait there for a writer.
    const int fd = ::open(os_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat status;
    // The kind is tested on the open descriptor, not the path, so a rename in between cannot swap
    // the file; F_GETFL keeps the other status flags.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, "rb");
    // fdopen takes over the descriptor only when it succeeds; after a failure it must be closed
    // here or it leaks.
    if (stream == nullptr)
        ::close(fd);
    return stream;
}

FILE* OpenRegularFileAutoClose(const TString& path) {
    std::string os_path;
    FILE* stream = OsPathOf(path, os_path) ? OpenRegularFile(os_path.c_str()) : nullptr;
    if (stream != nullptr) {
        // If registration throws, the caller never receives the stream, so it is closed before the
        // exception passes on.
        try {
            PYRK::TFileUtils::RegisterAutoClose(stream);
        } catch (...) {
            std::fclose(stream);
            throw;
        }
    }
    return stream;
}

bool NamesNonRegularFile(const TString& path) {
    std::string os_path;
    struct stat status;
    // stat follows symbolic links, so a link to a folder gives true; a refused, missing or
    // unreachable path gives false, just as a regular file does.
    return OsPathOf(path, os_path) && ::stat(os_path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}
