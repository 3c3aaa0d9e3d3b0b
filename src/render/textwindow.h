#pragma once
// Text windows: 2D text panels that scripts put over a running level. They live under the level's user-interface
// node and are set up by their own commands; each frame the level draws the visible ones with DrawClipped, which
// keeps every glyph inside the window's rectangle.
//   - CBaseWindow ("cbasewindow"): just a rectangle, with position and size, a background colour and, if set, a
//     background texture.
//   - CTabWindow ("ctabwindow"): a grid of text cells with optional grid lines.
//   - CTextWindow ("ctextwindow"): a ring of lines that show for a while after their last text and then fade
//     out; the multiplayer message log is one.
// Text is drawn with the render device's statistics font, looked up at every draw (so a device that goes away
// leaves no stale pointer behind). Arguments come from scripts, so every size is bounded: a grid has at most
// MaxGridSide rows and columns, a ring MaxLines lines, a cell or line MaxTextLength characters; longer text is
// cut, and a current cell left outside a grid made smaller is clamped into it before it is written.
// Game thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base.h"
#include "core/commandprototype.h"
#include "platform/gfx/gfxtypes.h"

namespace render {

class CBitmapFont;

class CBaseWindow : public core::CBase {
public:
    static constexpr uint32_t DefaultBackColor = 0x80202020u;

    // Draws the window (Draw) clipped to its rectangle: with a ready render device the viewport is the rectangle,
    // clipped to the screen's viewport, for the draw and the screen's again afterwards. False (nothing drawn) when
    // the window is hidden, has no size or lies entirely off the screen.
    bool DrawClipped(float dt);
    // The window's rectangle clipped to the screen's viewport, as a viewport; false when hidden, without a size or
    // entirely off the screen.
    bool ClipRect(const platform::gfx::Viewport& screen, platform::gfx::Viewport& out) const;
    // The background: a screen quad over the rectangle in the back colour (none when it is 0), with the back
    // texture when there is one.
    virtual void Draw(float dt);

    // The index of a registry texture, 0 for none (a negative one counts as none); the texture rectangle
    // becomes the whole texture.
    void SetBackTexture(int index);
    // The texture rectangle in texels, turned into texture coordinates by the texture's size.
    void SetBackTextureRect(float u, float v, float du, float dv);

    int32_t x = 0, y = 0, width = 0, height = 0;
    float texU = 0, texV = 0, texDU = 0, texDV = 0;
    uint32_t backColor = DefaultBackColor;
    int32_t backTexture = 0;
    bool show = true;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

protected:
    // The font text windows draw with; null without a render device or font.
    static CBitmapFont* Font();
};

// Cell alignments, which are also the font's draw flags.
enum TextAlign : uint32_t { AlignLeft = 0, AlignRight = 1, AlignCentre = 2 };

struct TextCell {
    std::string text;
    uint32_t color = 0;
    uint32_t align = AlignLeft;
};

class CTabWindow final : public CBaseWindow {
public:
    static constexpr int32_t MaxGridSide = 64;
    static constexpr size_t MaxTextLength = 255;

    CTabWindow();
    void Draw(float dt) override;

    // rows x columns empty cells, each side clamped to 1..MaxGridSide.
    void SetGrid(int32_t rowCount, int32_t columnCount);
    // The current cell; a row or column beyond the last (a negative one counts as beyond) selects the last.
    void SetTab(int32_t row, int32_t column);
    // Writes the current cell with the text colour and alignment.
    void Print(std::string_view text);
    // Writes the cell chosen as SetTab chooses it; the current cell stays.
    void TabPrint(std::string_view text, int32_t row, int32_t column);
    const TextCell& Cell(int32_t row, int32_t column) const;
    void RebuildCells();

    std::vector<TextCell> cells;
    uint32_t textColor = 0xFFFFFFFFu;
    uint32_t textAlign = AlignLeft;
    int32_t rows = 1, columns = 1;
    int32_t curRow = 0, curColumn = 0;
    bool showGrid = false;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

struct TextLine {
    std::string text;
    uint32_t color = 0;
    float remaining = 0; // seconds the line still shows
};

class CTextWindow final : public CBaseWindow {
public:
    static constexpr int32_t MaxLines = 256;
    static constexpr size_t MaxTextLength = 255;

    CTextWindow();
    void Draw(float dt) override;

    // count lines (clamped to 1..MaxLines), all empty; the current line is the last.
    void SetLineCount(int32_t count);
    // Prints the first `length` characters of the text: every line break but a final one starts a new line; a
    // final one makes the next print start a new line. Each line shows for showTime + fadeTime after its last
    // text.
    void Print(std::string_view text, size_t length);
    void Print(std::string_view text) { Print(text, text.size()); }
    // The colour a line is drawn with for its remaining time: full, then fading to transparent.
    uint32_t FadedColor(const TextLine& line) const;
    // The line `i` counting from the oldest.
    const TextLine& Line(int32_t i) const;

    std::vector<TextLine> lines;
    int32_t lineCount = 1;
    int32_t firstLine = 0;
    int32_t currentLine = 0;
    uint32_t textColor = 0xFFFFFFFFu;
    float fadeTime = 1.0f;
    float showTime = 3.0f;
    bool newLinePending = false;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    void Append(std::string_view piece);
    void NewLine();
};

} // namespace render
