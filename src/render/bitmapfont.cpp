/*
 * Turns a metrics block into glyph tables, then uses them to measure text and to draw it as one
 * quad per character. ParseMetrics has to succeed first: it picks the reader for type 4 or type 5,
 * and either reader fills local tables that move into the font only after the last field has been
 * read. Measure and Draw both find their glyphs through GlyphFor. Draw calls Measure for alignment
 * and truncation and leaves the pen where it stopped, which is where DrawTextAtLastPos goes on.
 * The 8-bit entry points widen their text and pass it on.
 */
#include "render/bitmapfont.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

// Four 4-byte floats, three 2-byte integers and 2 skipped bytes: 16 + 6 + 2. It must match what
// ReadGlyph consumes, because the parsers check the glyph count against it.
constexpr size_t kGlyphRecordBytes = 24;
constexpr float kDefaultLineHeight = 36.0f;

// A glyph record: the texture rectangle (four floats), the x offset, width and advance (16-bit each), two bytes
// not used.
bool ReadGlyph(platform::ByteReader& in, FontGlyph& g) {
    int16_t xOffset = 0, width = 0, advance = 0;
    if (!in.F32(g.left) || !in.F32(g.top) || !in.F32(g.right) || !in.F32(g.bottom) || !in.I16(xOffset) ||
        !in.I16(width) || !in.I16(advance) || !in.Skip(2)) {
        return false;
    }
    g.xOffset = xOffset;
    g.width = width;
    g.advance = advance;
    return true;
}

// The glyph pictures of the system font (buttons, arrows): drawn light grey whatever the text colour.
bool IsPictureCharacter(char16_t c) {
    return (c >= 0xA2 && c <= 0xA7) || c == 0xAF || (c >= 0xB1 && c <= 0xB7);
}

// Applies f to each of the four bytes, alpha included. The inner mask keeps a result above 255
// from spilling into the next channel.
uint32_t MapChannels(uint32_t colour, uint32_t (*f)(uint32_t)) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        out |= (f((colour >> shift) & 0xFF) & 0xFF) << shift;
    }
    return out;
}

// The typewriter effect of a character limit: the last three characters it lets through fade in towards white.
uint32_t LimitColour(uint32_t colour, uint32_t n, uint32_t limit) {
    // n counts drawn characters from 1. With a limit of 10, characters 1 to 7 keep their colour, 8
    // goes a third of the way to white, 9 two thirds, and 10 is opaque white. A channel of 0
    // becomes 84, then 169, then 255.
    if (n == limit) {
        return 0xFFFFFFFFu;
    }
    if (limit >= 1 && n == limit - 1) {
        return MapChannels(colour, [](uint32_t c) { return (c + 510) * 85 >> 8; });
    }
    if (limit >= 2 && n == limit - 2) {
        return MapChannels(colour, [](uint32_t c) { return (2 * c + 255) * 85 >> 8; });
    }
    return colour;
}

// GlyphFor returns this by reference, so it has to outlive the call.
const FontGlyph kEmptyGlyph{};

} // namespace

std::u16string WidenText(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text) {
        // The step through uint8_t stops sign extension where char is signed: 0xE9 must become
        // 0x00E9, not 0xFFE9.
        wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
    }
    return wide;
}

CBitmapFont::CBitmapFont() = default;

// The renderer, texture index, scale and line metrics stay as they are; clearing usable_ is what
// makes Measure and Draw return early.
void CBitmapFont::Free() {
    usable_ = false;
    map_.clear();
    map_.shrink_to_fit();
    glyphs_.clear();
    glyphs_.shrink_to_fit();
    highestMapped_ = 0;
    firstCharacter_ = lastCharacter_ = 0;
}

