// The Khronos glTF validator run on a written file, through tests/e2e/gltf_validate.js and node.
#include "tests/e2e/gltf_validator.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

// Runs the validator script in a shell pipe, gathers all it prints in output and takes the exit
// status as the verdict, so a missing node still gives a pipe and fails below.
bool ValidateGltf(const std::string& path, std::string& output) {
    if (!std::filesystem::is_directory(JX_GLTF_VALIDATOR_DIR "/node_modules/gltf-validator")) {
        output =
            "the glTF validator is not installed: run tools/install_gltf_validator.sh " JX_GLTF_VALIDATOR_DIR;
        return false;
    }
    // The 2>&1 sends node's own error text into the same pipe as the report.
    const std::string command = std::string("node '") + JX_SOURCE_DIR "/tests/e2e/gltf_validate.js' '" +
                                JX_GLTF_VALIDATOR_DIR "' '" + path + "' 2>&1";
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
    // A child ended by a signal is no pass.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
