// The interactive elements: buttons and toggle buttons with a veto, the slider (drag, track clicks, a zero
// range), the text field's editing, the input selector's detection, the scroller's list and the animations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/bitmapfont.h"
#include "ui/menuanim.h"
#include "ui/menubutton.h"
#include "ui/menufixture.h"
#include "ui/menuscroller.h"
#include "ui/menuslider.h"
#include "ui/menutextfield.h"

namespace {

using Mouse = ui::CMenuMgr2::MouseEvent;
using testsupport::MenuTest;

class MenuWidgets : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        root = Make("cmenuelement", "/sys/menumgr2/root", 0, 0, 800, 600);
        menu->SetRoot(root);
        clock.Advance(1000); // past the first double-click window
    }
    void Click(float x, float y) {
        menu->DispatchMouse(Mouse::Move, {x, y});
        menu->DispatchMouse(Mouse::LDown, {x, y});
        menu->DispatchMouse(Mouse::LUp, {x, y});
        clock.Advance(500);
    }
    ui::CMenuElement* root = nullptr;
};

TEST_F(MenuWidgets, AToggleFlipsOnCompletedClicksAndAScriptMayVetoOneFlip) {
    auto* t = Make<ui::CMenuToggleButton>("cmenutogglebutton", "/sys/menumgr2/root/t", 100, 100, 50, 20);
    for (const char* e : {"beforeuntoggle", "onbuttontoggled", "onbuttonuntoggled", "onlmouserelease"})
        Log("/sys/menumgr2/root/t", e);
    Ok("/sys/menumgr2/root/t.onevent beforetoggle {lappend ::log beforetoggle; "
       "if {[incr ::vetoes] == 1} {/sys/menumgr2/root/t.setallowtoggle 0}}");
    Click(110, 110);
    EXPECT_FALSE(t->toggled);
    Click(110, 110);
    EXPECT_TRUE(t->toggled);
    Click(110, 110);
    EXPECT_FALSE(t->toggled);
    EXPECT_EQ(Events(), "beforetoggle onlmouserelease beforetoggle onbuttontoggled onlmouserelease beforeuntoggle "
                        "onbuttonuntoggled onlmouserelease");

    // Pressing, leaving and releasing elsewhere is no click.
    ClearLog();
    menu->DispatchMouse(Mouse::Move, {110, 110});
    menu->DispatchMouse(Mouse::LDown, {110, 110});
    menu->DispatchMouse(Mouse::Move, {400, 400});
    menu->DispatchMouse(Mouse::LUp, {400, 400});
    EXPECT_FALSE(t->toggled);
    EXPECT_EQ(Events(), "");

    Ok("/sys/menumgr2/root/t.setactive 0");
    Ok("/sys/menumgr2/root/t.settoggle 1");
    EXPECT_FALSE(t->toggled) << "a passive toggle button ignores settoggle";
}

