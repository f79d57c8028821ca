// Fuzz target: the re-serialisation of binary FBX files.
#include "fuzz/fuzz_input.h"

#include "writer/rewrite_fbx_binary.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string bytes = original;
    if (!RewriteBinaryFbx(bytes)) {
        FUZZ_CHECK(bytes == original);
        return 0;
    }
    // The header and the footer's last 144 bytes as they were, in a file of whole 16-byte blocks; the
    // result reads again and stays as it is.
    FUZZ_CHECK(bytes.compare(0, 27, original, 0, 27) == 0);
    FUZZ_CHECK(bytes.size() % 16 == 0 && bytes.size() >= 27 + 25 + 16 + 144);
    FUZZ_CHECK(bytes.compare(bytes.size() - 144, 144, original, original.size() - 144, 144) == 0);
    std::string again = bytes;
    FUZZ_CHECK(RewriteBinaryFbx(again));
    FUZZ_CHECK(again == bytes);
    return 0;
}
