// The menu manager: its start-up from "menu.qsc", the pointer and key dispatch of its tick, the message box and
// input focus, a menu without a root, and the profile commands against a saved-games folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <utility>

#include "app/messagebox.h"
#include "app/services.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"
#include "files/optionsblock.h"
#include "game/gamemanager.h"
#include "game/services.h"
#include "support/tempdir.h"
#include "ui/menufixture.h"

namespace {

using Mouse = ui::CMenuMgr2::MouseEvent;
using testsupport::MenuTest;

class MenuManager : public MenuTest {
protected:
    void SetUp() override {
        game::InstallGameClasses();
        MenuTest::SetUp();
    }
};

TEST_F(MenuManager, StartUpRunsTheMenuScriptPicksTheRootAndDropsEarlyKeys) {
    scripts.files["menu.qsc"] = "create cbase $MENUMGR2/notanelement\n"
                                "create cmenuelement $MENUMGR2/main\n"
                                "$MENUMGR2/main.setsize 800 600\n"
                                "create cmenubutton $MENUMGR2/main/start\n"
                                "$MENUMGR2/main/start.setpos 100 100\n"
                                "$MENUMGR2/main/start.setsize 200 40\n"
                                "$MENUMGR2/main/start.onevent onlmouserelease {lappend ::log start}\n";
    input->PushKeyEvent({65, 'a', 0, 0});
    Ok("/sys/menumgr2.onevent init {lappend ::log init}");
    ASSERT_TRUE(menu->Init());
    ASSERT_NE(menu->Root(), nullptr);
    EXPECT_EQ(menu->Root()->GetName(), "main");
    app::KeyEvent key;
    EXPECT_FALSE(input->PopKeyEvent(key)) << "keys typed before the menu stood are dropped";

    // The pointer: one press, held for several frames, is one press; its release one release.
    Frame();
    backend->MoveMouse(150, 120);
    backend->SetMouseButton(0, true);
    Frame();
    Frame();
    backend->SetMouseButton(0, false);
    Frame();
    EXPECT_EQ(Events(), "init start");
    EXPECT_TRUE(Ok("/sys/menumgr2.isstartedfirsttime") == "1");

    // A quick click, pressed and released between two frames, is a press in one frame and a release in the next;
    // two of them, a double click.
    Ok("$MENUMGR2/main/start.onevent onlmousedblclick {lappend ::log double}");
    clock.Advance(1000);
    ClearLog();
    backend->SetMouseButton(0, true);
    backend->SetMouseButton(0, false);
    Frame();
    Frame();
    EXPECT_EQ(Events(), "start");
    clock.Advance(1000);
    for (int i = 0; i < 2; ++i) {
        backend->SetMouseButton(0, true);
        backend->SetMouseButton(0, false);
    }
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(Events(), "start start double start");

    // A double click is told by the time between the player's two presses, not between the frames that read them:
    // on a busy machine a frame takes 150 ms, and the second press (made 200 ms after the first) is read two
    // frames after the first. Presses 400 ms apart stay two clicks however quickly they are read.
    for (const auto& [gapMs, frameMs, expected] :
         {std::tuple{200, 150, "start double start"}, std::tuple{400, 10, "start start"}}) {
        clock.Advance(1000);
        ClearLog();
        backend->SetMouseButton(0, true);
        backend->SetMouseButton(0, false);
        clock.Advance(static_cast<uint64_t>(gapMs));
        backend->SetMouseButton(0, true);
        backend->SetMouseButton(0, false);
        for (int i = 0; i < 4; ++i)
            Frame(static_cast<uint64_t>(frameMs));
        EXPECT_EQ(Events(), expected) << gapMs << " ms apart, frames of " << frameMs << " ms";
    }
}

// Answers every box at once and keeps its text.
class AnsweringPresenter final : public app::IMessageBoxPresenter {
public:
    bool CanPresent() const override { return true; }
    int Present(app::CMessageBox& box) override {
        shown.push_back(box.caption + ": " + box.ComposeText());
        return 1;
    }
    std::vector<std::string> shown;
};

TEST_F(MenuManager, AFailingMenuScriptShowsItsErrorAndLeavesNoRoot) {
    AnsweringPresenter boxes;
    core::ServiceAttachment<app::IMessageBoxPresenter> attached(app::messageBoxPresenterSlot, &boxes);
    scripts.files["menu.qsc"] = "create cmenuelement $MENUMGR2/main\nno_such_command\n";
    EXPECT_FALSE(menu->Init());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].rfind("ERROR: ", 0), 0u) << boxes.shown[0];
    EXPECT_NE(boxes.shown[0].find("no_such_command"), std::string::npos);
    // The box speaks the game's code page.
    scripts.files["menu.qsc"] = "error {Grüße}\n";
    EXPECT_FALSE(menu->Init());
    ASSERT_EQ(boxes.shown.size(), 2u);
    const std::string greeting = "Gr\xFC\xDF"
                                 "e";
    EXPECT_NE(boxes.shown[1].find(greeting), std::string::npos) << boxes.shown[1];
}

