// Text windows through their script commands, on the null graphics device.
#include <gtest/gtest.h>

#include <string>

#include "render/renderfixture.h"
#include "render/textwindow.h"

namespace {

using render::CBaseWindow;
using render::CTabWindow;
using render::CTextWindow;

// Drives text windows the way a script does: a command creates the window, the object is looked up
// by its path, further commands change it, and the tests read its fields. Where commands do not
// reach, the tests call the window's C++ methods directly, as for clipping, printing and fading.
// Drawing is judged by the viewport seen during the draw, by the draws the null device recorded,
// or by the colour a line has left after some seconds.
class TextWindows : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        Create();
    }
    // The cast is not checked at run time: it holds because the command has just made a window of
    // this type under this path. A failed lookup stays null through the cast, so a test can assert
    // on it.
    CTabWindow* Tab() {
        Ok("create ctabwindow /tab");
        return static_cast<CTabWindow*>(objects().Lookup("/tab"));
    }
    CTextWindow* Text() {
        Ok("create ctextwindow /log");
        return static_cast<CTextWindow*>(objects().Lookup("/log"));
    }
};

TEST_F(TextWindows, TheBaseCommandsSetTheRectangleColourAndVisibility) {
    Ok("create cbasewindow /panel");
    auto* w = static_cast<CBaseWindow*>(objects().Lookup("/panel"));
    ASSERT_NE(w, nullptr);
    // The top byte is alpha, so a new window starts with a dark grey that is about half
    // transparent (0x80 of 0xFF).
    EXPECT_EQ(w->backColor, 0x80202020u);
    EXPECT_TRUE(w->show);
    Ok("/panel.setpos 10 20");
    Ok("/panel.setsize 100 50");
    Ok("/panel.setbackcolor 0");
    Ok("/panel.show 0");
    EXPECT_EQ(w->x, 10);
    EXPECT_EQ(w->height, 50);
    EXPECT_EQ(w->backColor, 0u);
    EXPECT_FALSE(w->show);
    Ok("/panel.setbacktex missingtexture");
    EXPECT_EQ(w->backTexture, 0) << "a texture that does not load leaves none";
    w->SetBackTexture(2); // the loading sheet, 256 x 256
    uint32_t tw, th;
    ASSERT_TRUE(device->Textures().GetTextureSize(2, tw, th));
    // The rectangle is given in texels and stored as fractions of the texture's size: on the 256 x
    // 256 sheet, 64 becomes 0.25 and 128 becomes 0.5.
    Ok("/panel.setbacktexrect 0 64 128 64");
    EXPECT_FLOAT_EQ(w->texV, 64.0f / static_cast<float>(th));
    EXPECT_FLOAT_EQ(w->texDU, 128.0f / static_cast<float>(tw));
}

// A window that notes the viewport it is drawn in.
class ProbeWindow : public CBaseWindow {
public:
    void Draw(float) override {
        // Read inside the draw, because DrawClipped puts the old viewport back before it returns.
        render::GetRenderDevice()->Transforms().GetViewport(seen);
        ++draws;
    }
    platform::gfx::Viewport seen;
    int draws = 0;
};

TEST_F(TextWindows, AWindowDrawsInItsRectangleClippedToTheScreenAndTheViewportComesBack) {
    ProbeWindow w;
    // The width and height have not been set yet, so there is no area to draw and Draw is not
    // called.
    EXPECT_FALSE(w.DrawClipped(0)) << "no size";
    w.width = 100;
    w.height = 40;
    w.show = false;
    EXPECT_FALSE(w.DrawClipped(0));
    w.show = true;
    platform::gfx::Viewport before;
    device->Transforms().GetViewport(before);
    // The window spans 600 to 700, of which only 600 to 640 is on the screen: 40 of its 100
    // pixels.
    w.x = 600; // partly off the 640 x 480 screen
    ASSERT_TRUE(w.DrawClipped(0));
    EXPECT_EQ(w.draws, 1);
    EXPECT_EQ(w.seen.x, 600u);
    EXPECT_EQ(w.seen.width, 40u) << "clipped at the screen's edge";
    platform::gfx::Viewport after;
    device->Transforms().GetViewport(after);
    EXPECT_EQ(after, before);

    w.x = 700; // entirely off it
    // With nothing left after clipping, the call reports false, skips Draw and leaves the viewport
    // as it was.
    EXPECT_FALSE(w.DrawClipped(0));
    EXPECT_EQ(w.draws, 1);
    device->Transforms().GetViewport(after);
    EXPECT_EQ(after, before);

    // The rectangle alone, against a screen of its own.
    platform::gfx::Viewport rect;
    // The window spans -20 to 80 by 10 to 50. Cut to the 50 x 30 screen this leaves 0 to 50 by 10
    // to 30, hence the width 50 and the height 20.
    w.x = -20;
    w.y = 10;
    ASSERT_TRUE(w.ClipRect(platform::gfx::Viewport{0, 0, 50, 30, 0.0f, 1.0f}, rect));
    EXPECT_EQ(rect, (platform::gfx::Viewport{0, 10, 50, 20, 0.0f, 1.0f}));
}

