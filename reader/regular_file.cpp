// Opening the files a read takes in: regular files only.
#include "reader/regular_file.h"

#include "base/file_utils.h"
#include "base/text_string.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bytes the operating system may get for a path, or null when the path has no strict wide form.
const char* OsPathOf(const TString& path) {
    return path.text != nullptr && path.text[0] != '\0' && path.WideByCodePage() != nullptr ? path.text
                                                                                            : nullptr;
}

} // namespace

FILE* OpenRegularFile(const char* os_path) {
    if (os_path == nullptr)
        return nullptr;
    // O_NONBLOCK only for the open: a FIFO would otherwise wait there for a writer.
    const int fd = ::open(os_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr)
        ::close(fd);
    return stream;
}

FILE* OpenRegularFileAutoClose(const TString& path) {
    FILE* stream = OpenRegularFile(OsPathOf(path));
    if (stream != nullptr) {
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
    const char* os_path = OsPathOf(path);
    struct stat status;
    return os_path != nullptr && ::stat(os_path, &status) == 0 && !S_ISREG(status.st_mode);
}