TEST_F(MenuManager, AMenuWithoutElementsDrawsNothingAndFiresNothing) {
    Ok("create cbase /sys/menumgr2/plain");
    Ok("/sys/menumgr2.onevent onkeydownesc {lappend ::log esc}");
    input->PushKeyEvent({27, 0, 0, 0});
    gfx->ClearCalls();
    Frame();
    EXPECT_TRUE(gfx->Draws().empty());
    EXPECT_EQ(Events(), "") << "not even Escape reaches the manager";
}

// What the game tells the menu between its frames (the servers found changed) reaches the scripts as an event of
// the next frame, once. A failed join tells the menu nothing: the join driver's box has said why.
TEST_F(MenuManager, WhatTheGameTellsBetweenFramesIsOneEventOfTheNextFrame) {
    Ok("/sys/menumgr2.onevent ServerListUpdate {lappend ::log servers}");
    menu->ServerListChanged();
    EXPECT_EQ(Events(), "");
    Frame();
    Frame();
    EXPECT_EQ(Events(), "servers");
    EXPECT_NE(Err("/sys/menumgr2.getjoinerror").find("unknown"), std::string::npos);
}

TEST_F(MenuManager, AMessageBoxTakesEveryClickAndInputFocusPathsAreChecked) {
    auto* root = Make("cmenuelement", "/sys/menumgr2/root", 0, 0, 800, 600);
    Make("cmenubutton", "/sys/menumgr2/root/under", 0, 0, 800, 600);
    Make("cmenuelement", "/sys/menumgr2/box", 300, 200, 200, 100);
    Make("cmenubutton", "/sys/menumgr2/box/ok", 50, 50, 100, 30);
    Log("/sys/menumgr2/root/under", "onlmouseclick", "under");
    Log("/sys/menumgr2/box/ok", "onlmouseclick", "ok");
    menu->SetRoot(root);
    clock.Advance(1000);
    Ok("/sys/menumgr2.setmessagebox /sys/menumgr2/box");
    Ok("/sys/menumgr2.setmessagebox /nothing");
    EXPECT_NE(menu->MessageBox(), nullptr) << "an unknown path keeps the box";
    menu->DispatchMouse(Mouse::LDown, {10, 10});
    menu->DispatchMouse(Mouse::LDown, {360, 260});
    Ok("/sys/menumgr2.clearmessagebox");
    menu->DispatchMouse(Mouse::LDown, {10, 10});
    EXPECT_EQ(Events(), "{ok onlmouseclick} {under onlmouseclick}");

    Ok("/sys/menumgr2.setinputfocus /sys/menumgr2/box");
    EXPECT_NE(menu->InputFocus(), nullptr);
    Ok("/sys/menumgr2.setinputfocus /nothing");
    EXPECT_EQ(menu->InputFocus(), nullptr);

    // Deleting an element the manager points to leaves no dangling pointer.
    Ok("/sys/menumgr2.setmessagebox /sys/menumgr2/box");
    Ok("delete /sys/menumgr2/box");
    EXPECT_EQ(menu->MessageBox(), nullptr);
    Frame();
}

