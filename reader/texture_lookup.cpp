// Finding files that a model names in another case, as Windows file systems allow.
#include "reader/texture_lookup.h"

#include "base/c_holders.h"

#include <dirent.h>

#include <optional>

namespace {

// The entry of folder whose name equals component ignoring ASCII case, the first in byte order.
std::optional<std::string> MatchEntry(const std::string& folder, std::string_view component) {
    TDirectoryPtr directory(opendir(folder.empty() ? "." : folder.c_str()));
    if (directory == nullptr)
        return std::nullopt;
    std::optional<std::string> best;
    while (const dirent* entry = readdir(directory.get())) {
        std::string_view entry_name(entry->d_name);
        if (EqualIgnoringAsciiCase(entry_name, component) && (!best || entry_name < *best))
            best = std::string(entry_name);
    }
    return best;
}

} // namespace

bool FindPathIgnoringCase(std::string_view folder, std::string_view name, std::string& found) {
    // An empty folder starts at the root for an absolute name, else in the working directory.
    std::string path = folder.empty() && name.starts_with('/') ? std::string(1, '/') : std::string(folder);
    if (!path.empty() && !path.ends_with('/'))
        path += '/';

    bool first = true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        std::string_view component = name.substr(start, end - start);
        start = end + 1;
        if (component.empty())
            continue;
        if (!first)
            path += '/';
        first = false;
        if (component == "." || component == "..") {
            path += component;
            continue;
        }
        std::optional<std::string> entry = MatchEntry(path, component);
        if (!entry)
            return false;
        path += *entry;
    }
    found = std::move(path);
    return true;
}
