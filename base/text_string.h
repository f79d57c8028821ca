// The module's string: UTF-8 bytes in an exact C-heap block, with cached UTF-16 forms made on demand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One cached wide form of a string's text; owns its malloc block.
class TConvertedString {
public:
    static constexpr int32_t kByCodePage = 0; // made by the character-set converter (strict)
    static constexpr int32_t kByDecoder = 1;  // made by the own UTF-8 decoder

    TConvertedString(int32_t kind, char16_t* text) : kind(kind), text(text) {}
    TConvertedString(const TConvertedString&) = delete;
    TConvertedString& operator=(const TConvertedString&) = delete;
    virtual ~TConvertedString();

    int32_t kind;
    char16_t* text;
    TConvertedString* next = nullptr;
};

// The data of a string. Every string the module makes is a TString; writer data hands one over by
// address, so the layout (vptr, text, capacity, conversions) is fixed.
class TStr {
public:
    TStr() = default;
    // Narrow text in the named character set, converted to UTF-8 (the terminating zero included); when the
    // conversion fails the bytes are kept as they are. A null text gives no text.
    TStr(const char* text, const char* charset);
    virtual ~TStr();

    char* text = nullptr;  // zero-terminated UTF-8 in a malloc block; null when there is no text
    uint64_t capacity = 0; // usable bytes of the block, zero included; 0 when not recorded
    mutable TConvertedString* conversions = nullptr; // cached wide forms, at most one useful per kind

protected:
    TStr(const TStr&) = delete;
    TStr& operator=(const TStr&) = delete;
};

// Operations that need room throw std::bad_alloc when the heap has none and leave the string as it was.
// A wide pointer returned by Wide or WideByCodePage belongs to the string and dies at its next text
// change or at its destruction; callers that keep it copy it.
class TString : public TStr {
public:
    TString() = default;
    // A copy of the source's bytes in an exact block; no text stays no text; wide forms are not copied.
    TString(const TStr& source);
    TString(const TString& source) : TString(static_cast<const TStr&>(source)) {}
    // Takes the source's block and wide forms; the source is left without text.
    TString(TString&& source) noexcept;
    // Narrow text of unknown character set: UTF-8 as it is, else Latin-1 or Shift-JIS by detection.
    TString(const char* text);
    // UTF-16 text, which becomes the first cached kind-1 form. A file-name byte escape (U+DC80..U+DCFF, see
    // IsFileNameByteEscape) is kept in its three-byte form, which Wide gives back and WideByCodePage
    // refuses; any other lone surrogate gives no text (and no form).
    TString(const char16_t* text);
    ~TString() override;

    // As Assign; the wide forms are not copied.
    TString& operator=(const TString& source) { return Assign(source); }
    TString& operator=(TString&& source) noexcept;

    // Changing the text; each drops the cached wide forms when it changes the text.
    // Assignment reuses a block that has room (it never shrinks one); the source may lie in this string.
    // A source without text, or null, leaves the string without text.
    TString& Assign(const TStr& source);
    TString& Assign(const char* source);
    // Appending null, or an empty text to a text, changes nothing (block and wide forms stay); an empty text
    // appended to no text gives an empty text. The added text may lie in this string.
    TString& Append(const char* added);
    TString& Append(const TStr& added);
    // A zero byte appends nothing; otherwise the block becomes exactly length + 2 bytes.
    TString& Append(char ch);
    // Makes the block hold at least n bytes (never fewer than length + 1); an empty text when there was none.
    void Reserve(std::size_t n);
    // Bytes removed: count, or what lies from pos to the end when count runs past it (cut in place).
    uint64_t Erase(std::size_t pos, std::size_t count);
    void Clear();
    // The module's narrow formatter into 1024 bytes: an output of up to 1023 bytes replaces the text as
    // Assign does; a longer (or refused) one leaves the text, but drops the wide forms.
    TString& Format(const char* format, ...);
    // Replaces every byte ch (not zero) by with, in place; the count replaced.
    int ReplaceChar(char ch, char with);
    // Replaces each pattern found at or after start; text inserted is not searched again.
    int ReplaceAll(const char* pattern, const char* replacement, std::size_t start = 0);

    // Reading the text.
    uint64_t Length() const;
    bool IsEmpty() const;
    bool IsAscii() const;
    // Indices, or -1.
    int64_t Find(char ch, std::size_t start = 0) const;
    int64_t Find(const char* s, std::size_t start = 0) const;
    // The last ch at an index below pos; pos SIZE_MAX searches the whole text.
    int64_t ReverseFind(char ch, std::size_t pos = SIZE_MAX) const;
    // The first or last n bytes as they are (no detection); the whole string when n is not below the length.
    TString Left(std::size_t n) const;
    TString Right(std::size_t n) const;
    // False without text and for an empty suffix.
    bool EndsWith(const TStr& suffix) const;

    // The text through the own UTF-8 decoder (overlong forms and encoded surrogates pass; null when the
    // text is not UTF-8 or has none). Cached: the same pointer until the text changes.
    const char16_t* Wide() const;
    // The strict form, through the character-set converter: null for any ill-formed UTF-8, a file-name byte
    // escape included. Paths reach the operating system through OsPathOf (base/file_utils.h) alone.
    const char16_t* WideByCodePage() const;

    // The cache of wide forms: deletes every element; appends one (the string takes it over).
    void ClearConversions();
    void AddConversion(TConvertedString* conversion) const;

private:
    const char16_t* FindConversion(int32_t kind) const;
    // Puts a new malloc block of size bytes in place of the text.
    void ReplaceBlock(char* block, std::size_t size);
    // Both texts' bytes as they are, in one exact block.
    static TString Concatenate(const char* left, const char* right);
    friend TString operator+(const TStr& left, const TStr& right);
    friend TString operator+(const TStr& left, const char* right);
};

static_assert(sizeof(TString) == 32, "writer data hands a TString over by address");

// An empty left side gives a copy of the right side and the reverse; otherwise one exact block.
TString operator+(const TStr& left, const TStr& right);
// A null or empty right side gives a copy; an empty left side gives TString(right), which detects the set
// of right; otherwise both texts' bytes as they are.
TString operator+(const TStr& left, const char* right);

// The text's bytes; none without text.
[[nodiscard]] inline std::string_view BytesOf(const TString& text) {
    return text.IsEmpty() ? std::string_view() : std::string_view(text.text);
}

// The text's wide form, or an empty text where it has none: what reports take as a %s argument.
inline const char16_t* WideOrEmpty(const TString& text) {
    const char16_t* wide = text.Wide();
    return wide != nullptr ? wide : u"";
}

// Module-wide constants, made on first use.
const TString& EmptyTString();     // an empty text
const TString& BackslashTString(); // made from the wide text u"\\"
const char* Base64Alphabet();      // the 64 characters of RFC 4648
