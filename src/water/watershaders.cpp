/*
 * Holds the water's GLSL as constant strings and hands it out through small accessors, with the
 * vertex layout that feeds it. The two vertex programs share one opening, joined to a different
 * tail by literal concatenation. Their outputs must match what the pixel stage reads, and the wave
 * height program's output is in turn the input of the wave normal program.
 */
#include "water/watershaders.h"

namespace world {

namespace gfx = platform::gfx;

namespace {

// Leaves VertexMain open: a tail must follow to close it, and uses the locals g, w, u and v. Only
// the clip position takes the displaced q. A vertex with colour alpha 0 never moves. Projected
// x/rw of -1..1 maps to u 0..1, while v is flipped, so y/rw = 1 gives v = 0.
#define WATER_BEGIN                                                                                                    \
    "void VertexMain() {\n"                                                                                            \
    "    vec4 g = vec4(v0.xyz, 1.0);\n"                                                                                \
    "    float wave = v1.x;\n"                                                                                         \
    "    vec4 q = g + vec4(0.0, c[25].y * wave * v5.a, 0.0, 0.0);\n"                                                   \
    "    oPos = vec4(dot(q, c[0]), dot(q, c[1]), dot(q, c[2]), dot(q, c[3]));\n"                                       \
    "    float dc = length(vec3(dot(g, c[4]), dot(g, c[5]), dot(g, c[6])));\n"                                         \
    "    oFog = dc * c[16].x + c[16].y;\n"                                                                             \
    "    oD0 = vec4(v5.rgb + wave * c[25].x, min(v5.a, dc * c[16].z + c[16].w));\n"                                    \
    "    vec4 w = vec4(dot(g, c[90]), dot(g, c[91]), dot(g, c[92]), 1.0);\n"                                           \
    "    float rw = dot(w, c[23]);\n"                                                                                  \
    "    float u = 0.5 * dot(w, c[20]) / rw + 0.5;\n"                                                                  \
    "    float v = -0.5 * dot(w, c[21]) / rw + 0.5;\n"                                                                 \
    "    oT0 = vec4(fract(w.x * c[17].w), fract(w.z * c[17].w), 0.0, 1.0);\n"

// The bump offsets shrink with the horizontal distance from the camera.
#define WATER_SHADED                                                                                                   \
    "    vec2 e = w.xz - c[94].xz;\n"                                                                                  \
    "    float s = length(e);\n"                                                                                       \
    "    vec2 d = s > 0.0 ? e / s : vec2(0.0);\n"                                                                      \
    "    float a = (1.0 - s * c[17].y * c[17].x) * c[17].z;\n"                                                         \
    "    oT1 = vec4(-d.x * a, d.y * a, u, 1.0);\n"                                                                     \
    "    oT2 = vec4(-d.y * a, -d.x * a, v, 1.0);\n"                                                                    \
    "    oT3 = vec4(dot(g, c[12]), dot(g, c[13]), 0.0, 1.0);\n"                                                        \
    "}\n"

// Without the bump matrix, u and v go out together as one plain coordinate pair.
#define WATER_FIXED                                                                                                    \
    "    oT1 = vec4(u, v, 0.0, 1.0);\n"                                                                                \
    "}\n"

// oT1 and oT2 are the two rows that turn a normal into a lookup position, with u and v in the
// third column. The s > 0 test avoids dividing by zero straight below the camera. With c17 as
// documented, the bump factor at the fog end is 1 - 0.6 * 0.5 = 0.7 of the scale.
constexpr const char* ShadedVertex = WATER_BEGIN WATER_SHADED;
constexpr const char* FixedVertex = WATER_BEGIN WATER_FIXED;

#undef WATER_BEGIN
#undef WATER_SHADED
#undef WATER_FIXED

// A flat normal texel (0.5, 0.5, 1) decodes to (0, 0, 1), so the lookup lands exactly on (u, v).
// Squaring darkens dim reflections more than bright ones: 0.5 becomes 0.25, 1 stays 1.
constexpr const char* WaterPixel = "vec4 PixelMain() {\n"
                                   "    vec3 n = 2.0 * tex0().rgb - 1.0;\n"
                                   "    vec2 at = vec2(dot(t1.xyz, n), dot(t2.xyz, n));\n"
                                   "    vec4 r = texture(s2, at);\n"
                                   "    vec3 shadow = clamp(texture(s3, t3.xy).rgb + c[1].rgb, 0.0, 1.0);\n"
                                   "    return vec4(r.rgb * r.rgb * c[0].rgb * shadow + v0.rgb, v0.a);\n"
                                   "}\n";

// Each layer supplies a different channel. The sum is copied to all four channels, so the normal
// program can read heights from alpha.
constexpr const char* WaveHeightPixel =
    "vec4 PixelMain() {\n"
    "    return vec4(0.25 * (c[0].x * tex0().r + c[0].y * tex1().g + c[0].z * tex2().b + c[0].w * tex3().a));\n"
    "}\n";

// Intermediate values limited to -1..1, as the old pixel-program hardware kept them.
constexpr const char* WaveNormalPixel = "vec4 PixelMain() {\n"
                                        "    float l = tex0().a, r = tex1().a, lo = tex2().a, up = tex3().a;\n"
                                        "    vec2 slope = clamp(8.0 * vec2(l - r, up - lo), -1.0, 1.0);\n"
                                        "    return vec4(0.5 + slope, 1.0, 4.0 * l);\n"
                                        "}\n";

} // namespace

// Separate streams let the colours change per patch and the waves per frame while the grid stays
// untouched. The blend weight slot merely carries the wave value.
gfx::VertexDeclaration WaterDeclaration() {
    return {{0, 0, gfx::DeclType::Float3, gfx::reg::Position},
            {1, 0, gfx::DeclType::Color, gfx::reg::Diffuse},
            {2, 0, gfx::DeclType::Float1, gfx::reg::BlendWeight}};
}

const char* WaterVertexProgram(bool shaded) {
    return shaded ? ShadedVertex : FixedVertex;
}

// Samples stages 0, 2 and 3, and needs the shaded vertex program, since the fixed one writes
// neither oT2 nor oT3.
const char* WaterPixelProgram() {
    return WaterPixel;
}

const char* WaveHeightPixelProgram() {
    return WaveHeightPixel;
}

// Heights 0.5 left and 0.45 right give a slope of 0.4, stored as red 0.9.
const char* WaveNormalPixelProgram() {
    return WaveNormalPixel;
}

} // namespace world
