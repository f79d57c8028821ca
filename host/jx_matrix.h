// The kernel's 4x4 matrix of doubles, column after column (the translation at 12 to 14).
#pragma once

#include "host/jx_platform.h"

#include <cstddef>
#include <cstring>

#pragma GCC visibility push(default)

class JxMatrix {
public:
    // The identity.
    JxMatrix() = default;
    JxMatrix(const JxMatrix& other);
    JxMatrix& operator=(const JxMatrix& other) {
        std::memmove(data, other.data, sizeof(data));
        return *this;
    }
    virtual ~JxMatrix() {}

    // The 16 doubles, element (row r, column c) at 4c + r.
    double* GetData();
    const double* GetData() const;

    double data[16] = {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(JxMatrix) == 136);
static_assert(offsetof(JxMatrix, data) == 8);
#pragma GCC diagnostic pop

#pragma GCC visibility pop
