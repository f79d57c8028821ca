// Status object of the module's support code: a code whose low 24 bits select a fixed English text.
#pragma once

#include <cstdint>

class TError {
public:
    // The codes the module produces; the text table knows more.
    static constexpr int32_t kSuccess = 0;
    static constexpr int32_t kSplitPathFailure = 5;
    static constexpr int32_t kAllocationError = 8;

    explicit TError(int32_t code) : code(code) {}
    TError(const TError&) = default;
    TError& operator=(const TError&) = default;

    // The code's text, static; bits 24 to 31 of the code do not change it.
    [[nodiscard]] virtual const char* GetText() const;
    virtual ~TError() = default;

    int32_t code;
};
