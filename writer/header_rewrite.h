// The module's header texts in the files the exporter wrote: OBJ and MTL comment lines, the glTF generator
// (text and binary) and the text FBX creator. Each rewrite keeps every other byte as the library wrote it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Bytes a rewrite reads, at any offset: a string, or a file the export wrote.
class TByteSource {
public:
    virtual ~TByteSource() = default;
    [[nodiscard]] virtual std::size_t Size() const = 0;
    // Appends length bytes from at to out; false, with errno set, when they cannot be read.
    [[nodiscard]] virtual bool ReadAt(std::size_t at, std::size_t length, std::string& out) const = 0;
    // The file descriptor read, so that a copy can stay in the kernel; -1 for memory.
    [[nodiscard]] virtual int Descriptor() const { return -1; }
};

// Where a rewrite writes its result, front to back.
class TByteSink {
public:
    virtual ~TByteSink() = default;
    // False, with errno set, when a write fails.
    [[nodiscard]] virtual bool Write(std::string_view bytes) = 0;
    [[nodiscard]] virtual bool Copy(const TByteSource& source, std::size_t at, std::size_t length);
};

class TStringSource final : public TByteSource {
public:
    explicit TStringSource(std::string_view bytes) : bytes_(bytes) {}
    [[nodiscard]] std::size_t Size() const override { return bytes_.size(); }
    [[nodiscard]] bool ReadAt(std::size_t at, std::size_t length, std::string& out) const override;

private:
    std::string_view bytes_;
};

class TStringSink final : public TByteSink {
public:
    explicit TStringSink(std::string& out) : out_(out) {}
    [[nodiscard]] bool Write(std::string_view bytes) override {
        out_.append(bytes);
        return true;
    }

private:
    std::string& out_;
};

// A rewritten file as pieces in order: ranges of the file the library wrote and texts of the rewrite's own,
// so that the result is written once, while copying, and never held whole.
class TSplice {
public:
    void Copy(std::size_t from, std::size_t length);
    // The text's offset among the texts, for Patch.
    std::size_t Literal(std::string_view text);
    // Overwrites bytes of the texts from at on (a number known only later).
    void Patch(std::size_t at, std::string_view bytes) { literals_.replace(at, bytes.size(), bytes); }
    [[nodiscard]] std::string& Literals() { return literals_; }
    [[nodiscard]] std::size_t Size() const { return size_; }
    // The pieces in order, the ranges read from source.
    [[nodiscard]] bool WriteTo(const TByteSource& source, TByteSink& sink) const;

private:
    struct TPiece {
        std::size_t from; // in the source, or among the texts
        std::size_t length;
        bool literal;
    };
    std::vector<TPiece> pieces_;
    std::string literals_;
    std::size_t size_ = 0;
};

// "# File produced by Vandorix ZORBEL Meridane v24.6.0\n\n".
[[nodiscard]] std::string ObjHeaderText();
// "Vandorix ZORBEL Meridane v24.6.0": the FBX creator.
[[nodiscard]] std::string FbxCreatorText();
// "File produced by Vandorix ZORBEL Meridane v24.6.0": the glTF generator, at most 255 characters.
[[nodiscard]] std::string GltfGeneratorText();

// The leading run of '#' lines, up to and including the first empty line, becomes ObjHeaderText.
void RewriteObjHeader(std::string& bytes);
// The same as a splice over source; false, with errno set, when source cannot be read.
[[nodiscard]] bool PlanObjHeader(const TByteSource& source, TSplice& splice);
// The "generator" string of the top-level "asset" object becomes GltfGeneratorText, JSON-escaped. False,
// with the text unchanged, when the JSON has no such string where the library puts it.
[[nodiscard]] bool RewriteGltfGenerator(std::string& json);
// The top-level "buffers" member removed when there is no "bufferViews" member, so that nothing can point
// into a buffer: an empty scene gets a buffer of length 0 from the library, which glTF forbids. True when
// it was removed.
[[nodiscard]] bool DropUnusedGltfBuffers(std::string& json);
// A node's matrix that the library's glTF writer left out (it omits one within 0.01 of the identity): the
// node's index in the "nodes" array and its 16 numbers column after column, as glTF orders them.
struct TGltfNodeMatrix {
    std::size_t node;
    std::array<float, 16> columns;
};
// Each listed node without a "matrix" member gets one, its numbers written so that they read back exactly.
// False, with the text unchanged, when the JSON has no "nodes" array of objects holding every listed node.
[[nodiscard]] bool WriteGltfNodeMatrices(std::string& json, const std::vector<TGltfNodeMatrix>& matrices);
// The extents in json (quotes included) of the string value of member in each object of the top-level
// array, in order; none without that array. False for what the scan cannot read.
[[nodiscard]] bool FindArrayMemberStrings(std::string_view json, std::string_view array,
                                          std::string_view member,
                                          std::vector<std::pair<std::size_t, std::size_t>>& strings);
// The JSON chunk rewritten as above (node matrices included) and padded with spaces to a multiple of 4; the
// BIN chunk copied and padded with zeros to its length (the library may leave out up to three padding bytes)
// and to a multiple of 4, or left out with the unused buffers; chunk lengths and total recomputed. False,
// with the bytes unchanged, for what is not a glTF 2 binary file as the library writes it.
[[nodiscard]] bool RewriteGlb(std::string& bytes, const std::vector<TGltfNodeMatrix>& node_matrices = {});
// The same as a splice over source: only the JSON chunk is read.
[[nodiscard]] bool PlanGlb(const TByteSource& source, const std::vector<TGltfNodeMatrix>& node_matrices,
                           TSplice& splice);
// The first Creator line inside FBXHeaderExtension gets FbxCreatorText. False, unchanged, without one.
[[nodiscard]] bool RewriteTextFbxCreator(std::string& bytes);
// The library's text FBX writer ends the base64 Content of an embedded texture whose size is a multiple of 3
// with "====", which no decoder accepts (Assimp's own reader then corrupts its heap); those four characters
// are removed, which leaves the right encoding.
void RepairTextFbxContent(std::string& bytes);
