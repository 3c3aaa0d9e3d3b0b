// The object animation manager: QAN files loaded into sets under "/oa", the scene object's animation commands
// that attach, play, stop, fade and query them, saved states, and files that must leave nothing behind.
#include <gtest/gtest.h>

#include <cstdio>

#include "sim/objanimctrl2.h"
#include "sim/qanfile.h"
#include "sim/splineanimctrl2.h"
#include "simfixture.h"
#include "world/obj.h"
#include "world/scene.h"

namespace {

using sim::CObjAnimCtrl2;
using sim::CObjAnimCtrl2Instance;
using testsupport::QanWriterBlock;
using world::CObj;

// Two seconds of keys, each row led by its time. The hatch rises 10 units a second, drifts 5 along
// z in the second second, makes a half turn about y, and is hidden at the end. It has no scale
// keys, which the load test relies on.
QanWriterBlock HatchBlock() {
    QanWriterBlock b;
    b.target = "hatch";
    b.position = {{0, 0, 0, 0}, {1, 0, 10, 0}, {2, 0, 20, 5}};
    b.rotation = {{0, 0, 0, 0, 1}, {2, 0, 1, 0, 0}};
    b.visibility = {{0, 1}, {2, 0}};
    return b;
}

// The target climbs to a sibling of the object the set is attached to. The keys run for 4 s, twice
// as long as the hatch's, and also rise 10 units a second, so both targets share the same y while
// they play forward together.
QanWriterBlock BeaconBlock() {
    QanWriterBlock b;
    b.target = "../beacon";
    b.position = {{0, 7, 0, 0}, {4, 7, 40, 0}};
    return b;
}

// Scene for the set "doors": seen from the ship, "hatch" names a child and "../beacon" a sibling,
// so one attach on the ship reaches both.
class ObjAnimMgrTest : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Make("cscene", "/gfx/scene");
        ship = Make("cobj", "/gfx/scene/ship");
        hatch = Make("cobj", "/gfx/scene/ship/hatch");
        beacon = Make("cobj", "/gfx/scene/beacon");
        // The first name is the file's, the second the set's, stored inside the file. SetUp only
        // writes the file; each test loads it itself, so template numbering starts at c0.
        WriteQan("doors.qan", "doors", {HatchBlock(), BeaconBlock()});
    }

    // Takes the template's own name, such as "c0", not its path. Gives null when the object has no
    // such controller or when it is of another class.
    CObjAnimCtrl2Instance* InstanceOn(CObj* o, const std::string& templateName) {
        return dynamic_cast<CObjAnimCtrl2Instance*>(o->FindControllerByName(templateName));
    }

    CObj* ship = nullptr;
    CObj* hatch = nullptr;
    CObj* beacon = nullptr;
};

