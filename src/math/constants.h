#pragma once
// Angles as the game's float code uses them: each constant is the float nearest to the exact value.
namespace math {

inline constexpr float Pi = 3.14159265f;
inline constexpr float HalfPi = 1.57079633f;
inline constexpr float TwoPi = 6.28318531f;
inline constexpr float DegreesToRadians = 0.0174532925f;
inline constexpr float RadiansToDegrees = 57.2957795f;

} // namespace math
