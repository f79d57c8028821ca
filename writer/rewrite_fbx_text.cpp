// Text FBX rewritten line by line: the creator in the header extension, and the padding of embedded contents.
#include "writer/rewrite_fbx_text.h"

#include "writer/header_texts.h"

#include <string_view>

bool RewriteTextFbxCreator(std::string& bytes) {
    static constexpr std::string_view kBlock = "FBXHeaderExtension:";
    std::size_t line = 0;
    while (line < bytes.size() && bytes.compare(line, kBlock.size(), kBlock) != 0) {
        const std::size_t next = bytes.find('\n', line);
        line = next == std::string::npos ? bytes.size() : next + 1;
    }
    if (line >= bytes.size())
        return false;
    for (;;) {
        const std::size_t next = bytes.find('\n', line);
        if (next == std::string::npos)
            return false;
        line = next + 1;
        std::size_t line_end = bytes.find('\n', line);
        if (line_end == std::string::npos)
            line_end = bytes.size();
        // The block ends at the first line that closes at the left margin.
        if (bytes.compare(line, 1, "}") == 0)
            return false;
        const std::size_t text = bytes.find_first_not_of(" \t", line);
        if (text >= line_end || bytes.compare(text, 8, "Creator:") != 0)
            continue;
        const std::size_t open = bytes.find('"', text);
        const std::size_t close = bytes.rfind('"', line_end - 1);
        if (open >= line_end || close == std::string::npos || close <= open)
            return false;
        bytes.replace(open, close + 1 - open, '"' + FbxCreatorText() + '"');
        return true;
    }
}

void RepairTextFbxContent(std::string& bytes) {
    static constexpr std::string_view kKey = "Content: \"";
    static constexpr std::string_view kBadPadding = "====\"";
    std::size_t line = 0;
    while (line < bytes.size()) {
        std::size_t line_end = bytes.find('\n', line);
        if (line_end == std::string::npos)
            line_end = bytes.size();
        const std::size_t text = bytes.find_first_not_of(" \t", line);
        if (text < line_end && bytes.compare(text, kKey.size(), kKey) == 0) {
            const std::size_t close = bytes.rfind('"', line_end - 1);
            const std::size_t open = text + kKey.size() - 1;
            if (close != std::string::npos && close >= open + kBadPadding.size() &&
                bytes.compare(close + 1 - kBadPadding.size(), kBadPadding.size(), kBadPadding) == 0) {
                bytes.erase(close + 1 - kBadPadding.size(), kBadPadding.size() - 1);
                line_end -= kBadPadding.size() - 1;
            }
        }
        line = line_end + 1;
    }
}
