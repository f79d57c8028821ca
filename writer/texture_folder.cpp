// Where a write puts its texture files: the folder named in the model file and the directory made on disk.
#include "writer/texture_folder.h"

#include "base/file_utils.h"

#include <utility>

namespace {

using PYRK::TFileUtils;

struct TPathParts {
    TString drive;
    TString directory;
    TString name;
    TString extension;
};

// All four parts empty when the path cannot be split, so a bad folder falls back to the output directory.
TPathParts SplitPathParts(const TString& path) {
    TPathParts parts;
    if (TFileUtils::SplitPath(path, parts.drive, parts.directory, parts.name, parts.extension).code !=
        TError::kSuccess)
        parts = TPathParts();
    return parts;
}

bool EndsWithSeparator(const TString& path) {
    if (path.IsEmpty())
        return false;
    const char last = path.text[path.Length() - 1];
    return last == '/' || last == '\\';
}

void RemoveTrailingSeparators(TString& path) {
    while (EndsWithSeparator(path))
        path.Erase(path.Length() - 1, 1);
}

bool StartsWithSeparator(const TString& path) {
    return !path.IsEmpty() && (path.text[0] == '/' || path.text[0] == '\\');
}

} // namespace

TTextureFolder ResolveTextureFolder(const TString& given_folder, const TString& output_path) {
    TString folder(given_folder);
    RemoveTrailingSeparators(folder);
    if (!folder.IsEmpty())
        folder.Append('/');
    TFileUtils::NormalizePath(folder, false);

    const TPathParts output = SplitPathParts(output_path);
    if (folder.Find('@') >= 0) {
        TString base_name(output.name);
        base_name.ReplaceChar('@', '_');
        folder.ReplaceAll("@", base_name.IsEmpty() ? "" : base_name.text);
    }
    const TPathParts parts = SplitPathParts(folder);

    TTextureFolder result;
    result.absolute_folder.Assign(parts.drive.IsEmpty() ? output.drive : parts.drive);
    if (parts.directory.IsEmpty() || !StartsWithSeparator(parts.directory))
        result.absolute_folder.Append(output.directory);
    result.absolute_folder.Append(parts.directory).Append(parts.name).Append(parts.extension);
    // Normalised as the written file's path is, so that the directory made is the one written into; the
    // output path may still hold a '\'.
    TFileUtils::NormalizePath(result.absolute_folder, false);

    result.has_folder_path = !output.directory.IsEmpty() || !parts.directory.IsEmpty() ||
                             !parts.name.IsEmpty() || !parts.extension.IsEmpty();

    if (folder.IsEmpty())
        folder.Assign(".");
    folder.Append('/');
    TFileUtils::NormalizePath(folder, false);
    result.folder = std::move(folder);
    return result;
}

void CreateDirectoryPath(const TString& path) {
    if (TFileUtils::Stat(path) == 0)
        return;
    const TPathParts parts = SplitPathParts(path);
    TString directory(parts.directory);
    RemoveTrailingSeparators(directory);
    if (!directory.IsEmpty())
        CreateDirectoryPath(parts.drive + directory);
    if (!parts.name.IsEmpty() || !parts.extension.IsEmpty())
        TFileUtils::MakeDirectory(path);
}
