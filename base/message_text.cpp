// Translated message texts: the message module's DolmOrGetTxt over dlopen, else the message files.
#include "base/message_text.h"

#include "base/file_utils.h"
#include "base/format.h"
#include "base/message_buffers.h"
#include "base/message_file.h"
#include "base/message_lines.h"
#include "base/utf_codec.h"
#include "platform/jx_platform.h"

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <string_view>

// Constant-initialised: the load hook may ask for texts before dynamic initialisers run.
constinit void* gMessageModule = nullptr;
constinit TMessageFunction gMessageFunction = nullptr;

namespace {

// Titles have room for 816 units with their zero; a longer one is cut.
constexpr std::size_t kBoxTitleUnits = 816;

// error: the platform's text for a failed dl call (read at once, since the next dl call replaces it), or
// null. The binding entries call this: a box that cannot be had for want of heap is left out, and loading
// goes on.
void ShowLoadFailure(const char16_t* title_format, const char16_t* path, const char* error) {
    char16_t title[kBoxTitleUnits];
    if (Format(title, kBoxTitleUnits, title_format, path) < 0)
        title[0] = 0;
    try {
        const std::u16string body = error != nullptr ? Utf8ToUtf16Lossy(error) : u"Unknown error";
        MessageBoxW(nullptr, body.c_str(), title, 0);
    } catch (...) {
    }
}

struct TMessageKey {
    std::u16string_view file_key;
    std::u16string_view number;
};

// Pieces between runs of colons; the first is the file key, the second the number, the rest ignored.
TMessageKey SplitMessageKey(std::u16string_view key) {
    std::u16string_view pieces[2];
    std::size_t position = 0;
    for (std::u16string_view& piece : pieces) {
        position = key.find_first_not_of(u':', position);
        if (position == std::u16string_view::npos)
            break;
        std::size_t end = key.find(u':', position);
        if (end == std::u16string_view::npos)
            end = key.size();
        piece = key.substr(position, end - position);
        position = end;
    }
    return {pieces[0], pieces[1]};
}

const char16_t* AskMessageModule(const char16_t* key, const char16_t* default_text) {
    char16_t* buffer = TakeMessageBuffer();
    int result = 0;
    try {
        result = gMessageFunction(key, default_text, buffer, kMessageBufferUnits);
    } catch (...) {
        MessageBoxW(nullptr, u"Abnormal call to message function !", u"Error", 0);
        throw;
    }
    if (result <= 0)
        return default_text;
    // A library that forgets the zero would make every later reader run past the buffer.
    buffer[kMessageBufferUnits - 1] = 0;
    return buffer;
}

const char16_t* AskMessageFiles(const char16_t* key, const char16_t* default_text) {
    TMessageKey parts = SplitMessageKey(key);
    if (parts.number.empty())
        return default_text;
    std::u16string file_key(parts.file_key);
    int index = FindMessageFile(file_key.c_str());
    if (index < 0)
        return default_text;
    FILE* stream = MessageFileStream(index);
    if (stream == nullptr)
        return default_text;
    const char16_t* text = ReadFileMessage(stream, parts.number);
    return text != nullptr ? text : default_text;
}

void FreeMessageModule() {
    if (gMessageModule != nullptr)
        dlclose(gMessageModule);
    gMessageModule = nullptr;
    gMessageFunction = nullptr;
}

} // namespace

const char16_t* GetMessageText(const char16_t* key, const char16_t* default_text) {
    if (key == nullptr)
        return default_text;
    if (gMessageFunction != nullptr)
        return AskMessageModule(key, default_text);
    return AskMessageFiles(key, default_text);
}

bool LoadMessageModule(const char16_t* path) {
    FreeMessageModule();
    const char16_t* shown_path = path != nullptr ? path : u"";

    // dlopen("") would hand back the host program itself; OsPathOf refuses it and paths that name no file.
    std::string os_path;
    if (!OsPathOf(path, os_path)) {
        ShowLoadFailure(u"Error in loading resource DLL %s", shown_path, nullptr);
        return false;
    }

    dlerror();
    gMessageModule = dlopen(os_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (gMessageModule == nullptr) {
        ShowLoadFailure(u"Error in loading resource DLL %s", shown_path, dlerror());
        return false;
    }

    dlerror();
    gMessageFunction = reinterpret_cast<TMessageFunction>(dlsym(gMessageModule, "DolmOrGetTxt"));
    if (gMessageFunction == nullptr)
        ShowLoadFailure(u"No message function in DLL %s", shown_path, dlerror());
    return true;
}
