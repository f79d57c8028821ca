// The kernel's shared wide string: one pointer to a record {UTF-16 text or null, share count}.
#pragma once

#include "host/jx_platform.h"
#include "host/jx_wide.h"

#include <cstddef>
#include <cstdint>

class TString;

#pragma GCC visibility push(default)
// GCC 12 cannot see that a handle's share keeps the record alive after another handle's release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"

// The shared record, from the module's heap; the text comes from array new.
struct JxSharedWStringRecord {
    char16_t* text;
    std::int32_t count;
};

// A handle is never null; copies share the record and the last handle frees it.
class JxSharedWString {
public:
    // A string without text.
    JxSharedWString() : record(new JxSharedWStringRecord{nullptr, 1}) {}
    JxSharedWString(const JxSharedWString& other) : record(other.record) { ++record->count; }
    JxSharedWString& operator=(const JxSharedWString& other) {
        // The source's count goes up first, so assigning a string to itself keeps the record.
        ++other.record->count;
        Release();
        record = other.record;
        return *this;
    }
    ~JxSharedWString() { Release(); }

    // Each maker gives a new record with count 1; a null text gives a string without text.
    static JxSharedWString FromWide(const char16_t* text) { return JxSharedWString(CopyText(text)); }
    // The UTF-8-decoded wide form of the string (TString::Wide); defined in the module base.
    static JxSharedWString FromTString(const TString& text);
    // Through the ANSI code page, which is UTF-8 here: an invalid byte gives U+FFFD; defined in the module
    // base.
    static JxSharedWString FromAnsi(const char* text);

    // The text, or null for a string without text.
    const char16_t* Text() const { return record->text; }
    // How many handles share the record.
    std::int32_t ShareCount() const { return record->count; }

    // Gives this handle a record of its own when the text is shared.
    void MakeUnique() {
        if (record->text == nullptr || record->count == 1)
            return;
        JxSharedWString unique(CopyText(record->text));
        // The old record goes with the temporary, losing this handle's share.
        JxSharedWStringRecord* shared = record;
        record = unique.record;
        unique.record = shared;
    }

    // Lowers 'A' to 'Z' only, whatever the process locale; other handles keep the text as it was.
    void ToLower() {
        if (record->text == nullptr)
            return;
        std::size_t length = JxWideLength(record->text);
        MakeUnique();
        for (std::size_t i = 0; i < length; ++i) {
            char16_t c = record->text[i];
            if (c >= u'A' && c <= u'Z')
                record->text[i] = static_cast<char16_t>(c - u'A' + u'a');
        }
    }

private:
    // Adopts text (from array new, or null) into a new record.
    explicit JxSharedWString(char16_t* text) : record(nullptr) {
        try {
            record = new JxSharedWStringRecord{text, 1};
        } catch (...) {
            delete[] text;
            throw;
        }
    }

    static char16_t* CopyText(const char16_t* text) {
        if (text == nullptr)
            return nullptr;
        char16_t* copy = new char16_t[JxWideLength(text) + 1];
        JxWideCopy(copy, text);
        return copy;
    }

    void Release() {
        if (--record->count == 0)
            Free();
    }

    void Free() {
        delete[] record->text;
        delete record;
    }

    JxSharedWStringRecord* record;

    friend struct JxSharedWStringLayout;
};

struct JxSharedWStringLayout {
    static_assert(sizeof(JxSharedWString) == 8);
    static_assert(offsetof(JxSharedWString, record) == 0);
    static_assert(offsetof(JxSharedWStringRecord, text) == 0);
    static_assert(offsetof(JxSharedWStringRecord, count) == 8);
};

#pragma GCC diagnostic pop
#pragma GCC visibility pop
