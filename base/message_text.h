// Translated message texts: from the host's message module when one is loaded, else from message files.
#pragma once

#include <cstddef>

// The message module's one function: a result above 0 means buffer holds the key's text.
using TMessageFunction = int (*)(const char16_t* key, const char16_t* default_text, char16_t* buffer,
                                 int capacity);

// The loaded message module (a dlopen handle) and its DolmOrGetTxt; either may be null.
// The module stays loaded for the life of the process: the host's texts may point into it.
extern void* gMessageModule;
extern TMessageFunction gMessageFunction;

// The text for a key "FILEKEY:NUMBER" (runs of colons count as one, leading ones are skipped), or
// default_text itself. A returned buffer stays valid until twenty further texts have been placed.
// An exception out of the message module is shown in a message box and passed on.
[[nodiscard]] const char16_t* GetMessageText(const char16_t* key, const char16_t* default_text);

// Frees any loaded message module, then loads the one at path (the full file name, nothing added).
// Failures are shown in a message box; no exception leaves it, as the binding entries call it. True when a
// module is loaded afterwards, even without the function.
bool LoadMessageModule(const char16_t* path);