bool CBitmapFont::ParseMetrics(IFontRenderer* renderer, int32_t textureIndex, const void* block, size_t length) {
    renderer_ = renderer;
    textureIndex_ = textureIndex;
    Free();
    // Free does not touch these four values, so they are set back here; otherwise a refused block
    // would leave the previous font's metrics in place.
    lineHeight_ = kDefaultLineHeight;
    lineSpacing = kDefaultLineHeight;
    topOffset_ = 0.0f;
    unusedValue_ = 0.0f;
    if (block == nullptr) {
        return false;
    }
    platform::ByteReader in(block, length);
    uint32_t type = 0;
    if (!in.U32(type)) {
        return false;
    }
    bool ok = false;
    switch (type) {
    case 4:
        ok = ParseType4(in);
        break;
    case 5:
        ok = ParseType5(in);
        break;
    default:
        break;
    }
    if (!ok) {
        Free();
        return false;
    }
    usable_ = true;
    return true;
}

bool CBitmapFont::ParseType5(platform::ByteReader& in) {
    float height = 0, top = 0, unused = 0, spacing = 0;
    uint16_t highest = 0;
    if (!in.F32(height) || !in.F32(top) || !in.F32(unused) || !in.F32(spacing) || !in.U16(highest)) {
        return false;
    }
    if (!std::isfinite(height) || !std::isfinite(top) || !std::isfinite(spacing)) {
        return false;
    }
    std::vector<uint16_t> map;
    int32_t count = 0;
    // One entry for each code from 0 to highest inclusive, so a highest of 0xFFFF asks for 65536
    // entries.
    if (!in.Array(static_cast<uint64_t>(highest) + 1, map) || !in.I32(count)) {
        return false;
    }
    // Glyph 0 stands in for every unmapped character, so a font without it cannot draw.
    if (count <= 0 || !in.Fits(static_cast<uint64_t>(count), kGlyphRecordBytes)) {
        return false;
    }
    // GlyphFor indexes glyphs_ with a map entry unchecked, so an entry outside the glyph table has
    // to refuse the font here.
    for (const uint16_t glyph : map) {
        if (glyph >= count) {
            return false;
        }
    }
    std::vector<FontGlyph> glyphs(static_cast<size_t>(count));
    for (FontGlyph& glyph : glyphs) {
        if (!ReadGlyph(in, glyph)) {
            return false;
        }
    }
    // Nothing can fail from here on, so a refused block never leaves the font half filled.
    lineHeight_ = height;
    topOffset_ = top;
    unusedValue_ = unused;
    lineSpacing = spacing;
    highestMapped_ = highest;
    map_ = std::move(map);
    glyphs_ = std::move(glyphs);
    return true;
}

bool CBitmapFont::ParseType4(platform::ByteReader& in) {
    // The header after the type: line height, texture width and height, a word not used, the first and last
    // character, a word not used.
    uint32_t height = 0, textureWidth = 0, textureHeight = 0;
    uint16_t first = 0, last = 0;
    if (!in.U32(height) || !in.U32(textureWidth) || !in.U32(textureHeight) || !in.Skip(4) || !in.U16(first) ||
        !in.U16(last) || !in.Skip(4)) {
        return false;
    }
    // The order of first and last keeps the glyph count positive, and the texture sizes are
    // divisors further down.
    if (last < first || last == 0xFFFF || textureWidth == 0 || textureHeight == 0) {
        return false;
    }
    const size_t count = static_cast<size_t>(last - first) + 1;
    if (!in.Fits(count, kGlyphRecordBytes)) {
        return false;
    }
    // Codes below first keep the vector's initial 0 and so draw glyph 0. With first 32 and last
    // 126 there are 95 glyphs, and code 65 maps to glyph 33.
    std::vector<uint16_t> map(static_cast<size_t>(last) + 1);
    for (uint32_t i = first; i <= last; ++i) {
        map[i] = static_cast<uint16_t>(i - first);
    }
    // Glyph rectangles are stored a texel short of the neighbouring cell; widen them to their real extent.
    const float w = static_cast<float>(textureWidth);
    const float h = static_cast<float>(textureHeight);
    // For a texture 256 wide the factor is 255/256, so a coordinate of 1.0 moves in by one texel
    // to 0.99609375.
    const float uScale = (w - 1.0f) / w;
    const float vScale = (h - 1.0f) / h;
    std::vector<FontGlyph> glyphs(count);
    for (FontGlyph& g : glyphs) {
        if (!ReadGlyph(in, g)) {
            return false;
        }
        g.width += 1;
        g.left *= uScale;
        g.right *= uScale;
        g.top *= vScale;
        g.bottom *= vScale;
    }
    lineSpacing = static_cast<float>(height);
    // Quads are one pixel taller than the step between lines: a stored height of 20 gives a
    // spacing of 20 and a line height of 21.
    lineHeight_ = static_cast<float>(height) + 1.0f;
    highestMapped_ = last;
    firstCharacter_ = first;
    lastCharacter_ = last;
    map_ = std::move(map);
    glyphs_ = std::move(glyphs);
    return true;
}

