// Message files: lookup through the environment, header check, unscrambled temporary copies, line parsing.
#include "base/message_file.h"

#include "base/c_holders.h"
#include "base/charset.h"
#include "base/file_descriptor.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/message_text.h"
#include "base/platform/environment.h"
#include "base/platform/temp_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
constexpr std::size_t kLinePieceUnits = 1023;
constexpr std::size_t kMessageTextUnits = kMessageBufferUnits - 1;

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

// Reads until count bytes, end of file or an error other than EINTR: the bytes read, or -1.
std::ptrdiff_t ReadFully(int file, unsigned char* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = read(file, out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::ptrdiff_t>(done);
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

bool StartsWithNumber(std::u16string_view line, std::u16string_view number) {
    return line.size() > number.size() && line.substr(0, number.size()) == number &&
           line[number.size()] == u':';
}

char16_t Unescaped(char16_t c) {
    switch (c) {
    case u'b':
        return 8;
    case u'f':
        return 12;
    case u'n':
        return 10;
    case u'r':
        return 13;
    case u't':
        return 9;
    case u'v':
        return 11;
    default:
        return c; // backslash itself and any other character
    }
}

// Copies text into out with escapes replaced, at most kMessageTextUnits units, then a zero. A backslash
// as the very last unit stays.
void CopyUnescaped(std::u16string_view text, char16_t* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size() && written < kMessageTextUnits; ++i) {
        char16_t c = text[i];
        if (c == u'\\' && i + 1 < text.size())
            c = Unescaped(text[++i]);
        out[written++] = c;
    }
    out[written] = 0;
}

// One 2-byte little-endian unit; false at the end (an odd last byte is ignored).
bool ReadUnit(FILE* stream, char16_t& unit) {
    int low = std::getc(stream);
    if (low == EOF)
        return false;
    int high = std::getc(stream);
    if (high == EOF)
        return false;
    unit = static_cast<char16_t>(low | (high << 8));
    return true;
}

// The first piece (up to 1023 units, its line feed included) of the next physical line; the rest of a longer
// line is skipped, so no later piece of it can pass for a message line. False at the end of the stream.
bool ReadLineStart(FILE* stream, std::u16string& piece) {
    piece.clear();
    char16_t unit = 0;
    while (piece.size() < kLinePieceUnits && ReadUnit(stream, unit)) {
        piece.push_back(unit);
        if (unit == u'\n')
            return true;
    }
    if (piece.empty())
        return false;
    while (unit != u'\n' && ReadUnit(stream, unit)) {
    }
    return true;
}

} // namespace

void TMessageScrambler::Apply(unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        state_ = state_ * 1664525u + 1013904223u;
        bytes[i] ^= static_cast<unsigned char>(state_ >> 24);
    }
}

bool BuildMessageFileHeader(const char16_t* file_key, const char16_t* language,
                            unsigned char (&block)[kMessageHeaderBytes]) {
    std::memset(block, 0, sizeof(block));
    char* text = reinterpret_cast<char*>(block);
    std::ptrdiff_t length = Format(text, sizeof(block), "FICHIER de MESSAGES:%S:%S\n", file_key, language);
    if (length < 0 || static_cast<std::size_t>(length) + 1 > sizeof(block)) {
        std::memset(block, 0, sizeof(block));
        return false;
    }
    return true;
}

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

int UnpackMessageFile(int file, FILE* stream, const char16_t* file_key, const char16_t* language) {
    TMessageScrambler scrambler;
    scrambler.PrepareForNewFile();

    unsigned char piece[kMessageHeaderBytes];
    if (ReadFully(file, piece, sizeof(piece)) != static_cast<std::ptrdiff_t>(sizeof(piece)))
        return -1;
    scrambler.Apply(piece, sizeof(piece));
    unsigned char expected[kMessageHeaderBytes];
    if (!BuildMessageFileHeader(file_key, language, expected))
        return -1;
    std::size_t compared = std::strlen(reinterpret_cast<const char*>(expected)) + 1;
    if (std::memcmp(piece, expected, compared) != 0)
        return -1;

    // A failed read or write must not leave a truncated text in force for the module's life. The bound
    // holds here too: the file may have grown since it was opened.
    std::size_t total = sizeof(piece);
    for (;;) {
        std::ptrdiff_t n = ReadFully(file, piece, sizeof(piece));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += static_cast<std::size_t>(n);
        if (total > kMaxMessageFileBytes)
            return -1;
        scrambler.Apply(piece, static_cast<std::size_t>(n));
        if (std::fwrite(piece, 1, static_cast<std::size_t>(n), stream) != static_cast<std::size_t>(n))
            return -1;
        if (n < static_cast<std::ptrdiff_t>(sizeof(piece)))
            break;
    }
    return std::fflush(stream) == 0 ? 0 : -1;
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

const char16_t* ReadFileMessage(FILE* stream, std::u16string_view number) {
    std::rewind(stream);
    std::u16string line;
    while (ReadLineStart(stream, line)) {
        if (line[0] == u'#' || !StartsWithNumber(line, number))
            continue;
        std::u16string_view text = std::u16string_view(line).substr(number.size() + 1);
        if (!text.empty() && text.back() == u'\n') {
            text.remove_suffix(1);
            if (!text.empty() && text.back() == u'\r')
                text.remove_suffix(1);
        }
        char16_t* buffer = TakeMessageBuffer();
        CopyUnescaped(text, buffer);
        return buffer;
    }
    return nullptr;
}

FILE* MessageFileStream(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= gMessageFiles.size())
        return nullptr;
    return gMessageFiles[static_cast<std::size_t>(index)].stream.get();
}
