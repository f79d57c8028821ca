// Fuzz target: the generator rewrite and chunk re-layout of glTF binary files.
#include "fuzz/fuzz_input.h"

#include "base/little_endian.h"
#include "writer/header_texts.h"
#include "writer/rewrite_gltf.h"

#include <string>

namespace {

// The header's total is the size; the chunks, the JSON one first, fill the rest in lengths of a
// multiple of 4.
void CheckLayout(const std::string& bytes) {
    FUZZ_CHECK(bytes.size() >= 20 && bytes.size() % 4 == 0);
    FUZZ_CHECK(bytes.compare(0, 4, "glTF") == 0 && ReadLittle32(bytes, 4) == 2 &&
               ReadLittle32(bytes, 8) == bytes.size());
    FUZZ_CHECK(ReadLittle32(bytes, 16) == 0x4E4F534A);
    std::size_t at = 12;
    while (at < bytes.size()) {
        FUZZ_CHECK(bytes.size() - at >= 8);
        const std::uint32_t length = ReadLittle32(bytes, at);
        FUZZ_CHECK(length % 4 == 0 && length <= bytes.size() - at - 8);
        at += 8 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string bytes = original;
    if (!RewriteGlb(bytes)) {
        FUZZ_CHECK(bytes == original);
        return 0;
    }
    CheckLayout(bytes);
    // A declared length is no reason to make a file far larger than the one the library wrote.
    FUZZ_CHECK(bytes.size() <= original.size() + GltfGeneratorText().size() + 64 * 1024);
    std::string again = bytes;
    FUZZ_CHECK(RewriteGlb(again));
    FUZZ_CHECK(again == bytes);
    return 0;
}
