// Byte sources and sinks of the rewrites, and the splice that writes a rewritten file while copying.
#include "writer/rewrite_splice.h"

#include <algorithm>
#include <cerrno>

// Replays a rewritten file from source to sink in order. A splice records source ranges and
// literal texts as pieces, and WriteTo sends texts through Write and ranges through Copy, which
// reads at most 1 MiB at a time. The first failed read or write ends the run with false, and what
// was written before it stays in the sink.
bool TByteSink::Copy(const TByteSource& source, std::size_t at, std::size_t length) {
    constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
    std::string chunk;
    while (length > 0) {
        const std::size_t part = std::min(length, kChunkBytes);
        // ReadAt appends, so the last part must go first.
        chunk.clear();
        if (!source.ReadAt(at, part, chunk) || !Write(chunk))
            return false;
        at += part;
        length -= part;
    }
    return true;
}

bool TStringSource::ReadAt(std::size_t at, std::size_t length, std::string& out) const {
    // Compared without adding at and length, whose sum could wrap. With 10 bytes, at 8 and length
    // 3 fail since 3 > 2; at 10 and length 0 pass.
    if (at > bytes_.size() || length > bytes_.size() - at) {
        errno = EIO;
        return false;
    }
    out.append(bytes_.substr(at, length));
    return true;
}

void TSplice::Copy(std::size_t from, std::size_t length) {
    if (length == 0)
        return;
    // A range that continues the one before joins it: one copy instead of many.
    if (!pieces_.empty() && !pieces_.back().literal && pieces_.back().from + pieces_.back().length == from)
        pieces_.back().length += length;
    else
        pieces_.push_back(TPiece{from, length, false});
    size_ += length;
}

std::size_t TSplice::Literal(std::string_view text) {
    const std::size_t from = literals_.size();
    literals_.append(text);
    // Texts lie end to end in literals_, so a literal piece at the back can simply grow.
    if (!pieces_.empty() && pieces_.back().literal)
        pieces_.back().length += text.size();
    else
        pieces_.push_back(TPiece{from, text.size(), true});
    size_ += text.size();
    return from;
}

bool TSplice::WriteTo(const TByteSource& source, TByteSink& sink) const {
    for (const TPiece& piece : pieces_) {
        const bool written = piece.literal
                                 ? sink.Write(std::string_view(literals_).substr(piece.from, piece.length))
                                 : sink.Copy(source, piece.from, piece.length);
        if (!written)
            return false;
    }
    return true;
}
