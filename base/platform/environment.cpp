// Reading environment variables: only strict UTF-8 values count.
#include "base/platform/environment.h"

#include "base/charset.h"

#include <cstdlib>
#include <cstring>

const char* GetEnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == 0)
        return nullptr;
    // The strict decoder refuses overlong forms, encoded surrogates and cut sequences.
    void* wide = nullptr;
    if (ConvertCharset("UCS-2-INTERNAL", "UTF-8", value, std::strlen(value) + 1, &wide, nullptr) !=
        kConvertOk)
        return nullptr;
    std::free(wide);
    return value;
}