TEST_F(MenuWidgets, TheSliderFollowsDragsAndTrackClicksAndAZeroRangeStaysEmpty) {
    auto* s = Make<ui::CMenuSlider>("cmenuslider", "/sys/menumgr2/root/s", 100, 100, 200, 20);
    Ok("/sys/menumgr2/root/s.setfadersize 10 10");
    Log("/sys/menumgr2/root/s", "onsliderchange");
    EXPECT_EQ(Ok("/sys/menumgr2/root/s.getslidercurrentvalue"), "50");
    EXPECT_FLOAT_EQ(s->FaderPosition().x, 100) << "value 50 of 0..100 on a track from 10 to 190";

    // Dragging the fader by 18 units raises the value by 10; past the end it stops at the maximum, and the
    // drag resumes from where the maximum was reached.
    struct Drag {
        float to;
        const char* value;
    };
    const Drag drags[] = {{218, "60"}, {182, "40"}, {400, "100"}, {410, "100"}, {395, "97"}, {420, "100"}};
    menu->DispatchMouse(Mouse::Move, {200, 110});
    menu->DispatchMouse(Mouse::LDown, {200, 110});
    for (const Drag& d : drags) {
        menu->DispatchMouse(Mouse::Move, {d.to, 110});
        EXPECT_EQ(Ok("/sys/menumgr2/root/s.getslidercurrentvalue"), d.value) << "dragged to " << d.to;
    }
    menu->DispatchMouse(Mouse::LUp, {420, 110});
    EXPECT_EQ(s->labelText, "100");

    // Clicks on the track beside the fader step by a tenth of the range.
    Click(120, 110);
    EXPECT_EQ(Ok("/sys/menumgr2/root/s.getslidercurrentvalue"), "90");
    Ok("/sys/menumgr2/root/s.setsmoothfader 0");
    Ok("/sys/menumgr2/root/s.incslidervalue");
    EXPECT_EQ(Ok("/sys/menumgr2/root/s.getslidercurrentvalue"), "91");
    ClearLog();
    Ok("/sys/menumgr2/root/s.setslidercurrentvalue 89.6");
    Ok("/sys/menumgr2/root/s.setslidercurrentvalue 90.4");
    EXPECT_EQ(Events(), "onsliderchange") << "only a changed value notifies";

    // A minimum of 20: the fader measures value - minimum.
    Ok("/sys/menumgr2/root/s.setsliderminvalue 20");
    Ok("/sys/menumgr2/root/s.setslidercurrentvalue 20");
    EXPECT_FLOAT_EQ(s->FaderPosition().x, 10);

    // Minimum equal to maximum: the fader rests at the track's start and cannot be dragged.
    Ok("/sys/menumgr2/root/s.setsliderminvalue 50");
    Ok("/sys/menumgr2/root/s.setslidermaxvalue 50");
    Ok("/sys/menumgr2/root/s.setslidercurrentvalue 50");
    Ok("/sys/menumgr2/root/s.setsliderfilldraw 1");
    Ok("/sys/menumgr2/root/s.addsliderfillcolor 0xFF000000");
    Ok("/sys/menumgr2/root/s.addsliderfillcolor 0xFFFFFFFF");
    EXPECT_TRUE(std::isfinite(s->FaderPosition().x));
    EXPECT_FLOAT_EQ(s->FaderPosition().x, 10);
    menu->DispatchMouse(Mouse::Move, {110, 110});
    menu->DispatchMouse(Mouse::LDown, {110, 110});
    menu->DispatchMouse(Mouse::Move, {300, 110});
    menu->DispatchMouse(Mouse::LUp, {300, 110});
    EXPECT_EQ(Ok("/sys/menumgr2/root/s.getslidercurrentvalue"), "50");
    ASSERT_TRUE(device->BeginScene(0));
    root->DrawRoot(); // draws without dividing by the zero range
    device->EndScene();
}