TEST_F(ObjAnimMgrTest, LoadsASetWhoseTemplatesHoldTheFilesKeys) {
    Ok("$OBJANIMMGR.load doors");
    core::CBase* set = objects().Lookup("/oa/doors");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->GetChildren().size(), 2u);
    auto* c0 = Find<CObjAnimCtrl2>("/oa/doors/c0");
    auto* c1 = Find<CObjAnimCtrl2>("/oa/doors/c1");
    ASSERT_TRUE(c0 && c1);
    EXPECT_EQ(c0->targetPath, "hatch");
    EXPECT_EQ(c1->targetPath, "../beacon");
    // Built afresh from the same function that filled the file, so the comparison covers both
    // writing and reading the keys.
    const QanWriterBlock keys = HatchBlock();
    const sim::CSampleList* pos = c0->GetList(CObjAnimCtrl2Instance::Position);
    ASSERT_EQ(pos->Count(), keys.position.size());
    for (size_t i = 0; i < keys.position.size(); ++i) {
        EXPECT_EQ(pos->Time(i), keys.position[i][0]);
        // Element 0 of a key row is its time, so component k of the sample sits at k + 1 in the
        // row.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(pos->Value(i, k), keys.position[i][k + 1]);
    }
    // Component 1 of key 1 is the y of the quaternion (0, 1, 0, 0), the half turn.
    EXPECT_EQ(c0->GetList(CObjAnimCtrl2Instance::Rotation)->Value(1, 1), 1);
    // A track without keys in the file has no list at all, rather than an empty one; code that
    // reads lists must check for null.
    EXPECT_EQ(c0->GetList(CObjAnimCtrl2Instance::Scale), nullptr);
    // Visibility is read as an integer word, not as a float; the second key hides the object.
    EXPECT_EQ(c0->GetList(CObjAnimCtrl2Instance::Visibility)->Word(1, 0), 0u);
    EXPECT_EQ(c1->GetList(CObjAnimCtrl2Instance::Rotation), nullptr);

    // A second file numbers on; a loaded name is not read again.
    WriteQan("more.qan", "more", {BeaconBlock()});
    Ok("$OBJANIMMGR.load more");
    // The number runs on over the manager's sets: "doors" took c0 and c1, so the only template of
    // "more" is c2.
    EXPECT_NE(objects().Lookup("/oa/more/c2"), nullptr);
    // With the file gone, the second load can succeed only because the set is already there.
    std::remove((dir / "doors.qan").c_str());
    Ok("$OBJANIMMGR.load doors");
    // Two templates from "doors" and one from "more"; the repeated load used up no number.
    EXPECT_EQ(manager->TemplateCounter(), 3u);

    // The path prefix goes in front of the name as it is.
    dir.Write("anims/v2x.qan", testsupport::WriteQan("v2", {BeaconBlock()}));
    // No separator is added: "anims/v2" and "x" give "anims/v2x.qan". The set is called "v2" after
    // the name in the file, not after the argument of the load.
    Ok("$OBJANIMMGR.setpath anims/v2");
    Ok("$OBJANIMMGR.load x");
    EXPECT_NE(objects().Lookup("/oa/v2/c3"), nullptr);
}

