// The one compilation of stb_image and stb_image_write, static so that no other stb user shares a setting.
#include "base/stb_impl.h"

#include <cstdlib>

// Static forms: the functions and settings (vertical flip, PNG compression level 8, forced filter -1)
// stay in this file, so nothing another stb user in the host process sets can reach the module.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// The largest texture side Direct3D allows; also keeps stb's size arithmetic small.
#define STBI_MAX_DIMENSIONS 16384
// Zero-filled blocks: stb leaves pixels unwritten when a file ends early (a PNM file shorter than its
// header says), and those must not carry what the heap held before into a picture.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(block, size) std::realloc(block, size)
#define STBI_FREE(block) std::free(block)
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr int kNoMarker = 0xFF;

// The bytes of a JPEG file read as stb_image reads them: 0 past the end, markers after fill bytes.
class TJpegReader {
public:
    TJpegReader(const std::uint8_t* bytes, int count) : bytes_(bytes), count_(count) {}

    [[nodiscard]] bool AtEnd() const { return at_ >= count_; }
    int Get8() { return at_ < count_ ? bytes_[at_++] : 0; }
    int Get16() {
        const int high = Get8();
        return high << 8 | Get8();
    }
    void Skip(int n) { at_ = n < 0 || n > count_ - at_ ? count_ : at_ + n; }

    // The next marker, or kNoMarker when the next byte does not start one.
    int Marker() {
        if (pending_ != kNoMarker)
            return std::exchange(pending_, kNoMarker);
        int x = Get8();
        if (x != 0xFF)
            return kNoMarker;
        while (x == 0xFF)
            x = Get8();
        return x;
    }

    // Past the entropy-coded data of a scan, to the marker that ends it (stuffed zeros and restart
    // markers are part of the data).
    void SkipScanData() {
        while (!AtEnd()) {
            if (Get8() != 0xFF)
                continue;
            int x = 0xFF;
            while (x == 0xFF && !AtEnd())
                x = Get8();
            if (x != 0 && !(x >= 0xD0 && x <= 0xD7) && x != 0xFF) {
                pending_ = x;
                return;
            }
        }
    }

private:
    const std::uint8_t* bytes_;
    int count_;
    int at_ = 0;
    int pending_ = kNoMarker;
};

