// The file references of a written .gltf as URI references, so that a reader that decodes them (as glTF
// requires) finds the files the export wrote.
#pragma once

#include <string>
#include <string_view>

// name (a relative file path, '/' separating, UTF-8) as a relative URI reference: every byte other than an
// unreserved character, a sub-delimiter, '@', '/' or a ':' after the first '/' becomes %XX. A ':' in the
// first segment would read as a scheme; '%', '#', '?', blanks and non-ASCII bytes are not allowed raw.
[[nodiscard]] std::string EncodeUriReference(std::string_view name);

// The "uri" of every top-level buffer and image that the library wrote as a file name (not a data URI)
// becomes EncodeUriReference of that name. False, with the JSON unchanged, for what is not JSON as the
// library writes it.
[[nodiscard]] bool EncodeGltfUris(std::string& json);