TEST_F(ObjAnimMgrTest, AFileThatFailsLeavesNothingBehind) {
    QanWriterBlock bad = BeaconBlock();
    // The damaged block stands second, after a good one, so a load that kept what it had built
    // before the error would leave a child under "/oa".
    bad.ids[0] = "ROTS";
    WriteQan("broken.qan", "broken", {HatchBlock(), bad});
    dir.Write("v257.qan", testsupport::WriteQan("v257", {HatchBlock()}, 257));
    QanWriterBlock nameless = HatchBlock();
    // Spline templates are named by their target path, so the second block asks for a name the
    // first has already taken.
    WriteQan("paths.qan", "paths", {nameless, nameless}); // as splines: the same name twice
    // A set name of ".." would lead out of "/oa", so it must be refused.
    WriteQan("escape.qan", "..", {HatchBlock()});
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"$OBJANIMMGR.load missing", "ERROR: CObjAnimManager2::LoadQAN(): Could not open missing!"},
        {"$OBJANIMMGR.load ../doors", "ERROR: CObjAnimManager2::LoadQAN(): Could not open ../doors!"},
        {"$OBJANIMMGR.load /etc/passwd", "ERROR: CObjAnimManager2::LoadQAN(): Could not open /etc/passwd!"},
        {"$OBJANIMMGR.load v257", "ERROR: CObjAnimManager2::LoadQAN(): LoadQANFromStream failed!"},
        {"$OBJANIMMGR.load broken", "ERROR: CObjAnimManager2::LoadQAN(): LoadQANFromStream failed!"},
        {"$OBJANIMMGR.loadsplines paths", "ERROR: CObjAnimManager2::LoadQAN(): LoadQANFromStream failed!"},
        {"$OBJANIMMGR.load escape", "ERROR: CObjAnimManager2::LoadQAN(): LoadQANFromStream failed!"},
    };
    // "/oa" exists before any file is loaded, and the same root is checked after each failure.
    core::CBase* root = objects().Lookup("/oa");
    for (const Case& c : cases) {
        Err(c.script);
        EXPECT_EQ(manager->GetLastError(), c.error) << c.script;
        EXPECT_TRUE(root->GetChildren().empty()) << c.script;
    }
    // Failed loads give their numbers back too: the first good file still starts at c0.
    EXPECT_EQ(manager->TemplateCounter(), 0u);

    // The command's error is the manager's; the stream's own text stays with the stream.
    EXPECT_EQ(Err("$OBJANIMMGR.load v257"), "TCLScript: ERROR: CObjAnimManager2::LoadQAN(): LoadQANFromStream failed!");
    const std::vector<uint8_t> v257 = testsupport::WriteQan("v257", {HatchBlock()}, 257);
    // Called directly, the stream loader leaves its specific reason as the last error; through the
    // load command, the general text above replaces it.
    EXPECT_FALSE(manager->LoadQANFromStream(v257, false));
    EXPECT_EQ(manager->GetLastError(), sim::qanerror::Version);

    // A file whose set name is taken already changes nothing of that set.
    Ok("$OBJANIMMGR.load doors");
    // The file name is new but the set name inside is not, so the file is opened and the clash
    // shows up only then. If its three blocks were added, the set would have five children.
    WriteQan("other.qan", "doors", {BeaconBlock(), BeaconBlock(), BeaconBlock()});
    Ok("$OBJANIMMGR.load other");
    EXPECT_EQ(objects().Lookup("/oa/doors")->GetChildren().size(), 2u);
    EXPECT_EQ(Find<CObjAnimCtrl2>("/oa/doors/c1")->targetPath, "../beacon");
    EXPECT_EQ(manager->TemplateCounter(), 2u);

    // Fixed, the broken file loads: nothing of the failed attempt was there to answer for it.
    WriteQan("broken.qan", "broken", {HatchBlock(), BeaconBlock()});
    Ok("$OBJANIMMGR.load broken");
    EXPECT_EQ(objects().Lookup("/oa/broken")->GetChildren().size(), 2u);
}