std::string Text(math::Vec2 p) {
    char text[64];
    std::snprintf(text, sizeof text, "%g %g", static_cast<double>(p.x), static_cast<double>(p.y));
    return text;
}

TEST_F(MenuManager, ThePointerLivesInTheMenusSpaceAtEveryResolution) {
    auto* root = Make("cmenuelement", "/sys/menumgr2/root", 0, 0, 800, 600);
    Make("cmenubutton", "/sys/menumgr2/root/corner", 700, 500, 100, 100);
    Log("/sys/menumgr2/root/corner", "onlmouseclick", "corner");
    Make("cmenuelement", "/sys/menumgr2/cursor", 0, 0, 32, 32);
    Ok("/sys/menumgr2.setmousecursor cursor");
    menu->SetRoot(root);
    const struct { int width, height; } screens[] = {{640, 480}, {800, 600}, {1024, 768}};
    for (const auto& screen : screens) {
        SCOPED_TRACE(std::to_string(screen.width) + " x " + std::to_string(screen.height));
        ASSERT_TRUE(device->Resize(screen.width, screen.height, 0));
        device->Present();
        ASSERT_EQ(device->GetWidth(), screen.width);
        // The mouse pushed far past the lower right corner: the pointer stops at the menu's corner, on the screen.
        backend->MoveMouse(5000, 5000);
        Frame();
        EXPECT_EQ(Text(menu->LastPointer()), "800 600");
        EXPECT_EQ(Text(menu->Cursor()->position), "784 584") << "centred on the pointer";
        // Every part of the menu can be reached: a click just inside the corner lands on the button there.
        ClearLog();
        backend->MoveMouse(-10, -10);
        backend->SetMouseButton(0, true);
        Frame();
        backend->SetMouseButton(0, false);
        Frame();
        EXPECT_EQ(Events(), "{corner onlmouseclick}");
        // In a window the pointer sits where the system's pointer is.
        backend->MoveMouse(-37, -21);
        backend->PlacePointer(screen.width / 4, screen.height / 4, screen.width, screen.height);
        Frame();
        EXPECT_EQ(Text(menu->LastPointer()), "200 150");
        backend->MoveMouse(-5000, -5000);
        Frame();
    }
}

// Attract mode: restarting the idle time keeps the menu's clock running, so timed scripts fire when they are due
// and not all at once on the next frame.
TEST_F(MenuManager, RestartingAttractModeKeepsTheMenuClockAndItsPendingTimers) {
    menu->SetRoot(Make("cmenuelement", "/sys/menumgr2/root", 0, 0, 800, 600));
    Ok("create cbase /timers");
    Log("/timers", "soon");
    Log("/timers", "later");
    Log("/sys/menumgr2", "playattractmode");
    Ok("/sys/menumgr2.setattractmode 1");
    Frame();
    Ok("/timers.delayevent soon 2000");
    Ok("/timers.delayevent later 20000");
    Frame(1000);
    Ok("/sys/menumgr2.setattractmode 1");
    Frame();
    EXPECT_EQ(Events(), "") << "the frame after the restart is an ordinary short one";
    Frame(1500);
    EXPECT_EQ(Events(), "soon");
    for (int i = 0; i < 10; ++i)
        Frame(1000);
    EXPECT_EQ(Events(), "soon");
    Frame(10000);
    EXPECT_EQ(Events(), "soon later");
}

