#pragma once
// CBitmapFont: the one text renderer of the game. A font is a texture with all its glyph images plus a metrics
// block (".abc") giving each glyph's rectangle in that texture and its advance. Each character becomes one quad
// already in screen coordinates, handed to the device as soon as it is built rather than batched.
//
// Owners: the render device (its two built-in fonts) and the menu manager (fonts by name); everybody else
// borrows a font from one of them. Callers change the per-draw state (blend type, scale, character limit) just
// before a draw and usually set it back afterwards; the pen position is left where the last draw ended.
//
// Metrics blocks may come from downloaded packs, so ParseMetrics checks every count and offset against the
// block's length and refuses a block that does not fit; a font whose parse failed measures and draws nothing.
//
// Game thread only; draws of one font must not overlap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/bytereader.h"

namespace render {

// A vertex of the device's pre-transformed format XYZRHW | DIFFUSE | TEX1.
struct FontVertex {
    float x, y, z;
    float rhw;
    uint32_t colour; // ARGB
    float u, v;
};
static_assert(sizeof(FontVertex) == 28, "glyph vertices are sent with a stride of 28 bytes");

// What a font needs of the render device. The device implements it; tests record the calls.
class IFontRenderer {
public:
    virtual ~IFontRenderer() = default;

    // The registry index of the texture of that name, loaded through the current search path when it is not
    // registered yet; -1 when it cannot be loaded.
    virtual int32_t LoadFontTexture(const std::string& name) = 0;
    // Prepares a run of glyph quads: stage 0 without mip filtering and with the texture bound, the render mode
    // word (texture-stage preset 0, no texture animation), the vertex format XYZRHW | DIFFUSE | TEX1 and the
    // primitive type triangle fan.
    virtual void BeginGlyphs(int32_t textureIndex, uint32_t renderMode) = 0;
    // Draws one glyph at once: the four vertices as a fan of two triangles (0 1 2, 0 2 3), stride 28 bytes.
    virtual void DrawGlyphQuad(const FontVertex (&quad)[4]) = 0;
    // Back to triangle lists and the device's texture filtering with linear mip filtering on stage 0.
    virtual void EndGlyphs() = 0;
    // The device's alternative texel-offset flag: glyph quads then move by -1/32 pixel instead of -0.5.
    virtual bool AlternativeTexelOffset() const = 0;
};

// How Draw places text on its x and y.
struct TextDrawFlags {
    enum : uint32_t {
        Left = 0,
        Right = 1,     // every line ends at x
        XCentred = 2,  // every line is centred on x (wins over Right)
        YCentred = 4,  // the whole text is centred on y
        Truncated = 8, // a first line wider than the maximum width is cut and ends in "..."
        FullCentred = XCentred | YCentred,
    };
};

// Where a glyph lies in the texture and how it moves the pen. The block stores it in 24 bytes: four f32 (left u,
// top v, right u, bottom v), then four i16 (x offset, width, advance, one not read). The integers are held in
// 32 bits here, so the type-4 widening of a glyph cannot overflow.
struct FontGlyph {
    float left = 0, top = 0, right = 0, bottom = 0;
    int32_t xOffset = 0; // from the pen to the quad's left edge, in pixels
    int32_t width = 0;   // of the quad, in pixels
    int32_t advance = 0; // counted from the pen plus the x offset
};

class CBitmapFont {
public:
    static constexpr uint32_t kNoCharacterLimit = 0xFFFFFFFFu;
    // The render mode of every glyph: lighting, z-write and z-test off, plus the blend type.
    static constexpr uint32_t kTextRenderModeBits = 0xE0000000u;

    CBitmapFont();
    CBitmapFont(const CBitmapFont&) = delete;
    CBitmapFont& operator=(const CBitmapFont&) = delete;