TEST_F(ObjAnimMgrTest, ASetIsAttachedPlayedFadedAndQueriedThroughTheObject) {
    Ok("$OBJANIMMGR.load doors");
    Ok("/gfx/scene/ship.setpos 100 0 0");
    EXPECT_EQ(Ok("/gfx/scene/ship.attachanim doors"), "1");
    ASSERT_NE(InstanceOn(hatch, "c0"), nullptr);
    ASSERT_NE(InstanceOn(beacon, "c1"), nullptr);
    // The object that the set is attached to is only the starting point for the target paths; it
    // gets no controller unless a path names it.
    EXPECT_EQ(ship->GetControllers(), nullptr);
    EXPECT_EQ(Ok("/gfx/scene/ship.isanimactive doors"), "0");

    // Attached, a file's animation waits for playanim.
    frame.Run(0.5f);
    ExpectVec(hatch->GetPosition(), {100, 0, 0});
    Ok("/gfx/scene/ship.playanim doors");
    EXPECT_EQ(Ok("/gfx/scene/ship.isanimactive doors"), "1");
    // Half a second in, the hatch's y is 10 * 0.5 = 5 and the beacon's is 40 * 0.5 / 4 = 5.
    frame.Run(0.5f);
    ExpectVec(hatch->GetPosition(), {100, 5, 0}); // relative to the ship
    ExpectVec(beacon->GetPosition(), {7, 5, 0});  // relative to the scene
    EXPECT_TRUE(hatch->IsVisible());
    EXPECT_EQ(Ok("/gfx/scene/ship.getcurrentanimtime doors"), "500");
    // The length is the hatch's 2 s, although the beacon's keys run for 4 s.
    EXPECT_EQ(Ok("/gfx/scene/ship.getanimlength doors"), "2000");

    Ok("/gfx/scene/ship.stopanim doors");
    // A stopped animation keeps its time: nothing moves here, and the next playanim goes on from
    // 0.5 s.
    frame.Run(0.5f);
    ExpectVec(hatch->GetPosition(), {100, 5, 0});
    Ok("/gfx/scene/ship.playanim doors");

    // Twice the speed, then a fade to a standstill over a second.
    Ok("/gfx/scene/ship.setanimtimescale doors -2");
    // The sign of the scale is dropped: 0.25 s at 2 adds 0.5 s, so the hatch is at its 1 s key.
    frame.Run(0.25f);
    ExpectVec(hatch->GetPosition(), {100, 10, 0});
    Ok("/gfx/scene/ship.fadeanimtimescale doors 1000 0");
    // The fade is advanced before the tracks, so the whole frame runs at the new scale: 0.5 s * 1
    // takes the time from 1 s to 1.5 s, half way between (0, 10, 0) and (0, 20, 5).
    frame.Run(0.5f); // time scale 1 now, half of the fade
    ExpectVec(hatch->GetPosition(), {100, 15, 2.5f});
    // This frame outlasts the fade, so its scale is already 0 and it adds no time.
    frame.Run(1);
    const math::Vec3 stopped = hatch->GetPosition();
    frame.Run(1);
    ExpectVec(hatch->GetPosition(), stopped);
    EXPECT_EQ(InstanceOn(hatch, "c0")->GetTimeScale(), 0);
    // The finished fade leaves the scale at 0; without this, the steps below would stand still.
    Ok("/gfx/scene/ship.setanimtimescale doors 1");

    // A new repeat type starts from the first keys; turned and then without repeat, the hatch goes back and
    // ends on the first key.
    Ok("/gfx/scene/ship.setanimrepeattype doors cycle");
    EXPECT_EQ(Ok("/gfx/scene/ship.getanimrepeattype doors"), "cycle");
    frame.Run(0.5f);
    ExpectVec(hatch->GetPosition(), {100, 5, 0});
    Ok("/gfx/scene/ship.setanimplaydir doors bwd");
    // Unlike a new repeat type, this does not reset the time: from 0.5 s, a quarter second
    // backward gives 0.25 s and a y of 2.5.
    Ok("/gfx/scene/ship.setanim2none doors");
    EXPECT_EQ(Ok("/gfx/scene/ship.getanimrepeattype doors"), "none");
    frame.Run(0.25f);
    ExpectVec(hatch->GetPosition(), {100, 2.5f, 0});
    frame.Run(5);
    ExpectVec(hatch->GetPosition(), {100, 0, 0});
    // Moves the hatch off its last pose, so that a write by the ended animation would show.
    Ok("/gfx/scene/ship/hatch.setpos 0 0 0");
    frame.Run(1); // ended: no longer written
    ExpectVec(hatch->GetPosition(), {0, 0, 0});
    Ok("/gfx/scene/ship/hatch.setpos 100 0 0");

    // Reset writes the first keys of the direction at once.
    Ok("/gfx/scene/ship.setanimplaydir doors fwd; /gfx/scene/ship.resetanim doors");
    ExpectVec(hatch->GetPosition(), {100, 0, 0});
    ExpectVec(beacon->GetPosition(), {7, 0, 0});

    Ok("/gfx/scene/ship.detachanim doors");
    EXPECT_EQ(hatch->GetControllers(), nullptr);
    EXPECT_EQ(beacon->GetControllers(), nullptr);
    // With the set loaded but nobody playing it, the queries answer 0 and do not fail.
    EXPECT_EQ(Ok("/gfx/scene/ship.isanimactive doors"), "0");
    EXPECT_EQ(Ok("/gfx/scene/ship.getcurrentanimtime doors"), "0");
}

