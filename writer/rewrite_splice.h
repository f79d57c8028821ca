// What the rewrites of written files read and write: byte sources, sinks, and the splice that describes a
// rewritten file as ranges of the old one and texts of its own. Each rewrite keeps every other byte as the
// library wrote it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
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