const FontGlyph& CBitmapFont::GlyphFor(uint32_t character) const {
    if (glyphs_.empty()) {
        return kEmptyGlyph;
    }
    if (character > highestMapped_ || character >= map_.size()) {
        return glyphs_[0];
    }
    return glyphs_[map_[character]];
}

bool CBitmapFont::Measure(std::u16string_view text, float& width, float& height, bool stopAtLineBreak) const {
    width = 0.0f;
    height = 0.0f;
    if (!usable_) {
        return true;
    }
    float lineWidth = 0.0f;
    // Holds the bottom of the current line; it reaches height only once a character has been
    // handled, so empty text measures 0 by 0.
    float lineBottom = lineHeight_;
    for (char16_t c : text) {
        if (c == 0) {
            break;
        }
        if (c == u'\n') {
            if (stopAtLineBreak) {
                break;
            }
            lineWidth = 0.0f;
            lineBottom += lineSpacing;
        } else {
            const FontGlyph& g = GlyphFor(c);
            // This is the pen step that Draw makes, not the quad's width, so a last glyph wider
            // than its advance sticks out of the measured size.
            lineWidth += static_cast<float>(g.xOffset + g.advance);
        }
        // Runs for line breaks too: with line height and spacing both 36, "A\n" measures 72 high
        // before scaling.
        width = std::max(width, lineWidth);
        height = std::max(height, lineBottom);
    }
    width *= xScale_;
    height *= yScale_;
    return true;
}

bool CBitmapFont::MeasureText(std::string_view text, float& width, float& height, bool stopAtLineBreak) const {
    return Measure(WidenText(text), width, height, stopAtLineBreak);
}

void CBitmapFont::DrawGlyph(const FontGlyph& g, float x0, float y0, float width, float height, uint32_t colour) {
    const float x1 = x0 + width;
    const float y1 = y0 + height;
    // The corners run bottom left, top left, top right, bottom right, as the fan 0 1 2, 0 2 3
    // needs. Slant shifts the top edge only, in pixels, which leans the glyph.
    staging_[0] = FontVertex{x0, y1, 0.0f, 1.0f, colour, g.left, g.bottom};
    staging_[1] = FontVertex{x0 + slant, y0, 0.0f, 1.0f, colour, g.left, g.top};
    staging_[2] = FontVertex{x1 + slant, y0, 0.0f, 1.0f, colour, g.right, g.top};
    staging_[3] = FontVertex{x1, y1, 0.0f, 1.0f, colour, g.right, g.bottom};
    renderer_->DrawGlyphQuad(staging_);
}