TEST_F(ObjAnimMgrTest, StatesAreSavedPerObject) {
    Ok("$OBJANIMMGR.load doors");
    CObj* ship2 = Make("cobj", "/gfx/scene/ship2");
    CObj* hatch2 = Make("cobj", "/gfx/scene/ship2/hatch");
    Ok("/gfx/scene/ship.attachanim doors; /gfx/scene/ship2.attachanim doors");
    Ok("/gfx/scene/ship.playanim doors; /gfx/scene/ship2.playanim doors");
    frame.Run(0.5f);
    Ok("/gfx/scene/ship/hatch.ctrlcmd c0 savedata");
    // Holds the first hatch at 0.5 s while the second runs on, so the two states differ when the
    // second is saved.
    Ok("/gfx/scene/ship.stopanim doors");
    frame.Run(0.75f);
    // The second hatch is at 1.25 s now: interval 1, 0.25 s into it. This replaces the first
    // hatch's record, which was interval 0 at 0.5 s.
    Ok("/gfx/scene/ship2/hatch.ctrlcmd c0 savedata");
    EXPECT_EQ(manager->StateCount(), 1u); // both objects are called "hatch": one key
    frame.Run(0.25f);

    // The record holds the second hatch's state; the first restores it.
    Ok("/gfx/scene/ship/hatch.ctrlcmd c0 loaddata");
    EXPECT_NEAR(InstanceOn(hatch, "c0")->GetTrack(0)->elapsed, 0.25f, 1e-5f);
    EXPECT_EQ(InstanceOn(hatch, "c0")->GetTrack(0)->current, 1);
    // Loading does not use up the record: it serves a second time and takes this hatch back from
    // 1.5 s to 1.25 s.
    Ok("/gfx/scene/ship2/hatch.ctrlcmd c0 loaddata");
    EXPECT_NEAR(InstanceOn(hatch2, "c0")->GetTrack(0)->elapsed, 0.25f, 1e-5f);
    (void)ship2;
}

TEST_F(ObjAnimMgrTest, OnlySceneObjectsThatTheTargetPathsNameAreAttached) {
    WriteQan("odd.qan", "odd",
             {[] {
                  QanWriterBlock b = HatchBlock();
                  b.target = "notes";
                  return b;
              }(),
              [] {
                  QanWriterBlock b = HatchBlock();
                  // From the ship, three steps up reach the root, so this path does resolve, but
                  // to the manager, which is no scene object.
                  b.target = "../../../sys/objanimmgr";
                  return b;
              }(),
              HatchBlock()});
    Ok("$OBJANIMMGR.load odd");
    // Made after the load: target paths are looked up when the set is attached, not when it is
    // read.
    Make<core::CBase>("cbase", "/gfx/scene/ship/notes");
    // Targets that cannot be attached are passed over; the third block still reaches the hatch.
    EXPECT_EQ(Ok("/gfx/scene/ship.attachanim odd"), "1");
    EXPECT_NE(InstanceOn(hatch, "c2"), nullptr);
    EXPECT_EQ(Find<CObjAnimCtrl2>("/oa/odd/c0")->LiveInstanceCount(), 0u);
    EXPECT_EQ(Find<CObjAnimCtrl2>("/oa/odd/c1")->LiveInstanceCount(), 0u);

    // From an object where nothing resolves: nothing is attached, and the call still succeeds.
    EXPECT_EQ(Ok("/gfx/scene/beacon.attachanim odd"), "1");
    EXPECT_EQ(beacon->GetControllers(), nullptr);
}

TEST_F(ObjAnimMgrTest, TheLastTargetAnswersTheRepeatType) {
    Ok("$OBJANIMMGR.load doors");
    Ok("/gfx/scene/ship.attachanim doors");
    // "ctrlcmd" changes one instance alone, so the two targets of the set can hold different
    // repeat types.
    Ok("/gfx/scene/ship/hatch.ctrlcmd c0 {repeattype loop}");
    Ok("/gfx/scene/beacon.ctrlcmd c1 {repeattype cycle}");
    EXPECT_EQ(Ok("/gfx/scene/ship.getanimrepeattype doors"), "cycle");
    // Without an instance on the beacon, c1 has no answer to give, and the hatch's from c0 stands.
    Ok("/gfx/scene/beacon.detachctrl2 /oa/doors/c1");
    EXPECT_EQ(Ok("/gfx/scene/ship.getanimrepeattype doors"), "loop");
}

