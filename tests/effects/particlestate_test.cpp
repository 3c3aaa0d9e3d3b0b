// The colour and size blend of the particle states and the quads written for a particle.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/particlestate.h"

namespace {

using particles::ParticleState;
using particles::ParticleVertex;

TEST(ParticleStates, BlendEachChannelByTheTruncatedWeight) {
    // m = 0.05 * 255 = 12.75, truncated to 12: 255 * 243 >> 8 = 242, 255 * 12 >> 8 = 11.
    EXPECT_EQ(particles::BlendColour(0xFF0000FFu, 0x00FF0000u, 0.05f), 0xF20B00F2u);
    EXPECT_EQ(particles::BlendColour(0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f), 0xFEFEFEFEu); // 255 * 255 >> 8
    EXPECT_EQ(particles::BlendColour(0x00000000u, 0xFFFFFFFFu, 1.0f), 0xFEFEFEFEu);
}

TEST(ParticleStates, SampleThePairAroundThePositionAndKeepTheIndexInside) {
    const std::vector<ParticleState> states = {{0xFF000000u, 1}, {0xFF000000u, 3}, {0xFF000000u, 7}};
    struct Case {
        float x, size;
    } cases[] = {{0.0f, 1},
                 {0.5f, 2},
                 {1.0f, 3},
                 {1.5f, 5},
                 {2.0f, 7},
                 // outside: a particle older than the list, or one living longer than the lifetime
                 {2.5f, 7},
                 {-3.0f, 1},
                 {NAN, 1}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(particles::SampleStates(states, c.x).size, c.size) << c.x;
}

TEST(ParticleQuads, TurnedQuadIsTheSquareTurnedAboutItsCentre) {
    ParticleVertex v[4];
    particles::WriteTurnedQuad(v, {10, 20, 30}, 2.0f, 0.0f, 0x12345678u);
    const float expected[4][4] = {{8, 18, 0, 1}, {12, 18, 1, 1}, {12, 22, 1, 0}, {8, 22, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(v[i].z, 30.0f);
        EXPECT_FLOAT_EQ(v[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(v[i].v, expected[i][3]);
        EXPECT_EQ(v[i].colour, 0x12345678u);
    }
    // A quarter turn moves the first corner from (-2, -2) to (2, -2).
    particles::WriteTurnedQuad(v, {0, 0, 0}, 2.0f, 3.14159265f / 2, 0);
    EXPECT_NEAR(v[0].x, 2.0f, 1e-5f);
    EXPECT_NEAR(v[0].y, -2.0f, 1e-5f);
}

TEST(ParticleQuads, SquareAndStretchedQuadsMatchWhenTheStretchIsOne) {
    ParticleVertex square[4], stretched[4];
    particles::WriteSquareQuad(square, {1, 2, 3}, 0.5f, 0);
    // Along the screen's y axis, across to the left.
    particles::WriteStretchedQuad(stretched, {1, 2, 3}, 0.5f, 0.5f, {0, 1}, {-1, 0}, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(square[i].x, stretched[i].x) << i;
        EXPECT_FLOAT_EQ(square[i].y, stretched[i].y) << i;
    }
}

} // namespace
