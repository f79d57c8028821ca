// Where a write puts its texture files: the folder named in the model file and the directory made on disk.
#pragma once

#include "base/text_string.h"

struct TTextureFolder {
    // Prefix of the texture names written into the model file; ends in '/', "./" for no folder.
    TString folder;
    // Directory the texture files are written to; a relative folder lies beside the output file. Empty
    // when neither the folder nor the output path names a directory.
    TString absolute_folder;
    // Whether a '/' goes between the absolute folder and a file name.
    bool has_folder_path = false;
};

// Resolves the writer data's texture folder (as the writer data holds it) against the output path (UTF-8).
// An '@' in the folder stands for the output file's name, whose own '@' become '_'.
[[nodiscard]] TTextureFolder ResolveTextureFolder(const TString& folder, const TString& output_path);

// Creates the directory path and every missing one above it. Failures are not looked at: the texture file
// that then cannot be opened is what gets reported.
void CreateDirectoryPath(const TString& path);
