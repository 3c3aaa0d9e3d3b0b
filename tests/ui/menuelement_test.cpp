// Menu elements: their placement, transforms, hit tests and drawing order, the interactive element's focus, key
// navigation and mouse events.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ui/menufixture.h"

namespace {

using testsupport::MenuTest;
using ui::CMenuElement;
using ui::CMenuIElement;

// Drives menu elements through script commands and reads back their public fields, the logged
// events and the recorded draws. Tests that check drawing call DrawRoot first and then Quads,
// which decodes whatever the null graphics recorded since that call. Element paths give the tree:
// creating "/sys/menumgr2/root/panel" makes panel a child of root, so parents must be created
// before their children.
class MenuElement : public MenuTest {
protected:
    // The colour of the first vertex and the top-left corner of every quad drawn since the last clear.
    struct Quad {
        uint32_t color;
        float x, y;
    };
    std::vector<Quad> Quads() {
        std::vector<Quad> out;
        for (const auto& d : gfx->Draws()) {
            // A vertex takes 28 bytes, so a quad needs at least 112; shorter draws are skipped,
            // which also keeps the copies below inside the buffer.
            if (d.vertexBytes.size() < 4 * 28)
                continue;
            Quad q{};
            // The colour sits at byte 16 of a vertex. Offsets 28 and 32 are therefore x and y of
            // the second vertex, not further fields of the first.
            std::memcpy(&q.color, d.vertexBytes.data() + 16, 4);
            std::memcpy(&q.x, d.vertexBytes.data() + 28, 4); // the second corner is the top-left one
            std::memcpy(&q.y, d.vertexBytes.data() + 32, 4);
            out.push_back(q);
        }
        return out;
    }
    void DrawRoot(CMenuElement* root) {
        gfx->ClearCalls();
        // A failed assertion leaves only this helper, so the calling test carries on and finds no
        // quads.
        ASSERT_TRUE(device->BeginScene(0));
        root->DrawRoot();
        device->EndScene();
    }
};

TEST_F(MenuElement, ChildrenArePlacedInTheirParentsFrameAndHitStrictlyInside) {
    auto* root = Make("cmenuelement", "/sys/menumgr2/root", 0, 0, 800, 600);
    auto* panel = Make("cmenuelement", "/sys/menumgr2/root/panel", 100, 50, 200, 100);
    auto* item = Make("cmenuelement", "/sys/menumgr2/root/panel/item", 10, 20, 30, 40);
    EXPECT_TRUE(root->IsRoot());
    EXPECT_FALSE(panel->IsRoot());

    // The item's origin on screen is the sum of the positions above it: (100 + 10, 50 + 20) =
    // (110, 70). The point (115, 75) is thus (5, 5) inside it.
    math::Vec2 local = item->ScreenToLocal({115, 75});
    EXPECT_FLOAT_EQ(local.x, 5);
    EXPECT_FLOAT_EQ(local.y, 5);
    EXPECT_TRUE(item->HitTestSize(local));
    EXPECT_FALSE(item->HitTestSize(item->ScreenToLocal({110, 75}))) << "the left edge is outside";
    EXPECT_FALSE(item->HitTestSize(item->ScreenToLocal({140, 75}))) << "the right edge is outside";
    // The item's far corner in panel space is (10 + 30, 20 + 40) = (40, 60); adding the panel's
    // position gives (140, 110).
    math::Vec2 corner = panel->ToParentSpace(item->position + item->size);
    EXPECT_FLOAT_EQ(corner.x, 140);
    EXPECT_FLOAT_EQ(corner.y, 110);
    EXPECT_TRUE(menu->HitTest({140, 110}, item)) << "the manager's hit test includes the edges";
    EXPECT_FALSE(menu->HitTest({141, 110}, item));

    // A quarter turn of the panel about a pivot: the point drawn for a local point maps back to it.
    Ok("/sys/menumgr2/root/panel.setpivot 20 10");
    Ok("/sys/menumgr2/root/panel.setrotation 90");
    const ui::MenuFrame top;
    // Place takes a point in the parent's space before the turn is applied, so local (30, 7) is
    // passed with the panel's position already added.
    const math::Vec2 drawn = panel->Place(top, panel->ComputeWorldFrame(top), {100 + 30, 50 + 7});
    EXPECT_NEAR(drawn.x, 100 + 20 - 3, 1e-3) << "x grows downward, so a quarter turn maps (10, -3) to (3, 10)";
    // ParentToLocal must undo position, pivot and rotation together, or hit tests on a turned
    // element would miss what is drawn.
    const math::Vec2 back = panel->ParentToLocal(drawn);
    EXPECT_NEAR(back.x, 30, 1e-3);
    EXPECT_NEAR(back.y, 7, 1e-3);
}

TEST_F(MenuElement, RotationWrapsWhileTheTransformKeepsEveryStep) {
    auto* e = Make("cmenuelement", "/sys/menumgr2/e", 0, 0, 10, 10);
    for (int i = 0; i < 9; ++i)
        Ok("/sys/menumgr2/e.rotate 100");
    EXPECT_GT(e->rotation, -6.2831855f);
    EXPECT_LT(e->rotation, 6.2831855f);
    // Nine steps of 100 degrees make 900, two and a half turns, so this cosine is -1 although the
    // rotation field stays within one turn.
    EXPECT_NEAR(e->transform.m[0][0], std::cos(900 * 3.1415927f / 180), 1e-4);
    Ok("/sys/menumgr2/e.setscale 2 3");
    // Setting the rotation after the scale shows that the scale survives: at angle 0 the diagonal
    // of the transform is just 2 and 3.
    Ok("/sys/menumgr2/e.setrotation 0");
    EXPECT_FLOAT_EQ(e->transform.m[0][0], 2);
    EXPECT_FLOAT_EQ(e->transform.m[1][1], 3);
}

TEST_F(MenuElement, ChildrenDrawByDescendingZAndInvisibleParentsStillDrawThem) {
    auto* root = Make("cmenuelement", "/sys/menumgr2/root", 0, 0, 800, 600);
    Make("cmenuelement", "/sys/menumgr2/root/p", 0, 0, 800, 600);
    Ok("/sys/menumgr2/root/p.setbackcolor 0x11");
    struct Child {
        const char* name;
        int z;
        uint32_t color;
    };
    // Creation order differs from z order, and a and c share z 3 to test the tie. The child with z
    // 1024 must not be drawn at all.
    const Child children[] = {{"a", 3, 0xA}, {"b", 5, 0xB}, {"c", 3, 0xC}, {"never", 1024, 0xD}};
    for (const Child& c : children) {
        const std::string path = std::string("/sys/menumgr2/root/p/") + c.name;
        Make("cmenuelement", path, 10, 10, 5, 5);
        Ok(path + ".setzvalue " + std::to_string(c.z));
        Ok(path + ".setbackcolor " + std::to_string(c.color));
    }
    // Had -4 been accepted, a would sort after c and the colours would end in 0xC, 0xA.
    Ok("/sys/menumgr2/root/p/a.setzvalue -4"); // ignored
    Log("/sys/menumgr2/root/p", "ongetinvisible");
    Ok("/sys/menumgr2/root/p.setvisible 0");
    Ok("/sys/menumgr2/root/p.setvisible 0");
    EXPECT_EQ(Events(), "ongetinvisible") << "only a change fires";

    DrawRoot(root);
    std::vector<uint32_t> colors;
    for (const Quad& q : Quads())
        colors.push_back(q.color);
    // The root's own quad, then the invisible panel's children: z 5 first, the two of z 3 in list order.
    EXPECT_EQ(colors, (std::vector<uint32_t>{0xFFFFFFFF, 0xB, 0xA, 0xC}));
}

TEST_F(MenuElement, ABorderDrawsNineCellsWithCornersOfTheBorderSize) {
    auto* root = Make("cmenuelement", "/sys/menumgr2/root", 0, 0, 800, 600);
    Make("cmenuelement", "/sys/menumgr2/root/box", 100, 100, 30, 30);
    Ok("/sys/menumgr2/root/box.setborder 1");
    DrawRoot(root);
    std::vector<Quad> quads = Quads();
    // The root's quad is index 0, so the box's nine cells are 1 to 9. The assertion also guards
    // the indexing below.
    ASSERT_EQ(quads.size(), 10u);
    // Row 0 at y 100; columns at 100, 110 (the centre column is 10 wide) and 120, in menu space scaled 1:1.
    EXPECT_FLOAT_EQ(quads[1].x, 100 - 0.03125f);
    EXPECT_FLOAT_EQ(quads[2].x, 110 - 0.03125f);
    EXPECT_FLOAT_EQ(quads[3].x, 120 - 0.03125f);
    // Cells come row by row, three to a row, so index 4 opens the second row, one 10-unit corner
    // below y 100.
    EXPECT_FLOAT_EQ(quads[4].y, 110 - 0.5f);
}

TEST_F(MenuElement, LabelCentringStopsOnceTheLabelIsPlaced) {
    auto* e = Make("cmenuelement", "/sys/menumgr2/e", 0, 0, 100, 40);
    // Until a label position is set, the label sits at half the size: 100 x 40 gives (50, 20).
    // After setlabelpos, the resize to 200 x 80 would otherwise have moved it to (100, 40).
    EXPECT_FLOAT_EQ(e->labelPos.x, 50);
    EXPECT_FLOAT_EQ(e->labelPos.y, 20);
    Ok("/sys/menumgr2/e.setlabelpos 3 4");
    Ok("/sys/menumgr2/e.setsize 200 80");
    EXPECT_FLOAT_EQ(e->labelPos.x, 3);
    EXPECT_EQ(Err("/sys/menumgr2/e.setblendtype sparkle").empty(), false);
    EXPECT_EQ(e->blendType, 5);
    Ok("/sys/menumgr2/e.setblendtype coloradd");
    EXPECT_EQ(e->blendType, 1);
}

TEST_F(MenuElement, FocusMovesWithTheArrowKeysAndThePad) {
    Make("cmenuelement", "/sys/menumgr2/root", 0, 0, 800, 600);
    for (const char* name : {"a", "b", "c"}) {
        Make<CMenuIElement>("cmenubutton", std::string("/sys/menumgr2/root/") + name, 10, 10, 50, 20);
        Log(std::string("/sys/menumgr2/root/") + name, "ongetfocus", name);
        Log(std::string("/sys/menumgr2/root/") + name, "onloosefocus", name);
    }
    Ok("/sys/menumgr2/root/a.setdownelement /sys/menumgr2/root/b");
    Ok("/sys/menumgr2/root/b.setdownelement /sys/menumgr2/root/c");
    Ok("/sys/menumgr2/root/b.setupelement /sys/menumgr2/root/a");
    Ok("/sys/menumgr2/root/c.setactive 0");
    Ok("/sys/menumgr2/root/a.takefocus");
    // An unknown path is no script error; the direction simply reads as "not set".
    Ok("/sys/menumgr2/root/a.setrightelement /nothing");
    EXPECT_EQ(Ok("/sys/menumgr2/root/a.getkeynavigationelement right"), "not set");
    EXPECT_EQ(Ok("/sys/menumgr2/root/a.getkeynavigationelement down"), "b");
    EXPECT_EQ(Ok("/sys/menumgr2/root/a.getkeynavigationelement sideways"), "unknown key");
    menu->SetRoot(static_cast<CMenuElement*>(objects().Lookup("/sys/menumgr2/root")));

    input->PushKeyEvent({40, 0, 0, 0}); // Down
    Frame();
    EXPECT_EQ(menu->KeyFocus()->GetName(), "b");
    input->PushKeyEvent({40, 0, 0, 0}); // Down to a passive element: the focus stays
    Frame();
    EXPECT_EQ(menu->KeyFocus()->GetName(), "b");

    // A pad's hat up is the Up key.
    uint32_t pad = backend->PlugController("Pad", 12, 1);
    // An input update runs between plugging the pad in and selecting it by name.
    Frame();
    ASSERT_TRUE(input->ChangeDevice("Pad"));
    backend->SetHat(pad, 0, 0);
    Frame();
    EXPECT_EQ(menu->KeyFocus()->GetName(), "a");
    // The element losing focus fires before the one gaining it. The first entry comes from
    // takefocus, and the refused move to c logs nothing.
    EXPECT_EQ(Events(), "{a ongetfocus} {a onloosefocus} {b ongetfocus} {b onloosefocus} {a ongetfocus}");

    // Its first button is Enter for the focused element; it clicks nothing under the pointer the mouse left.
    Log("/sys/menumgr2/root/a", "onkeydownenter", "a");
    Log("/sys/menumgr2/root/a", "onlmouseclick", "a");
    ClearLog();
    // The cursor is put inside a, which spans 10 to 60 by 10 to 30, so a pad button wrongly
    // treated as a click would have a target.
    input->Device()->cursorX = 20;
    input->Device()->cursorY = 20;
    backend->SetButton(pad, 0, true);
    Frame();
    backend->SetButton(pad, 0, false);
    Frame();
    EXPECT_EQ(Events(), "{a onkeydownenter}");

    // Making the focused element passive takes the focus away.
    Ok("/sys/menumgr2/root/a.setactive 0");
    EXPECT_EQ(menu->KeyFocus(), nullptr);
}

TEST_F(MenuElement, DoubleClicksAreTwoPressesWithin300Milliseconds) {
    Make("cmenuelement", "/sys/menumgr2/root", 0, 0, 800, 600);
    Make<CMenuIElement>("cmenuielement", "/sys/menumgr2/root/i", 0, 0, 100, 100);
    Log("/sys/menumgr2/root/i", "onlmouseclick", "click");
    Log("/sys/menumgr2/root/i", "onlmousedblclick", "double");
    menu->SetRoot(static_cast<CMenuElement*>(objects().Lookup("/sys/menumgr2/root")));
    clock.Advance(1000);
    // Events go straight to the manager, bypassing the input device. Press and release share one
    // instant, so the gap between presses is exactly the argument.
    auto press = [&](uint64_t after) {
        clock.Advance(after);
        menu->DispatchMouse(ui::CMenuMgr2::MouseEvent::LDown, {50, 50});
        menu->DispatchMouse(ui::CMenuMgr2::MouseEvent::LUp, {50, 50});
    };
    press(0);
    press(299);
    press(300);
    press(300);
    // Four presses give five events, because a double click fires its own event and then the
    // ordinary click. A gap of 299 ms counts as double, while exactly 300 does not.
    EXPECT_EQ(Events(), "{click onlmouseclick} {double onlmousedblclick} {click onlmouseclick} "
                        "{click onlmouseclick} {click onlmouseclick}");
}

} // namespace
