// Checks of written files shared by the end-to-end tests.
#include "tests/e2e/written_checks.h"

#include "base/image_decode.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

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

namespace {

// text as one word for the shell, whatever it holds.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char ch : text)
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}

} // namespace

bool Validate(const std::string& path, std::string& output) {
    if (!std::filesystem::is_directory(JX_GLTF_VALIDATOR_DIR "/node_modules/gltf-validator")) {
        output =
            "the glTF validator is not installed: run tools/install_gltf_validator.sh " JX_GLTF_VALIDATOR_DIR;
        return false;
    }
    const std::string command = "node " + ShellQuoted(JX_SOURCE_DIR "/tests/e2e/gltf_validate.js") + " " +
                                ShellQuoted(JX_GLTF_VALIDATOR_DIR) + " " + ShellQuoted(path) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        output = "cannot run node";
        return false;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