// The fill's colour segments are counted by the value against the range, floor(value / range x (colours - 1) + 1),
// at most one fewer than the colours and none below one; the last drawn ends at the fader, its end colour blended by
// how far into its segment the fader stands. With three colours the track from 10 to 190 has two segments of 90.
TEST_F(MenuWidgets, TheSliderFillCountsItsSegmentsByTheValueAndEndsAtTheFader) {
    Make<ui::CMenuSlider>("cmenuslider", "/sys/menumgr2/root/s", 100, 100, 200, 20);
    const std::string s = "/sys/menumgr2/root/s.";
    const uint32_t colours[3] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    Ok(s + "setsliderfilldraw 1; " + s + "setsliderfillpos 0 2; " + s + "setsliderfillsize 0 3");
    for (uint32_t c : colours)
        Ok(s + "addsliderfillcolor " + std::to_string(static_cast<int32_t>(c)));
    // The fill's quads, told from the body's, the label's and the fader's by their height: 2 to 5 inside the slider.
    struct Quad {
        float left, right;
        uint32_t startColour, endColour;
    };
    const auto fill = [&] {
        std::vector<Quad> quads;
        for (const platform::gfx::DrawRecord& d : gfx->Draws()) {
            if (d.vertexBytes.size() != 4 * sizeof(render::FontVertex))
                continue;
            render::FontVertex v[4];
            std::memcpy(v, d.vertexBytes.data(), sizeof v);
            // Bottom-left, top-left, bottom-right, top-right, on the screen 0.5 up and 1/32 left of the menu's place.
            if (std::fabs(v[1].y - 101.5f) < 0.01f && std::fabs(v[0].y - 104.5f) < 0.01f)
                quads.push_back({v[0].x + 0.03125f - 100, v[2].x + 0.03125f - 100, v[0].colour, v[2].colour});
        }
        return quads;
    };
    const struct {
        float minimum, maximum, value;
        size_t segments;
        float fader;
    } rows[] = {
        {0, 100, 75, 2, 145},   // 75 / 100 x 2 + 1: two segments, the second half-way to its end
        {50, 100, 60, 2, 46},   // 60 / 50 x 2 + 1 is 3.4: both segments, the second ending back at the fader
        {20, 120, 60, 2, 82},   // 60 / 100 x 2 + 1: two, where value - minimum would have given one
        {0, 100, 100, 2, 190},  // at the maximum: all
        {0, 100, 20, 1, 46},    // below half: one
        {-100, 0, -60, 0, 82},  // -60 / 100 x 2 + 1 is below 1: none
        {-100, 0, -20, 0, 154}, // -0.4 + 1 floors to 0: none
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.minimum << " to " << row.maximum << ", value " << row.value);
        Ok(s + "setsliderminvalue " + std::to_string(row.minimum) + "; " + s + "setslidermaxvalue " +
           std::to_string(row.maximum) + "; " + s + "setslidercurrentvalue " + std::to_string(row.value));
        gfx->ClearDraws();
        ASSERT_TRUE(device->BeginScene(0));
        root->DrawRoot();
        device->EndScene();
        const std::vector<Quad> quads = fill();
        ASSERT_EQ(quads.size(), row.segments);
        for (size_t i = 0; i < quads.size(); ++i) {
            const bool last = i + 1 == quads.size();
            EXPECT_NEAR(quads[i].left, 10 + 90.0f * static_cast<float>(i), 0.01f) << i;
            EXPECT_NEAR(quads[i].right, last ? row.fader : 10 + 90.0f * static_cast<float>(i + 1), 0.01f) << i;
            EXPECT_EQ(quads[i].startColour, colours[i]) << i;
            if (!last) {
                EXPECT_EQ(quads[i].endColour, colours[i + 1]) << i;
            }
        }
    }
    // The last segment's end colour: each channel (colour i x (255 - f) + colour i + 1 x f) / 256, with f = 255 x
    // the fader's share of the segment, truncated; at 75 of 100, f = 127 between the second and third colours.
    Ok(s + "setsliderminvalue 0; " + s + "setslidermaxvalue 100; " + s + "setslidercurrentvalue 75");
    gfx->ClearDraws();
    ASSERT_TRUE(device->BeginScene(0));
    root->DrawRoot();
    device->EndScene();
    const std::vector<Quad> quads = fill();
    ASSERT_EQ(quads.size(), 2u);
    uint32_t blended = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (colours[1] >> shift) & 0xFF, b = (colours[2] >> shift) & 0xFF;
        blended |= ((a * (255 - 127) + b * 127) / 256) << shift;
    }
    EXPECT_EQ(quads[1].endColour, blended);
}

// A press that went down while an element was passive is not its press: a button that shows another page on its
// release does not also click what lies under the pointer on the page it shows (a track click on a slider, a
// button's release).
TEST_F(MenuWidgets, APressMadeWhileAnElementWasPassiveIsNoClickOnIt) {
    Make("cmenuelement", "/sys/menumgr2/root/one", 0, 0, 800, 600);
    Make("cmenuelement", "/sys/menumgr2/root/two", 0, 0, 800, 600);
    Make<ui::CMenuButton>("cmenubutton", "/sys/menumgr2/root/one/open", 100, 100, 300, 40);
    Make<ui::CMenuButton>("cmenubutton", "/sys/menumgr2/root/two/b", 100, 100, 300, 40);
    auto* s = Make<ui::CMenuSlider>("cmenuslider", "/sys/menumgr2/root/two/s", 100, 110, 300, 20);
    Ok("/sys/menumgr2/root/two/s.setfadersize 10 10");
    Log("/sys/menumgr2/root/two/s", "onsliderchange", "slider");
    Log("/sys/menumgr2/root/two/b", "onlmouserelease", "button");
    Ok("/sys/menumgr2/root/two.setactiveall 0");
    Ok("/sys/menumgr2/root/one/open.onevent onlmouserelease {lappend ::log open; "
       "/sys/menumgr2/root/one.setactiveall 0; /sys/menumgr2/root/two.setactiveall 1}");
    // On the slider's track beside its fader, and on the button under it.
    Click(150, 120);
    EXPECT_EQ(Events(), "open");
    EXPECT_EQ(s->value, 50);
    // The page shown takes the next click.
    Click(150, 120);
    EXPECT_EQ(Events(), "open {button onlmouserelease} {slider onsliderchange}");
}

