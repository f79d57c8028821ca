// The Khronos glTF validator run on a written .gltf or .glb file (installed into the build tree by
// tools/install_gltf_validator.sh).
#pragma once

#include <string>

// Runs the validator's node script on the file: its report in output, and whether it found no error. False,
// with the reason in output, when the validator is not installed or node cannot run.
[[nodiscard]] bool ValidateGltf(const std::string& path, std::string& output);
