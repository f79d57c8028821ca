// The one compilation of stb_image and stb_image_write, static so that no other stb user shares a setting.
#include "base/stb_impl.h"

// Static forms: the functions and settings (vertical flip, PNG compression level 8, forced filter -1)
// stay in this file, so nothing another stb user in the host process sets can reach the module.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// The largest texture side Direct3D allows; also keeps stb's size arithmetic small.
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

std::uint8_t* StbDecodeRgba(const std::uint8_t* bytes, int count, int* width, int* height) {
    int channels_in_file = 0;
    return stbi_load_from_memory(bytes, count, width, height, &channels_in_file, 4);
}

int StbWritePng(TStbWriteCallback callback, void* context, int width, int height, int components,
                const void* pixels, int stride) {
    return stbi_write_png_to_func(callback, context, width, height, components, pixels, stride);
}
