// The files and folders one write created, taken back when the write fails.
#include "writer/created_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsSameObject(const struct stat& status, dev_t device, ino_t inode, bool directory) {
    return status.st_dev == device && status.st_ino == inode &&
           (directory ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode));
}

} // namespace

void TCreatedFiles::Add(const std::string& os_path) {
    struct stat status = {};
    if (::lstat(os_path.c_str(), &status) == 0)
        Add(os_path, status);
}

void TCreatedFiles::Add(const std::string& os_path, const struct stat& status) {
    entries_.push_back({os_path, status.st_dev, status.st_ino, S_ISDIR(status.st_mode)});
}

void TCreatedFiles::RemoveAll() {
    // A folder was made before the files in it, so the reverse order empties it first.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        struct stat status = {};
        if (::lstat(entry->path.c_str(), &status) != 0 ||
            !IsSameObject(status, entry->device, entry->inode, entry->directory))
            continue;
        // rmdir removes a folder only when it is empty: whatever else was put in it keeps it.
        if (entry->directory)
            (void)::rmdir(entry->path.c_str());
        else
            (void)::unlink(entry->path.c_str());
    }
    entries_.clear();
}
