#pragma once
// A number made a 32-bit integer: truncated toward zero as the conversion does within the integer's range, and held
// to that range beyond it. A float past it (a size, an offset or a time a script made huge) gives the nearer end
// instead of whatever an overflowing conversion would, and what is no number gives 0.
#include <cstdint>

namespace math {

inline int32_t TruncatedToInt32(double value) {
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace math
