// Names handed to Assimp: UTF-8 cut at a character boundary to what an aiString holds.
#pragma once

#include <cstddef>
#include <string_view>

struct aiString;

// The longest text an aiString keeps, in bytes (its buffer less the terminating zero).
inline constexpr std::size_t kMaxAssimpNameBytes = 1023;

// The bytes of text, cut to at most kMaxAssimpNameBytes at the last whole character. Assimp itself either
// crops in the middle of a character (aiNode's constructor) or keeps the old name when the text is too long
// (aiString::Set of a std::string), so every name the writer sets goes through this.
[[nodiscard]] std::size_t AssimpNameLength(std::string_view text);

// Stores the cut text in target.
void SetAssimpName(aiString& target, std::string_view text);