TEST_F(MenuWidgets, TheTextFieldEditsWithCaretLimitsAndLineBreaks) {
    auto* f = Make<ui::CMenuTextField>("cmenutextfield", "/sys/menumgr2/root/f", 100, 100, 300, 200);
    Ok("/sys/menumgr2/root/f.settextareasize 300 200");
    Log("/sys/menumgr2/root/f", "onmaxcharoverflow");
    Ok("/sys/menumgr2/root/f.seteditable 1");
    Ok("/sys/menumgr2/root/f.takefocus");
    auto type = [&](uint8_t vk, uint8_t c) { menu->DispatchKey({vk, c, 0, 0}); };
    type('A', 'a');
    EXPECT_EQ(Ok("/sys/menumgr2/root/f.gettext"), "") << "nothing is legal before setlegalchars";
    Ok("/sys/menumgr2/root/f.setlegalchars abcdef");
    Ok("/sys/menumgr2/root/f.setmaxcharcount 5");
    for (char c : std::string("abcdef"))
        type(static_cast<uint8_t>(std::toupper(c)), static_cast<uint8_t>(c));
    EXPECT_EQ(Ok("/sys/menumgr2/root/f.gettext"), "abcde");
    EXPECT_EQ(Events(), "onmaxcharoverflow");

    // Enter splits at the caret, Backspace at a line's start joins it to the previous line.
    type(37, 0); // Left
    type(37, 0);
    type(13, 0); // Enter
    EXPECT_EQ(Ok("/sys/menumgr2/root/f.gettext"), "abc\r\nde");
    EXPECT_EQ(f->caretLine, 1);
    EXPECT_EQ(f->caretColumn, 0);
    type(8, 0); // Backspace
    EXPECT_EQ(Ok("/sys/menumgr2/root/f.gettext"), "abcde");
    EXPECT_EQ(f->caretColumn, 3);
    type(46, 0); // Delete
    EXPECT_EQ(Ok("/sys/menumgr2/root/f.gettext"), "abce");

    Ok("/sys/menumgr2/root/f.cleartext");
    Ok("/sys/menumgr2/root/f.setmaxcharcount -1");
    Ok("/sys/menumgr2/root/f.addline \"one\\r\\ntwo\\n\"");
    EXPECT_EQ(f->lines, (std::vector<std::string>{"one", "two", ""}));
    Ok("/sys/menumgr2/root/f.setcaretpos 100 100");
    EXPECT_EQ(f->caretLine, 2);
    Ok("/sys/menumgr2/root/f.setlinetext 5 five");
    EXPECT_EQ(Ok("/sys/menumgr2/root/f.getlinetext 5"), "five");
    EXPECT_FALSE(Err("/sys/menumgr2/root/f.setlinetext 2000000000 far").empty());
    EXPECT_EQ(f->lines.size(), 6u) << "a huge line number appends nothing";
    // The bound: 4096 lines past the last one (line 5), and the usage text says so and why.
    EXPECT_EQ(Err("/sys/menumgr2/root/f.setlinetext 4102 beyond"),
              "TCLScript: f.setlinetext - line number out of range (at most 4096 lines past the last one)!");
    Ok("/sys/menumgr2/root/f.setlinetext 4101 edge");
    EXPECT_EQ(f->lines.size(), 4102u);
    const std::string usage = objects().GetClass("cmenutextfield")->FindCommand("setlinetext")->usage;
    EXPECT_NE(usage.find("at most " + std::to_string(ui::CMenuTextField::MaxLineGap) + " lines past the last one"),
              std::string::npos)
        << usage;
    EXPECT_NE(usage.find("every empty line up to it is made"), std::string::npos) << usage;
    Ok("/sys/menumgr2/root/f.setlinetext 5 five");
    EXPECT_EQ(Ok("/sys/menumgr2/root/f.getlinenumber five"), "5");
}

