#pragma once
// Vertex layouts: flexible vertex format codes and vertex declarations.
//
// A flexible vertex format (FVF) code describes one interleaved vertex of stream 0 by bits; the bit values are the
// ones stored in the engine's mesh files, so a code read from a file is used as it is. Its fields come in this
// order: position (3 floats, or 4 with rhw for pre-transformed screen vertices), 1 to 5 blend weights (XyzB1 to
// XyzB5; with LastBetaUByte4 the last of them is four bytes of matrix indices), normal (3 floats), point size (1
// float), diffuse (ARGB word), specular (ARGB word), then 0 to 8 texture-coordinate sets of 1 to 4 floats. Blend
// weights are only carried (reg::BlendWeight, reg::BlendIndices): the fixed-function pipeline does no vertex
// blending, but mesh files may declare them and their vertices must still be read at the right offsets.
//
// A vertex declaration lists elements, each taking a type from a stream at a byte offset into an input register.
// With a vertex program the registers are the program's inputs v0..v15. Without one (a declaration-only vertex
// shader, drawn by the fixed-function pipeline) the register says what the element means: reg::Position,
// reg::Normal, reg::PointSize, reg::Diffuse, reg::Specular, reg::TexCoord0 + n. An FVF code is equivalent to the
// declaration of stream 0 that VertexLayout::FromFvf builds, with these same registers.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::gfx {

namespace fvf {
enum : uint32_t {
    Xyz = 0x002,
    XyzRhw = 0x004,
    XyzB1 = 0x006,
    XyzB2 = 0x008,
    XyzB3 = 0x00A,
    XyzB4 = 0x00C,
    XyzB5 = 0x00E,
    PositionMask = 0x00E,
    Normal = 0x010,
    PSize = 0x020,
    Diffuse = 0x040,
    Specular = 0x080,
    TexCountMask = 0xF00,
    TexCountShift = 8,
    Tex0 = 0x000,
    Tex1 = 0x100,
    Tex2 = 0x200,
    Tex3 = 0x300,
    Tex4 = 0x400,
    Tex5 = 0x500,
    Tex6 = 0x600,
    Tex7 = 0x700,
    Tex8 = 0x800,
    LastBetaUByte4 = 0x1000,
};
// The size code of texture-coordinate set `set`, or'ed into an FVF code; a set without one has 2 floats.
constexpr uint32_t TexCoordSize1(int set) {
    return 3u << (set * 2 + 16);
}
constexpr uint32_t TexCoordSize2(int) {
    return 0u;
}
constexpr uint32_t TexCoordSize3(int set) {
    return 1u << (set * 2 + 16);
}
constexpr uint32_t TexCoordSize4(int set) {
    return 2u << (set * 2 + 16);
}
} // namespace fvf

// Number of floats of texture-coordinate set `set` in an FVF code.
int FvfTexCoordDimension(uint32_t fvf, int set);
// Bytes of one vertex of the format, the sum of its fields above; 0 for a code no vertex can have: no position,
// bits this layer does not know, matrix indices without blend weights, more than eight coordinate sets.
uint32_t FvfVertexSize(uint32_t fvf);
// The same for a vertex in model space, as mesh files hold them: 0 as well for a pre-transformed position, since a
// mesh's bounds, collision and lighting read x, y, z as a position in the model (the mesh reader refuses such a
// file as a mesh it cannot create).
inline uint32_t FvfModelVertexSize(uint32_t code) {
    return (code & fvf::PositionMask) == fvf::XyzRhw ? 0 : FvfVertexSize(code);
}

enum class DeclType : uint8_t {
    Float1,
    Float2,
    Float3,
    Float4,
    Color,  // ARGB word, read as (red, green, blue, alpha) in 0..1
    UByte4, // four bytes, read as integers 0..255
    Short2, // two signed 16-bit integers, read as their values (not normalised)
    Short4,
};
uint32_t DeclTypeSize(DeclType type);

namespace reg {
enum : uint8_t {
    Position = 0,
    BlendWeight = 1,
    BlendIndices = 2,
    Normal = 3,
    PointSize = 4,
    Diffuse = 5,
    Specular = 6,
    TexCoord0 = 7, // TexCoord0 + n for set n, n < 8
    Count = 16,
};
}

struct VertexElement {
    uint8_t stream = 0;
    uint16_t offset = 0;
    DeclType type = DeclType::Float3;
    uint8_t reg = 0; // input register 0..15
    bool operator==(const VertexElement&) const = default;
};

using VertexDeclaration = std::vector<VertexElement>;

// A declaration or FVF code checked and resolved: which register is fed from where.
struct VertexLayout {
    struct Input {
        bool present = false;
        uint8_t stream = 0;
        uint16_t offset = 0;
        DeclType type = DeclType::Float4;
    };
    Input inputs[reg::Count];
    bool rhw = false;        // position is a pre-transformed screen position (x, y, z, rhw)
    uint32_t fvf = 0;        // the FVF code this layout came from, 0 for a declaration
    uint32_t streamMask = 0; // streams read

    static bool FromFvf(uint32_t fvf, VertexLayout& out, std::string& error);
    static bool FromDeclaration(const VertexDeclaration& decl, VertexLayout& out, std::string& error);

    bool Has(int r) const { return inputs[r].present; }
    // Number of components of texture-coordinate set n as the fixed-function pipeline sees it (0 when absent).
    int TexCoordDimension(int set) const;
};

} // namespace platform::gfx
