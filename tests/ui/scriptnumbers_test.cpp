// Numbers a script gives that the engine could not carry: a value that is no finite number, or whose later use
// (a square, a far plane a hundred times out, a step of the body) would leave the float range, is refused with
// "value out of range." and changes nothing, whichever class's command stores it.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "actors/classes.h"
#include "actors/weaponsys.h"
#include "ai/classes.h"
#include "app/classes.h"
#include "effects/bolt.h"
#include "effects/clonemesh.h"
#include "effects/particlesys.h"
#include "media/classes.h"
#include "mesh/classes.h"
#include "render/classes.h"
#include "render/renderdevice.h"
#include "sim/healthctrl2.h"
#include "sim/objanimctrl2.h"
#include "sim/physicsctrl2.h"
#include "sim/simfixture.h"
#include "sim/trigger.h"
#include "ui/classes.h"
#include "ui/menuslider.h"
#include "world/light.h"
#include "world/viewer.h"

namespace {

class ScriptNumbers : public simtest::SimTest {
protected:
    void InstallClasses() override {
        SimTest::InstallClasses();
        app::InstallAppClasses();
        render::InstallRenderClasses();
        mesh::InstallMeshClasses();
        media::InstallMediaClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        ui::InstallUiClasses();
    }
    void SetUp() override {
        SimTest::SetUp();
        device = StartNullDevice();
        Make("cscene", "/gfx/scene");
        Ok("/sys/renderdev.setshddist 300");
        Ok("create cclmesh /gfx/scene/clones; /gfx/scene/clones.addclone 10 0 0 1 0 0 0 1");
        Ok("/gfx/scene/clones.addclone -10 0 0 1 0 0 0 1; /gfx/scene/clones.setviewf 0.5");
        Ok("create cmenuslider /slider; /slider.setslidercurrentvalue 30");
        Ok("create chealthctrl2 /ctrl/h; /ctrl/h.sethealthpts 100");
        Make("cobj", "/gfx/scene/body");
        Ok("/gfx/scene/body.attachctrl2 /ctrl/h");
        // An animation set whose first track moves the ship's hatch.
        Make("cobj", "/gfx/scene/ship");
        Make("cobj", "/gfx/scene/ship/hatch");
        testsupport::QanWriterBlock hatch;
        hatch.target = "hatch";
        hatch.position = {{0, 0, 0, 0}, {2, 0, 20, 0}};
        WriteQan("doors.qan", "doors", {hatch});
        Ok("$OBJANIMMGR.load doors; /gfx/scene/ship.attachanim doors; /gfx/scene/ship.setanimtimescale doors 2");
        Make("cviewer", "/gfx/scene/cam");
        Ok("/gfx/scene/cam.setviewdist 150; /gfx/scene/cam.setfocusdist 100; /gfx/scene/cam.setturnviewspeed 90");
        Ok("/gfx/scene/cam.setwatchtimings 300 400 500; /gfx/scene/cam.setsmartviewoffsetv {0 20 -40}");
        Ok("create cphysicsctrl2 /ctrl/phys; /ctrl/phys.setangvelmax {50 50 50}; /ctrl/phys.setlinvelmax 40");
        // Commands of other classes that store what they are given, bound and written out.
        Ok("create cbolt /gfx/scene/bolt; /gfx/scene/bolt.setendpos 1 2 3; /gfx/scene/bolt.addcomp 0 5 6");
        Ok("create clight /gfx/scene/lamp; /gfx/scene/lamp.setrange 200");
        Ok("create ccylindertrigger /gfx/scene/zone; /gfx/scene/zone.setinrange 10 20");
    }

public:
    // What a row's command must leave as it was, as text.
    std::string Clones() {
        auto* c = Find<world::CClMesh>("/gfx/scene/clones");
        std::ostringstream out;
        out << c->clones.size() << " " << Ok("/gfx/scene/clones.getpos") << " " << c->GetWorldSphere().radius << " "
            << c->viewFactor;
        return out.str();
    }
    std::string Slider() {
        auto* s = Find<ui::CMenuSlider>("/slider");
        return Ok("/slider.getslidercurrentvalue") + " " + Ok("/slider.getsliderminvalue") + " " +
               Ok("/slider.getslidermaxvalue") + " " + s->labelText;
    }
    std::string Health() {
        auto* h = dynamic_cast<sim::CHealthCtrl2Instance*>(Find<world::CObj>("/gfx/scene/body")->GetControllers());
        std::ostringstream out;
        out << h->health << " " << h->scale << " " << Ok("/ctrl/h.gethealthpts");
        return out.str();
    }
    std::string Anim() {
        auto* hatch = Find<world::CObj>("/gfx/scene/ship/hatch");
        auto* i = dynamic_cast<sim::CObjAnimCtrl2Instance*>(hatch->FindControllerByName("c0"));
        return i != nullptr ? std::to_string(i->GetTimeScale()) : "no animation";
    }
    std::string Camera() {
        auto* c = Find<world::CViewer>("/gfx/scene/cam");
        std::ostringstream out;
        out << c->ViewDistance() << " " << c->farPlane << " " << c->FocusDistance() << " " << c->CurrentFocusDistance()
            << " " << Ok("/gfx/scene/cam.getturnviewspeed") << " " << Ok("/gfx/scene/cam.getwatchtimings") << " "
            << Ok("/gfx/scene/cam.getsmartviewoffsetv");
        return out.str();
    }
    std::string Muzzle() {
        auto* w = Find<actors::CWeaponSys>("/gfx/scene/guns");
        std::ostringstream out;
        out << w->muzzleStartSize << " " << w->muzzleEndSize << " " << w->muzzleLength << " "
            << w->muzzleLengthVariance;
        return out.str();
    }
    std::string Sparks() {
        const math::Vec3 f = Find<world::CParticleSysRoot>("/gfx/scene/sparks")->force;
        std::ostringstream out;
        out << f.x << " " << f.y << " " << f.z;
        return out.str();
    }

