// Fuzz target: the generator rewrite and the drop of unused buffers in glTF JSON.
#include "fuzz/fuzz_input.h"

#include "writer/header_texts.h"
#include "writer/rewrite_gltf.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string json = original;
    if (!RewriteGltfGenerator(json)) {
        FUZZ_CHECK(json == original);
        return 0;
    }
    FUZZ_CHECK(json.find(std::string("\"").append(GltfGeneratorText()).append("\"")) != std::string::npos);
    // The rewritten text is found again and left as it is.
    std::string again = json;
    FUZZ_CHECK(RewriteGltfGenerator(again));
    FUZZ_CHECK(again == json);
    // Dropped buffers leave JSON whose generator is still found, and nothing more to drop.
    if (DropUnusedGltfBuffers(json)) {
        again = json;
        FUZZ_CHECK(RewriteGltfGenerator(again));
        FUZZ_CHECK(!DropUnusedGltfBuffers(json));
    }
    return 0;
}
