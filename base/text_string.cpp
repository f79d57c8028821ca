// The module's string: exact C-heap blocks of UTF-8, wide forms cached per kind until the text changes.
#include "base/text_string.h"

#include "base/c_holders.h"
#include "base/charset.h"
#include "base/format.h"
#include "base/utf_codec.h"
#include "host/jx_wide.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

// A block of size bytes; std::bad_alloc when the heap has none.
char* AllocateBytes(std::size_t size) {
    char* block = static_cast<char*>(std::malloc(size));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

// An exact block holding length bytes of text and a zero.
char* CopyBytes(const char* bytes, std::size_t length) {
    // Here length + 1 would wrap to 0, and the copy would run past a zero-sized block.
    if (length == SIZE_MAX)
        throw std::bad_alloc();
    char* block = AllocateBytes(length + 1);
    // With a length of 0, bytes may be null, which memcpy does not accept even for no bytes.
    if (length != 0)
        std::memcpy(block, bytes, length);
    block[length] = 0;
    return block;
}

// Takes a null list too. The link is read before the delete, because it lies in the element being
// freed.
void DeleteConversionList(TConvertedString* conversion) {
    while (conversion != nullptr) {
        TConvertedString* next = conversion->next;
        delete conversion;
        conversion = next;
    }
}

bool IsSurrogatePair(const char16_t* text) {
    return text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF;
}

// How the lone surrogates of a wide text stand: none, all of them file-name byte escapes, or another.
enum class TLoneSurrogates { kNone, kByteEscapes, kOther };

TLoneSurrogates FindLoneSurrogates(const char16_t* text) {
    TLoneSurrogates found = TLoneSurrogates::kNone;
    for (; *text != 0; ++text) {
        if (IsSurrogatePair(text))
            ++text;
        else if (IsFileNameByteEscape(*text))
            found = TLoneSurrogates::kByteEscapes;
        else if (*text >= 0xD800 && *text <= 0xDFFF)
            return TLoneSurrogates::kOther;
    }
    return found;
}

// UTF-8 of wide text whose lone surrogates are byte escapes, each kept in its three-byte form: the own
// decoder (Wide) gives it back, the strict one refuses it, and a path's bytes for the operating system
// turn it into the byte. Utf16ToUtf8 would refuse the text.
char* EncodeKeepingByteEscapes(const char16_t* text) {
    std::string utf8;
    for (; *text != 0; ++text) {
        uint32_t code_point = *text;
        if (IsSurrogatePair(text)) {
            code_point = (((code_point & 0x3FF) << 10) | (text[1] & 0x3FF)) + 0x10000;
            ++text;
        }
        char sequence[4];
        char* end = sequence;
        if (EncodeUtf8(code_point, sequence, sizeof sequence, &end) != kCodecOk)
            throw std::bad_alloc(); // four bytes hold every code point of UTF-16
        utf8.append(sequence, end);
    }
    return CopyBytes(utf8.data(), utf8.size());
}

} // namespace

TConvertedString::~TConvertedString() {
    std::free(text);
}

// ---- Construction ----

TStr::TStr(const char* source, const char* charset) {
    if (source == nullptr)
        return;
    // The zero is converted along with the text (length + 1), so the result is terminated and
    // converted_size already counts it for capacity. A failed conversion hands back no block, so
    // the fallback has nothing to free.
    const std::size_t length = std::strlen(source);
    if (length != 0) {
        void* converted = nullptr;
        std::size_t converted_size = 0;
        if (ConvertCharset("UTF-8", charset, source, length + 1, &converted, &converted_size) == kConvertOk) {
            text = static_cast<char*>(converted);
            capacity = converted_size;
            return;
        }
    }
    // Empty, or not convertible: the bytes as they are.
    text = CopyBytes(source, length);
    capacity = length + 1;
}

// Frees the cache and the text for derived strings as well; TString's own destructor adds nothing.
TStr::~TStr() {
    DeleteConversionList(conversions);
    std::free(text);
}

TString::TString(const TStr& source) {
    if (source.text == nullptr)
        return;
    const std::size_t length = std::strlen(source.text);
    text = CopyBytes(source.text, length);
    capacity = length + 1;
}

// Taking the pointers allocates nothing, so wide pointers handed out by the source stay valid and
// now belong to this string.
TString::TString(TString&& source) noexcept {
    text = std::exchange(source.text, nullptr);
    capacity = std::exchange(source.capacity, 0);
    conversions = std::exchange(source.conversions, nullptr);
}

TString::TString(const char* source) : TStr(source, kAutodetectUtf8) {}

