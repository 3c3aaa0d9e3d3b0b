#include "math/periodic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

enum class LoopForm { Above, AtOrAbove, Below };

math::PeriodSteps Stepped(LoopForm form, float value, float period, float limit) {
    switch (form) {
    case LoopForm::Above:
        return math::SubtractWhileAbove(value, period, limit);
    case LoopForm::AtOrAbove:
        return math::SubtractWhileAtOrAbove(value, period, limit);
    case LoopForm::Below:
        break;
    }
    return math::AddWhileBelow(value, period, limit);
}

// The loop as frame code writes it.
math::PeriodSteps PlainLoop(LoopForm form, float value, float period, float limit) {
    math::PeriodSteps out{value, 0};
    for (;;) {
        const bool go = form == LoopForm::Above       ? out.value > limit
                        : form == LoopForm::AtOrAbove ? out.value >= limit
                                                      : out.value < limit;
        if (!go)
            return out;
        out.value = form == LoopForm::Below ? out.value + period : out.value - period;
        out.steps += 1;
    }
}

bool WithinPeriod(LoopForm form, float value, float period, float limit) {
    switch (form) {
    case LoopForm::Above:
        return value <= limit && value >= limit - period;
    case LoopForm::AtOrAbove:
        return value < limit && value >= limit - period;
    case LoopForm::Below:
        break;
    }
    return value >= limit && value <= limit + period;
}

// Ordinary clocks: the very floats the plain loop gives, step for step.
TEST(PeriodSteps, FewStepsGiveWhatThePlainLoopGives) {
    const struct {
        LoopForm form;
        float value, period, limit;
    } rows[] = {
        {LoopForm::Above, 0.04f, 0.0333f, 0.0f},      // the cockpit's wings
        {LoopForm::Above, 0.0f, 0.0333f, 0.0f},       // not past: no step
        {LoopForm::Above, 1.0173f, 1.0f, 1.0f},       // a signal's pulse
        {LoopForm::Above, 3.2f, 1.0f, 1.0f},          // a frame that went round twice
        {LoopForm::AtOrAbove, 1.5f, 1.5f, 1.5f},      // the map's blink, exactly at the limit
        {LoopForm::AtOrAbove, 2.9837f, 1.5f, 1.5f},   //
        {LoopForm::AtOrAbove, 0.1003f, 0.05f, 0.05f}, // a scrolling texture
        {LoopForm::Below, -0.0161f, 0.25f, 0.0f},     // a weapon's auto-reload
        {LoopForm::Below, -0.9f, 0.001f, 0.0f},       // past the steps taken one by one: the same remainder
        {LoopForm::Above, 1e-30f, 1e-32f, 0.0f},      //
    };
    for (const auto& r : rows) {
        const math::PeriodSteps plain = PlainLoop(r.form, r.value, r.period, r.limit);
        const math::PeriodSteps got = Stepped(r.form, r.value, r.period, r.limit);
        if (plain.steps <= 64) {
            EXPECT_EQ(got.value, plain.value) << r.value << " by " << r.period;
            EXPECT_EQ(got.steps, plain.steps) << r.value << " by " << r.period;
        } else {
            EXPECT_NEAR(got.value, plain.value, 1e-3f) << r.value << " by " << r.period;
            EXPECT_NEAR(got.steps, plain.steps, 1.0) << r.value << " by " << r.period;
        }
    }
}

// Clocks the plain loop never leaves (a period is lost in the clock's rounding) end on the exact remainder.
TEST(PeriodSteps, FarClocksEndOnTheirRemainderInBoundedSteps) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        LoopForm form;
        float value, period, limit;
        float expected; // NaN: any value within one period of the limit
        double steps;   // 0: not checked
    } rows[] = {
        {LoopForm::Above, 1e8f, 1.0f, 1.0f, 1.0f, 99999999},        // a pulse at 1e10 per second
        {LoopForm::AtOrAbove, 1.5e8f, 1.5f, 1.5f, 0.0f, 1e8},       // a blink fed a time scale of 1e9
        {LoopForm::Above, 2e7f, 0.25f, 0.0f, 0.0f, 8e7},            //
        {LoopForm::Above, 16777218.0f, 4.0f, 0.0f, -2.0f, 4194305}, // a remainder of half a period
        {LoopForm::Above, 2e7f, 0.0333f, 0.0f, NAN, 0},             // wings fed dt / a time scale of 1e-9
        {LoopForm::Above, 2e7f, 0.05f, 0.0f, NAN, 0},               // the state icon's blink, likewise
        {LoopForm::AtOrAbove, 0.016f, 1e-10f, 1e-10f, NAN, 0},      // a texture scrolled every 1e-10 s
        {LoopForm::Below, -1e8f, 0.001f, 0.0f, NAN, 0},             // an auto-reload every millisecond
        {LoopForm::Above, inf, 1.0f, 1.0f, 1.0f, inf},              //
        {LoopForm::AtOrAbove, inf, 1.5f, 1.5f, 0.0f, inf},          //
        {LoopForm::Below, -inf, 2.0f, 0.0f, 0.0f, inf},             //
    };
    for (const auto& r : rows) {
        const math::PeriodSteps got = Stepped(r.form, r.value, r.period, r.limit);
        EXPECT_TRUE(WithinPeriod(r.form, got.value, r.period, r.limit))
            << r.value << " by " << r.period << ": " << got.value;
        if (!std::isnan(r.expected)) {
            EXPECT_EQ(got.value, r.expected) << r.value << " by " << r.period;
        }
        if (r.steps != 0) {
            EXPECT_EQ(got.steps, r.steps) << r.value << " by " << r.period;
        }
        if (std::isfinite(r.value)) {
            // The periods taken off and the remainder add up to the clock as it came.
            const double sign = r.form == LoopForm::Below ? -1.0 : 1.0;
            const double whole = got.value + sign * got.steps * static_cast<double>(r.period);
            EXPECT_NEAR(whole, r.value, std::abs(r.value) * 1e-9 + r.period) << r.value << " by " << r.period;
        }
    }
}

TEST(PeriodSteps, NoPeriodOrNoClockTakesNoStep) {
    for (float period : {0.0f, -1.0f, NAN}) {
        const math::PeriodSteps got = math::SubtractWhileAbove(5.0f, period, 1.0f);
        EXPECT_EQ(got.value, 5.0f);
        EXPECT_EQ(got.steps, 0.0);
    }
    const math::PeriodSteps nan = math::AddWhileBelow(NAN, 1.0f, 0.0f);
    EXPECT_TRUE(std::isnan(nan.value));
    EXPECT_EQ(nan.steps, 0.0);
}

} // namespace