TEST_F(TextWindows, HiddenEmptyOrColourlessWindowsDrawNothing) {
    Ok("create cbasewindow /panel");
    auto* w = static_cast<CBaseWindow*>(objects().Lookup("/panel"));
    w->width = 100;
    w->height = 40;
    ASSERT_TRUE(device->BeginScene(0));
    // Forget earlier draws, so that the counts below belong to this window alone.
    gfx->ClearDraws();
    w->backColor = 0;
    w->SetBackTexture(2);
    w->Draw(0);
    EXPECT_TRUE(gfx->Draws().empty()) << "back colour 0 draws no background, even with a texture";
    w->backColor = 0xFF000000u;
    w->Draw(0);
    EXPECT_EQ(gfx->Draws().size(), 1u);
    device->EndScene();
}

TEST_F(TextWindows, TheGridClampsItsSizeAndTheCurrentCell) {
    CTabWindow* t = Tab();
    ASSERT_NE(t, nullptr);
    // The arguments are rows, then columns. Zero rows becomes one, so the grid keeps at least one
    // cell.
    Ok("/tab.setgrid 0 5");
    EXPECT_EQ(t->rows, 1);
    EXPECT_EQ(t->columns, 5);
    // In a grid of 1 x 5 the last cell is (0, 4), and a position past the end stops there.
    Ok("/tab.settab 9 9");
    EXPECT_EQ(t->curRow, 0);
    EXPECT_EQ(t->curColumn, 4);
    Ok("/tab.setgrid 3 3");
    // A row of -1 ends up at the last row, 2, not at the first.
    Ok("/tab.settab -1 0");
    EXPECT_EQ(t->curRow, 2);
    Ok("/tab.settab 1 1");
    Ok("/tab.tabprint there 0 2");
    EXPECT_EQ(t->Cell(0, 2).text, "there");
    Ok("/tab.print here");
    EXPECT_EQ(t->Cell(1, 1).text, "here") << "tabprint leaves the current cell";
    Ok("/tab.settextcolor 255");
    Ok("/tab.settextalign right");
    Ok("/tab.print right");
    EXPECT_EQ(t->Cell(1, 1).color, 255u);
    EXPECT_EQ(t->Cell(1, 1).align, render::AlignRight);
    // An unknown word is reported as an error and the alignment set before it stays.
    EXPECT_NE(Err("/tab.settextalign middle").find("tab.settextalign - unkown argument!."), std::string::npos);
    EXPECT_EQ(t->textAlign, render::AlignRight);
    Ok("/tab.settextalign center");
    EXPECT_EQ(t->textAlign, render::AlignCentre);

    // A grid made smaller leaves the current cell outside it: the next print lands in the grid.
    Ok("/tab.settab 2 2");
    Ok("/tab.setgrid 1 1");
    Ok("/tab.print clamped");
    EXPECT_EQ(t->Cell(0, 0).text, "clamped");
    EXPECT_EQ(t->cells.size(), 1u);
    // Each side is limited by itself, which also bounds the number of cells the grid has to hold.
    Ok("/tab.setgrid 100000 100000");
    EXPECT_EQ(t->rows, CTabWindow::MaxGridSide);
    Ok("/tab.print " + std::string(1000, 'x'));
    EXPECT_EQ(t->Cell(0, 0).text.size(), CTabWindow::MaxTextLength);
    Ok("/tab.showgrid 1");
    EXPECT_TRUE(t->showGrid);
}