// An element's own event may delete the element, or the whole page it is on: the menu stops dispatching to it
// and goes on. Under ASan a step that touched the deleted element shows as a use after free.
TEST_F(MenuWidgets, AnElementThatDeletesItselfOrItsPageInItsOwnEventIsLeftAlone) {
    enum Act { Enter, Leave, Click, TrackClick, Key, Up };
    struct Case {
        const char* cls;
        const char* event;
        const char* setup; // script on the element, "E" standing for its path
        Act act;
    } cases[] = {
        {"cmenubutton", "onmouseenter", "", Enter},
        {"cmenubutton", "onmouseleave", "", Leave},
        {"cmenubutton", "onlmouseclick", "", Click},
        {"cmenubutton", "onlmouserelease", "", Click},
        {"cmenutogglebutton", "beforetoggle", "", Click},
        {"cmenutogglebutton", "onbuttontoggled", "", Click},
        {"cmenuslider", "onsliderchange", "E.setfadersize 10 10", TrackClick},
        {"cmenutextfield", "onlineselect", "E.settextareasize 200 20; E.setlineselect 1; E.settext one", Click},
        {"cmenutextfield", "onkeydown", "E.takefocus", Key},
        {"cmenutextfield", "ontextchange", "E.seteditable 1; E.setlegalchars a; E.takefocus", Key},
        {"cmenutextfield", "onkeydownup", "E.takefocus", Up},
        {"cmenuscroller", "onlmouseclick", "", Click},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const bool page : {false, true}) {
            const std::string p = "/sys/menumgr2/root/p" + std::to_string(++n);
            const std::string e = p + "/e";
            SCOPED_TRACE(std::string(c.cls) + " " + c.event + (page ? " deletes its page" : " deletes itself"));
            Make("cmenuelement", p, 0, 0, 800, 600);
            Make(c.cls, e, 100, 100, 200, 20);
            std::string setup = c.setup;
            for (size_t at; (at = setup.find('E')) != std::string::npos;)
                setup.replace(at, 1, e);
            if (!setup.empty())
                Ok(setup);
            Ok(e + ".onevent " + c.event + " {lappend ::log " + c.event + "; delete " + (page ? p : e) + "}");
            switch (c.act) {
            case Enter:
                menu->DispatchMouse(Mouse::Move, {150, 110});
                break;
            case Leave:
                menu->DispatchMouse(Mouse::Move, {150, 110});
                menu->DispatchMouse(Mouse::Move, {500, 500});
                break;
            case Click:
                this->Click(150, 110);
                break;
            case TrackClick:
                this->Click(110, 110);
                break;
            case Key:
                menu->DispatchKey({'A', 'a', 0, 0});
                break;
            case Up:
                menu->DispatchKey({38, 0, 0, 0});
                break;
            }
            EXPECT_EQ(Events(), c.event);
            EXPECT_EQ(objects().Lookup(page ? p : e), nullptr);
            ClearLog();
            if (!page)
                Ok("delete " + p);
            menu->DispatchMouse(Mouse::Move, {0, 0});
            clock.Advance(1000);
        }
    }
}

// Without a character limit (-1) a field is a log that keeps every line it is given.
TEST_F(MenuWidgets, AFieldWithoutACharacterLimitKeepsEveryLine) {
    auto* f = Make<ui::CMenuTextField>("cmenutextfield", "/sys/menumgr2/root/f", 100, 100, 300, 200);
    Log("/sys/menumgr2/root/f", "onmaxcharoverflow");
    Ok("set t {}; for {set i 0} {$i < 6000} {incr i} {append t \"line $i\\n\"}");
    Ok("/sys/menumgr2/root/f.addline $t");
    EXPECT_EQ(f->lines.size(), 6001u);
    EXPECT_EQ(Ok("/sys/menumgr2/root/f.getlinetext 5999"), "line 5999");
    EXPECT_EQ(Events(), "");
    Ok("/sys/menumgr2/root/f.setlinetext 7000 later");
    EXPECT_EQ(Ok("/sys/menumgr2/root/f.getlinetext 7000"), "later");
}

