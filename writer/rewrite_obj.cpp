// The OBJ and MTL header comment: the library's leading comment run replaced by the module's.
#include "writer/rewrite_obj.h"

#include "writer/header_texts.h"

#include <string_view>

namespace {

// Where the leading '#' lines and the empty line after them end; npos when bytes, the start of a longer
// file, ends before that is known.
std::size_t ObjHeaderEnd(std::string_view bytes, bool whole) {
    std::size_t end = 0;
    while (end < bytes.size() && bytes[end] == '#') {
        const std::size_t line_end = bytes.find('\n', end);
        end = line_end == std::string_view::npos ? bytes.size() : line_end + 1;
    }
    if (!whole && end + 2 > bytes.size())
        return std::string_view::npos;
    if (bytes.substr(end, 1) == "\n")
        end += 1;
    else if (bytes.substr(end, 2) == "\r\n")
        end += 2;
    return end;
}

} // namespace

void RewriteObjHeader(std::string& bytes) {
    bytes.replace(0, ObjHeaderEnd(bytes, true), ObjHeaderText());
}

bool PlanObjHeader(const TByteSource& source, TSplice& splice) {
    // The library's header is a few lines: the start of the file is read, more only while it does not do.
    std::size_t length = 4096;
    std::string start;
    for (;;) {
        const bool whole = length >= source.Size();
        start.clear();
        if (!source.ReadAt(0, whole ? source.Size() : length, start))
            return false;
        const std::size_t end = ObjHeaderEnd(start, whole);
        if (end != std::string_view::npos) {
            splice.Literal(ObjHeaderText());
            splice.Copy(end, source.Size() - end);
            return true;
        }
        length *= 2;
    }
}
