// The registry of message files: each key's file found through the environment, opened and unpacked into
// an anonymous temporary copy at its first lookup.
#include "base/message_file.h"

#include "base/c_holders.h"
#include "base/file_descriptor.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/message_file_unpack.h"
#include "base/platform/environment.h"
#include "base/platform/temp_path.h"
#include "base/utf_codec.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct TMessageFileEntry {
    std::u16string file_key;
    TStreamPtr stream; // the unpacked copy; null for a key without a file
};

// Constant-initialised: the load hook may ask for texts before dynamic initialisers run.
constinit std::vector<TMessageFileEntry> gMessageFiles;

// OpenTempStream's bound on starting again after a refusal that may pass.
constexpr int kTempStreamRestarts = 3;

template <typename Char, typename... Args>
std::basic_string<Char> FormatToString(const Char* format, Args... args) {
    Char small[256];
    std::basic_string<Char> large;
    return std::basic_string<Char>(FormatWhole(
        small, large, [&](Char* out, std::size_t cap) { return Format(out, cap, format, args...); }));
}

void WriteToStderr(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

bool ReadEnvironment(const char* name, std::u16string& value) {
    const char* text = GetEnvironmentValue(name);
    if (text == nullptr)
        return false;
    value = Utf8ToUtf16Lossy(text);
    return true;
}

// Opens a message file; only a regular file of at most kMaxMessageFileBytes counts (open succeeds on a
// directory, a FIFO or device could block or never end, and a sparse file can claim gigabytes).
int OpenMessageFile(const char16_t* path) {
    std::string os_path;
    if (!OsPathOf(path, os_path))
        return -1;
    int fd = open(os_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > kMaxMessageFileBytes) {
        close(fd);
        return -1;
    }
    return fd;
}

struct TTempOpenRow {
    int error;
    const char* text;
    bool restart;
};

constexpr const char* kNotFound = "_sopen() File or path not found %s\n";
constexpr const char* kAccessDenied = "_sopen() Given path is a directory, or file %s is read-only, but an "
                                      "open-for-writing operation was attempted\n";
constexpr const char* kExists =
    "_sopen() _O_CREAT and _O_EXCL flags were specified, but filename %s already exists\n";
constexpr const char* kInvalid = "_sopen() Invalid oflag or shflag argument for %s\n";
constexpr const char* kNoHandles = "_sopen() No more file handles available for %s\n";
constexpr const char* kUnknown = "_sopen() Unknown error on %s\n";

constexpr TTempOpenRow kTempOpenRows[] = {
    {ENOENT, kNotFound, false},   {ENOTDIR, kNotFound, false},   {EACCES, kAccessDenied, true},
    {EPERM, kAccessDenied, true}, {EISDIR, kAccessDenied, true}, {EROFS, kAccessDenied, true},
    {EEXIST, kExists, true},      {EINVAL, kInvalid, false},     {EMFILE, kNoHandles, false},
    {ENFILE, kNoHandles, false},
};

TTempOpenRow TempOpenRow(int error) {
    for (const TTempOpenRow& row : kTempOpenRows) {
        if (row.error == error)
            return row;
    }
    return {error, kUnknown, false};
}

} // namespace

int FindMessageFile(const char16_t* file_key) {
    for (std::size_t i = 0; i < gMessageFiles.size(); ++i) {
        if (gMessageFiles[i].file_key == file_key)
            return static_cast<int>(i);
    }
    std::u16string directory;
    std::u16string language;
    if (!ReadEnvironment("DOLMMSGS", directory) || !ReadEnvironment("DOLMLNG", language)) {
        [[maybe_unused]] int index = RegisterMessageFile(file_key, nullptr, nullptr);
        return -1;
    }
    std::u16string path = FormatToString(u"%s/%s.%s", directory.c_str(), file_key, language.c_str());
    return RegisterMessageFile(file_key, path.c_str(), language.c_str());
}

int RegisterMessageFile(const char16_t* file_key, const char16_t* path, const char16_t* language) {
    if (gMessageFiles.size() >= kMaxMessageFiles)
        return -1;
    TStreamPtr stream;
    if (path != nullptr) {
        TFileDescriptor file(OpenMessageFile(path));
        if (file.Get() < 0) {
            std::u16string line = FormatToString(u"Unable to read message file %s.\n", path);
            WriteToStderr(Utf16ToUtf8Lossy(line));
            WriteToStderr("\n");
            return -1;
        }
        stream.reset(OpenTempStream());
        if (stream == nullptr || UnpackMessageFile(file.Get(), stream.get(), file_key, language) != 0)
            return -1;
    }
    gMessageFiles.push_back({file_key, std::move(stream)});
    return static_cast<int>(gMessageFiles.size() - 1);
}

FILE* OpenTempStream() {
    for (int attempt = 0; attempt <= kTempStreamRestarts; ++attempt) {
        // mkostemp creates the file exclusively (0600): a fixed name in a shared directory could be a
        // planted symlink, or another process's file.
        const std::string name_template = GetTempDirectory() + "tjxXXXXXX";
        std::string name = name_template;
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) {
            // Only this stream reads the copy: no name left behind, even if the process dies.
            unlink(name.c_str());
            FILE* stream = fdopen(fd, "w+b");
            if (stream == nullptr)
                close(fd);
            return stream;
        }
        TTempOpenRow row = TempOpenRow(errno);
        WriteToStderr(FormatToString(row.text, name_template.c_str()));
        if (!row.restart)
            return nullptr;
    }
    return nullptr;
}

FILE* MessageFileStream(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= gMessageFiles.size())
        return nullptr;
    return gMessageFiles[static_cast<std::size_t>(index)].stream.get();
}