TEST_F(TextWindows, TheRingDropsTheOldestLineAndLineBreaksStartLines) {
    CTextWindow* w = Text();
    ASSERT_NE(w, nullptr);
    Ok("/log.setlines 3");
    // Four lines go into a ring of three, so "a" is lost. Line(0) is the oldest line kept.
    w->Print("a\nb\nc\nd");
    EXPECT_EQ(w->Line(0).text, "b");
    EXPECT_EQ(w->Line(1).text, "c");
    EXPECT_EQ(w->Line(2).text, "d");

    Ok("/log.setlines 0");
    EXPECT_EQ(w->lineCount, 1);
    Ok("/log.setlines 2");
    // A line break at the end is only remembered; the next text printed starts the new line. This
    // way the window does not give up a line to an empty one.
    w->Print("one\n");
    EXPECT_TRUE(w->newLinePending);
    w->Print("two");
    EXPECT_EQ(w->Line(0).text, "one");
    EXPECT_EQ(w->Line(1).text, "two");
    w->Print("\n");
    EXPECT_EQ(w->Line(1).text, "two") << "a lone line break starts no visible line";
    w->Print("three");
    EXPECT_EQ(w->Line(0).text, "two");
    EXPECT_EQ(w->Line(1).text, "three");
    // No break is pending, so the text is added to the line "three".
    w->Print("xyz", 1);
    EXPECT_EQ(w->Line(1).text, "threex") << "only the first characters asked for";
    w->Print(std::string(1000, 'y'));
    EXPECT_EQ(w->Line(1).text.size(), CTextWindow::MaxTextLength);
    Ok("/log.setlines 1000000");
    EXPECT_EQ(w->lineCount, CTextWindow::MaxLines);
}

TEST_F(TextWindows, ALineShowsForItsTimeThenFadesOut) {
    CTextWindow* w = Text();
    // The colour is passed as a signed 32-bit number: 0xFF80C040 is written as -8339392 and
    // becomes the same bits again.
    Ok("/log.settextcolor " + std::to_string(static_cast<int32_t>(0xFF80C040u)));
    Ok("/log.print hello");
    const render::TextLine& line = w->Line(0);
    // The time left covers both phases: 3 s at full colour and then 1 s of fading.
    EXPECT_FLOAT_EQ(line.remaining, 4.0f);
    EXPECT_EQ(w->FadedColor(line), 0xFF80C040u);
    ASSERT_TRUE(device->BeginScene(0));
    w->Draw(3.0f); // drawn at full colour, then 1 s left
    EXPECT_EQ(w->FadedColor(line), 0xFE7FBF3Fu) << "the fade starts: every channel loses at most one step";
    // Half of the 1 s fade is left, so alpha is about half. The fade works on alpha; the colour
    // channels stay where the first step put them.
    w->Draw(0.5f);
    const uint32_t half = w->FadedColor(line);
    EXPECT_NEAR(static_cast<int>(half >> 24), 0x7F, 1);
    EXPECT_EQ(half & 0xFFFFFFu, 0x7FBF3Fu) << "colour channels lose at most one step";
    w->Draw(0.5f);
    // Once the time is used up the whole colour is 0, not just its alpha.
    EXPECT_EQ(w->FadedColor(line), 0u);
    device->EndScene();
    Ok("/log.setfade 2.5");
    Ok("/log.setshow 7");
    EXPECT_FLOAT_EQ(w->fadeTime, 2.5f);
    EXPECT_FLOAT_EQ(w->showTime, 7.0f);
}

// The show and fade times are times at any size: a line shown for ever keeps its colour, one that fades for ever has
// only begun to fade (its first step), and one shown for ever that fades for ever less than that stays shown; 1000
// seconds change none of them.
TEST_F(TextWindows, AnInfiniteShowOrFadeTimeKeepsTheLineShown) {
    CTextWindow* w = Text();
    Ok("/log.settextcolor " + std::to_string(static_cast<int32_t>(0xFF80C040u)));
    // The rows aim at sums and quotients that break down: inf plus -inf and inf / inf are not
    // numbers. At 2e30 a step of 1000 s is lost in a float's rounding, so the last row's time does
    // not shrink.
    const struct {
        const char* show;
        const char* fade;
        uint32_t colour;
    } rows[] = {
        {"inf", "1", 0xFF80C040u},
        {"3", "inf", 0xFE7FBF3Fu},
        {"inf", "-inf", 0xFF80C040u},
        {"1e30", "1e30", 0xFF80C040u},
    };
    ASSERT_TRUE(device->BeginScene(0));
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.show) + " " + row.fade);
        // The times are set before the print, because the line takes its time when it is printed.
        // Without a line break, each round prints onto the same line and renews it.
        Ok(std::string("/log.setshow ") + row.show + "; /log.setfade " + row.fade + "; /log.print hello");
        w->Draw(1000.0f);
        EXPECT_EQ(w->FadedColor(w->Line(0)), row.colour);
    }
    device->EndScene();
}

} // namespace
