// The kernel's parts of JxMatrix.
#include "host/jx_matrix.h"

JxMatrix::JxMatrix(const JxMatrix& other) {
    std::memcpy(data, other.data, sizeof(data));
}

double* JxMatrix::GetData() {
    return data;
}
const double* JxMatrix::GetData() const {
    return data;
}
