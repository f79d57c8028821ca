// Fuzz target: message-file header check, unscrambling into a temporary copy, and message lookup in it.
#include "fuzz/fuzz_input.h"

#include "base/message_buffers.h"
#include "base/message_file.h"
#include "base/message_file_header.h"
#include "base/message_file_unpack.h"
#include "base/message_lines.h"
#include "base/message_scrambler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string Scrambled(std::string bytes) {
    TMessageScrambler scrambler;
    scrambler.PrepareForNewFile();
    scrambler.Apply(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

// A descriptor on an anonymous file holding bytes, at offset 0.
int DescriptorWith(const std::string& bytes) {
    const int fd = memfd_create("jxfuzzmessages", MFD_CLOEXEC);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

std::string StreamContents(FILE* stream) {
    std::rewind(stream);
    std::string contents;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        contents.append(chunk, n);
    return contents;
}

std::size_t UnitCount(const char16_t* text) {
    std::size_t count = 0;
    while (text[count] != 0)
        ++count;
    return count;
}

// The number of the body's first line: its UTF-16LE units up to the first colon.
std::u16string FirstNumber(std::string_view body) {
    std::u16string number;
    for (std::size_t i = 0; i + 1 < body.size() && number.size() < 64; i += 2) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(body[i]) |
                                                static_cast<unsigned char>(body[i + 1]) << 8);
        if (unit == u':' || unit == u'\n')
            break;
        number.push_back(unit);
    }
    return number;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    // Mode 0: the rest is the stored file as it is. Mode 1: the rest is the plain body after the header
    // block of the key and language, scrambled as stored.
    const bool well_formed = input.TakeByte() & 1;
    const std::u16string key = input.TakeUtf16(140);
    const std::u16string language = input.TakeUtf16(16);
    const std::string_view rest = input.Rest();

    unsigned char header[kMessageHeaderBytes];
    const bool header_fits = BuildMessageFileHeader(key.c_str(), language.c_str(), header);
    if (header_fits) {
        const std::size_t length = std::strlen(reinterpret_cast<const char*>(header));
        FUZZ_CHECK(length + 1 <= kMessageHeaderBytes && std::memcmp(header, "FICHIER de MESSAGES:", 20) == 0);
    }
    std::string stored;
    if (well_formed)
        stored =
            Scrambled(std::string(reinterpret_cast<const char*>(header), sizeof header) + std::string(rest));
    else
        stored = std::string(rest);

    const int fd = DescriptorWith(stored);
    FILE* stream = OpenTempStream();
    FUZZ_CHECK(stream != nullptr);
    const int result = UnpackMessageFile(fd, stream, key.c_str(), language.c_str());
    close(fd);
    if (well_formed && header_fits)
        FUZZ_CHECK(result == 0);
    if (!header_fits)
        FUZZ_CHECK(result == -1);
    if (result == 0) {
        // The copy is the whole file past its header block, unscrambled.
        const std::string plain = Scrambled(stored);
        FUZZ_CHECK(plain.size() >= kMessageHeaderBytes);
        FUZZ_CHECK(StreamContents(stream) == plain.substr(kMessageHeaderBytes));

        const std::u16string numbers[] = {FirstNumber(plain.substr(kMessageHeaderBytes)), u"1", u"", u"12"};
        for (const std::u16string& number : numbers) {
            if (const char16_t* text = ReadFileMessage(stream, number))
                FUZZ_CHECK(UnitCount(text) < kMessageBufferUnits);
        }
    }
    std::fclose(stream);
    return 0;
}
