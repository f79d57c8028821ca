// Holders of what the C library hands out: malloc blocks, streams and directories.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <memory>

// Blocks from malloc, calloc and realloc: the image decoders' and encoders' outputs, converted texts.
struct TFreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
template <class T>
using TMallocPtr = std::unique_ptr<T, TFreeDeleter>;

// Streams from fopen or fdopen that no auto-close section holds.
struct TStreamCloser {
    void operator()(FILE* stream) const { std::fclose(stream); }
};
using TStreamPtr = std::unique_ptr<FILE, TStreamCloser>;

// Streams registered for auto-close (PYRK::TFileUtils::Open with auto_close, OpenRegularFileAutoClose):
// PYRK::TFileUtils::Close takes them out of their section before it closes them.
struct TRegisteredStreamCloser {
    void operator()(FILE* stream) const;
};
using TRegisteredStreamPtr = std::unique_ptr<FILE, TRegisteredStreamCloser>;

struct TDirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};
using TDirectoryPtr = std::unique_ptr<DIR, TDirectoryCloser>;
