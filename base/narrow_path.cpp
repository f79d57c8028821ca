// Splitting narrow (UTF-8 or byte) paths into their folder and name.
#include "base/narrow_path.h"

std::string DirectoryOf(std::string_view path, std::string_view separators) {
    const std::size_t last = path.find_last_of(separators);
    if (last == std::string_view::npos)
        return {};
    return std::string(path.substr(0, last + 1));
}

std::string FileNameOf(std::string_view path, std::string_view separators) {
    const std::size_t last = path.find_last_of(separators);
    if (last == std::string_view::npos)
        return std::string(path);
    return std::string(path.substr(last + 1));
}
