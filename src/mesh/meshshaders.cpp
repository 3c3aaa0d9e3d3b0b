/*
 * Supplies the vertex layouts and GLSL vertex programs of the mesh formats. One macro holds the
 * whole program text, and four string constants fill in how the base colour and the texture
 * coordinates are formed. One helper builds both kinds of layout, which differ only in the
 * registers their elements go to. Nothing is kept between calls, so the functions can be called in
 * any order.
 */
#include "mesh/meshshaders.h"

namespace mesh {

namespace gfx = platform::gfx;

namespace {

// Per vertex: clip position; view distance for the fog (c12.xy) and the far fade (c12.zw, the vertex alpha); the
// world normal lit by the light in c14/c15 over the base colour c13 (times the vertex colour where there is one)
// plus c17; the scrolled texture coordinates (c16); the reflection of the view ray in stage 1's coordinates.
#define MESH_SHADER(BASE, TEX)                                                                                         \
    "void VertexMain() {\n"                                                                                            \
    "    oPos = vec4(dot(v0, c[0]), dot(v0, c[1]), dot(v0, c[2]), dot(v0, c[3]));\n"                                   \
    "    vec3 p = vec3(dot(v0, c[4]), dot(v0, c[5]), dot(v0, c[6]));\n"                                                \
    "    float dist = length(p);\n"                                                                                    \
    "    vec3 n = normalize(vec3(dot(v2.xyz, c[90].xyz), dot(v2.xyz, c[91].xyz), dot(v2.xyz, c[92].xyz)));\n"          \
    "    oFog = clamp(dist * c[12].x + c[12].y, 0.0, 1.0);\n"                                                          \
    "    float lambert = max(dot(n, c[14].xyz), c[95].x);\n"                                                           \
    "    vec4 base = " BASE " + c[17];\n"                                                                              \
    "    oD0 = clamp(vec4(lambert * c[15].rgb + base.rgb, dist * c[12].z + c[12].w), 0.0, 1.0);\n"                     \
    "    oT0 = " TEX ";\n"                                                                                             \
    "    vec3 world = vec3(dot(v0, c[90]), dot(v0, c[91]), dot(v0, c[92]));\n"                                         \
    "    vec3 e = normalize(world - c[94].xyz);\n"                                                                     \
    "    oT1 = vec4(e - 2.0 * dot(e, n) * n, c[95].y);\n"                                                              \
    "}\n"

// Adjacent string literals join at compile time, so each constant is a complete program. Only the
// coloured variants read v3 and only the textured ones read v9, because Declaration supplies no
// element for what a format lacks.
constexpr const char* Plain = MESH_SHADER("c[13]", "vec4(0.0, 0.0, 0.0, 1.0)");
constexpr const char* Coloured = MESH_SHADER("c[13] * v3", "vec4(0.0, 0.0, 0.0, 1.0)");
constexpr const char* Textured = MESH_SHADER("c[13]", "vec4(v9.xy + c[16].xy, 0.0, 1.0)");
constexpr const char* ColouredTextured = MESH_SHADER("c[13] * v3", "vec4(v9.xy + c[16].xy, 0.0, 1.0)");

#undef MESH_SHADER

// Elements are packed as position, normal, colour, texture coordinates, so each offset is the sum
// of the sizes before it. With colour and texture they lie at 0, 12, 24 and 28; without the colour
// the texture coordinates move up to 24.
gfx::VertexDeclaration Declaration(uint32_t fvf, uint8_t position, uint8_t normal, uint8_t diffuse, uint8_t tex) {
    gfx::VertexDeclaration d;
    uint16_t offset = 0;
    d.push_back({0, offset, gfx::DeclType::Float3, position});
    offset += 12;
    d.push_back({0, offset, gfx::DeclType::Float3, normal});
    offset += 12;
    if (fvf & gfx::fvf::Diffuse) {
        d.push_back({0, offset, gfx::DeclType::Color, diffuse});
        offset += 4;
    }
    if (fvf & gfx::fvf::TexCountMask)
        d.push_back({0, offset, gfx::DeclType::Float2, tex});
    return d;
}

} // namespace

int MeshShaderIndex(uint32_t fvf) {
    for (int i = 0; i < 4; ++i)
        if (kMeshShaderFormats[i] == fvf)
            return i;
    return -1;
}

gfx::VertexDeclaration FixedMeshDeclaration(uint32_t fvf) {
    return Declaration(fvf, gfx::reg::Position, gfx::reg::Normal, gfx::reg::Diffuse, gfx::reg::TexCoord0);
}

gfx::VertexDeclaration ProgrammableMeshDeclaration(uint32_t fvf) {
    // These numbers have to agree with the v registers in the program text above.
    return Declaration(fvf, 0, 2, 3, 9);
}

const char* MeshShaderSource(uint32_t fvf) {
    switch (fvf) {
    case kMeshShaderFormats[1]:
        return Coloured;
    case kMeshShaderFormats[2]:
        return Textured;
    case kMeshShaderFormats[3]:
        return ColouredTextured;
    // Formats outside the four also end here, so only MeshShaderIndex tells them from the plain
    // one.
    default:
        return Plain;
    }
}

} // namespace mesh
