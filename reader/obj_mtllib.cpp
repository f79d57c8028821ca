// OBJ files whose material-library statement has a colon after "mtllib": the colons found; and the file
// system of every import, which opens regular files only and shows those colons to Assimp as blanks.
#include "reader/obj_mtllib.h"

#include "reader/guard_bytes.h"
#include "reader/regular_file.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::string_view kKeyword = "mtllib";
constexpr std::size_t kScanChunkBytes = 64 * 1024;

bool IsLineEnd(char c) {
    return c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// Where the scanner next needs to look at bytes one by one, from a place on a line that holds no statement
// and with no continuation pending. Until the next backslash or keyword only a line end can change the
// state, and each one just starts another line: everything before the last of them can be passed over.
// Each is looked for again only once passed, with memchr (the keyword by its first letter, rare in a
// model's lines): a feed costs about two passes of memchr over its bytes.
class TSkipSearch {
public:
    explicit TSkipSearch(std::string_view bytes)
        : bytes_(bytes), backslash_(FindBackslash(0)), keyword_(FindKeyword(0)) {}

    std::size_t NextNeeded(std::size_t from) {
        if (backslash_ < from)
            backslash_ = FindBackslash(from);
        if (keyword_ < from)
            keyword_ = FindKeyword(from);
        const std::size_t stop = std::min(backslash_, keyword_);
        // The last line end before stop, whose byte sets the state; none: the line runs on to stop.
        for (std::size_t at = stop; at > from; --at) {
            if (IsLineEnd(bytes_[at - 1]))
                return at - 1;
        }
        return stop;
    }

private:
    // The offset of the byte, or the end for none. No search of nothing: the bytes of an empty view may be
    // null, which memchr must not be given.
    std::size_t Find(char c, std::size_t from) const {
        if (from >= bytes_.size())
            return bytes_.size();
        const void* found = std::memchr(bytes_.data() + from, c, bytes_.size() - from);
        return found == nullptr ? bytes_.size()
                                : static_cast<std::size_t>(static_cast<const char*>(found) - bytes_.data());
    }
    std::size_t FindBackslash(std::size_t from) const { return Find('\\', from); }
    // A keyword cut by the end of the feed is not found: the scanner reads it byte by byte, as it comes.
    std::size_t FindKeyword(std::size_t from) const {
        for (std::size_t at = Find(kKeyword[0], from); at < bytes_.size(); at = Find(kKeyword[0], at + 1)) {
            if (bytes_.substr(at, kKeyword.size()) == kKeyword)
                return at;
        }
        return bytes_.size();
    }

    std::string_view bytes_;
    std::size_t backslash_;
    std::size_t keyword_;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

using TStream = std::unique_ptr<FILE, TStreamCloser>;

// One file Assimp opened; the aiFile comes first, so that its address is the object's.
struct TOpenFile {
    aiFile file;
    TStream stream;
    // The offsets to show as blanks; null for a plain file.
    const std::vector<std::uint64_t>* colons;
};

TOpenFile& OpenFileOf(aiFile* file) {
    return *reinterpret_cast<TOpenFile*>(file->UserData);
}

size_t ReadFile(aiFile* file, char* buffer, size_t size, size_t count) {
    TOpenFile& open = OpenFileOf(file);
    if (size == 0 || count == 0 || count > SIZE_MAX / size)
        return 0;
    off_t start = ftello(open.stream.get());
    size_t bytes = std::fread(buffer, 1, size * count, open.stream.get());
    if (open.colons != nullptr && start >= 0) {
        const auto first = static_cast<std::uint64_t>(start);
        auto colon = std::lower_bound(open.colons->begin(), open.colons->end(), first);
        for (; colon != open.colons->end() && *colon < first + bytes; ++colon)
            buffer[*colon - first] = ' ';
    }
    return bytes / size;
}

size_t WriteFile(aiFile*, const char*, size_t, size_t) {
    return 0;
}

size_t TellFile(aiFile* file) {
    off_t position = ftello(OpenFileOf(file).stream.get());
    return position < 0 ? 0 : static_cast<size_t>(position);
}

size_t FileSize(aiFile* file) {
    struct stat status;
    if (::fstat(::fileno(OpenFileOf(file).stream.get()), &status) != 0)
        return 0;
    return static_cast<size_t>(status.st_size);
}

// Assimp hands a backward offset over as a wrapped size_t.
aiReturn SeekFile(aiFile* file, size_t offset, aiOrigin origin) {
    int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
    if (origin != aiOrigin_SET && origin != aiOrigin_CUR && origin != aiOrigin_END)
        return aiReturn_FAILURE;
    return fseeko(OpenFileOf(file).stream.get(), static_cast<off_t>(offset), whence) == 0 ? aiReturn_SUCCESS
                                                                                          : aiReturn_FAILURE;
}

void FlushFile(aiFile*) {}

} // namespace

void TMtllibScanner::Feed(std::string_view bytes) {
    TSkipSearch search(bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (state_ == TState::Rest && continuation_ == TContinuation::None) {
            // Most of a file: lines that are no material-library statements.
            const std::size_t next = search.NextNeeded(i);
            offset_ += next - i;
            i = next;
            if (i == bytes.size())
                break;
        }
        const char c = bytes[i];
        const std::uint64_t offset = offset_++;
        switch (continuation_) {
        case TContinuation::Backslash:
            if (IsLineEnd(c)) {
                continuation_ = c == '\n' ? TContinuation::TakeNext : TContinuation::SkipToLf;
                continue;
            }
            // An ordinary backslash; c is looked at below.
            continuation_ = TContinuation::None;
            TakeLineByte('\\', backslash_offset_);
            break;
        case TContinuation::SkipToLf:
            if (c == '\n')
                continuation_ = TContinuation::TakeNext;
            continue;
        case TContinuation::TakeNext:
            continuation_ = TContinuation::None;
            TakeLineByte(c, offset);
            continue;
        case TContinuation::None:
            break;
        }
        TakeByte(c, offset);
    }
}

void TMtllibScanner::TakeByte(char c, std::uint64_t offset) {
    if (c == '\\') {
        continuation_ = TContinuation::Backslash;
        backslash_offset_ = offset;
    } else if (IsLineEnd(c)) {
        state_ = TState::LineStart;
        matched_ = 0;
    } else {
        TakeLineByte(c, offset);
    }
}

void TMtllibScanner::TakeLineByte(char c, std::uint64_t offset) {
    switch (state_) {
    case TState::LineStart:
    case TState::Keyword:
        if (matched_ < kKeyword.size()) {
            state_ = c == kKeyword[matched_] ? TState::Keyword : TState::Rest;
            ++matched_;
            return;
        }
        // The keyword ends here: at a blank, tab or colon it is "mtllib", else it is longer.
        if (!IsBlank(c) && c != ':') {
            state_ = TState::Rest;
            return;
        }
        state_ = TState::Run;
        [[fallthrough]];
    case TState::Run:
        if (c == ':')
            colons_.push_back(offset);
        else if (!IsBlank(c))
            state_ = TState::Rest;
        return;
    case TState::Rest:
        return;
    }
}

std::vector<std::uint64_t> FindMtllibColons(std::string_view text) {
    TMtllibScanner scanner;
    scanner.Feed(text);
    return scanner.Colons();
}

int ScanMtllibColons(const char* path, std::vector<std::uint64_t>& colons) {
    colons.clear();
    TStream stream(OpenRegularFile(path));
    if (stream == nullptr)
        return kScanUnreadable;
    TMtllibScanner scanner;
    auto chunk = std::make_unique<char[]>(kScanChunkBytes);
    size_t bytes = 0;
    while ((bytes = std::fread(chunk.get(), 1, kScanChunkBytes, stream.get())) > 0)
        scanner.Feed(std::string_view(chunk.get(), bytes));
    if (std::ferror(stream.get()))
        return kScanUnreadable;
    colons = scanner.Colons();
    return kScanDone;
}

TImportFileSystem::TImportFileSystem(std::string model_path, std::vector<std::uint64_t> colons)
    : model_path_(std::move(model_path)),
      colons_(std::move(colons)), file_io_{&TImportFileSystem::Open, &TImportFileSystem::Close,
                                           reinterpret_cast<aiUserData>(this)} {}

aiFile* TImportFileSystem::Open(aiFileIO* io, const char* name, const char* mode) {
    if (name == nullptr || mode == nullptr || std::strpbrk(mode, "wa+") != nullptr)
        return nullptr;
    const auto& self = *reinterpret_cast<const TImportFileSystem*>(io->UserData);
    TStream stream(OpenRegularFile(name));
    if (stream == nullptr)
        return nullptr;
    // Called from inside Assimp: no exception may leave.
    auto* open = new (std::nothrow) TOpenFile{};
    if (open == nullptr)
        return nullptr;
    open->stream = std::move(stream);
    open->colons = self.model_path_ == name ? &self.colons_ : nullptr;
    open->file = aiFile{
        ReadFile, WriteFile, TellFile, FileSize, SeekFile, FlushFile, reinterpret_cast<aiUserData>(open)};
    return &open->file;
}

void TImportFileSystem::Close(aiFileIO*, aiFile* file) {
    if (file != nullptr)
        delete &OpenFileOf(file);
}
