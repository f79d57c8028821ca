// OBJ files whose material-library statement has a colon after "mtllib": the colons found; and the file
// system of every import, which opens regular files only and shows those colons to Assimp as blanks, so
// that its OBJ parser takes the name that follows.
#pragma once

#include <assimp/cfileio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Finds, over bytes fed in order, each ':' of the run of blanks, tabs and colons after the keyword "mtllib"
// of a statement. Lines are the OBJ parser's: CR, LF, FF and NUL end one, a backslash right before a line
// end continues it on the byte after the next LF (that byte taken as it is), and a statement's keyword runs
// to the first blank, tab, colon or line end.
class TMtllibScanner {
public:
    void Feed(std::string_view bytes);
    // The offsets found, in ascending order.
    [[nodiscard]] const std::vector<std::uint64_t>& Colons() const { return colons_; }

private:
    enum class TState {
        LineStart, // nothing of the line seen yet
        Keyword,   // the first bytes match "mtllib" so far
        Run,       // after "mtllib": blanks, tabs and colons
        Rest,      // nothing more to find on this line
    };
    enum class TContinuation {
        None,
        Backslash, // a backslash waits for the next byte to tell what it is
        SkipToLf,  // a continuation skips what lies before the next LF
        TakeNext,  // the byte after that LF joins the line whatever it is
    };

    void TakeLineByte(char c, std::uint64_t offset);
    void TakeByte(char c, std::uint64_t offset);

    TState state_ = TState::LineStart;
    TContinuation continuation_ = TContinuation::None;
    std::size_t matched_ = 0;
    std::uint64_t backslash_offset_ = 0;
    std::uint64_t offset_ = 0;
    std::vector<std::uint64_t> colons_;
};

// The colons of a whole text; for tests and small inputs.
[[nodiscard]] std::vector<std::uint64_t> FindMtllibColons(std::string_view text);

inline constexpr int kScanDone = 0;
inline constexpr int kScanUnreadable = -1;

// Scans the file at path (its bytes as given) into colons. kScanUnreadable, colons empty, when it cannot be
// opened or read.
[[nodiscard]] int ScanMtllibColons(const char* path, std::vector<std::uint64_t>& colons);

// Assimp's file-system callbacks for one import, so that Assimp never opens a file itself: each name opens
// as a regular file for reading (a FIFO, device or folder opens as nothing, at once, where Assimp's own
// opening would wait on a FIFO), and the model, opened by exactly model_path, shows the bytes at colons as
// blanks. Nothing is written: write requests write nothing and other modes than reading open nothing.
class TImportFileSystem {
public:
    TImportFileSystem(std::string model_path, std::vector<std::uint64_t> colons);
    TImportFileSystem(const TImportFileSystem&) = delete;
    TImportFileSystem& operator=(const TImportFileSystem&) = delete;

    // For aiImportFileExWithProperties; lives as long as this object.
    aiFileIO* FileIO() { return &file_io_; }

private:
    static aiFile* Open(aiFileIO* io, const char* name, const char* mode);
    static void Close(aiFileIO* io, aiFile* file);

    std::string model_path_;
    std::vector<std::uint64_t> colons_;
    aiFileIO file_io_;
};
