/*
 * Builds the GLSL of the nine vertex programs at compile time by joining string fragments, and
 * holds the pixel programs and the vertex layouts that feed them. The fragments share local
 * variables, so their order counts: the first opens the function and declares p, d, colour and
 * colourMap, the normal fragment declares n, the lights add to colour, and the fade fragment then
 * writes colour out. The output registers filled here are the inputs of the pixel programs, so a
 * change of a texture stage has to be made on both sides. The two lookup functions at the end hand
 * out the finished sources by family and light count.
 */
#include "terrain/terrainshaders.h"

namespace world {

namespace gfx = platform::gfx;

namespace {

// Clip position, view position, the distance for fog (c12.xy) and far fade (c12.zw), the ambient base colour.
#define TERRAIN_BEGIN(VIEW_W)                                                                                          \
    "void VertexMain() {\n"                                                                                            \
    "    oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));\n"                                   \
    "    vec4 p = vec4(dot(v0, c[4]), dot(v0, c[5]), dot(v0, c[6]), " VIEW_W ");\n"                                    \
    "    float d = length(p.xyz);\n"                                                                                   \
    "    oFog = d * c[12].x + c[12].y;\n"                                                                              \
    "    vec3 colour = c[13].rgb;\n"                                                                                   \
    "    vec4 colourMap = vec4(v0.x * c[11].z + c[11].x, v0.z * c[11].w + c[11].y, 0.0, 1.0);\n"

// The packed normal unpacked through c95: (2r - 1, g, 2b - 1).
#define TERRAIN_NORMAL "    vec3 n = v1.xyz * c[95].wyw - c[95].yxy;\n"

// The point lights over the normal in view space; empty slots (attenuation 0) and a light at the vertex add
// nothing.
#define TERRAIN_LIGHTS(COUNT)                                                                                          \
    "    vec3 nv = normalize(vec3(dot(n, c[8].xyz), dot(n, c[9].xyz), dot(n, c[10].xyz)));\n"                          \
    "    for (int j = 0; j < " COUNT "; ++j) {\n"                                                                      \
    "        vec3 l = c[20 + 3 * j].xyz - p.xyz;\n"                                                                    \
    "        float dist = length(l);\n"                                                                                \
    "        vec3 a = c[22 + 3 * j].xyz;\n"                                                                            \
    "        float k = a.x + a.y * dist + a.z * dist * dist;\n"                                                        \
    "        if (dist > 0.0 && k > 0.0)\n"                                                                             \
    "            colour += max(0.0, dot(nv, l)) / dist / k * c[21 + 3 * j].rgb;\n"                                     \
    "    }\n"

// Has to come after the lights, because it copies colour as it stands at that point. The alpha is
// linear in the view distance: with c12.z = -0.01 and c12.w = 5, a vertex at 400 gets 1 and one at
// 500 gets 0.
#define TERRAIN_FADE "    oD0 = vec4(colour, d * c[12].z + c[12].w);\n"

// Colour map, atlas, shadow-map coordinates and the shadow mask.
#define TERRAIN_SHADOWED                                                                                               \
    "    oT0 = colourMap;\n"                                                                                           \
    "    oT1 = v2;\n"                                                                                                  \
    "    oT2 = vec4(dot(v0, c[14]), dot(v0, c[15]), 0.0, 1.0);\n"                                                      \
    "    oD1 = vec4(dot(n, c[18].xyz) >= c[18].w ? 1.0 : 0.0);\n"

// The corner numbers 0 and 1 go through unscaled, so one cell spans the detail texture exactly
// once.
#define TERRAIN_DETAIL "    oT3 = v3;\n"

// The height above the water in every component of stage 0, then colour map and atlas.
#define TERRAIN_REFLECTED                                                                                              \
    "    oT0 = vec4(v0.y - c[14].y);\n"                                                                                \
    "    oT1 = colourMap;\n"                                                                                           \
    "    oT2 = v2;\n"

// Closes the brace that the first fragment opened, so it has to end every program.
#define TERRAIN_END "}\n"

// Even without lights the normal is unpacked, since the shadow mask is computed from n.
constexpr const char* StandardUnlit = TERRAIN_BEGIN("1.0") TERRAIN_NORMAL TERRAIN_FADE TERRAIN_SHADOWED TERRAIN_END;
// Four lights at three registers each read c20 to c31; the eight-light programs read on to c43.
constexpr const char* Standard4 =
    TERRAIN_BEGIN("dot(v0, c[7])") TERRAIN_NORMAL TERRAIN_LIGHTS("4") TERRAIN_FADE TERRAIN_SHADOWED TERRAIN_END;
constexpr const char* Standard8 =
    TERRAIN_BEGIN("dot(v0, c[7])") TERRAIN_NORMAL TERRAIN_LIGHTS("8") TERRAIN_FADE TERRAIN_SHADOWED TERRAIN_END;
// The detail programs are the standard ones plus one more output, so both families take the same
// constants.
constexpr const char* DetailUnlit =
    TERRAIN_BEGIN("1.0") TERRAIN_NORMAL TERRAIN_FADE TERRAIN_SHADOWED TERRAIN_DETAIL TERRAIN_END;
constexpr const char* Detail4 = TERRAIN_BEGIN("dot(v0, c[7])") TERRAIN_NORMAL TERRAIN_LIGHTS("4")
    TERRAIN_FADE TERRAIN_SHADOWED TERRAIN_DETAIL TERRAIN_END;
constexpr const char* Detail8 = TERRAIN_BEGIN("dot(v0, c[7])") TERRAIN_NORMAL TERRAIN_LIGHTS("8")
    TERRAIN_FADE TERRAIN_SHADOWED TERRAIN_DETAIL TERRAIN_END;
// The normal fragment is left out here because neither the fade nor the reflection outputs read n.
// The lit reflection programs below need it for their light loop.
constexpr const char* ReflectionUnlit = TERRAIN_BEGIN("1.0") TERRAIN_FADE TERRAIN_REFLECTED TERRAIN_END;
constexpr const char* Reflection4 =
    TERRAIN_BEGIN("dot(v0, c[7])") TERRAIN_NORMAL TERRAIN_LIGHTS("4") TERRAIN_FADE TERRAIN_REFLECTED TERRAIN_END;
constexpr const char* Reflection8 =
    TERRAIN_BEGIN("dot(v0, c[7])") TERRAIN_NORMAL TERRAIN_LIGHTS("8") TERRAIN_FADE TERRAIN_REFLECTED TERRAIN_END;

#undef TERRAIN_BEGIN
#undef TERRAIN_NORMAL
#undef TERRAIN_LIGHTS
#undef TERRAIN_FADE
#undef TERRAIN_SHADOWED
#undef TERRAIN_DETAIL
#undef TERRAIN_REFLECTED
#undef TERRAIN_END

constexpr const char* StandardPixel = "vec4 PixelMain() {\n"
                                      "    vec4 base = clamp(v0 + tex0(), 0.0, 1.0);\n"
                                      "    vec4 shadow = clamp(tex2() + v1, 0.0, 1.0);\n"
                                      "    return vec4(base.rgb * tex1().rgb * shadow.rgb, v0.a);\n"
                                      "}\n";

// The atlas alpha picks per texel: the detail colour (above 0.5), its alpha as a grey (above 0.1) or no detail
// (0.5, which adds nothing to the atlas colour).
constexpr const char* DetailPixel =
    "vec4 PixelMain() {\n"
    "    const vec4 k = vec4(0.5, 0.5, 0.5, 0.4);\n"
    "    vec4 base = clamp(v0 + tex0(), 0.0, 1.0);\n"
    "    vec4 atlas = tex1();\n"
    "    vec4 detail = tex3();\n"
    "    vec3 d = atlas.a > k.x ? detail.rgb : vec3(detail.a);\n"
    "    if (!(clamp(atlas.a + k.w, 0.0, 1.0) > k.x)) d = k.rgb;\n"
    "    vec3 shadow = clamp(tex2().rgb + v1.rgb, 0.0, 1.0);\n"
    "    return vec4(clamp(2.0 * d - 1.0 + atlas.rgb, 0.0, 1.0) * base.rgb * shadow, v0.a);\n"
    "}\n";

// Stage 0 carries a height here instead of a texture position, which moves the colour map to stage
// 1 and the atlas to stage 2. With the water at 10 height steps c14.y is 10.5, so terrain at
// height 10 gives -0.5 and is discarded, while height 11 gives 0.5 and stays. The value is
// interpolated, so the cut runs through the middle of a quad where needed.
constexpr const char* ReflectionPixel = "vec4 PixelMain() {\n"
                                        "    if (t0.x < 0.0 || t0.y < 0.0 || t0.z < 0.0) discard;\n"
                                        "    return vec4((v0.rgb + tex1().rgb) * tex2().rgb, v0.a);\n"
                                        "}\n";

// The last number of each entry is the input register, v0 to v3. The offsets follow from the
// sizes: 8 bytes of shorts, 4 of colour and 8 of floats make 20, and the detail corners bring it
// to 24. They have to match the vertex structures byte for byte.
gfx::VertexDeclaration Shaded(bool detail) {
    gfx::VertexDeclaration d{
        {0, 0, gfx::DeclType::Short4, 0}, {0, 8, gfx::DeclType::Color, 1}, {0, 12, gfx::DeclType::Float2, 2}};
    // Appended at the end so that the first 20 bytes are the same in both layouts; the shaded
    // layout can therefore read detail vertices when the stream's stride is 24.
    if (detail)
        d.push_back({0, 20, gfx::DeclType::Short2, 3});
    return d;
}

} // namespace

// The offsets add up to 40 bytes, in the order in which EmitTileFixed fills the vertex. Texture
// set 0 takes the position within the tile and set 1 the atlas coordinates.
gfx::VertexDeclaration FixedTerrainDeclaration() {
    return {{0, 0, gfx::DeclType::Float3, gfx::reg::Position},
            {0, 12, gfx::DeclType::Float3, gfx::reg::Normal},
            {0, 24, gfx::DeclType::Float2, gfx::reg::TexCoord0},
            {0, 32, gfx::DeclType::Float2, gfx::reg::TexCoord0 + 1}};
}

gfx::VertexDeclaration ShadedTerrainDeclaration() {
    return Shaded(false);
}

gfx::VertexDeclaration DetailTerrainDeclaration() {
    return Shaded(true);
}

// Rounds the number of lights up to the next program: 0 or less gives the unlit one, 1 to 4 the
// four-light one, and more the eight-light one. With 3 lights the fourth slot is still evaluated,
// so its attenuation has to be 0. Lights beyond the eighth are not evaluated. The result points to
// a string literal, which the caller must not free.
const char* TerrainVertexProgram(TerrainProgramFamily family, int lights) {
    const int slot = lights <= 0 ? 0 : lights <= 4 ? 1 : 2;
    // The rows are indexed by the value of TerrainProgramFamily, so their order has to follow the
    // enumeration.
    static constexpr const char* Programs[3][3] = {{StandardUnlit, Standard4, Standard8},
                                                   {DetailUnlit, Detail4, Detail8},
                                                   {ReflectionUnlit, Reflection4, Reflection8}};
    return Programs[static_cast<int>(family)][slot];
}

const char* TerrainPixelProgram(TerrainProgramFamily family) {
    switch (family) {
    case TerrainProgramFamily::Detail:
        return DetailPixel;
    case TerrainProgramFamily::Reflection:
        return ReflectionPixel;
    // Standard has no case of its own and is answered here.
    default:
        return StandardPixel;
    }
}

} // namespace world
