#include "fontatlas.h"

#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "app/codepage.h"
#include "support/abcwriter.h"

namespace fontgen {
namespace {

constexpr uint32_t kHighestCharacter = 255;
constexpr uint32_t kMaxAtlasHeight = 1024;

// One glyph as the metrics block stores it, with its cell in the atlas.
struct Glyph {
    uint32_t x = 0, y = 0;         // top left of the cell in the atlas
    int32_t width = 0;             // of the cell and quad; 0 draws nothing
    int32_t xOffset = 0;           // from the pen to the cell
    int32_t penAdvance = 0;        // how far the pen moves in all
    std::vector<uint8_t> coverage; // width x cell height, row by row; empty for symbols
    int symbol = 0;                // the character of a drawn symbol, else 0
};

// The Unicode code point of a Windows-1252 byte; 0 for the five bytes the code page leaves unassigned.
uint32_t CodePoint(uint8_t byte) {
    const std::string utf8 = app::Windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
    const auto* u = reinterpret_cast<const uint8_t*>(utf8.data());
    uint32_t cp = u[0];
    if (utf8.size() == 2) {
        cp = (u[0] & 0x1Fu) << 6 | (u[1] & 0x3Fu);
    } else if (utf8.size() == 3) {
        cp = (u[0] & 0x0Fu) << 12 | (u[1] & 0x3Fu) << 6 | (u[2] & 0x3Fu);
    }
    return cp >= 0x80 && cp < 0xA0 ? 0 : cp;
}

bool IsSymbolCharacter(uint32_t c) {
    return (c >= 0xA2 && c <= 0xA7) || c == 0xAF || (c >= 0xB1 && c <= 0xB7);
}

// Renders the character into a glyph whose cell is the font's line height tall with the baseline at `baseline`.
bool RenderGlyph(FT_Face face, uint32_t codePoint, uint32_t cellHeight, int32_t baseline, Glyph& glyph) {
    if (FT_Get_Char_Index(face, codePoint) == 0 ||
        FT_Load_Char(face, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.penAdvance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    if (bitmap.width == 0 || bitmap.rows == 0) {
        return true;
    }
    // A transparent column on either side keeps scaled (filtered) glyphs from being cut at their edges.
    glyph.width = static_cast<int32_t>(bitmap.width) + 2;
    glyph.xOffset = slot->bitmap_left - 1;
    glyph.coverage.assign(static_cast<size_t>(glyph.width) * cellHeight, 0);
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
        const int32_t y = baseline - slot->bitmap_top + static_cast<int32_t>(row);
        if (y < 0 || y >= static_cast<int32_t>(cellHeight)) {
            continue;
        }
        const uint8_t* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
        for (uint32_t col = 0; col < bitmap.width; ++col) {
            glyph.coverage[static_cast<size_t>(y) * glyph.width + col + 1] = src[col];
        }
    }
    return true;
}

} // namespace

bool BuildFont(const FontStyle& style, BuiltFont& out, std::string& error) {
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        error = "cannot start FreeType";
        return false;
    }
    FT_Face face;
    if (FT_New_Face(library, style.fontFile.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        error = "cannot read the font " + style.fontFile;
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, style.pixelSize);
    const int32_t ascent = static_cast<int32_t>((face->size->metrics.ascender + 32) >> 6);
    const int32_t descent = static_cast<int32_t>((-face->size->metrics.descender + 32) >> 6);
    const int32_t cellHeight = static_cast<int32_t>(style.lineHeight);
    const int32_t baseline = (cellHeight - ascent - descent) / 2 + ascent;

    // Glyph 0 stands for every character the font does not have and draws nothing; glyph 1 is the space.
    std::vector<Glyph> glyphs(2);
    std::vector<uint16_t> map(kHighestCharacter + 1, 0);
    RenderGlyph(face, ' ', style.lineHeight, baseline, glyphs[1]);
    map[' '] = 1;
    map[0xA0] = 1; // the no-break space
    for (uint32_t c = 33; c <= kHighestCharacter; ++c) {
        const uint32_t cp = CodePoint(static_cast<uint8_t>(c));
        if (c == 0x7F || c == 0xA0 || cp == 0) {
            continue;
        }
        Glyph glyph;
        if (style.symbols && IsSymbolCharacter(c)) {
            glyph.width = cellHeight;
            glyph.penAdvance = cellHeight;
            glyph.symbol = static_cast<int>(c);
        } else if (!RenderGlyph(face, cp, style.lineHeight, baseline, glyph)) {
            continue;
        }
        map[c] = static_cast<uint16_t>(glyphs.size());
        glyphs.push_back(std::move(glyph));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Shelf packing in character order, one texel between cells.
    uint32_t x = 0, y = 0;
    for (Glyph& g : glyphs) {
        if (g.width == 0) {
            continue;
        }
        if (x + static_cast<uint32_t>(g.width) > style.atlasWidth) {
            x = 0;
            y += style.lineHeight + 1;
        }
        g.x = x;
        g.y = y;
        x += static_cast<uint32_t>(g.width) + 1;
    }
    const uint32_t used = y + style.lineHeight;
    uint32_t height = 4;
    while (height < used) {
        height *= 2;
    }
    if (height > kMaxAtlasHeight) {
        error = "the glyphs do not fit the atlas";
        return false;
    }

    out.atlas = Canvas(style.atlasWidth, height, 0x00FFFFFFu);
    for (const Glyph& g : glyphs) {
        if (g.symbol != 0) {
            PaintSymbol(out.atlas, g.x, g.y, style.lineHeight, static_cast<uint8_t>(g.symbol));
            continue;
        }
        for (uint32_t row = 0; row < style.lineHeight && !g.coverage.empty(); ++row) {
            for (int32_t col = 0; col < g.width; ++col) {
                const uint32_t alpha = g.coverage[static_cast<size_t>(row) * g.width + col];
                out.atlas.pixels[static_cast<size_t>(g.y + row) * style.atlasWidth + g.x + col] =
                    alpha << 24 | 0x00FFFFFFu;
            }
        }
    }

    testsupport::AbcType5 metrics;
    metrics.lineHeight = static_cast<float>(style.lineHeight);
    metrics.topOffset = style.topOffset;
    metrics.unused = style.unusedValue;
    metrics.lineSpacing = style.lineSpacing;
    metrics.map = std::move(map);
    const float w = static_cast<float>(style.atlasWidth), h = static_cast<float>(height);
    for (const Glyph& g : glyphs) {
        metrics.glyphs.push_back(testsupport::AbcGlyph{static_cast<float>(g.x) / w, static_cast<float>(g.y) / h,
                                                       static_cast<float>(g.x + static_cast<uint32_t>(g.width)) / w,
                                                       static_cast<float>(g.y + style.lineHeight) / h,
                                                       static_cast<int16_t>(g.xOffset), static_cast<int16_t>(g.width),
                                                       static_cast<int16_t>(g.penAdvance - g.xOffset)});
    }
    out.metrics = testsupport::WriteAbc(metrics);
    return true;
}

} // namespace fontgen