// Attract mode: the idle time runs from the last "setattractmode" with true (or the last attract mode), and input
// alone restarts nothing. A menu whose scripts turn the mode on again when they hear the player (here the root hears
// the mouse buttons and the focused element the keys) waits 45 s after the last of what they hear; input that no
// script hears (a key held, the pointer moved), and any input in a menu whose scripts do nothing with it, leaves the
// attract mode due 45 s after it was turned on, and every 45 s after that.
TEST_F(MenuManager, OnlyTheScriptsRestartTheAttractModesIdleTime) {
    menu->SetRoot(Make("cmenuielement", "/sys/menumgr2/root", 0, 0, 800, 600));
    Make("cmenuielement", "/sys/menumgr2/root/focused", 100, 100, 200, 40);
    Ok("/sys/menumgr2/root/focused.takefocus");
    Ok("set ::listening 0; proc Heard {} {if {$::listening} {/sys/menumgr2.setattractmode 1}}");
    for (const char* event : {"onlmouseclick", "onrmouseclick"})
        Ok(std::string("/sys/menumgr2/root.onevent ") + event + " Heard");
    for (const char* event : {"onkeydown", "onkeydowndown"})
        Ok(std::string("/sys/menumgr2/root/focused.onevent ") + event + " Heard");
    Log("/sys/menumgr2", "playattractmode");
    struct Input {
        const char* what;
        bool heard; // by the scripts
        std::function<void()> start, end;
    };
    const Input inputs[] = {
        {"an arrow key", true,
         [&] {
             input->PushKeyEvent({40, 0, 0, 0});
         },
         [] {}},
        {"a typed key", true,
         [&] {
             input->PushKeyEvent({65, 'a', 0, 0});
         },
         [] {}},
        {"the left button", true, [&] { backend->SetMouseButton(0, true); },
         [&] { backend->SetMouseButton(0, false); }},
        {"the right button", true, [&] { backend->SetMouseButton(1, true); },
         [&] { backend->SetMouseButton(1, false); }},
        {"a held key", false, [&] { backend->PressKey(30); }, [&] { backend->ReleaseKey(30); }},
        {"the pointer", false, [&] { backend->MoveMouse(5, 3); }, [] {}},
    };
    for (const bool listening : {false, true}) {
        Ok(std::string("set ::listening ") + (listening ? "1" : "0"));
        for (const Input& in : inputs) {
            SCOPED_TRACE(std::string(in.what) + (listening ? ", scripts listening" : ", scripts deaf"));
            Ok("/sys/menumgr2.setattractmode 1");
            ClearLog();
            // Something every 5 s for a minute.
            for (int second = 0; second < 60; second += 5) {
                in.start();
                Frame();
                in.end();
                Frame(4980);
            }
            // Heard, the input restarted the idle time 4980 ms before the minute ended: the attract mode comes
            // 45 s after that. Unheard, it came at 45 s, 15 s before the minute ended.
            uint64_t sinceAttract = 15000;
            if (listening && in.heard) {
                EXPECT_EQ(Events(), "");
                Frame(40000);
                EXPECT_EQ(Events(), "") << "45 s have not passed since the last input";
                Frame(20);
                sinceAttract = 0;
            }
            EXPECT_EQ(Events(), "playattractmode");
            ClearLog();
            // After attract mode the idle time starts afresh: the next one comes 45 s later.
            Frame(45000 - sinceAttract - 20);
            EXPECT_EQ(Events(), "");
            Frame(20);
            EXPECT_EQ(Events(), "playattractmode");
        }
    }
}

