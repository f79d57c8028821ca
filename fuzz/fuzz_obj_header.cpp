// Fuzz target: the OBJ and MTL header rewrite.
#include "fuzz/fuzz_input.h"

#include "writer/header_texts.h"
#include "writer/rewrite_obj.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string original(reinterpret_cast<const char*>(data), size);
    std::string bytes = original;
    RewriteObjHeader(bytes);
    // The module's header, then an unchanged tail of what the library wrote.
    const std::string header = ObjHeaderText();
    FUZZ_CHECK(bytes.starts_with(header));
    FUZZ_CHECK(original.ends_with(std::string_view(bytes).substr(header.size())));
    std::string again = bytes;
    RewriteObjHeader(again);
    FUZZ_CHECK(again == bytes);
    return 0;
}
