// Fuzz target: the creator rewrite in text FBX files.
#include "fuzz/fuzz_input.h"

#include "writer/header_texts.h"
#include "writer/rewrite_fbx_text.h"

#include <string>

// A refused rewrite must hand the text back byte for byte. An accepted one must contain the
// module's creator text in quotes, and a second rewrite must succeed and change nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string bytes = original;
    if (!RewriteTextFbxCreator(bytes)) {
        FUZZ_CHECK(bytes == original);
        return 0;
    }
    FUZZ_CHECK(bytes.find(std::string("\"").append(FbxCreatorText()).append("\"")) != std::string::npos);
    std::string again = bytes;
    FUZZ_CHECK(RewriteTextFbxCreator(again));
    FUZZ_CHECK(again == bytes);
    return 0;
}
