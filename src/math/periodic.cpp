#include "math/periodic.h"

#include <cmath>
#include <limits>

namespace math {
namespace {

// Ordinary frames take one or two steps; this many are taken one by one, as the plain loop takes them.
constexpr int PlainSteps = 64;

PeriodSteps SubtractWhile(float value, float period, float limit, bool inclusive) {
    auto past = [&](float v) { return inclusive ? v >= limit : v > limit; };
    PeriodSteps out{value, 0};
    if (!(period > 0) || std::isnan(value) || std::isnan(limit))
        return out;
    for (int i = 0; i < PlainSteps; ++i) {
        if (!past(out.value))
            return out;
        out.value -= period;
        out.steps += 1;
    }
    if (!past(out.value))
        return out;
    // Far past the limit: count the periods from the clock as it came, in double precision, where the difference
    // of two floats and the remainder of a division are exact.
    const double p = period;
    const double d = static_cast<double>(value) - static_cast<double>(limit);
    double rest = 0; // the distance past the limit left once the whole periods are off, in [0, p)
    if (std::isinf(d)) {
        out.steps = std::numeric_limits<double>::infinity();
    } else {
        rest = std::fmod(d, p);
        out.steps = std::round((d - rest) / p); // what is left after the remainder is a whole number of periods
    }
    if (!inclusive && rest == 0) {
        out.value = limit; // exactly on the limit: that is not past it
        return out;
    }
    out.steps += 1;
    out.value = static_cast<float>(static_cast<double>(limit) + (rest - p));
    if (past(out.value)) // rounded back onto the limit: the float just below it
        out.value = std::nextafter(limit, -std::numeric_limits<float>::infinity());
    return out;
}

} // namespace

PeriodSteps SubtractWhileAbove(float value, float period, float limit) {
    return SubtractWhile(value, period, limit, false);
}

PeriodSteps SubtractWhileAtOrAbove(float value, float period, float limit) {
    return SubtractWhile(value, period, limit, true);
}

PeriodSteps AddWhileBelow(float value, float period, float limit) {
    // Negating a float is exact: adding below the limit is taking off above its negation.
    PeriodSteps out = SubtractWhile(-value, period, -limit, false);
    out.value = -out.value;
    return out;
}

} // namespace math