TString::TString(const char16_t* source) {
    const TLoneSurrogates lone = source != nullptr ? FindLoneSurrogates(source) : TLoneSurrogates::kOther;
    if (lone == TLoneSurrogates::kOther)
        return;
    const std::size_t units = JxWideLength(source) + 1;
    TMallocPtr<char16_t> wide(static_cast<char16_t*>(std::malloc(units * sizeof(char16_t))));
    if (wide == nullptr)
        throw std::bad_alloc();
    std::memcpy(wide.get(), source, units * sizeof(char16_t));
    char* narrow = nullptr;
    if (lone == TLoneSurrogates::kByteEscapes)
        narrow = EncodeKeepingByteEscapes(source);
    else
        Utf16ToUtf8(source, &narrow);
    TMallocPtr<char> narrow_holder(narrow);
    if (narrow == nullptr)
        throw std::bad_alloc(); // the text is well formed, so only the heap can have failed
    conversions = new TConvertedString(TConvertedString::kByDecoder, wide.get());
    wide.release();
    // The encoder's block has no recorded room: the next change that needs room allocates.
    text = narrow_holder.release();
    capacity = 0;
}

TString::~TString() = default;

TString& TString::operator=(TString&& source) noexcept {
    // Without this test, assigning a string to itself would take its own pointers out, free them
    // and leave it without text.
    if (this != &source) {
        DeleteConversionList(std::exchange(conversions, std::exchange(source.conversions, nullptr)));
        std::free(std::exchange(text, std::exchange(source.text, nullptr)));
        capacity = std::exchange(source.capacity, 0);
    }
    return *this;
}

// ---- Changing the text ----

void TString::ReplaceBlock(char* block, std::size_t size) {
    // Takes over block and frees the old text, so callers must have finished reading the old text,
    // and anything that points into it, before they call. Nothing here throws: callers allocate
    // first, which is how a failed allocation leaves the string unchanged.
    ClearConversions();
    std::free(text);
    text = block;
    capacity = size;
}

TString& TString::Assign(const TStr& source) {
    return Assign(source.text);
}

TString& TString::Assign(const char* source) {
    if (source == nullptr) {
        Clear();
        return *this;
    }
    const std::size_t length = std::strlen(source);
    // Strictly less, because the zero needs a byte as well: 7 bytes of text fit a capacity of 8. A
    // string without text has capacity 0 and so never gets here with a null block.
    if (length < capacity) {
        // The block has room; the source may lie in it.
        ClearConversions();
        // memmove, because a source inside this block overlaps its target: Assign(text + 2) shifts
        // the tail to the front.
        std::memmove(text, source, length + 1);
        return *this;
    }
    // The new block first: the source may lie in the old one.
    ReplaceBlock(CopyBytes(source, length), length + 1);
    return *this;
}

TString& TString::Append(const char* added) {
    // Nothing appended to a text leaves its block and its wide forms, which callers may still hold.
    if (added == nullptr || (added[0] == 0 && text != nullptr))
        return *this;
    const std::size_t length = Length(), added_length = std::strlen(added);
    if (added_length > SIZE_MAX - 2 - length)
        throw std::bad_alloc();
    const std::size_t size = length + added_length + 1;
    if (size <= capacity) {
        ClearConversions();
        std::memmove(text + length, added, added_length + 1);
        return *this;
    }
    char* block = AllocateBytes(size);
    if (length != 0)
        std::memcpy(block, text, length);
    std::memcpy(block + length, added, added_length + 1); // the old block, where added may lie, still lives
    ReplaceBlock(block, size);
    return *this;
}

TString& TString::Append(const TStr& added) {
    return Append(added.text);
}

TString& TString::Append(char ch) {
    if (ch == 0)
        return *this;
    const std::size_t length = Length();
    // realloc acts as malloc for a null text, and on failure it keeps the old block, so the string
    // is still whole when the exception leaves. The wide forms are dropped only after it succeeds.
    char* block = static_cast<char*>(std::realloc(text, length + 2));
    if (block == nullptr)
        throw std::bad_alloc();
    ClearConversions();
    text = block;
    text[length] = ch;
    text[length + 1] = 0;
    capacity = length + 2;
    return *this;
}

void TString::Reserve(std::size_t n) {
    if (capacity >= n)
        return;
    // Matters when capacity is 0 for a text that exists: Reserve(1) on such an "abc" allocates 4
    // bytes, not 1.
    const std::size_t length = Length();
    if (n < length + 1)
        n = length + 1;
    char* block = AllocateBytes(n);
    if (text != nullptr)
        std::memcpy(block, text, length + 1);
    else
        block[0] = 0;
    // The text is the same: its wide forms stay.
    std::free(text);
    text = block;
    capacity = n;
}