TEST_F(ObjAnimMgrTest, UnknownSetsFailWithTheirTexts) {
    struct Case {
        const char* script;
        const char* error;     // the command's error, or null when it succeeds
        // Null here leaves the manager's error unchecked for that row.
        const char* lastError; // the manager's
    } cases[] = {
        {"playanim nothing", "TCLScript: Error: Animation not found!",
         "ERROR: CObjAnimManager2::PlayAnim() animation not found!"},
        {"stopanim nothing", "TCLScript: Error: Animation not found!",
         "ERROR: CObjAnimManager2::StopAnim() animation not found!"},
        {"resetanim nothing", "TCLScript: Error: Animation not found!",
         "ERROR: CObjAnimManager2::ResetAnim() animation not found!"},
        {"setanimrepeattype nothing loop", "TCLScript: Error: Animation not found!",
         "ERROR: CObjAnimManager2::SetAnimRepeatType() animation not found!"},
        {"setanim2none nothing", "TCLScript: Error: Animation not found!",
         "ERROR: CObjAnimManager2::SetAnimRepeatTypeToNone() animation not found!"},
        {"setanimplaydir nothing bwd", "TCLScript: Error: Animation not found!",
         "ERROR: CObjAnimManager2::SetAnimPlayDir() animation not found!"},
        {"setanimtimescale nothing 2", "TCLScript: Error: Animation not found!",
         "ERROR: CObjAnimManager2::SetAnimRepeatType() animation not found!"},
        {"fadeanimtimescale nothing 100 2", "TCLScript: Error: Animation not found!",
         "ERROR: CObjAnimManager2::FadeAnimRepeatType() animation not found!"},
        {"detachanim nothing", nullptr, "ERROR: CObjAnimManager2::DetachAnim() animation not found!"},
        {"attachanim nothing", nullptr, "ERROR: CObjAnimManager2::AttachAnim() animation not found!"},
        {"getanimrepeattype nothing", nullptr, "ERROR: CObjAnimManager2::SetAnimRepeatType() animation not found!"},
        {"setanimrepeattype doors bounce", "TCLScript: Error: use none, loop or cycle as argument!", nullptr},
        {"setanimplaydir doors up", "TCLScript: Error: use fwd or bwd as argument!", nullptr},
        // A set is a child of "/oa": no path reaches anything else.
        {"playanim ../sys/objanimmgr", "TCLScript: Error: Animation not found!", nullptr},
        {"playanim ..", "TCLScript: Error: Animation not found!", nullptr},
    };
    // The set must exist for the rows with a wrong word, or they would fail on the unknown set
    // instead.
    Ok("$OBJANIMMGR.load doors");
    for (const Case& c : cases) {
        const std::string script = std::string("/gfx/scene/ship.") + c.script;
        if (c.error != nullptr) {
            EXPECT_EQ(Err(script), c.error) << c.script;
        } else {
            Ok(script);
        }
        if (c.lastError != nullptr) {
            EXPECT_EQ(manager->GetLastError(), c.lastError) << c.script;
        }
    }
    // An unknown set is a result here, not a script error: attachanim answers 0, and the repeat
    // type reads as "none".
    EXPECT_EQ(Ok("/gfx/scene/ship.attachanim nothing"), "0");
    EXPECT_EQ(Ok("/gfx/scene/ship.getanimrepeattype nothing"), "none");
    // The queries leave the last error alone.
    const std::string before = manager->GetLastError();
    EXPECT_EQ(Ok("/gfx/scene/ship.getanimlength nothing"), "0");
    EXPECT_EQ(Ok("/gfx/scene/ship.getcurrentanimtime nothing"), "0");
    EXPECT_EQ(Ok("/gfx/scene/ship.isanimactive nothing"), "0");
    EXPECT_EQ(manager->GetLastError(), before);
}