TEST_F(MenuWidgets, LinesAreSelectedAndDeselectedByClicks) {
    auto* f = Make<ui::CMenuTextField>("cmenutextfield", "/sys/menumgr2/root/f", 100, 100, 300, 200);
    Ok("/sys/menumgr2/root/f.settextareasize 300 200");
    Ok("/sys/menumgr2/root/f.setlineselect 1");
    Ok("/sys/menumgr2/root/f.settext \"alpha\\nbeta\\ngamma\"");
    Log("/sys/menumgr2/root/f", "onlineselect");
    Log("/sys/menumgr2/root/f", "onlinedeselect");
    const float h = f->LineStep();
    Click(150, 100 + h * 1.5f);
    EXPECT_EQ(f->selectedLine, 1);
    Click(150, 100 + h * 1.5f);
    EXPECT_EQ(f->selectedLine, -1);
    Click(150, 100 + h * 2.5f);
    EXPECT_EQ(f->selectedLine, 2);
    EXPECT_EQ(Events(), "onlineselect onlinedeselect onlineselect");
}

TEST_F(MenuWidgets, TheInputSelectorBindsAKeyAPadButtonAndAnAxis) {
    auto* s = Make<ui::CMenuInputSelector>("cmenuinputselector", "/sys/menumgr2/root/s", 100, 100, 100, 20);
    for (const char* e : {"oninputchanged", "oninputnotchanged", "onaxisnotallowed", "oninputchangecancel"})
        Log("/sys/menumgr2/root/s", e);
    Ok("/sys/inputmgr.setinputselection 1");
    auto detect = [&] {
        menu->DispatchMouse(Mouse::Move, {150, 110});
        menu->DispatchMouse(Mouse::LDown, {150, 110});
        menu->DispatchMouse(Mouse::LUp, {150, 110});
        clock.Advance(100);
        menu->DispatchMouse(Mouse::LDown, {150, 110});
        menu->DispatchMouse(Mouse::LUp, {150, 110});
        clock.Advance(1000);
        EXPECT_TRUE(s->detecting);
        Frame(); // nothing held: detection takes the next input
    };
    detect();
    Frame();
    EXPECT_TRUE(s->detecting) << "nothing pressed yet";
    backend->PressKey(platform::input::KeyA);
    Frame();
    backend->ReleaseKey(platform::input::KeyA);
    EXPECT_FALSE(s->detecting);
    EXPECT_EQ(s->attachedInput, platform::input::KeyA);

    detect();
    backend->PressKey(platform::input::KeyA);
    Frame();
    backend->ReleaseKey(platform::input::KeyA);
    EXPECT_EQ(s->attachedInput, platform::input::KeyA);

    uint32_t pad = backend->PlugController("Pad", 12, 1);
    Frame();
    ASSERT_TRUE(input->ChangeDevice("Pad"));
    detect();
    backend->SetButton(pad, 3, true);
    Frame();
    backend->SetButton(pad, 3, false);
    Frame();
    EXPECT_EQ(s->attachedInput, 1280 + 3);

    detect();
    backend->MoveAxis(pad, platform::input::DeviceObject::AxisX, 32000);
    Frame();
    EXPECT_EQ(s->attachedInput, 1283) << "axes are not allowed yet";
    Ok("/sys/menumgr2/root/s.setaxisallowed 1");
    backend->MoveAxis(pad, platform::input::DeviceObject::AxisX, 0);
    Frame();
    detect();
    backend->MoveAxis(pad, platform::input::DeviceObject::AxisX, 32000);
    Frame();
    backend->MoveAxis(pad, platform::input::DeviceObject::AxisX, 0);
    EXPECT_EQ(s->attachedInput, 4096);
    Ok("/sys/menumgr2/root/s.restoreoldinput");
    EXPECT_EQ(Ok("/sys/menumgr2/root/s.getattachedinput"), "1283");
    EXPECT_EQ(Ok("/sys/menumgr2/root/s.getattachedkeyname"), "none");

    detect();
    backend->PressKey(platform::input::KeyEscape);
    Frame();
    backend->ReleaseKey(platform::input::KeyEscape);
    EXPECT_FALSE(s->detecting);
    EXPECT_EQ(Events(), "oninputchanged oninputnotchanged oninputchanged onaxisnotallowed oninputchanged "
                        "oninputchangecancel");
}

