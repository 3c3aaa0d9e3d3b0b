// The drawn message box in the three languages and the text windows on OpenGL (llvmpipe, headless), compared
// with golden pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/configinfo.h"
#include "app/console.h"
#include "app/messagebox.h"
#include "render/classes.h"
#include "render/glfixture.h"
#include "render/levelrenderer.h"
#include "render/messageboxview.h"
#include "render/rendermode.h"
#include "render/textwindow.h"
#include "support/golden.h"

namespace {

using testsupport::CompareGolden;
using testsupport::Crop;

// Each test resizes the target, draws its overlay on a striped backdrop inside a scene, and
// compares the pixels read back with a stored picture.
class GlOverlays : public testsupport::GlRenderTest {
protected:
    // Initialises the device again at the new size and records the width, so that it matches the
    // picture the tests read and crop.
    void Resize(uint32_t w, uint32_t h) {
        ASSERT_TRUE(device->Init(testsupport::HeadlessGlWindow::system, static_cast<int>(w), static_cast<int>(h), 0))
            << device->GetErrorText();
        width = w;
    }
    // Draws eight vertical stripes, each half as wide as its spacing, with red rising by 0x1F from
    // one to the next. At width 640 they are 40 pixels wide and start every 80, so anything
    // translucent drawn on top shows up in the picture. Call it inside a scene, before the
    // overlay, because it clears the target.
    void Backdrop(uint32_t w, uint32_t h) {
        device->States().SetClearColor(0xFF304050u);
        ASSERT_TRUE(device->Clear(true));
        device->States().SetRenderMode(render::rendermode::Overlay, 0, -1);
        device->Textures().SetTexture(0, 0);
        for (uint32_t i = 0; i < 8; ++i)
            device->Draws().DrawQuad2D(static_cast<float>(i * w / 8), 0, static_cast<float>(w / 16),
                                       static_cast<float>(h), 0, 0, 1, 1, 0xFF000000u | (0x1F * i) << 16 | 0x60 << 8,
                                       0);
    }
};

TEST_F(GlOverlays, AYesNoMessageBoxInEnglishGermanAndFrench) {
    constexpr uint32_t W = 640, H = 480;
    Resize(W, H);
    for (const char* language : {"eng", "ger", "fre"}) {
        config->SetString(app::CFG_GAM_TEXTLANGUAGE, language);
        app::CMessageBox box;
        box.Setup(16, nullptr, "Varno", 3);
        // The button's fill pulses with this phase, so it is pinned to keep the picture the same
        // on every run.
        box.blinkPhase = 0.5f;
        ASSERT_TRUE(device->BeginScene(0));
        Backdrop(W, H);
        device->MessageBoxView().Draw(box, false);
        device->EndScene();
        std::vector<uint8_t> p = Read();
        // An empty string from the comparison means a match; otherwise its text appears in the
        // failure.
        EXPECT_EQ(CompareGolden(GOLDEN_DIR, std::string("messagebox_") + language, Crop(p, W, 0, 0, W, H), W, H), "");
    }
}

TEST_F(GlOverlays, ATabWindowWithItsGridAndATextWindowFadingOut) {
    constexpr uint32_t W = 320, H = 240;
    Resize(W, H);
    Ok("create ctabwindow /tab");
    Ok("/tab.setpos 10 10");
    Ok("/tab.setsize 300 90");
    Ok("/tab.setgrid 3 3");
    Ok("/tab.showgrid 1");
    // The two numbers after the text are row and column, counted from 0. Alignment and colour
    // apply to the prints that follow them, so the order of these commands matters.
    Ok("/tab.tabprint Pilot 0 0");
    Ok("/tab.settextalign center");
    Ok("/tab.tabprint Kills 0 1");
    Ok("/tab.settextalign right");
    Ok("/tab.tabprint Score 0 2");
    // The script gets the colour as a signed decimal number: 0xFFFFD040 becomes -12224.
    Ok("/tab.settextcolor " + std::to_string(static_cast<int32_t>(0xFFFFD040u)));
    Ok("/tab.settextalign left");
    Ok("/tab.tabprint Anna 1 0");
    Ok("/tab.settextalign center");
    Ok("/tab.tabprint 12 1 1");
    Ok("/tab.settextalign right");
    Ok("/tab.tabprint 3400 1 2");
    Ok("create ctextwindow /log");
    Ok("/log.setpos 10 120");
    Ok("/log.setsize 300 110");
    Ok("/log.setbackcolor 0");
    Ok("/log.setlines 3");
    // The braces pass the text, spaces and line breaks included, as one argument.
    Ok("/log.print {Anna joined the game\nBen joined the game\n}");
    Ok("/log.settextcolor " + std::to_string(static_cast<int32_t>(0xFF80FF80u)));
    Ok("/log.print {Anna: ready}");
    // The oldest line half way through its fade, the next one just started fading, the newest at full colour.
    auto* log = static_cast<render::CTextWindow*>(objects().Lookup("/log"));
    const float remaining[3] = {0.5f, 0.9f, 4.0f};
    // The lines form a ring that starts at firstLine, so i counts from the oldest line. With
    // firstLine 2 and lineCount 3 the indices would be 2, 0, 1.
    for (int32_t i = 0; i < 3; ++i)
        log->lines[static_cast<size_t>((log->firstLine + i) % log->lineCount)].remaining = remaining[i];
    ASSERT_TRUE(device->BeginScene(0));
    Backdrop(W, H);
    render::CLevelRenderer renderer;
    renderer.DrawWindows(objects().Lookup("/"), 0.0f);
    device->EndScene();
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(CompareGolden(GOLDEN_DIR, "textwindows", Crop(p, W, 0, 0, W, H), W, H), "");
}

TEST_F(GlOverlays, TheOpenConsoleShowsItsOutputAndTheEditLineWithTheCursor) {
    constexpr uint32_t W = 320, H = 240;
    Resize(W, H);
    Ok("create cconsole /sys/console");
    app::CConsole* console = app::GetConsole();
    ASSERT_NE(console, nullptr);
    console->Init();
    ASSERT_TRUE(console->Show());
    console->Execute("set x 6");
    console->Execute("expr {$x * 7}");
    // The text is typed without Enter, so it stays in the edit line; the left key then puts the
    // cursor before the final 1.
    for (char c : std::string("set y 1"))
        console->HandleKey(c, false);
    console->HandleKey(app::CConsole::KeyLeft, false);
    ASSERT_TRUE(device->BeginScene(0));
    Backdrop(W, H);
    // No call here draws the console itself; it is laid over the backdrop as the scene ends, so
    // the pixels are read after this.
    device->EndScene();
    std::vector<uint8_t> p = Read();
    EXPECT_EQ(CompareGolden(GOLDEN_DIR, "console", Crop(p, W, 0, 0, W, 80), W, 80), "");
}

} // namespace