// stb_image 2.27 builds a Huffman table from however many symbols a DHT segment counts, and writes past
// its 256 entries when there are more. No JPEG file has such a table, so one that does is refused before
// stb sees it. The walk goes over every segment and scan that stb's decoder can reach; false only for a
// table of more than 256 symbols.
bool JpegHuffmanTablesFit(const std::uint8_t* bytes, int count) {
    TJpegReader in(bytes, count);
    if (in.Marker() != 0xD8)
        return true;
    bool after_frame = false;
    for (;;) {
        const int marker = in.Marker();
        if (marker == kNoMarker) {
            // stb skips padding between the segments before the frame, and fails on it after.
            if (after_frame || in.AtEnd())
                return true;
            continue;
        }
        if (marker == 0xD9)
            return true;
        if (marker == 0xC4) {
            int left = in.Get16() - 2;
            while (left > 0) {
                in.Get8();
                int symbols = 0;
                for (int i = 0; i < 16; ++i)
                    symbols += in.Get8();
                if (symbols > 256)
                    return false;
                in.Skip(symbols);
                left -= 17 + symbols;
            }
            if (left != 0)
                return true; // stb refuses the segment
        } else if (marker == 0xDA) {
            in.Skip(in.Get16() - 2);
            in.SkipScanData();
        } else if (marker == 0xDD || marker == 0xDC) {
            in.Skip(4);
        } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xDB ||
                   (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {
            after_frame = after_frame || marker <= 0xC2;
            const int length = in.Get16();
            if (length < 2)
                return true;
            in.Skip(length - 2);
        } else {
            return true; // a marker stb refuses
        }
    }
}

// stb_image 2.27 converts the channels of a 16-bit PNM file as if they were 8-bit ones, then reads past
// the converted block. Asked for the file's own channels it converts nothing, so PNM files are decoded so
// and given their RGBA form here.
bool IsPnm(const std::uint8_t* bytes, int count) {
    return count >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6');
}

bool IsPnmSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// stb_image 2.27 reads the three numbers of a PNM header into an int without a bound, which overflows.
// A number above 65535 makes stb refuse the file in any case (a side above 16384, samples above 16
// bits), so such a header is refused here, read as stb reads it: blanks and comments, then digits.
bool PnmHeaderNumbersFit(const std::uint8_t* bytes, int count) {
    int at = 2;
    for (int number = 0; number < 3; ++number) {
        for (;;) {
            while (at < count && IsPnmSpace(bytes[at]))
                ++at;
            if (at >= count || bytes[at] != '#')
                break;
            while (at < count && bytes[at] != '\n' && bytes[at] != '\r')
                ++at;
        }
        int value = 0;
        for (; at < count && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
            value = value * 10 + (bytes[at] - '0');
            if (value > 65535)
                return false;
        }
    }
    return true;
}

// The bytes of a Radiance HDR file read as stb_image reads them: 0 past the end.
class THdrReader {
public:
    THdrReader(const std::uint8_t* bytes, int count) : bytes_(bytes), count_(count) {}

    [[nodiscard]] bool AtEnd() const { return at_ >= count_; }
    [[nodiscard]] std::int64_t Left() const { return count_ - at_; }
    int Get8() { return at_ < count_ ? bytes_[at_++] : 0; }
    // False when the file ends first.
    bool Skip(int n) {
        if (n > count_ - at_) {
            at_ = count_;
            return false;
        }
        at_ += n;
        return true;
    }

    // One header line as stb's token reader takes it: up to a line feed, at most 1023 characters. stb reads
    // it as a C string, so a zero byte ends it.
    std::string Token() {
        std::string token;
        char c = static_cast<char>(Get8());
        while (!AtEnd() && c != '\n') {
            token += c;
            if (token.size() == 1023) {
                while (!AtEnd() && Get8() != '\n') {
                }
                break;
            }
            c = static_cast<char>(Get8());
        }
        return token.substr(0, token.find('\0'));
    }

private:
    const std::uint8_t* bytes_;
    int count_;
    int at_ = 0;
};

// stb's test for an HDR file; no format that stb tries before it starts so.
bool IsHdr(const std::uint8_t* bytes, int count) {
    auto starts = [&](std::string_view signature) {
        return static_cast<std::size_t>(count) >= signature.size() &&
               std::memcmp(bytes, signature.data(), signature.size()) == 0;
    };
    return starts("#?RADIANCE\n") || starts("#?RGBE\n");
}

// One channel of a run-length scanline: false when the file ends inside it or a count is 0 (or a run is
// longer than the scanline, which stb refuses too). stb_image 2.27 reads the counts without looking for the
// end, and a count of 0 (what it reads for every byte past the end) moves nothing: the decoder loops for
// ever. No encoder writes a count of 0.
bool HdrChannelEnds(THdrReader& in, int width) {
    for (int filled = 0; filled < width;) {
        if (in.AtEnd())
            return false;
        const int count = in.Get8();
        const int run = count > 128 ? count - 128 : count;
        if (run == 0 || run > width - filled)
            return false;
        if (!in.Skip(count > 128 ? 1 : run))
            return false;
        filled += run;
    }
    return true;
}

// Whether the HDR file holds the pixel data its header announces, so that stb can decode it: false for
// run-length data that ends early or holds a count of 0 (stb would loop for ever), and for flat data that
// ends early (stb would leave pixels of uninitialised memory). The walk follows stb's reading: header lines
// up to an empty one, "-Y height +X width", then per scanline 2, 2, the width in two bytes and four
// channels; a scanline that does not start so begins flat data, read from there to the last pixel. What
// stb refuses on its own passes.
bool HdrDataComplete(const std::uint8_t* bytes, int count) {
    THdrReader in(bytes, count);
    const std::string magic = in.Token();
    if (magic != "#?RADIANCE" && magic != "#?RGBE")
        return true;
    while (!in.Token().empty()) {
    }
    const std::string size_line = in.Token();
    if (size_line.compare(0, 3, "-Y ") != 0)
        return true;
    char* rest = nullptr;
    const int height = static_cast<int>(std::strtol(size_line.c_str() + 3, &rest, 10));
    while (*rest == ' ')
        ++rest;
    if (std::strncmp(rest, "+X ", 3) != 0)
        return true;
    const int width = static_cast<int>(std::strtol(rest + 3, nullptr, 10));
    if (height > STBI_MAX_DIMENSIONS || width > STBI_MAX_DIMENSIONS || width <= 0 || height <= 0)
        return true;
    const std::int64_t pixels = std::int64_t{width} * height;
    // stb reads these widths flat.
    if (width < 8 || width >= 32768)
        return in.Left() >= pixels * 4;
    for (int row = 0; row < height; ++row) {
        if (in.Left() < 4)
            return false;
        const int c1 = in.Get8();
        const int c2 = in.Get8();
        const int high = in.Get8();
        const int low = in.Get8();
        if (c1 != 2 || c2 != 2 || (high & 0x80) != 0)
            return in.Left() >= (pixels - 1) * 4; // these four bytes are the first pixel
        if ((high << 8 | low) != width)
            return true; // stb refuses the scanline
        for (int channel = 0; channel < 4; ++channel) {
            if (!HdrChannelEnds(in, width))
                return false;
        }
    }
    return true;
}

// The RGBA form of pixels of 1 (grey), 2 (grey, alpha) or 3 (RGB) channels, as stb makes it; the block
// given is freed, and null comes back when the new one cannot be had.
std::uint8_t* ExpandToRgba(std::uint8_t* pixels, int width, int height, int channels) {
    if (channels == 4)
        return pixels;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto* rgba = static_cast<std::uint8_t*>(std::malloc(count * 4));
    if (rgba != nullptr && channels >= 1 && channels <= 3) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* in = pixels + i * static_cast<std::size_t>(channels);
            std::uint8_t* out = rgba + i * 4;
            const bool colour = channels == 3;
            out[0] = in[0];
            out[1] = colour ? in[1] : in[0];
            out[2] = colour ? in[2] : in[0];
            out[3] = channels == 2 ? in[1] : 255;
        }
    } else {
        std::free(rgba);
        rgba = nullptr;
    }
    stbi_image_free(pixels);
    return rgba;
}

} // namespace

std::uint8_t* StbDecodeRgba(const std::uint8_t* bytes, int count, int* width, int* height) {
    if (!JpegHuffmanTablesFit(bytes, count))
        return nullptr;
    if (IsHdr(bytes, count) && !HdrDataComplete(bytes, count))
        return nullptr;
    const bool pnm = IsPnm(bytes, count);
    if (pnm && !PnmHeaderNumbersFit(bytes, count))
        return nullptr;
    int channels_in_file = 0;
    std::uint8_t* pixels = stbi_load_from_memory(bytes, count, width, height, &channels_in_file, pnm ? 0 : 4);
    if (pixels == nullptr)
        return nullptr;
    // stb hands back an empty image for a PNM header with a side of 0.
    if (*width <= 0 || *height <= 0) {
        stbi_image_free(pixels);
        return nullptr;
    }
    return pnm ? ExpandToRgba(pixels, *width, *height, channels_in_file) : pixels;
}

int StbWritePng(TStbWriteCallback callback, void* context, int width, int height, int components,
                const void* pixels, int stride) {
    return stbi_write_png_to_func(callback, context, width, height, components, pixels, stride);
}
