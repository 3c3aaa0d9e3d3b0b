#pragma once
// Clocks and phases kept within a period by stepping: "while the clock is past the limit, take a period off".
// Written as a plain loop, a 32-bit float past 2^24 times the period stops changing when a period is taken off,
// so a huge frame time (a time scale set from a script) or a tiny period (a scroll period read from a mesh file)
// would never leave the loop. These take the same steps a plain loop takes while it needs few of them (so every
// ordinary frame gives the very same float), and the rest in one division: each ends on the remainder the plain
// loop reaches in exact arithmetic, and tells how many periods it took off.
//
// A period that is not above 0, or a NaN clock, takes no step (the plain loop would never end or never start).
// An infinite clock takes infinitely many steps and ends on the remainder 0.
namespace math {

struct PeriodSteps {
    float value = 0;  // the clock after the steps
    double steps = 0; // periods taken off (or added); +infinity for an infinite clock
};

// while (value > limit) value -= period: ends in (limit - period, limit].
PeriodSteps SubtractWhileAbove(float value, float period, float limit);
// while (value >= limit) value -= period: ends in [limit - period, limit).
PeriodSteps SubtractWhileAtOrAbove(float value, float period, float limit);
// while (value < limit) value += period: ends in [limit, limit + period).
PeriodSteps AddWhileBelow(float value, float period, float limit);

} // namespace math