// The click that starts detection is still held in its own frame, and a pad's button that gave Enter too: neither
// may bind itself. Keys and the pad start detection with Enter, and while it runs the arrows bind, not navigate.
TEST_F(MenuWidgets, TheInputSelectorWaitsUntilTheStartingPressIsReleased) {
    auto* s = Make<ui::CMenuInputSelector>("cmenuinputselector", "/sys/menumgr2/root/s", 100, 100, 100, 20);
    Make<ui::CMenuButton>("cmenubutton", "/sys/menumgr2/root/below", 100, 140, 100, 20);
    Ok("/sys/menumgr2/root/s.setdownelement below");
    for (const char* e : {"oninputchanged", "onkeydownenter", "onlmousedblclick"})
        Log("/sys/menumgr2/root/s", e);
    Ok("/sys/inputmgr.setinputselection 1");
    backend->MoveMouse(150, 110);
    Frame();
    for (int click = 0; click < 2; ++click) {
        backend->SetMouseButton(0, true);
        Frame();
        backend->SetMouseButton(0, false);
        Frame();
    }
    EXPECT_TRUE(s->detecting) << "the double click is not bound as mouse button 0";
    EXPECT_EQ(s->attachedInput, -1);
    backend->SetMouseButton(0, true);
    Frame();
    backend->SetMouseButton(0, false);
    EXPECT_EQ(s->attachedInput, 1280) << "a later click is";

    // Enter on the focused selector, from a pad whose first button gives Enter: that button is held meanwhile.
    // (The pointer leaves the selector first: the pad's first button is the menu's left button as well.)
    backend->MoveMouse(200, 200);
    Frame();
    uint32_t pad = backend->PlugController("Pad", 12, 1);
    Frame();
    ASSERT_TRUE(input->ChangeDevice("Pad"));
    ASSERT_TRUE(s->hasFocus);
    backend->SetButton(pad, 0, true);
    Frame();
    Frame();
    EXPECT_TRUE(s->detecting);
    backend->SetButton(pad, 0, false);
    Frame();
    EXPECT_TRUE(s->detecting);
    // Down on the pad's hat: bound (as hat word 4, code 1300), and the focus stays.
    backend->SetHat(pad, 0, 18000);
    Frame();
    backend->SetHat(pad, 0, platform::input::HatCentred);
    Frame();
    EXPECT_FALSE(s->detecting);
    EXPECT_EQ(s->attachedInput, 1300);
    EXPECT_TRUE(s->hasFocus);
    EXPECT_EQ(Events(), "onlmousedblclick oninputchanged onkeydownenter oninputchanged");
}

TEST_F(MenuWidgets, ScrollerListsItsChildrenAndDropsDeletedOnes) {
    auto* sc = Make<ui::CMenuScroller>("cmenuscroller", "/sys/menumgr2/root/sc", 100, 100, 200, 50);
    Ok("/sys/menumgr2/root/sc.setdrawhorizontal 0");
    Ok("/sys/menumgr2/root/sc.setviewportsize 200 50");
    const float heights[] = {20, 30, 20};
    for (int i = 0; i < 3; ++i) {
        Make("cmenuelement", "/sys/menumgr2/root/sc/c" + std::to_string(i), 0, 0, 100, heights[i]);
        Ok("/sys/menumgr2/root/sc.addviewportchild c" + std::to_string(i));
    }
    auto y = [&](int i) { return std::stof(Ok("/sys/menumgr2/root/sc/c" + std::to_string(i) + ".getypos")); };
    EXPECT_FLOAT_EQ(y(1), 24);
    EXPECT_FLOAT_EQ(y(2), 58);
    EXPECT_EQ(Ok("/sys/menumgr2/root/sc.getspslidermaxy"), "29");
    EXPECT_EQ(Ok("/sys/menumgr2/root/sc.getspsliderminy"), "1");
    Ok("/sys/menumgr2/root/sc.removeviewportchild c1");
    EXPECT_FLOAT_EQ(y(2), 24);
    Ok("delete /sys/menumgr2/root/sc/c2");
    EXPECT_EQ(sc->ViewportChildren().size(), 1u) << "a deleted child leaves the list";
    ASSERT_TRUE(device->BeginScene(0));
    root->DrawRoot();
    device->EndScene();
    // Ranges beyond the integers are held to them.
    Ok("/sys/menumgr2/root/sc/c0.setsize 100 6e9; /sys/menumgr2/root/sc/c0.setpos 0 -3e9");
    EXPECT_EQ(Ok("/sys/menumgr2/root/sc.getspslidermaxy"), "2147483647");
    EXPECT_EQ(Ok("/sys/menumgr2/root/sc.getspsliderminy"), "-2147483648");
}

