// Tests of the shared wide strings made from TString and from ANSI text.
#include "base/text_string.h"
#include "host/jx_shared_wstring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The marker keeps a string without text apart from an empty one, which the row "" below relies
// on.
std::u16string TextOf(const JxSharedWString& s) {
    return s.Text() != nullptr ? std::u16string(s.Text()) : u"(null)";
}

TEST(SharedWStringMakers, FromTStringCopiesTheDecodedWideForm) {
    // The literal is split because a hex escape takes all hex digits that follow, and "de" would
    // be read as part of \xA4.
    TString name("R\xC3\xA4"
                 "der");
    JxSharedWString s = JxSharedWString::FromTString(name);
    EXPECT_EQ(TextOf(s), u"R\u00E4der");
    EXPECT_NE(s.Text(), name.Wide()); // a copy: the string's cache may go
    EXPECT_EQ(s.ShareCount(), 1);
    EXPECT_EQ(JxSharedWString::FromTString(TString()).Text(), nullptr);
}

TEST(SharedWStringMakers, FromAnsiDecodesUtf8AndReplacesInvalidBytes) {
    struct Case {
        const char* ansi;
        std::u16string wide;
    };
    // The cut sequence in the last row counts as one error: its two bytes give a single U+FFFD.
    for (const Case& c : {Case{"plain", u"plain"}, Case{"", u""}, Case{"\xE2\x82\xAC 5", u"\u20AC 5"},
                          Case{"a\xFF"
                               "b",
                               u"a\uFFFDb"},
                          Case{"\xE2\x82", u"\uFFFD"}}) {
        JxSharedWString s = JxSharedWString::FromAnsi(c.ansi);
        EXPECT_EQ(TextOf(s), c.wide) << c.ansi;
        EXPECT_EQ(s.ShareCount(), 1);
    }
    JxSharedWString none = JxSharedWString::FromAnsi(nullptr);
    EXPECT_EQ(none.Text(), nullptr);
    // Even a string without text has its one owner.
    EXPECT_EQ(none.ShareCount(), 1);
}

} // namespace
