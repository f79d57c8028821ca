// Names handed to Assimp: UTF-8 cut at a character boundary to what an aiString holds.
#include "writer/assimp_names.h"

#include <assimp/types.h>

#include <string>

namespace {

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::size_t AssimpNameLength(std::string_view text) {
    if (text.size() <= kMaxAssimpNameBytes)
        return text.size();
    // A UTF-8 sequence has at most three continuation bytes; more in a row is not UTF-8, and is cut as bytes.
    std::size_t cut = kMaxAssimpNameBytes;
    for (int step = 0; step < 3 && cut > 0 && IsContinuationByte(text[cut]); ++step)
        --cut;
    return IsContinuationByte(text[cut]) ? kMaxAssimpNameBytes : cut;
}

void SetAssimpName(aiString& target, std::string_view text) {
    // Set(const char*) copies what it is given; a text cut to the limit always fits.
    const std::string cut(text.substr(0, AssimpNameLength(text)));
    target.Set(cut.c_str());
}
