// Checks of written files shared by the end-to-end tests.
#include "tests/e2e/written_checks.h"

#include "base/image_decode.h"

#include <cstdlib>

bool Decodes(const std::uint8_t* bytes, std::size_t count) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint8_t* pixels = nullptr;
    if (DecodeImageToRgba(bytes, static_cast<std::uint32_t>(count), &width, &height, &pixels) !=
        kImageDecoded)
        return false;
    std::free(pixels);
    return width > 0 && height > 0;
}
