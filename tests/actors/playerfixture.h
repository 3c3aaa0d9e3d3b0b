#pragma once
// The player's ship in a kernel: the world's, simulation's, game's, media's and actors' classes, a level manager
// (the flight-mode switch needs one), the input manager whose masks, sticks and buttons the test sets frame by
// frame, and a ship "/ship" ("cplayer") carrying the player controller "/ctrl/player".
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "actors/classes.h"
#include "actors/player.h"
#include "actors/playerctrl2.h"
#include "actors/services.h"
#include "ai/classes.h"
#include "files/filemgr.h"
#include "game/gamemanager.h"
#include "media/classes.h"
#include "media/inputmgr.h"
#include "media/services.h"
#include "sim/simclasses.h"
#include "support/scenefixture.h"
#include "support/tempdir.h"

namespace playertest {

// What the pilot holds in one frame.
struct Input {
    uint32_t actions = 0;
    float turn = 0, strafe = 0, nose = 0, lift = 0; // -1..1
    uint8_t thrust = 0, primary = 0, secondary = 0, lock = 0, zoom = 0;
};

class PlayerTest : public testsupport::SceneTest {
protected:
    void InstallClasses() override {
        SceneTest::InstallClasses();
        files::InstallFilesClasses();
        sim::InstallSimClasses();
        game::InstallGameClasses();
        media::InstallMediaClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
    }
    void SetUp() override {
        SceneTest::SetUp();
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        Ok("create clevelmgr /sys/levelmgr");
        Ok("create cinputmgr /sys/inputmgr");
        input = media::GetInputMgr();
        ASSERT_NE(input, nullptr);
        Ok("set ::log {}");
        // What every player ship shares outlives a test: each test's ships share a state of their own.
        sharedAttached.emplace(actors::playerSharedStateSlot, &shared);
    }

    // The template made, configured by the script, and attached to a new ship at the position.
    actors::CPlayerCtrl2Instance* Ship(const std::string& configure, const math::Vec3& at = {}) {
        ctrl = Make<actors::CPlayerCtrl2>("cplayerctrl2", "/ctrl/player");
        Ok(configure);
        ship = Make<actors::CPlayer>("cplayer", "/ship");
        ship->SetPosition(at);
        Ok("/ship.attachctrl2 /ctrl/player");
        instance = actors::CPlayerCtrl2Instance::Of(ship);
        EXPECT_NE(instance, nullptr);
        return instance;
    }

    // One frame: this frame's input becomes current (the last one previous), then the ship's tick.
    void Frame(float dt) { Frame(dt, Input{}); }
    void Frame(float dt, const Input& in) {
        input->prevActionMask = input->actionMask;
        input->prevAnalogButtons = input->analogButtons;
        input->actionMask = in.actions;
        auto axis = [](float v) { return static_cast<int16_t>(std::lround(v * 32767)); };
        input->stickAxes = {axis(in.turn), axis(in.nose), axis(in.strafe), axis(in.lift)};
        input->analogButtons.fill(0);
        input->analogButtons[media::BTN_THRUST] = in.thrust;
        input->analogButtons[media::BTN_PRIMFIRE] = in.primary;
        input->analogButtons[media::BTN_SCNDFIRE] = in.secondary;
        input->analogButtons[media::BTN_LOCKENEMY] = in.lock;
        input->analogButtons[media::BTN_ZOOM] = in.zoom;
        ship->TickSubtree(dt, true);
    }

    // The events the template's scripts appended to ::log, taken.
    std::string TakeLog() {
        std::string log = Ok("set ::log");
        Ok("set ::log {}");
        return log;
    }
    // Every named event of the template appends its name to ::log.
    void LogEvents(std::initializer_list<const char*> names) {
        for (const char* name : names)
            Ok(std::string("/ctrl/player.onevent ") + name + " {lappend ::log " + name + "}");
    }

    testsupport::TempDir dir;
    media::CInputMgr* input = nullptr;
    actors::CPlayerCtrl2* ctrl = nullptr;
    actors::CPlayer* ship = nullptr;
    actors::CPlayerCtrl2Instance* instance = nullptr;
    actors::PlayerSharedState shared;
    std::optional<core::ServiceAttachment<actors::PlayerSharedState>> sharedAttached;
};

} // namespace playertest
