#pragma once
// Angles as the game's float code uses them: each constant is the float nearest to the exact value.
namespace math {

// The farthest a distance the view squares may reach (the sun's shadow distance, the camera's offsets and focus
// distances): the shadow projection and the camera's placement square such distances, so beyond this they would
// leave the float range. The camera's far plane itself may be any float: what squares it copes with an infinity.
inline constexpr float MaxViewDistance = 1e17f;

inline constexpr float Pi = 3.14159265f;
inline constexpr float HalfPi = 1.57079633f;
inline constexpr float TwoPi = 6.28318531f;
inline constexpr float DegreesToRadians = 0.0174532925f;
inline constexpr float RadiansToDegrees = 57.2957795f;

} // namespace math
