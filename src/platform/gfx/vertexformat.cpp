/*
 * Turns a flexible vertex format code or a vertex declaration into a VertexLayout, which tells for
 * each input register the stream, byte offset and type that feed it. FromFvf walks the fields in
 * their fixed order and gives each the next free offset, while FromDeclaration takes streams and
 * offsets from the elements and checks registers, streams and types. FvfVertexSize measures the
 * layout that FromFvf builds, so sizes and offsets cannot drift apart. Both builders reset the
 * output first and set the error text when they return false.
 */
#include "platform/gfx/vertexformat.h"

#include <algorithm>

namespace platform::gfx {

// Set n keeps its size code in bits 16 + 2n and 17 + 2n. The set must be 0 to 7: set 8 would shift
// a 32-bit value by 32, which is undefined.
int FvfTexCoordDimension(uint32_t fvf, int set) {
    switch ((fvf >> (set * 2 + 16)) & 3) {
    case 0:
        return 2;
    case 1:
        return 3;
    case 2:
        return 4;
    default:
        return 1;
    }
}

namespace {

// Bits this layer understands; everything else (blend weights, reserved bits) is refused.
constexpr uint32_t KnownBits = 0xFFFF0000u | fvf::LastBetaUByte4 | fvf::TexCountMask | fvf::Specular | fvf::Diffuse |
                               fvf::PSize | fvf::Normal | fvf::PositionMask;

} // namespace

// Takes the furthest end of the present inputs, which equals the sum of the fields because FromFvf
// packs them without gaps. XyzRhw with Diffuse and Tex1 and no size bits gives 16 + 4 + 8 = 28.
uint32_t FvfVertexSize(uint32_t code) {
    VertexLayout layout;
    std::string error;
    if (!VertexLayout::FromFvf(code, layout, error)) {
        return 0;
    }
    uint32_t size = 0;
    for (const auto& in : layout.inputs) {
        if (in.present) {
            size = std::max<uint32_t>(size, in.offset + DeclTypeSize(in.type));
        }
    }
    return size;
}

uint32_t DeclTypeSize(DeclType type) {
    switch (type) {
    case DeclType::Float1:
        return 4;
    case DeclType::Float2:
        return 8;
    case DeclType::Float3:
        return 12;
    case DeclType::Float4:
        return 16;
    case DeclType::Color:
    case DeclType::UByte4:
    case DeclType::Short2:
        return 4;
    case DeclType::Short4:
        return 8;
    }
    return 0;
}

bool VertexLayout::FromFvf(uint32_t code, VertexLayout& out, std::string& error) {
    out = VertexLayout{};
    if ((code & ~KnownBits) != 0) {
        error = "unsupported bits in vertex format " + std::to_string(code);
        return false;
    }
    uint32_t position = code & fvf::PositionMask;
    if (position == 0) {
        error = "vertex format " + std::to_string(code) + " has no position";
        return false;
    }
    // XyzB1..XyzB5 carry 1 to 5 blend weights after the position.
    const uint32_t betas = position >= fvf::XyzB1 ? (position - fvf::XyzRhw) / 2 : 0;
    const bool lastBetaIndices = (code & fvf::LastBetaUByte4) != 0;
    if (lastBetaIndices && betas == 0) {
        error = "vertex format " + std::to_string(code) + " has matrix indices without blend weights";
        return false;
    }
    uint32_t texCount = (code & fvf::TexCountMask) >> fvf::TexCountShift;
    // The count field can hold up to 15. Eight sets end at register 14, below reg::Count, and use
    // up the last pair of size bits.
    if (texCount > 8) {
        error = "vertex format " + std::to_string(code) + " has more than 8 coordinate sets";
        return false;
    }
    uint16_t offset = 0;
    // Each call claims the bytes right after the previous one, so the order of the calls below is
    // the order of the fields in the vertex.
    auto add = [&](int r, DeclType type) {
        out.inputs[r] = Input{true, 0, offset, type};
        offset = static_cast<uint16_t>(offset + DeclTypeSize(type));
    };
    out.rhw = position == fvf::XyzRhw;
    add(reg::Position, out.rhw ? DeclType::Float4 : DeclType::Float3);
    static constexpr DeclType byDim[5] = {DeclType::Float1, DeclType::Float1, DeclType::Float2, DeclType::Float3,
                                          DeclType::Float4};
    if (betas > 0) {
        // The index bytes take the place of one weight: XyzB3 with LastBetaUByte4 gives two
        // weights (8 bytes) and 4 index bytes, 12 in all, as without indices. XyzB1 with it feeds
        // no weight register.
        const uint32_t weights = lastBetaIndices ? betas - 1 : betas;
        // At most four weights fit a register; a fifth float (without indices) goes to the index register.
        if (weights > 0) {
            add(reg::BlendWeight, byDim[weights > 4 ? 4 : weights]);
        }
        if (weights > 4) {
            add(reg::BlendIndices, DeclType::Float1);
        }
        if (lastBetaIndices) {
            add(reg::BlendIndices, DeclType::UByte4);
        }
    }
    if (code & fvf::Normal) {
        add(reg::Normal, DeclType::Float3);
    }
    if (code & fvf::PSize) {
        add(reg::PointSize, DeclType::Float1);
    }
    if (code & fvf::Diffuse) {
        add(reg::Diffuse, DeclType::Color);
    }
    if (code & fvf::Specular) {
        add(reg::Specular, DeclType::Color);
    }
    for (uint32_t set = 0; set < texCount; ++set) {
        add(reg::TexCoord0 + set, byDim[FvfTexCoordDimension(code, static_cast<int>(set))]);
    }
    out.fvf = code;
    out.streamMask = 1;
    return true;
}

// After a failure the output may still hold the elements accepted before the bad one, so callers
// must go by the result.
bool VertexLayout::FromDeclaration(const VertexDeclaration& decl, VertexLayout& out, std::string& error) {
    out = VertexLayout{};
    if (decl.empty()) {
        error = "empty vertex declaration";
        return false;
    }
    for (const VertexElement& e : decl) {
        if (e.reg >= reg::Count) {
            error = "vertex declaration register " + std::to_string(e.reg) + " out of range";
            return false;
        }
        if (e.stream >= 4) {
            error = "vertex declaration stream " + std::to_string(e.stream) + " out of range";
            return false;
        }
        // Relies on Short4 being the last enumerator; a type added after it would be refused here.
        if (static_cast<uint32_t>(e.type) > static_cast<uint32_t>(DeclType::Short4)) {
            error = "vertex declaration type out of range";
            return false;
        }
        if (out.inputs[e.reg].present) {
            error = "vertex declaration feeds register " + std::to_string(e.reg) + " twice";
            return false;
        }
        out.inputs[e.reg] = Input{true, e.stream, e.offset, e.type};
        // Elements from streams 0 and 2 give the mask 5.
        out.streamMask |= 1u << e.stream;
    }
    return true;
}

int VertexLayout::TexCoordDimension(int set) const {
    const Input& in = inputs[reg::TexCoord0 + set];
    if (!in.present) {
        return 0;
    }
    switch (in.type) {
    case DeclType::Float1:
        return 1;
    case DeclType::Float2:
    case DeclType::Short2:
        return 2;
    case DeclType::Float3:
        return 3;
    default:
        return 4;
    }
}

} // namespace platform::gfx
