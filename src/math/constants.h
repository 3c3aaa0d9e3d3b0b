#pragma once
// Angles as the game's float code uses them: each constant is the float nearest to the exact value.
namespace math {

// The farthest a distance of the view may reach (a camera's far plane, the sun's shadow distance): the draw culls
// and the shadow projection square such distances, and the sky's far plane lies a hundred times farther, so
// beyond this they would leave the float range.
inline constexpr float MaxViewDistance = 1e17f;

inline constexpr float Pi = 3.14159265f;
inline constexpr float HalfPi = 1.57079633f;
inline constexpr float TwoPi = 6.28318531f;
inline constexpr float DegreesToRadians = 0.0174532925f;
inline constexpr float RadiansToDegrees = 57.2957795f;

} // namespace math