    std::string Others() {
        auto* bolt = Find<world::CBolt>("/gfx/scene/bolt");
        auto* zone = Find<sim::CCylinderTrigger>("/gfx/scene/zone");
        std::ostringstream out;
        out << bolt->endPos.x << " " << bolt->archHeights.size() << " " << Find<world::CLight>("/gfx/scene/lamp")->range
            << " " << zone->inRangeRadius << " " << zone->inRangeLength;
        return out.str();
    }

protected:
    render::CRenderDevice* device = nullptr;
};

TEST_F(ScriptNumbers, AValueWhoseUseWouldLeaveTheFloatRangeIsRefusedAndChangesNothing) {
    using Probe = std::string (ScriptNumbers::*)();
    const struct {
        const char* command;
        Probe unchanged;
    } rows[] = {
        {"/gfx/scene/clones.addclone 3e38 0 0 1 0 0 0 1", &ScriptNumbers::Clones},
        {"/gfx/scene/clones.ac 0 0 0 inf 0 0 0 1", &ScriptNumbers::Clones},
        {"/gfx/scene/clones.setviewf inf", &ScriptNumbers::Clones},
        {"/slider.setslidercurrentvalue inf", &ScriptNumbers::Slider},
        {"/slider.setsliderminvalue -inf", &ScriptNumbers::Slider},
        {"/slider.setslidermaxvalue 1e39", &ScriptNumbers::Slider},
        {"/gfx/scene/body.ctrlcmd h {sethealthscale inf}", &ScriptNumbers::Health},
        {"/ctrl/h.sethealthpts inf", &ScriptNumbers::Health},
        {"/gfx/scene/ship.setanimtimescale doors 1e39", &ScriptNumbers::Anim},
        {"/gfx/scene/ship.fadeanimtimescale doors 500 -inf", &ScriptNumbers::Anim},
        {"/gfx/scene/cam.setviewdist 1e38", &ScriptNumbers::Camera}, // the far plane lies 64 times out
        {"/gfx/scene/cam.setfocusdist 1e39", &ScriptNumbers::Camera},
        {"/gfx/scene/cam.setfocusdistcurrent inf", &ScriptNumbers::Camera},
        {"/gfx/scene/cam.setturnviewspeed inf", &ScriptNumbers::Camera},
        {"/gfx/scene/cam.setwatchtimings 100 inf 100", &ScriptNumbers::Camera}, // all three or none
        {"/gfx/scene/cam.setsmartviewoffsetv {0 1e38 0}", &ScriptNumbers::Camera},
        // The same rule for every command that stores a number, bound to a field or written out.
        {"/gfx/scene/bolt.setendpos inf 0 0", &ScriptNumbers::Others},
        {"/gfx/scene/bolt.addcomp 0 5 -inf", &ScriptNumbers::Others},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        const std::string before = (this->*r.unchanged)();
        const std::string error = Err(r.command);
        EXPECT_NE(error.find("value out of range."), std::string::npos) << error;
        EXPECT_EQ((this->*r.unchanged)(), before);
    }
    // Large values that stay within what their use can carry are taken as before.
    Ok("/sys/renderdev.setshddist 1e6; /gfx/scene/cam.setviewdist 1e6; /ctrl/phys.setangvelmax {1e6 1e6 1e6}");
    Ok("/gfx/scene/clones.addclone 1e6 0 0 1 0 0 0 1; /gfx/scene/body.ctrlcmd h {sethealthpts 1e30}");
    EXPECT_EQ(device->GetShadowDistance(), 1e6f);
    EXPECT_EQ(Find<world::CViewer>("/gfx/scene/cam")->farPlane, 64e6f);
}

// The same refusal for the handlers written out, whichever they are (the dispatcher makes it before any runs), and for
// a sum or product a handler keeps: a mass without an inverse, two forces that add up to an infinity.
TEST_F(ScriptNumbers, HandlersWrittenOutRefuseWhatBoundOnesRefuse) {
    Ok("create cweaponsys /gfx/scene/guns; /gfx/scene/guns.setmuzzleparams2 4 1 30 50 3 -1 200 alphablend");
    Ok("create cparticlesys /gfx/scene/sparks; /gfx/scene/sparks.addforce 3e38 0 0");
    Ok("/ctrl/phys.setmass 2");
    using Probe = std::string (ScriptNumbers::*)();
    const struct {
        const char* command;
        Probe unchanged;
    } rows[] = {
        {"/gfx/scene/guns.setmuzzleparams2 inf 1 30 50 3 -1 200 alphablend", &ScriptNumbers::Muzzle},
        {"/gfx/scene/guns.setmuzzleparams2 4 1 30 1e39 3 -1 200 alphablend", &ScriptNumbers::Muzzle},
        {"/gfx/scene/guns.setmuzzleparams 4 -inf 30 3 -1", &ScriptNumbers::Muzzle},
        {"/gfx/scene/sparks.addforce 3e38 0 0", &ScriptNumbers::Sparks}, // each a number, their sum none
        {"/gfx/scene/sparks.addforce 0 -1e39 0", &ScriptNumbers::Sparks},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        const std::string before = (this->*r.unchanged)();
        const std::string error = Err(r.command);
        EXPECT_NE(error.find("value out of range."), std::string::npos) << error;
        EXPECT_EQ((this->*r.unchanged)(), before);
    }
    // What stays a number is taken, and a command that clamps makes a number of an infinity.
    Ok("/gfx/scene/sparks.addforce -3e38 1 0; /ctrl/phys.setmass 1e-30; /gfx/scene/guns.setforecast -inf");
    EXPECT_EQ(Sparks(), "0 1 0");
    EXPECT_EQ(Find<sim::CPhysicsCtrl2>("/ctrl/phys")->mass, 1e-30f);
    EXPECT_EQ(Find<actors::CWeaponSys>("/gfx/scene/guns")->forecast, 0.0f);
}

// A whole number too large for the integers is shown as its digits and answered as the largest integer, not as
// whatever an overflowing conversion makes of it.
TEST_F(ScriptNumbers, ASliderValueBeyondTheIntegersShowsItsDigits) {
    Ok("/slider.setslidercurrentvalue 1e20");
    EXPECT_EQ(Find<ui::CMenuSlider>("/slider")->labelText, "100000002004087734272");
    EXPECT_EQ(Ok("/slider.getslidercurrentvalue"), "2147483647");
    Ok("/slider.setslidercurrentvalue -0.4");
    EXPECT_EQ(Find<ui::CMenuSlider>("/slider")->labelText, "0");
}

} // namespace
