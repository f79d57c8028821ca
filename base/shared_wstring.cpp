// The kernel's shared wide strings made from the module's strings and from ANSI (UTF-8) text.
#include "host/jx_shared_wstring.h"

#include "base/text_string.h"
#include "base/utf_codec.h"

#include <string>

JxSharedWString JxSharedWString::FromTString(const TString& text) {
    return FromWide(text.Wide());
}

JxSharedWString JxSharedWString::FromAnsi(const char* text) {
    if (text == nullptr)
        return JxSharedWString();
    // The ANSI code page is UTF-8 here: an ill-formed sequence becomes U+FFFD, as MultiByteToWideChar does.
    std::u16string wide = Utf8ToUtf16Lossy(text);
    return FromWide(wide.c_str());
}