bool CBitmapFont::Draw(float x, float y, uint32_t colour, std::u16string_view text, uint32_t flags, float maxWidth) {
    if (!usable_ || renderer_ == nullptr) {
        return true;
    }
    renderer_->BeginGlyphs(textureIndex_, kTextRenderModeBits | blendType);
    y -= topOffset_;
    penX = std::floor(x);
    penY = std::floor(y);
    const float top = penY;
    const FontGlyph& dot = GlyphFor(u'.');
    const float ellipsisWidth = 3.0f * static_cast<float>(dot.xOffset + dot.advance) * xScale_;
    float w = 0.0f, h = 0.0f;
    bool truncated = (flags & TextDrawFlags::Truncated) != 0;
    // Only the first line is measured. If it fits, or maxWidth is not positive, truncation is
    // switched off for the whole text.
    if (truncated && (maxWidth <= 0.0f || (Measure(text, w, h, true), w <= maxWidth))) {
        truncated = false;
    }
    if (flags & TextDrawFlags::YCentred) {
        Measure(text, w, h, false);
        penY = std::floor(top - h * 0.5f);
    }
    const bool aligned = (flags & (TextDrawFlags::Right | TextDrawFlags::XCentred)) != 0;
    const float texelOffset = renderer_->AlternativeTexelOffset() ? -1.0f / 32.0f : -0.5f;
    const float quadHeight = yScale_ * lineHeight_;
    uint32_t drawn = 0;
    bool lineStart = true;
    bool cut = false;
    for (size_t i = 0; i < text.size() && text[i] != 0 && drawn < characterLimit; ++i) {
        const char16_t c = text[i];
        if (lineStart && aligned) {
            Measure(text.substr(i), w, h, true);
            penX = (flags & TextDrawFlags::XCentred) ? std::floor(x - w * 0.5f) : std::floor(x - w);
        }
        lineStart = false;
        if (c == u'\n') {
            penX = x;
            penY += yScale_ * lineSpacing;
            lineStart = true;
            continue;
        }
        // Line breaks have already been passed over, so they do not count towards the character
        // limit.
        ++drawn;
        const FontGlyph& g = GlyphFor(c);
        const float a = static_cast<float>(g.xOffset) * xScale_;
        const float b = static_cast<float>(g.width) * xScale_;
        const float advance = static_cast<float>(g.advance) * xScale_;
        // Keeps room for the dots before drawing the glyph: with x = 0, maxWidth = 100 and dots 12
        // wide, the first glyph reaching past 88 ends the text.
        if (truncated && slant + penX + a + b + ellipsisWidth > x + maxWidth) {
            cut = true;
            break;
        }
        const float x0 = penX + a + texelOffset;
        const float y0 = penY - 0.5f;
        // The same sum as in Measure, so drawn lines match their alignment. The texel offset stays
        // out of the pen, or it would add up from glyph to glyph.
        penX += a + advance;
        uint32_t glyphColour = LimitColour(colour, drawn, characterLimit);
        if (IsPictureCharacter(c)) {
            // Keeps the alpha from LimitColour, so under a character limit only the opacity of a
            // picture changes.
            glyphColour = (glyphColour & 0xFF000000u) | 0x00CFCFCFu;
        }
        DrawGlyph(g, x0, y0, b, quadHeight, glyphColour);
    }
    // This run must end before the ellipsis is drawn, as that Draw begins and ends its own. It
    // passes no Truncated flag, so the recursion stops after one level.
    renderer_->EndGlyphs();
    if (cut) {
        // The ellipsis sits on the line it ends: its own draw takes the top offset off again.
        Draw(penX, penY + topOffset_, colour, u"...", TextDrawFlags::Left, 0.0f);
    }
    return true;
}

bool CBitmapFont::DrawText(float x, float y, uint32_t colour, std::string_view text, uint32_t flags, float maxWidth) {
    // A local copy, so replacing the quotes leaves the caller's text alone.
    std::u16string wide = WidenText(text);
    for (char16_t& c : wide) {
        switch (c) {
        case 0x84:
        case 0x93:
        case 0x94:
            c = u'"';
            break;
        case 0x91:
            c = u'`';
            break;
        case 0x92:
            c = u'\'';
            break;
        default:
            break;
        }
    }
    return Draw(x, y, colour, wide, flags, maxWidth);
}

bool CBitmapFont::DrawTextAtLastPos(uint32_t colour, std::string_view text, uint32_t flags, float maxWidth) {
    // The pen already has the top offset taken off; the new draw takes it off again, so give it back to stay on
    // the line that the previous text ended on.
    return DrawText(penX, penY + topOffset_, colour, text, flags, maxWidth);
}

} // namespace render