uint64_t TString::Erase(std::size_t pos, std::size_t count) {
    const std::size_t length = Length();
    if (count == 0 || text == nullptr || pos >= length)
        return 0;
    // Compared this way round because pos + count could overflow; pos is already known to be below
    // length. The cut keeps the block and its capacity.
    if (count > length - pos) {
        ClearConversions();
        text[pos] = 0;
        return length - pos;
    }
    // The tail is copied with its zero. Erase(2, 3) on "abcdef" allocates 4 bytes, copies "ab",
    // then the 2 bytes from index 5, and gives "abf".
    const std::size_t size = length - count + 1;
    char* block = AllocateBytes(size);
    std::memcpy(block, text, pos);
    std::memcpy(block + pos, text + pos + count, length - pos - count + 1);
    ReplaceBlock(block, size);
    return count;
}

void TString::Clear() {
    ReplaceBlock(nullptr, 0);
}

TString& TString::Format(const char* format, ...) {
    char buffer[1024];
    std::ptrdiff_t length = -1;
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        length = FormatV(buffer, sizeof buffer, format, args);
        va_end(args);
    }
    // The output is complete in buffer before the text changes, so an argument may point into this
    // string's own text.
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof buffer)
        return Assign(buffer);
    ClearConversions();
    return *this;
}

int TString::ReplaceChar(char ch, char with) {
    if (text == nullptr || ch == 0)
        return 0;
    int replaced = 0;
    // Over the length taken first, so a zero as replacement still reaches every byte of the old text.
    const std::size_t length = Length();
    // With a zero as replacement, "a,b,c" returns 2 for the commas and then has Length 1; the
    // bytes behind stay in the block and capacity does not change.
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == ch) {
            text[i] = with;
            ++replaced;
        }
    }
    if (replaced != 0)
        ClearConversions();
    return replaced;
}

int TString::ReplaceAll(const char* pattern, const char* replacement, std::size_t start) {
    if (text == nullptr || pattern == nullptr || *pattern == 0)
        return 0;
    // Own copies: either text may lie in this string's block, which each replacement frees.
    const std::string pattern_copy(pattern);
    const std::string replacement_copy(replacement != nullptr ? replacement : "");
    int replaced = 0;
    std::size_t from = start;
    // Length is taken anew each round because Assign changes the text. Replacing "X" by "yy" in
    // "aXbX": found at 1, the text becomes "ayybX" and from is 3; found at 4, it becomes "ayybyy"
    // and from is 6, where Find returns -1.
    while (pattern_copy.size() <= Length()) {
        const int64_t found = Find(pattern_copy.c_str(), from);
        if (found < 0)
            break;
        const std::size_t position = static_cast<std::size_t>(found);
        const TString head = Left(position) + replacement_copy.c_str();
        Assign(head + Right(Length() - position - pattern_copy.size()));
        ++replaced;
        from = position + replacement_copy.size();
    }
    return replaced;
}

// ---- Reading the text ----

uint64_t TString::Length() const {
    return text != nullptr ? std::strlen(text) : 0;
}

bool TString::IsEmpty() const {
    return text == nullptr || *text == 0;
}

bool TString::IsAscii() const {
    if (text == nullptr)
        return true;
    for (const char* p = text; *p != 0; ++p) {
        // The cast is needed where char is signed: a byte such as 0xC3 would be negative and pass
        // as below 0x80.
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    }
    return true;
}

int64_t TString::Find(char ch, std::size_t start) const {
    if (text == nullptr || start >= Length())
        return -1;
    // strchr also finds the terminating zero: a zero ch gives the length.
    const char* found = std::strchr(text + start, ch);
    return found != nullptr ? found - text : -1;
}

int64_t TString::Find(const char* s, std::size_t start) const {
    const std::size_t length = Length();
    // The start test comes before the subtraction, which would wrap otherwise. An empty s is found
    // at start itself, provided start is below the length.
    if (text == nullptr || s == nullptr || start >= length || std::strlen(s) > length - start)
        return -1;
    const char* found = std::strstr(text + start, s);
    return found != nullptr ? found - text : -1;
}

int64_t TString::ReverseFind(char ch, std::size_t pos) const {
    const std::size_t length = Length();
    if (text == nullptr || ch == 0)
        return -1;
    if (pos == SIZE_MAX)
        pos = length;
    else if (pos >= length)
        return -1;
    // The index drops before its first use, so pos itself is not looked at: in "aba", searching
    // 'a' with pos 2 gives 0.
    for (std::size_t i = pos; i-- > 0;) {
        if (text[i] == ch)
            return static_cast<int64_t>(i);
    }
    return -1;
}

