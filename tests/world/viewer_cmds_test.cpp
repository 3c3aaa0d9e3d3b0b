// The camera's script commands: every one registered with its signature and code, and what the commands with
// rules of their own do (clamps, units, the zoom flag, the names of the modes, the link, the shake, the watch
// timings, the orbit interpolation's clocks).
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "camerafixture.h"
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "math/vector.h"

namespace {

using testsupport::CameraTest;

// Runs the camera's script commands as a level script would and compares the text they return with
// the fields of the camera object behind them. Commands go in through the fixture's Ok or Err, and
// time passes only where a test calls Step, UpdateCamera or RestoreFov itself. Settings made early
// in a test stay in force for its later lines, so the order of the commands matters, above all for
// the zoom flag and the orbit settings. Two tables pin the registered names, signatures and codes,
// one for the camera and one for the scene object, whose commands the camera answers too.
class CameraCommands : public CameraTest {
protected:
    // The path goes in front of the first command only. In a chain joined by semicolons each later
    // command must spell out its own path, as the tests below do.
    std::string Cam(const std::string& command) { return Ok("/gfx/scene/viewer_000." + command); }
    // std::stof throws when the answer does not start with a number, so such a reply ends the test
    // as a failure. It also reads "inf", which the infinite zoom speed test relies on.
    float CamFloat(const std::string& command) { return std::stof(Cam(command)); }
};

// Checks the table both ways: each row must be found with its exact signature and code, and the
// size of the class's own table must leave no room for a command without a row. Adding a camera
// command therefore means adding a row and raising both counts.
TEST_F(CameraCommands, EveryCommandIsRegisteredWithItsSignatureAndCode) {
    struct Row {
        const char* name;
        // The part before the colon is the result and the part after it the arguments, with v for
        // none. "v:fff" takes three separate numbers and returns nothing, while "v:3" takes one
        // vector, passed as a single braced word such as {1 2 3}.
        const char* signature;
        // Four characters and the terminating zero. A longer literal would not compile.
        const char code[5];
    } rows[] = {
        {"setviewmode", "v:s", "SVMD"},
        {"getviewmode", "s:v", "GVMD"},
        {"setviewdist", "v:f", "SVDT"},
        {"setfov", "v:f", "SFOV"},
        {"setfovstore", "v:f", "SFVS"},
        {"getfov", "f:v", "GFOV"},
        {"getfovstore", "f:v", "GFVS"},
        {"setfovmin", "v:f", "SFVM"},
        {"getfovmin", "f:v", "GFVM"},
        {"setfovmax", "v:f", "SFVX"},
        {"getfovmax", "f:v", "GFVX"},
        {"setfovcockpit", "v:f", "SFVC"},
        {"getfovcockpit", "f:v", "GFVC"},
        {"setzoomspeed", "v:f", "SZMS"},
        {"getzoomspeed", "f:v", "GZMS"},
        {"setzoomflag", "v:b", "SZMF"},
        {"getzoomflag", "b:v", "GZMF"},
        {"setrot", "v:ffff", "SROT"},
        {"setlink", "v:s", "SLNK"},
        {"getlink", "s:v", "GLNK"},
        {"sethookoffset", "v:fff", "SHOF"},
        {"setviewplane", "v:f", "SVPL"},
        {"setfocusdist", "v:f", "SFCD"},
        {"getfocusdist", "f:v", "GFCD"},
        {"setfocusdistcurrent", "v:f", "SFDS"},
        {"getfocusdistcurrent", "f:v", "GFDS"},
        {"sethookinertiaflag", "v:b", "SHIF"},
        {"gethookinertiaflag", "b:v", "GHIF"},
        {"setturnviewspeed", "v:f", "STVS"},
        {"getturnviewspeed", "f:v", "GTVS"},
        {"setturnviewupratio", "v:f", "STVR"},
        {"getturnviewupratio", "f:v", "GTVR"},
        {"setflybydist", "v:f", "SFBD"},
        {"getflybydist", "f:v", "GFBD"},
        {"setsmartviewoffsetv", "v:3", "SSVV"},
        {"getsmartviewoffsetv", "3:v", "GSVV"},
        {"setconsiderheightflag", "v:b", "SCHF"},
        {"getconsiderheightflag", "b:v", "GCHF"},
        {"setshakeflag", "v:b", "SSHF"},
        {"getshakeflag", "b:v", "GSHF"},
        {"setshaketime", "v:f", "SSHT"},
        {"getshaketime", "f:v", "GSHT"},
        {"setshakevalv", "v:3", "SSHV"},
        {"getshakevalv", "3:v", "GSHV"},
        {"watch", "v:s", "WTCH"},
        {"setwatchtimings", "v:fff", "SWTC"},
        {"getwatchtimings", "iii:v", "GWTC"},
        {"setinterpolturnviewspeed", "v:ff", "SITS"},
        {"setinterpolturnviewtime", "v:f", "SITT"},
        {"setinterpolturnviewflag", "v:b", "SITV"},
        {"getinterpolturnviewflag", "b:v", "GITV"},
        {"setinterpolturnviewupratio", "v:ff", "SITR"},
        {"setinterpolturnviewfocusdist", "v:ff", "SITF"},
        {"getinterpolfocusdist", "f:v", "GIII"},
        {"getturnviewinterpoltimepassed", "i:v", "GITP"},
        {"getturnviewinterpoltimeremain", "i:v", "GITR"},
        {"setinterpolturnviewdistb", "v:f", "SITB"},
        {"getinterpolturnviewdistb", "f:v", "GITB"},
    };
    EXPECT_EQ(std::size(rows), 58u);
    // What a script sees: "getcmds" lists them beside the scene object's commands.
    std::istringstream listed(Cam("getcmds"));
    // Reading with >> splits the reply at white space, and the set makes the lookup independent of
    // the order in which the commands are listed.
    std::set<std::string> names;
    for (std::string word; listed >> word;)
        names.insert(word);
    EXPECT_TRUE(names.count("setpos") == 1); // the camera answers every scene-object command too
    const core::CClassDescriptor* viewer = objects().GetClass("cviewer");
    ASSERT_NE(viewer, nullptr);
    for (const Row& row : rows) {
        EXPECT_EQ(names.count(row.name), 1u) << row.name;
        const core::CCommandPrototype* p = viewer->FindCommand(row.name);
        // Has to be an ASSERT, since the next lines dereference p. The row's name in the message
        // tells which command is missing.
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(p->signature, row.signature) << row.name;
        EXPECT_EQ(p->code, core::FourCC(row.code)) << row.name;
    }
    ASSERT_NE(viewer->CommandsByName(), nullptr);
    // This count also guards "setrot", which has the same signature and code in the scene object's
    // table below, so its row alone could not tell one registration from the other.
    EXPECT_EQ(viewer->CommandsByName()->size(), 58u); // and no others of its own
}

// The current and the stored field of view move together while the zoom flag is off and part once
// it is on. The values are radians, held between 0.1 and pi.
TEST_F(CameraCommands, FieldOfViewCommandsClampAndTheZoomFlagKeepsTheStoredValue) {
    Cam("setfov 5");
    EXPECT_FLOAT_EQ(CamFloat("getfov"), 3.1415927f);
    Cam("setfov 0");
    EXPECT_FLOAT_EQ(CamFloat("getfov"), 0.1f);
    // The zoom flag is still off here, so "setfov" has written the clamped value to the stored one
    // as well.
    EXPECT_FLOAT_EQ(CamFloat("getfovstore"), 0.1f);
    // The order counts: 1.2 is set with the flag off and reaches both values, then the flag goes
    // on and 0.6 changes only the current one. With the flag set first, 1.2 would not become the
    // stored value.
    Cam("setfov 1.2; /gfx/scene/viewer_000.setzoomflag 1; /gfx/scene/viewer_000.setfov 0.6");
    EXPECT_FLOAT_EQ(CamFloat("getfov"), 0.6f);
    EXPECT_FLOAT_EQ(camera->fovY, 0.6f);
    EXPECT_FLOAT_EQ(CamFloat("getfovstore"), 1.2f);
    // A full second at a large factor asks for far more than the 0.6 that is missing, so this also
    // shows that the return stops at the stored value and does not run past it.
    camera->RestoreFov(10, 1);
    EXPECT_FLOAT_EQ(CamFloat("getfov"), 1.2f); // the zoom returns to the old stored value
    struct Case {
        const char* set;
        const char* get;
        const char* value;
        float expected;
    } cases[] = {
        {"setfovstore", "getfovstore", "9", 3.1415927f},
        {"setfovmin", "getfovmin", "0.01", 0.1f},
        {"setfovmax", "getfovmax", "2", 2.0f},
        {"setfovcockpit", "getfovcockpit", "-1", 0.1f},
        {"setzoomspeed", "getzoomspeed", "0", 0.01f},
        {"setflybydist", "getflybydist", "20000", 10000},
        {"setflybydist", "getflybydist", "-5", 0},
        {"setturnviewspeed", "getturnviewspeed", "27", 27},
        {"setinterpolturnviewdistb", "getinterpolturnviewdistb", "-2", 0},
    };
    // Each case writes through the setter and reads back through the getter, so the limit shows as
    // a script would see it: 20000 comes back as 10000 and -5 as 0 for the fly-by distance.
    for (const Case& c : cases) {
        Cam(std::string(c.set) + " " + c.value);
        EXPECT_NEAR(CamFloat(c.get), c.expected, 1e-4) << c.set << " " << c.value;
    }
    // Relies on the table's 27 being the last turn speed set: 27 degrees * pi / 180 = 0.4712389.
    // The getter converts back, which is why the case above reads 27 again.
    EXPECT_NEAR(camera->turnViewSpeed, 0.4712389f, 1e-6); // stored in radians per second
}

TEST_F(CameraCommands, ViewModesByName) {
    const char* names[] = {"observer", "external", "hooked", "flyby", "smart", "turn", "3dsmax", "back"};
    for (const char* name : names) {
        Cam(std::string("setviewmode ") + name);
        EXPECT_EQ(Cam("getviewmode"), name);
    }
    // A second name for the same mode. The getter reports the plain name, so the name that was set
    // is not always the name read back.
    Cam("setviewmode hooked_fix");
    EXPECT_EQ(Cam("getviewmode"), "hooked");
    // Names are matched exactly, case included, and numbers are not taken. "watch" is refused
    // although the mode exists, because scripts reach it by another way than this command.
    for (const char* bad : {"watch", "SMART", "", "7"})
        EXPECT_EQ(Err(std::string("/gfx/scene/viewer_000.setviewmode {") + bad + "}"),
                  "TCLScript: viewer_000.setviewmode - command execution error.")
            << bad;
    EXPECT_EQ(Cam("getviewmode"), "hooked");
    // Set on the field directly, since the command refuses the name. The getter has to answer with
    // its fallback text instead of failing.
    camera->viewMode = world::ViewWatch;
    EXPECT_EQ(Cam("getviewmode"), "unknown viewmode");
}

// Also covers the pairs of values that one command sets together and another sets alone, such as
// the focus distance and its current value.
TEST_F(CameraCommands, LinkRotationAndDistances) {
    EXPECT_EQ(Cam("getlink"), "");
    Cam("setlink /gfx/scene/ship");
    EXPECT_EQ(Cam("getlink"), "/gfx/scene/ship");
    Cam("setlink /gfx/scene/nothing"); // keeps the target and succeeds
    EXPECT_EQ(camera->GetTarget(), ship);

    // The order is x, y, z, w: sin 45 and cos 45 degrees make a quarter turn about y, which swings
    // the view from +z to +x.
    Cam("setrot 0 0.7071068 0 0.7071068");
    ExpectVec(camera->forward, {1, 0, 0}, 1e-5f);
    EXPECT_NEAR(camera->GetRotation().y, 0.7071068f, 1e-6);

    Cam("setviewdist 100");
    // The command's distance is multiplied by 64 to give the far plane: 100 * 64 = 6400.
    EXPECT_EQ(camera->farPlane, 6400.0f);
    EXPECT_EQ(camera->nearPlane, 5.0f);
    // Sets the wanted and the current distance at once, whereas "setfocusdistcurrent" below moves
    // only the current one. So 300 stays as the wanted distance while the current one, which
    // "getinterpolfocusdist" reads too, becomes 200.
    Cam("setfocusdist 300");
    EXPECT_EQ(CamFloat("getfocusdist"), 300.0f);
    EXPECT_EQ(CamFloat("getfocusdistcurrent"), 300.0f);
    Cam("setfocusdistcurrent 200");
    EXPECT_EQ(CamFloat("getfocusdist"), 300.0f);
    EXPECT_EQ(CamFloat("getinterpolfocusdist"), 200.0f);
    Cam("setsmartviewoffsetv {1 2 3}; /gfx/scene/viewer_000.sethookoffset 4 5 6");
    EXPECT_EQ(Floats("/gfx/scene/viewer_000.getsmartviewoffsetv"), (std::vector<float>{1, 2, 3}));
    ExpectVec(camera->hookOffset, {4, 5, 6});
    // The table above has no getter for this value, so the line shows only that the command is
    // accepted.
    Cam("setviewplane 12");
    Cam("sethookinertiaflag 1; /gfx/scene/viewer_000.setconsiderheightflag 0");
    // Joins the two one-character answers: "1" for the inertia flag and "0" for the height flag.
    EXPECT_EQ(Cam("gethookinertiaflag") + Cam("getconsiderheightflag"), "10");
}

// Zoom speed := max(x, 0.01): an infinite one is kept, and brings the field of view back to the stored one as soon as
// any time passes (and not in a frame of no time).
TEST_F(CameraCommands, AnInfiniteZoomSpeedRestoresTheFieldOfViewAtOnce) {
    Cam("setzoomspeed -inf");
    EXPECT_EQ(CamFloat("getzoomspeed"), 0.01f);
    Cam("setzoomspeed inf");
    EXPECT_EQ(CamFloat("getzoomspeed"), INFINITY);
    // The flag must be on before "setfov 0.5", or that command would overwrite the stored 1 and
    // leave nothing to restore.
    Cam("setfovstore 1; /gfx/scene/viewer_000.setzoomflag 1; /gfx/scene/viewer_000.setfov 0.5");
    // Infinity times a time of zero is not a number, so a frame of no time needs its own handling.
    // The next call puts the zero in the factor instead and expects the same.
    camera->RestoreFov(1, 0);
    EXPECT_EQ(camera->fovX, 0.5f);
    camera->RestoreFov(0, 0.02f);
    EXPECT_EQ(camera->fovX, 0.5f);
    // The step is infinite, yet the result must be exactly the stored 1.0 on both axes, hence
    // EXPECT_EQ and no tolerance.
    camera->RestoreFov(1, 0.02f);
    EXPECT_EQ(camera->fovX, 1.0f);
    EXPECT_EQ(camera->fovY, 1.0f);
    Cam("setfovstore 0.4");
    camera->RestoreFov(0.5f, 0.001f);
    EXPECT_EQ(camera->fovX, 0.4f) << "also on the way down";
}

// The camera's own "setrot" refuses what every scene object's refuses, and its axes follow a quaternion whose
// squares leave the float range as its rotation does; the external view then places it at numbers.
TEST_F(CameraCommands, SetRotRefusesWhatNoSceneObjectTakesAndKeepsItsAxesNumbers) {
    // Gives the camera a known orientation other than the default, so that the loop can show a
    // refused command leaves both the rotation and the axes as they were.
    Cam("setrot 0 0.7071068 0 0.7071068");
    const struct {
        // A quaternion of zeros has no length to divide by and describes no rotation. 1e39 lies
        // beyond the largest float, about 3.4e38, and is refused as a number before it can become
        // infinite.
        const char* arguments;
        const char* error;
    } refused[] = {
        {"0 0 0 0", "viewer_000.setrot - rotation must be finite and not zero."},
        {"1e39 0 0 1", "viewer_000.setrot - value out of range."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.arguments);
        EXPECT_EQ(Err(std::string("/gfx/scene/viewer_000.setrot ") + r.arguments),
                  std::string("TCLScript: ") + r.error);
        ExpectVec(camera->forward, {1, 0, 0}, 1e-5f);
        EXPECT_NEAR(camera->GetRotation().y, 0.7071068f, 1e-6);
    }
    // A half turn about x given with huge components: its rotation and its axes agree, all of them numbers.
    Cam("setviewmode external");
    // 1e20 fits a float but its square, 1e40, does not, so a plain sum of squares would overflow.
    // Scaled to unit length it is (1, 0, 0, almost 0), a half turn about x: forward goes from +z
    // to -z, up from +y to -y, and right stays.
    Cam("setrot 1e20 0 0 1");
    EXPECT_NEAR(camera->GetRotation().x, 1.0f, 1e-6);
    ExpectVec(camera->forward, {0, 0, -1}, 1e-5f);
    ExpectVec(camera->up, {0, -1, 0}, 1e-5f);
    ExpectVec(camera->right, {1, 0, 0}, 1e-5f);
    // The external view works out the camera's position from its axes, so an axis that is not a
    // number would show up here.
    camera->UpdateCamera(0.02f);
    EXPECT_TRUE(math::IsFinite(camera->GetPosition()));
    EXPECT_TRUE(math::IsFinite(camera->forward));
}

// The script gives the shake time in milliseconds and the camera counts down in seconds. Setting
// the flag is what loads the countdown from the stored time.
TEST_F(CameraCommands, ShakeTimeAndFlag) {
    Cam("setshaketime 500");
    EXPECT_FALSE(camera->shakeActive); // the time alone starts nothing
    Cam("setshakevalv {10 0 0}; /gfx/scene/viewer_000.setshakeflag 1");
    EXPECT_EQ(Cam("getshakeflag"), "1");
    EXPECT_FLOAT_EQ(camera->shakeRemaining, 0.5f);
    EXPECT_FLOAT_EQ(CamFloat("getshaketime"), 500);
    // Four steps of 125 ms are 0.5 s, and 0.125 is exact in binary, so the countdown lands on
    // exactly 0 with no rounding left over. A step such as 100 ms would blur the boundary tested
    // next.
    for (int n = 0; n < 4; ++n)
        Step(125);
    EXPECT_TRUE(camera->shakeActive); // 0.5 s: exactly 0 left is still running
    Step(125);
    EXPECT_FALSE(camera->shakeActive);
    Cam("setshakeflag 1"); // repeats the last shake time
    EXPECT_FLOAT_EQ(camera->shakeRemaining, 0.5f);
}

TEST_F(CameraCommands, WatchTimingsAreStoredInSeconds) {
    Cam("setwatchtimings 300 400 300");
    EXPECT_EQ(Cam("getwatchtimings"), "300 400 300");
    Cam("setwatchtimings 33 1000 -20");
    // The getter does not round to the nearest millisecond: 33 ms as a float number of seconds is
    // about 0.0329999998, and it reads back as 32. The negative time is kept, not clamped.
    EXPECT_EQ(Cam("getwatchtimings"), "32 1000 -20");
    // The second argument is the hold time: 1000 ms is 1 s.
    EXPECT_FLOAT_EQ(camera->watchHoldTime, 1.0f);
}

// Each setter takes a start and an end value, except the time, which is the total in milliseconds.
// The second half runs an interpolation of no length to its end.
TEST_F(CameraCommands, OrbitInterpolationSettings) {
    Cam("setinterpolturnviewspeed 180 45; /gfx/scene/viewer_000.setinterpolturnviewupratio -2 4");
    Cam("setinterpolturnviewfocusdist -10 500; /gfx/scene/viewer_000.setinterpolturnviewtime 2000");
    // 180 degrees per second is pi radians and 45 is a quarter of that, 0.7853982.
    EXPECT_NEAR(camera->interpolationStartSpeed, 3.1415927f, 1e-6);
    EXPECT_NEAR(camera->interpolationEndSpeed, 0.7853982f, 1e-6);
    EXPECT_EQ(camera->interpolationStartUpRatio, -2.0f);
    EXPECT_EQ(camera->interpolationEndUpRatio, 4.0f);
    // Focus distances are held at 0 or more, so -10 becomes 0, while the up ratio of -2 above is
    // kept as given.
    EXPECT_EQ(camera->interpolationStartFocusDistance, 0.0f);
    EXPECT_EQ(camera->interpolationEndFocusDistance, 500.0f);
    EXPECT_FLOAT_EQ(camera->interpolationTotal, 2.0f);
    // The time passed is the total less the time remaining, here 2000 - 0, so it reads as finished
    // although nothing has run yet.
    EXPECT_EQ(Cam("getturnviewinterpoltimepassed"), "2000"); // nothing remains before a start
    EXPECT_EQ(Cam("getturnviewinterpoltimeremain"), "0");

    // A total of 0 jumps to the end values rather than dividing by it.
    Cam("setviewmode turn; /gfx/scene/viewer_000.setinterpolturnviewtime 0");
    Cam("setinterpolturnviewflag 1");
    EXPECT_EQ(Cam("getinterpolturnviewflag"), "1");
    // The orbit needs an object to turn about, so the link is made before the step that moves the
    // camera.
    camera->Link(ship);
    Step(20);
    // The flag clears itself once the end is reached, which is how a script can tell that the
    // interpolation is over.
    EXPECT_EQ(Cam("getinterpolturnviewflag"), "0");
    // The end values set at the top of the test are now the current ones: 45 degrees per second
    // and a focus distance of 500.
    EXPECT_NEAR(CamFloat("getturnviewspeed"), 45, 1e-3);
    EXPECT_EQ(CamFloat("getfocusdistcurrent"), 500.0f);
    // Dividing the elapsed time by a total of 0 would give a value that is not finite, and it
    // would carry through to the position.
    EXPECT_TRUE(std::isfinite(camera->GetPosition().x));
}

// The scene object's height commands measure from the higher of terrain and water below it.
TEST_F(CameraTest, TheObjectsHeightIsTakenAboveTheHigherOfTerrainAndWater) {
    // No terrain has been set up yet, so the command has to fail. The script's own catch takes the
    // error and returns its text, which lets Ok run the line as a success.
    EXPECT_NE(
        Ok("catch {/gfx/scene/ship.getheight} message; set message").find("ship.getheight - could not find map!."),
        std::string::npos);
    FlatTerrain(5);
    testsupport::StripWater water(0, 1000, 10);
    Place(math::Vec3{500, 30, 500}, 0);
    // The water at 10 is above the ground at 5, so the height is 30 - 10 = 20.
    EXPECT_FLOAT_EQ(std::stof(Ok("/gfx/scene/ship.getheight")), 20.0f);
    Ok("/gfx/scene/ship.setheight 50");
    // "setheight" measures from the same surface as "getheight": 10 + 50 = 60.
    EXPECT_FLOAT_EQ(ship->GetPosition().y, 60.0f);
    // Past the water's strip only the terrain counts (the water there is 0, below the ground).
    Place(math::Vec3{1500, 30, 500}, 0);
    // Only the ground at 5 is left to measure from: 30 - 5 = 25.
    EXPECT_FLOAT_EQ(std::stof(Ok("/gfx/scene/ship.getheight")), 25.0f);
}

// Every scene-object command a script may call, with its signature and code, in the order they are registered:
// a command missing here would only show when a level script runs into it.
TEST_F(CameraTest, EverySceneObjectCommandIsRegisteredWithItsSignatureAndCode) {
    struct Row {
        const char* name;
        const char* signature;
        // Codes are compared as four characters, so a shorter one is filled up with a space, as in
        // "RIP ". Dropping that space would give a different code.
        const char code[5];
    } rows[] = {
        {"activate", "v:b", "ACTV"},
        {"activateall", "v:b", "ACTA"},
        {"isactive", "b:v", "IACT"},
        {"getpos", "fff:v", "GPOS"},
        {"getposv", "3:v", "GPOV"},
        {"getfrontv", "3:v", "GFTV"},
        {"getupv", "3:v", "GUTV"},
        {"getsidev", "3:v", "GSTV"},
        {"getrot", "ffff:v", "GROT"},
        {"getscale", "f:v", "GSCL"},
        {"getvis", "b:v", "GVIS"},
        {"move", "v:3", "MOVE"},
        {"rotate", "v:3", "ROTA"},
        {"rotateq", "v:ffff", "ROTQ"},
        {"setpos", "v:fff", "SPOS"},
        {"setposv", "v:3", "SPOV"},
        {"setrot", "v:ffff", "SROT"},
        {"setdiry", "v:3", "SDRY"},
        {"setscale", "v:f", "SSCL"},
        {"setvis", "v:b", "SVIS"},
        {"setvisall", "v:b", "SVSA"},
        {"setw", "v:iiiiiiii", "SWRL"},
        {"setcoll", "v:b", "SCOL"},
        {"setcollnode", "v:b", "SCON"},
        {"setcollmask", "v:i", "SCOM"},
        {"setcolltype", "v:s", "SCOT"},
        {"hascoll", "b:v", "HCOL"},
        {"iscollnode", "b:v", "ICON"},
        {"getcollmask", "i:v", "GCOM"},
        {"getcolltype", "i:v", "GCOT"},
        {"setbvcoll", "v:v", "STBC"},
        {"rip", "v:v", "RIP "},
        {"ripposoff", "v:v", "RIPO"},
        {"attachctrl2", "v:s", "ATC2"},
        {"detachctrl2", "v:s", "DTC2"},
        {"getctrls2", "s:v", "GCT2"},
        {"gethealthctrls", "s:v", "GHCT"},
        {"ctrlcmd", "s:ss", "CTRL"},
        {"copypos", "v:s", "CPPS"},
        {"copyrot", "v:s", "CPRT"},
        {"replace", "v:s", "REPL"},
        {"setheight", "v:f", "SHGT"},
        {"getheight", "f:v", "GHGT"},
        {"gethealth", "f:v", "GHEL"},
        {"gethealthpts", "f:v", "GHPT"},
        {"setallctrl2pts", "v:f", "SACH"},
        {"activatehealth", "v:b", "ACTH"},
        {"attachanim", "b:s", "ATAM"},
        {"detachanim", "v:s", "DTAM"},
        {"playanim", "v:s", "PLAM"},
        {"stopanim", "v:s", "STAM"},
        {"resetanim", "v:s", "RSAM"},
        {"setanimrepeattype", "v:ss", "RTAM"},
        {"getanimrepeattype", "s:s", "GTAM"},
        {"setanim2none", "v:s", "SATN"},
        {"setanimplaydir", "v:ss", "PDAM"},
        {"setanimtimescale", "v:sf", "TSAM"},
        {"fadeanimtimescale", "v:sif", "FDAM"},
        {"getanimlength", "i:s", "GAML"},
        {"getcurrentanimtime", "i:s", "GCAT"},
        {"isanimactive", "b:s", "ISAA"},
        {"heapsetd", "v:ssf", "HSTD"},
        {"heapsetd2scene", "v:ssf", "HSSD"},
        {"heapset", "v:ss", "HPST"},
        {"heapsetid", "v:is", "HPSI"},
        {"heapset2scene", "v:ss", "HPSS"},
        {"heapreturn", "v:v", "HPRT"},
        {"heapreturn2", "v:v", "HPR2"},
        {"isheaproot", "b:v", "ISHR"},
        {"setshdcast", "v:b", "SSCT"},
        {"setshdrecv", "v:b", "SSRC"},
        {"setshdquality", "v:b", "SSQL"},
        {"setreflected", "v:b", "SRFL"},
        {"showbox", "v:b", "SHBX"},
        {"showsphere", "v:b", "SHSP"},
        {"showbv", "v:b", "SHBV"},
        {"showboxall", "v:b", "SBXA"},
        {"showsphereall", "v:b", "SSPA"},
        {"showbvall", "v:b", "SBVA"},
        {"setstaticshadedall", "v:b", "SSTA"},
        {"setappflg", "v:bbbbb", "STAF"},
        {"setcv", "v:bbis", "STCV"},
        {"setnet", "v:b", "SNET"},
    };
    EXPECT_EQ(std::size(rows), 83u);
    const core::CClassDescriptor* cobj = objects().GetClass("cobj");
    ASSERT_NE(cobj, nullptr);
    for (const Row& row : rows) {
        const core::CCommandPrototype* p = cobj->FindCommand(row.name);
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(p->signature, row.signature) << row.name;
        EXPECT_EQ(p->code, core::FourCC(row.code)) << row.name;
    }
    ASSERT_NE(cobj->CommandsByName(), nullptr);
    // With all 83 rows found above, an equal size means that the class has no command that the
    // table leaves out.
    EXPECT_EQ(cobj->CommandsByName()->size(), 83u);
}

} // namespace