TEST_F(MenuManager, ProfilesAreSavedGamesHoldingTheOptionsBlock) {
    testsupport::TempDir dir;
    files::CFileManager files;
    files.SetWorkingDirectory(dir.Path());
    Ok("create cgamemgr /sys/gamemgr");
    game::CGameManager* gm = game::GetGameManager();
    ASSERT_NE(gm, nullptr);

    Ok("/sys/menumgr2.newprofile Alpha 7");
    const std::string first = gm->profileFileName;
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(gm->Options().GetProfileName(), "Alpha");
    EXPECT_EQ(gm->Options().GetInt(files::OptionsBlock::ProfileNumber), 7);
    EXPECT_FLOAT_EQ(gm->Options().GetFloat(files::OptionsBlock::SfxVolume), 0.875f);
    Ok("/sys/menumgr2.newprofile " + std::string(300, 'B') + " 8");
    const std::string second = gm->profileFileName;
    EXPECT_NE(first, second);
    EXPECT_EQ(gm->Options().GetProfileName(), std::string(259, 'B')) << "long names are cut to the field";
    EXPECT_EQ(Ok("/sys/menumgr2.getactualprofile"), second);

    Ok("/sys/menumgr2.loadprofile " + first);
    EXPECT_EQ(gm->Options().GetProfileName(), "Alpha");
    EXPECT_EQ(Ok("/sys/menumgr2.getactualprofile"), first);
    std::string list = Ok("/sys/menumgr2.getgamelist");
    EXPECT_NE(list.find("Alpha"), std::string::npos);

    Ok("/sys/menumgr2.deleteprofile " + second);
    files.BuildSavegameList();
    EXPECT_EQ(files.SavegameList().size(), 1u);

    // A name that holds no profile (never made, or deleted) becomes the current one all the same, with the options
    // in use kept: the block read is none, and applying ignores it. The next save writes them under that name.
    for (const std::string& missing : {std::string("999"), second}) {
        Ok("/sys/menumgr2.loadprofile " + missing);
        EXPECT_EQ(gm->profileFileName, missing);
        EXPECT_EQ(gm->Options().GetProfileName(), "Alpha");
        EXPECT_EQ(Ok("/sys/menumgr2.getactualprofile"), first) << "the first profile of the name in use";
    }
    gm->SaveOptions();
    files::OptionsBlock saved;
    ASSERT_EQ(files.ReadSavegame(saved.Data(), files::OptionsBlock::Size, second), files::kSavegameOk);
    EXPECT_EQ(saved.GetProfileName(), "Alpha");
    EXPECT_EQ(Ok("/sys/menumgr2.getactualprofile"), second);
    Ok("/sys/menumgr2.deleteprofile " + second);
    Ok("/sys/menumgr2.loadprofile " + first);
    EXPECT_EQ(Ok("/sys/menumgr2.getactualprofile"), first);

    // Profile names are kept in the game's code page and come back as they were given.
    Ok("/sys/menumgr2.newprofile {Jürgen} 3");
    EXPECT_EQ(gm->Options().GetProfileName(), "J\xFCrgen");
    EXPECT_EQ(Ok("/sys/gamemgr.getsavegamename"), "Jürgen");
    EXPECT_EQ(Ok("/sys/menumgr2.getactualprofile"), gm->profileFileName);
    EXPECT_NE(Ok("/sys/menumgr2.getgamelist").find("Jürgen"), std::string::npos);
    Ok("/sys/menumgr2.saveprofile " + first + " {Zoë} 4");
    EXPECT_EQ(gm->Options().GetProfileName(), "Zo\xEB");

    // The profile in use, deleted, is in use no more and is not written back by the next save of the options.
    Ok("/sys/menumgr2.newprofile Gone 5");
    const std::string inUse = gm->profileFileName;
    ASSERT_EQ(Ok("/sys/menumgr2.getactualprofile"), inUse);
    files.BuildSavegameList();
    const size_t before = files.SavegameList().size();
    Ok("/sys/menumgr2.deleteprofile " + inUse);
    EXPECT_EQ(Ok("/sys/menumgr2.getactualprofile"), "");
    gm->SaveOptions();
    files.BuildSavegameList();
    EXPECT_EQ(files.SavegameList().size(), before - 1);

    // Scripts that came from another machine touch no profile, nor the one in use.
    files.BuildSavegameList();
    const size_t profiles = files.SavegameList().size();
    const std::string inMemory = gm->Options().GetProfileName();
    for (const std::string& command :
         std::vector<std::string>{"newprofile Mallory 9", "saveprofile " + first + " Mallory 9",
                                  "deleteprofile " + first, "loadprofile " + first})
        EXPECT_EQ(LevelErr("/sys/menumgr2." + command),
                  "TCLScript: menumgr2." + command.substr(0, command.find(' ')) +
                      " - refused: scripts that came from another machine may not "
                      "run it.");
    files.BuildSavegameList();
    ASSERT_EQ(files.SavegameList().size(), profiles);
    EXPECT_EQ(gm->Options().GetProfileName(), inMemory);
}