TEST_F(ObjAnimMgrTest, SplineSetsAreTemplatesNamedByTheirPaths) {
    QanWriterBlock a;
    a.target = "path_a";
    a.position = {{0, 0, 0, 0}, {2, 20, 0, 0}};
    // A copy with the same keys, so the two templates differ only in name.
    QanWriterBlock b = a;
    b.target = "path_b";
    WriteQan("routes.qan", "routes", {a, b});
    Ok("$OBJANIMMGR.loadsplines routes");
    ASSERT_NE(Find<sim::CSplineAnimCtrl2>("/oa/routes/path_a"), nullptr);
    ASSERT_NE(Find<sim::CSplineAnimCtrl2>("/oa/routes/path_b"), nullptr);
    // The path became the template's name, so there is no target left for the set's operations to
    // look up.
    EXPECT_TRUE(Find<sim::CSplineAnimCtrl2>("/oa/routes/path_a")->targetPath.empty());
    EXPECT_EQ(manager->TemplateCounter(), 0u);

    // Attached like any controller, it flies at once; the set's operations find no targets.
    Ok("/gfx/scene/beacon.attachctrl2 /oa/routes/path_b");
    frame.Run(1);
    ExpectVec(beacon->GetPosition(), {10, 0, 0});
    // Neither command touches the running controller: it is not attached twice and not stopped,
    // and half a second more takes x from 10 to 15.
    Ok("/gfx/scene/beacon.attachanim routes; /gfx/scene/beacon.stopanim routes");
    frame.Run(0.5f);
    ExpectVec(beacon->GetPosition(), {15, 0, 0});
    // The length comes from the templates' samples, so it is known even without targets.
    EXPECT_EQ(Ok("/gfx/scene/beacon.getanimlength routes"), "2000");
}

TEST_F(ObjAnimMgrTest, TheManagerTakesItsSetsWithIt) {
    Ok("$OBJANIMMGR.load doors");
    Ok("/gfx/scene/ship.attachanim doors");
    // A handler on the template runs for its instances; it records which object the instance was
    // leaving when the manager's end removed it.
    Ok("/oa/doors/c0.onevent exit {set ::left [getobj]}");
    objects().DeleteObject("/sys/objanimmgr");
    EXPECT_EQ(sim::GetObjAnimManager(), nullptr);
    EXPECT_EQ(objects().Lookup("/oa"), nullptr);
    EXPECT_EQ(hatch->GetControllers(), nullptr);
    EXPECT_EQ(Ok("set ::left"), "/gfx/scene/ship/hatch");

    // Without a manager the commands do nothing, except the three queries.
    Ok("/gfx/scene/ship.playanim doors; /gfx/scene/ship.attachanim doors");
    EXPECT_EQ(Err("/gfx/scene/ship.getanimlength doors"), "TCLScript: ship.getanimlength - no animation manager.");
    EXPECT_EQ(Err("/gfx/scene/ship.isanimactive doors"), "TCLScript: ship.isanimactive - no animation manager.");

    // A new manager makes "/oa" again, and so does a load after a script deleted it.
    Ok("create cobjanimmgr /sys/objanimmgr");
    // The fixture's pointer still refers to the deleted manager, so it must be fetched again
    // before any use.
    manager = sim::GetObjAnimManager();
    EXPECT_NE(objects().Lookup("/oa"), nullptr);
    Ok("delete /oa");
    Ok("$OBJANIMMGR.load doors");
    // The new manager counts from 0 again, so the first template is c0 once more.
    EXPECT_NE(objects().Lookup("/oa/doors/c0"), nullptr);
}

} // namespace
