#pragma once
// GamePotential: one point source of the play-area potential. Level scripts place sources with the level map's
// "addgamepot" around where the fight is, and the summed field then says how far the player's ship has wandered
// off. A source adds strength / d^2 at horizontal distance d, so with positive strengths the sum is high close to
// the sources and decays with distance; the level map's reference potentials mark where a ship counts as inside,
// near the edge or outside.
#include <vector>

#include "math/types.h"

namespace world {

struct GamePotential {
    float x = 0, z = 0;
    float strength = 0;

    // strength / d^2 with d the horizontal distance to the point; at the source itself +FLT_MAX for a positive
    // strength, else -FLT_MAX.
    float ValueAt(const math::Vec3& p) const;
};

// The sum of the sources' values in list order (accumulated in single precision from 0); FLT_MAX without sources.
float SumGamePotential(const std::vector<GamePotential>& sources, const math::Vec3& p);
// The forward difference of the sum with steps of 0.1 along x and z: (dP/dx, 0, dP/dz), pointing towards growing
// potential, back into the playing area. Computed the way the player's controller expects to the last bit: the z
// sample is taken at x + 0.1 - 0.1.
math::Vec3 GamePotentialGradient(const std::vector<GamePotential>& sources, const math::Vec3& p);

} // namespace world