TString TString::Left(std::size_t n) const {
    const std::size_t length = Length();
    // Also catches a string without text, whose length is 0, so text is not null below. Counts are
    // bytes, so a cut can split a character: Left(1) of the two bytes C3 A9 is C3 alone.
    if (n >= length)
        return TString(*this);
    TString part;
    part.text = CopyBytes(text, n);
    part.capacity = n + 1;
    return part;
}

TString TString::Right(std::size_t n) const {
    const std::size_t length = Length();
    if (n >= length)
        return TString(*this);
    TString part;
    part.text = CopyBytes(text + length - n, n);
    part.capacity = n + 1;
    return part;
}

bool TString::EndsWith(const TStr& suffix) const {
    if (text == nullptr || suffix.text == nullptr || *suffix.text == 0)
        return false;
    const std::size_t length = Length(), suffix_length = std::strlen(suffix.text);
    // The length test must come first, or the comparison would start before the block.
    return suffix_length <= length &&
           std::memcmp(text + length - suffix_length, suffix.text, suffix_length) == 0;
}

// Neither side may be null; both operators sort out null and empty sides before they call. The
// block goes into result before it is filled, so result owns it from the start.
TString TString::Concatenate(const char* left, const char* right) {
    const std::size_t left_length = std::strlen(left), right_length = std::strlen(right);
    if (right_length > SIZE_MAX - 1 - left_length)
        throw std::bad_alloc();
    const std::size_t size = left_length + right_length + 1;
    TString result;
    result.ReplaceBlock(AllocateBytes(size), size);
    std::memcpy(result.text, left, left_length);
    std::memcpy(result.text + left_length, right, right_length + 1);
    return result;
}

TString operator+(const TStr& left, const TStr& right) {
    if (left.text == nullptr || *left.text == 0)
        return TString(right);
    if (right.text == nullptr || *right.text == 0)
        return TString(left);
    return TString::Concatenate(left.text, right.text);
}

TString operator+(const TStr& left, const char* right) {
    if (right == nullptr || *right == 0)
        return TString(left);
    if (left.text == nullptr || *left.text == 0)
        return TString(right);
    return TString::Concatenate(left.text, right);
}

// ---- Wide forms ----

void TString::ClearConversions() {
    DeleteConversionList(std::exchange(conversions, nullptr));
}

// The list is mutable, so const readers such as Wide can fill it. Walking the links rather than
// the elements makes an empty list no special case. The conversion must be a single heap element,
// as its next is overwritten here and the list later deletes it.
void TString::AddConversion(TConvertedString* conversion) const {
    conversion->next = nullptr;
    TConvertedString** tail = &conversions;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = conversion;
}

const char16_t* TString::FindConversion(int32_t kind) const {
    for (const TConvertedString* conversion = conversions; conversion != nullptr;
         conversion = conversion->next) {
        if (conversion->kind == kind && conversion->text != nullptr)
            return conversion->text;
    }
    return nullptr;
}

const char16_t* TString::Wide() const {
    if (text == nullptr)
        return nullptr;
    if (const char16_t* cached = FindConversion(TConvertedString::kByDecoder))
        return cached;
    char16_t* wide = nullptr;
    Utf8ToUtf16(text, &wide);
    if (wide == nullptr)
        return nullptr; // not cached: a later call converts again
    // Holds the block while new may throw; afterwards the cache owns it, and release only hands
    // out the pointer.
    TMallocPtr<char16_t> holder(wide);
    AddConversion(new TConvertedString(TConvertedString::kByDecoder, wide));
    return holder.release();
}

const char16_t* TString::WideByCodePage() const {
    if (text == nullptr)
        return nullptr;
    if (const char16_t* cached = FindConversion(TConvertedString::kByCodePage))
        return cached;
    void* wide = nullptr;
    // The zero is converted with the text, so the result is terminated and its size is not needed.
    // A failure is not cached, so the next call tries again.
    if (ConvertCharset("UCS-2-INTERNAL", "UTF-8", text, std::strlen(text) + 1, &wide, nullptr) != kConvertOk)
        return nullptr;
    TMallocPtr<char16_t> holder(static_cast<char16_t*>(wide));
    AddConversion(new TConvertedString(TConvertedString::kByCodePage, holder.get()));
    return holder.release();
}

// ---- Constants ----

const TString& EmptyTString() {
    // Its text is a block holding just a zero, unlike a default TString, whose text is null.
    static const TString kEmpty("");
    return kEmpty;
}

const TString& BackslashTString() {
    // Built from wide text, so its kind-1 form is cached from the start and Wide returns it
    // without converting.
    static const TString kBackslash(u"\\");
    return kBackslash;
}

const char* Base64Alphabet() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The 64 characters and the terminating zero; a value from 0 to 63 indexes its character
    // directly, with 'a' at 26 and '0' at 52.
    static_assert(sizeof kAlphabet == 65);
    return kAlphabet;
}
