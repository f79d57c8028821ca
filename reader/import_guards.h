// Cheap passes over a model file before Assimp sees it, for damage that Assimp 5.2.5 does not survive:
// its assertions are compiled in and abort the process, some of its parsers recurse once per nesting
// level or reserve what a count claims, and some bugs are plain memory errors. Each pass is linear in the
// file (no search looks past the end of the construct it is in) and refuses only what Assimp cannot read
// soundly; an empty text means the file may go to Assimp, otherwise the text names the damage and where
// it lies.
#pragma once

#include <string>
#include <string_view>

// Deeper than any model file needs, shallow enough for Assimp's recursion on the host's stack.
inline constexpr int kMaxColladaDepth = 1000;
inline constexpr int kMaxFbxDepth = 1000;

// Collada XML text (a streaming scan, no document; an element's text is its first text or CDATA child, as
// the XML layer gives it): a zip archive; elements nested deeper than kMaxColladaDepth; a float, Name or
// IDREF array whose count exceeds what its text could hold (a character and a separator a value; Assimp
// reserves the count before it reads), or a second array of one id; an accessor whose count, stride,
// offset and params do not fit its array, wherever the array is; a primitive whose count, in groups of
// its largest input offset plus one, needs more indices than its <p> elements hold; a <p> token that is
// not an optional sign and decimal digits (separated by space, tab, CR or LF only), or an index past the
// accessor of the source that its input names; a skin's vertex weights for fewer vertices than its mesh
// has, a <vcount> counting more pairs than <v> holds, or a joint or weight index past its source.
[[nodiscard]] std::string FindColladaDamage(std::string_view text);

// Binary FBX: a node record whose end offset, name or property list does not fit its parent or the
// file, properties that do not fill their list, nesting deeper than kMaxFbxDepth.
[[nodiscard]] std::string FindBinaryFbxDamage(std::string_view bytes);

// Text FBX: a Content key (an embedded image), wherever it stands as the tokenizer reads it, whose strings
// are not well-formed base64 of the size that their length and padding declare, or which holds an unquoted
// value.
[[nodiscard]] std::string FindTextFbxDamage(std::string_view text);

// 3DS, in the chunks Assimp descends into: a chunk whose length is shorter than its header or runs past its
// parent; a vertex, face or texture-position list, or a position, rotation, scale or roll track, whose
// count does not fit its chunk.
[[nodiscard]] std::string Find3dsDamage(std::string_view bytes);

// The passes for the reader's format (a format code) and for the importer Assimp takes the file for: by
// the file name's extension for ".dae", ".zae", ".fbx", ".3ds" and ".obj" (in any case), otherwise by the
// file's first bytes as Assimp's importers look at them.
[[nodiscard]] std::string FindImportDamage(std::string_view path, std::string_view bytes, int format_code);

// FindImportDamage over the regular file at the UTF-8 path, mapped for the pass; empty when it cannot be
// opened or mapped (Assimp's own open then fails and says so).
[[nodiscard]] std::string FindImportDamageInFile(const char* utf8_path, int format_code);
