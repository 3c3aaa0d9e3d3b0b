#pragma once
// Four floats that GCC and Clang keep in one SIMD register, for the row operations of the hot transforms. Lane
// arithmetic is ordinary IEEE float arithmetic, so results equal the scalar formulas term by term.
#include <cstring>

namespace math {

typedef float Float4 __attribute__((vector_size(16)));

// Four consecutive floats, with no alignment required.
inline Float4 LoadFloat4(const float* p) {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void StoreFloat4(float* p, const Float4& v) {
    std::memcpy(p, &v, sizeof v);
}

} // namespace math