// Profiles that share a name (older menus made them): the one in use is the one last loaded or made, whichever of
// the two it is, so that its options are saved into its own file; a block saved into another profile under another
// name is in use there.
TEST_F(MenuManager, OfTwoProfilesOfOneNameTheOneLoadedIsInUse) {
    testsupport::TempDir dir;
    files::CFileManager files;
    files.SetWorkingDirectory(dir.Path());
    Ok("create cgamemgr /sys/gamemgr");
    game::CGameManager* gm = game::GetGameManager();
    ASSERT_NE(gm, nullptr);
    Ok("/sys/menumgr2.newprofile Alpha 1");
    const std::string first = gm->profileFileName;
    Ok("/sys/menumgr2.newprofile Alpha 2");
    const std::string second = gm->profileFileName;
    ASSERT_NE(first, second);

    const struct {
        std::string command;
        std::string inUse;
    } steps[] = {
        {"", second},
        {"loadprofile " + first, first},
        {"loadprofile " + second, second},
    };
    for (const auto& step : steps) {
        if (!step.command.empty())
            Ok("/sys/menumgr2." + step.command);
        EXPECT_EQ(Ok("/sys/menumgr2.getactualprofile"), step.inUse) << "after \"" << step.command << "\"";
    }

    // The volume set while the second is in use is kept in the second.
    gm->Options().SetFloat(files::OptionsBlock::SfxVolume, 0.25f);
    Ok("/sys/menumgr2.saveprofile [/sys/menumgr2.getactualprofile] {} 4");
    for (const auto& [folder, volume] : {std::pair{first, 0.875f}, std::pair{second, 0.25f}}) {
        files::OptionsBlock block;
        ASSERT_EQ(files.ReadSavegame(block.Data(), files::OptionsBlock::Size, folder), files::kSavegameOk);
        EXPECT_FLOAT_EQ(block.GetFloat(files::OptionsBlock::SfxVolume), volume) << folder;
    }

    // Saved under another name into the first, the block is in use there.
    Ok("/sys/menumgr2.saveprofile " + first + " Beta 5");
    EXPECT_EQ(Ok("/sys/menumgr2.getactualprofile"), first);
}

TEST_F(MenuManager, MenuScriptsDeleteTheirElementsButNotTheManager) {
    Ok("create cmenuelement /sys/menumgr2/page");
    Ok("delete /sys/menumgr2/page");
    EXPECT_EQ(Err("delete /sys/menumgr2"), "TCLScript: delete /sys/menumgr2 - /sys/menumgr2 belongs to the engine.");
    EXPECT_EQ(ui::GetMenuMgr(), menu);
    Frame();
}

} // namespace

TEST_F(MenuManager, APageIsDrawnAgainOnlyWhenWhatItShowsChanges) {
    menu->SetRoot(Make("cmenuelement", "/sys/menumgr2/root", 0, 0, 800, 600));
    Make("cmenuelement", "/sys/menumgr2/root/label", 100, 100, 200, 40);
    Ok("/sys/menumgr2/root/label.setlabeltext Start");
    Frame();
    ASSERT_FALSE(gfx->Draws().empty()) << "the first frame shows the page";
    const std::string label = "/sys/menumgr2/root/label";
    const struct {
        const char* change;
        std::function<void()> make;
        bool drawn;
    } cases[] = {
        {"nothing", [] {}, false},
        {"an element moved", [&] { Ok(label + ".setpos 120 100"); }, true},
        {"a new colour", [&] { Ok(label + ".setbackcolor 0xFF20A020"); }, true},
        {"a new label", [&] { Ok(label + ".setlabeltext Quit"); }, true},
        {"the same label again", [&] { Ok(label + ".setlabeltext Quit"); }, false},
        {"a timed script's change",
         [&] {
             Ok(label + ".onevent blink {" + label + ".setvisible 0}");
             Ok(label + ".delayevent blink 10");
         },
         true},
        {"the window uncovered", [&] { device->InvalidateFrame(); }, true},
        {"another picture shown meanwhile", [&] { device->Present(); }, true},
    };
    for (const auto& c : cases) {
        c.make();
        size_t draws = gfx->Draws().size();
        const uint32_t presents = gfx->PresentCount();
        Frame();
        EXPECT_EQ(gfx->Draws().size() != draws, c.drawn) << c.change;
        EXPECT_EQ(gfx->PresentCount() != presents, c.drawn) << c.change;
        draws = gfx->Draws().size();
        Frame();
        EXPECT_EQ(gfx->Draws().size(), draws) << "the frame after: " << c.change;
    }
}
