// Opening the files a read takes in: regular files only, so that a FIFO or a device named as a model,
// a material library or a texture neither blocks the read nor feeds it endless bytes.
#pragma once

#include <cstdio>

class TString;

// Opens the regular file at the operating-system path for reading (binary, close-on-exec). The open does
// not wait for a FIFO's writer; anything but a regular file gives null.
[[nodiscard]] FILE* OpenRegularFile(const char* os_path);

// As OpenRegularFile for a module path, which must be a path that OsPathOf accepts (the operating system
// gets the bytes it gives); the stream is registered for auto-close, so it is closed with
// PYRK::TFileUtils::Close.
[[nodiscard]] FILE* OpenRegularFileAutoClose(const TString& path);

// Whether the module path names something that exists and is no regular file (a FIFO, a device, a
// folder). Never opens it.
[[nodiscard]] bool NamesNonRegularFile(const TString& path);
