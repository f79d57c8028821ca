// Temporary directory from the environment and the existence test for temporary names.
#include "base/platform/temp_path.h"

#include "base/platform/environment.h"

#include <cerrno>
#include <sys/stat.h>

std::string GetTempDirectory() {
    const char* value = GetEnvironmentValue("TMPDIR");
    std::string directory = value != nullptr ? value : "/tmp";
    if (directory.back() != '/')
        directory.push_back('/');
    return directory;
}

TTempNameState ProbeTempName(const char* path) {
    // lstat, not stat: a dangling symlink must count as taken, or a writer would follow it.
    struct stat status;
    if (lstat(path, &status) == 0)
        return TTempNameState::kTaken;
    return errno == ENOENT ? TTempNameState::kFree : TTempNameState::kUnknown;
}