    // Loads the glyph texture by name through the renderer, then reads the file of the same name followed by
    // ".abc" whole through the file manager and parses it. False, without a message, when the texture or the
    // file cannot be had, or when the block is refused.
    bool Load(IFontRenderer* renderer, const std::string& textureName);
    // Keeps the renderer and texture index, forgets a block parsed before, copies what it needs from the block
    // (the caller keeps its buffer) and parses it. True for a well-formed block of type 4 or 5; false for any
    // other type and for a block whose fields do not fit its length, after which the font draws nothing.
    bool ParseMetrics(IFontRenderer* renderer, int32_t textureIndex, const void* block, size_t length);
    // Forgets the parsed glyphs and map; the font draws nothing until the next parse.
    void Free();
    bool IsUsable() const { return usable_; }

    void SetScale(float x, float y) {
        xScale_ = x;
        yScale_ = y;
    }

    // The scaled size of the text up to its first zero. A line break starts a new line one line spacing
    // lower; with stopAtLineBreak the measure ends at the first one. Always true.
    bool Measure(std::u16string_view text, float& width, float& height, bool stopAtLineBreak) const;
    // Measure of 8-bit text, each byte taken as the character of the same code.
    bool MeasureText(std::string_view text, float& width, float& height, bool stopAtLineBreak) const;

    // x, y (screen pixels) is the text's top-left corner, or its alignment point when the flags align it.
    // maxWidth is read only with TextDrawFlags::Truncated. Always true; an unusable font draws nothing.
    bool Draw(float x, float y, uint32_t colour, std::u16string_view text, uint32_t flags, float maxWidth);
    // Draw of 8-bit text; the typographic quotes 0x84, 0x93, 0x94 become '"', 0x91 '`' and 0x92 '\''.
    bool DrawText(float x, float y, uint32_t colour, std::string_view text, uint32_t flags, float maxWidth);
    // DrawText at the pen position, so that the text continues where the previous draw ended.
    bool DrawTextAtLastPos(uint32_t colour, std::string_view text, uint32_t flags, float maxWidth);

    float LineHeight() const { return lineHeight_; }
    float TopOffset() const { return topOffset_; }
    float UnusedHeaderValue() const { return unusedValue_; }
    float XScale() const { return xScale_; }
    float YScale() const { return yScale_; }
    int32_t TextureIndex() const { return textureIndex_; }
    void SetTextureIndex(int32_t index) { textureIndex_ = index; }
    uint32_t HighestMappedCharacter() const { return highestMapped_; }
    uint16_t FirstCharacter() const { return firstCharacter_; }
    uint16_t LastCharacter() const { return lastCharacter_; }
    size_t GlyphCount() const { return glyphs_.size(); }
    // The glyph drawn for a character: glyph 0 for characters above the map or mapped to 0.
    const FontGlyph& GlyphFor(uint32_t character) const;

    // Set by callers around their draws.
    uint32_t blendType = 0;
    uint32_t characterLimit = kNoCharacterLimit;
    float lineSpacing = 36.0f;
    float slant = 0.0f;
    float penX = 0.0f;
    float penY = 0.0f;

private:
    // The block after its type word.
    bool ParseType5(platform::ByteReader& in);
    bool ParseType4(platform::ByteReader& in);
    void DrawGlyph(const FontGlyph& glyph, float x0, float y0, float width, float height, uint32_t colour);

    IFontRenderer* renderer_ = nullptr;
    int32_t textureIndex_ = 0;
    bool usable_ = false;
    float lineHeight_ = 36.0f;
    float topOffset_ = 0.0f;
    float unusedValue_ = 0.0f;
    float xScale_ = 1.0f;
    float yScale_ = 1.0f;
    std::vector<uint16_t> map_;   // glyph number by character code
    uint32_t highestMapped_ = 0;  // characters above it use glyph 0
    uint16_t firstCharacter_ = 0; // type 4 only
    uint16_t lastCharacter_ = 0;
    std::vector<FontGlyph> glyphs_;
    FontVertex staging_[4] = {}; // the quad being sent; reused by every glyph so drawing never allocates
};

// 8-bit text widened byte for byte (Latin-1), as MeasureText and DrawText read it.
std::u16string WidenText(std::string_view text);

} // namespace render