TEST_F(MenuWidgets, AnimationsPlayToTheirEndOnTheMenuClock) {
    Frame(0); // the menu's clock catches up with the fixture's
    auto* e = Make("cmenuelement", "/sys/menumgr2/root/e", 0, 0, 10, 10);
    Ok("create cmenucoloranim /sys/menumgr2/fade");
    Ok("/sys/menumgr2/fade.addcolorsample 0 0xFF000000");
    Ok("/sys/menumgr2/fade.addcolorsample 1000 0xFFFFFFFF");
    Ok("create cmenucoloranim /sys/menumgr2/single");
    Ok("/sys/menumgr2/single.addcolorsample 0 0xFF000000");
    Ok("create cmenutransanim /sys/menumgr2/slide");
    Ok("/sys/menumgr2/slide.addtranssample 500 10 0");
    Ok("/sys/menumgr2/slide.addtranssample 1000 20 0");
    Ok("/sys/menumgr2/root/e.setbackcolor 0xFF000000");
    Ok("/sys/menumgr2/root/e.playcoloranim fade forward none back");
    Ok("/sys/menumgr2/root/e.playcoloranim fade forward none back");
    Ok("/sys/menumgr2/root/e.playcoloranim single forward none label");
    Ok("/sys/menumgr2/root/e.playtransanim slide forward none");
    ui::MenuAnimPlayer& player = menu->Animations();
    EXPECT_EQ(player.ColorEntryCount(), 1u) << "a replay replaces, a single sample never starts";
    player.Update(0);
    for (int i = 0; i < 5; ++i)
        Frame(100);
    EXPECT_NEAR(e->position.x, 10, 0.01);
    EXPECT_NEAR(static_cast<int>(e->backColor & 0xFF), 127, 2);
    // Deleting the animation objects while they play is safe: the playbacks keep their samples.
    Ok("delete /sys/menumgr2/fade");
    Ok("delete /sys/menumgr2/slide");
    for (int i = 0; i < 8; ++i)
        Frame(100);
    EXPECT_NEAR(e->position.x, 30, 0.01);
    EXPECT_EQ(e->backColor, 0xFEFEFEFEu) << "the 8-bit blend's full weight is 255/256";
    EXPECT_EQ(player.ColorEntryCount(), 0u);
    EXPECT_EQ(player.TransEntryCount(), 0u);
}

// The tracks of one transform animation each measure their own segments: a rotation or a scale of other sample times
// leaves the slide as it is alone (the inserted zero samples make each translation sample the offset of its own
// segment), and each of them reaches its own end.
TEST_F(MenuWidgets, ATransformAnimationsTracksPlayApartFromEachOther) {
    Frame(0);
    const struct {
        const char* what;
        std::vector<std::string> samples;
        float rotation, scale;
    } rows[] = {
        {"slide", {}, 0, 1},
        {"and turn", {"addrotsample 1000 90"}, 1.5707964f, 1},
        {"and grow", {"addscalesample 1000 2 3"}, 0, 2},
        {"all three", {"addscalesample 700 2 3", "addrotsample 1000 90"}, 1.5707964f, 2},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string anim = "/sys/menumgr2/move" + std::to_string(n);
        const std::string path = "/sys/menumgr2/root/e" + std::to_string(n++);
        auto* e = Make("cmenuelement", path, 100, 0, 10, 10);
        Ok("create cmenutransanim " + anim);
        Ok(anim + ".addtranssample 500 10 0; " + anim + ".addtranssample 1000 20 0");
        for (const std::string& sample : row.samples)
            Ok(anim + "." + sample);
        Ok(path + ".playtransanim " + anim.substr(std::string("/sys/menumgr2/").size()) + " forward none");
        for (int i = 0; i < 12; ++i) // frames that end on the samples' times
            Frame(125);
        EXPECT_NEAR(e->position.x, 130, 0.02);
        EXPECT_NEAR(e->rotation, row.rotation, 1e-4);
        EXPECT_NEAR(e->scale.x, row.scale, 1e-4);
    }
    EXPECT_EQ(menu->Animations().TransEntryCount(), 0u);
}

} // namespace
