// The object animation controller: keyframes played relative to the parent, the commands of its template and
// instances, time-scale fades and saved playback states.
#include <gtest/gtest.h>

#include "sim/objanimctrl2.h"
#include "simfixture.h"
#include "world/obj.h"

namespace {

using sim::CObjAnimCtrl2;
using sim::CObjAnimCtrl2Instance;
using world::CObj;

class ObjAnimCtrl2Test : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        parent = Make("cobj", "/p");
        child = Make("cobj", "/p/child");
        Make<CObjAnimCtrl2>("cobjanimctrl2", "/ctrl/a");
    }

    CObjAnimCtrl2Instance* Instance(const char* templateName = "a") {
        return dynamic_cast<CObjAnimCtrl2Instance*>(child->FindControllerByName(templateName));
    }
    void Tick(float dt) { parent->TickSubtree(dt, true); }

    CObj* parent = nullptr;
    CObj* child = nullptr;
};

TEST_F(ObjAnimCtrl2Test, PosesFollowTheParentsPlaceTurnAndScale) {
    Ok("/ctrl/a.addpossample 0 0 0 0; /ctrl/a.addpossample 1 10 0 0");
    Ok("/ctrl/a.addrotsample 0 0 0 0 1; /ctrl/a.addrotsample 1 0 0 0 1");
    Ok("/ctrl/a.addsclsample 0 1; /ctrl/a.addsclsample 1 2");
    Ok("/p/child.attachctrl2 /ctrl/a");
    Tick(0.5f);
    ExpectVec(child->GetPosition(), {5, 0, 0});
    EXPECT_NEAR(child->GetScale(), 1.5f, 1e-5f);

    // The parent moves: the samples are placed from its new position.
    Ok("/p.setpos 100 0 0");
    Tick(0.25f);
    EXPECT_NEAR(child->GetScale(), 1.75f, 1e-5f);
    ExpectVec(child->GetPosition(), {100 + 7.5f * 1.5f, 0, 0}); // with the scale the object had before this frame

    // A quarter turn of the parent about y takes the local x axis to world -z; the child turns with it.
    Ok("/p.setrot 0 0.70710678 0 0.70710678; /p/child.setscale 1");
    Tick(0.25f); // exactly the end of the interval: weight 1, the last samples
    ExpectVec(child->GetPosition(), {100, 0, -10}, 1e-3f);
    ExpectRot(child->GetRotation(), {0, 0.70710678f, 0, 0.70710678f});
    EXPECT_NEAR(child->GetScale(), 2, 1e-5f);

    // The parent's scale scales the object's scale; the position uses the object's own scale.
    Ok("/p.setrot 0 0 0 1; /p.setscale 3");
    Ok("/ctrl/a.repeattype none");
    Ok("/p/child.detachctrl2 /ctrl/a; /p/child.attachctrl2 /ctrl/a");
    Tick(0.5f);
    EXPECT_NEAR(child->GetScale(), 1.5f * 3, 1e-4f);
    const float ownScale = child->GetScale();
    Tick(0.25f);
    ExpectVec(child->GetPosition(), {100 + 7.5f * ownScale, 0, 0}, 1e-3f);
}

TEST_F(ObjAnimCtrl2Test, OnlyTheTracksThatHaveSamplesAreWritten) {
    Ok("/ctrl/a.addrotsample 0 0 0 0 1; /ctrl/a.addrotsample 1 0 1 0 0");
    Ok("/p/child.setpos 3 4 5; /p/child.setscale 2; /p/child.setvis 0");
    Ok("/p/child.attachctrl2 /ctrl/a");
    Tick(0.5f);
    ExpectVec(child->GetPosition(), {3, 4, 5});
    EXPECT_EQ(child->GetScale(), 2);
    EXPECT_FALSE(child->IsVisible());
    ExpectRot(child->GetRotation(), {0, 0.70710678f, 0, 0.70710678f}); // half way to a half turn

    // A list with a single sample is not played.
    Make<CObjAnimCtrl2>("cobjanimctrl2", "/ctrl/one");
    Ok("/ctrl/one.addpossample 0 50 50 50; /p/child.attachctrl2 /ctrl/one");
    Tick(0.5f);
    ExpectVec(child->GetPosition(), {3, 4, 5});
}

TEST_F(ObjAnimCtrl2Test, AnEndedAnimationStopsWritingAndKeepsItsTime) {
    Ok("/ctrl/a.addpossample 0 0 0 0; /ctrl/a.addpossample 1 10 0 0; /ctrl/a.repeattype none");
    Ok("/p/child.attachctrl2 /ctrl/a");
    Tick(1.2f);
    ExpectVec(child->GetPosition(), {10, 0, 0});
    EXPECT_EQ(Instance()->GetTrack(0)->finished, 1);
    EXPECT_EQ(Ok("/p/child.ctrlcmd a getcurrentanimtime"), "200");
    Ok("/p/child.setpos 0 7 0");
    Tick(0.1f);
    ExpectVec(child->GetPosition(), {0, 7, 0});
    EXPECT_EQ(Instance()->GetTrack(0)->finished, 2);

    // Reset puts the first sample back, whether the instance plays or not.
    Ok("/p/child.ctrlcmd a {activate 0}");
    Ok("/p/child.ctrlcmd a reset");
    ExpectVec(child->GetPosition(), {0, 0, 0});
    EXPECT_EQ(Instance()->GetTrack(0)->finished, 0);
}

TEST_F(ObjAnimCtrl2Test, VisibilityFlipsOnlyWhenTheNextSampleIsReached) {
    Ok("/ctrl/a.addvissample 0 1; /ctrl/a.addvissample 1 0; /ctrl/a.repeattype none");
    Ok("/p/child.attachctrl2 /ctrl/a");
    Tick(0.5f);
    EXPECT_TRUE(child->IsVisible());
    Tick(0.25f);
    EXPECT_TRUE(child->IsVisible());
    Tick(0.25f);
    EXPECT_FALSE(child->IsVisible());
}

TEST_F(ObjAnimCtrl2Test, TimeScaleIsAbsoluteOnInstancesAndFadesOnFrameTime) {
    Ok("/ctrl/a.addpossample 0 0 0 0; /ctrl/a.addpossample 10 100 0 0");
    Ok("/ctrl/a.settimescale -2");
    EXPECT_EQ(Floats("/ctrl/a.gettimescale"), std::vector<float>{-2});
    Ok("/p/child.attachctrl2 /ctrl/a");
    EXPECT_EQ(Floats("/p/child.ctrlcmd a gettimescale"), std::vector<float>{2});
    Tick(1);
    ExpectVec(child->GetPosition(), {20, 0, 0});

    // A fade from 1 to 0 over a second: half way after half a second, then it stands still.
    Ok("/p/child.ctrlcmd a {settimescale 1}");
    Ok("/p/child.ctrlcmd a {fadetimescale 1000 0}");
    Tick(0.5f);
    EXPECT_NEAR(Instance()->GetTimeScale(), 0.5f, 1e-6f);
    Tick(0.5f);
    EXPECT_EQ(Instance()->GetTimeScale(), 0);
    const math::Vec3 stopped = child->GetPosition();
    Tick(1);
    ExpectVec(child->GetPosition(), stopped);

    // "settimescale" through "ctrlcmd" ends a running fade; on the template "fadetimescale" does nothing.
    Ok("/p/child.ctrlcmd a {fadetimescale 1000 4}");
    Ok("/p/child.ctrlcmd a {settimescale -3}");
    Tick(0.5f);
    EXPECT_EQ(Instance()->GetTimeScale(), 3);
    Ok("/ctrl/a.fadetimescale 1000 4");
    EXPECT_EQ(Floats("/ctrl/a.gettimescale"), std::vector<float>{-2});
}

TEST_F(ObjAnimCtrl2Test, RepeatAndDirectionAreDualMode) {
    Ok("/ctrl/a.addpossample 0 0 0 0; /ctrl/a.addpossample 1 10 0 0; /ctrl/a.addpossample 3 30 0 0");
    Ok("/ctrl/a.repeattype cycle; /ctrl/a.setplaydir bwd");
    Ok("/p/child.attachctrl2 /ctrl/a");
    EXPECT_EQ(Ok("/p/child.ctrlcmd a getrepeattype"), "cycle");
    Tick(0.5f);
    ExpectVec(child->GetPosition(), {25, 0, 0});
    EXPECT_EQ(Ok("/p/child.ctrlcmd a getcurrentanimtime"), "2500");

    Ok("/p/child.ctrlcmd a {setplaydir fwd}");
    Tick(0.5f);
    ExpectVec(child->GetPosition(), {30, 0, 0});
    Ok("/p/child.ctrlcmd a set2none");
    EXPECT_EQ(Ok("/p/child.ctrlcmd a getrepeattype"), "none");
    Ok("/p/child.ctrlcmd a {repeattype loop}");
    ExpectVec(child->GetPosition(), {30, 0, 0}); // the reset moves nothing until the next frame
    Tick(0.5f);
    ExpectVec(child->GetPosition(), {5, 0, 0});

    EXPECT_EQ(Ok("/ctrl/a.getanimlength"), "3000");
    EXPECT_EQ(Ok("/ctrl/a.getcurrentanimtime"), "0");
}

TEST_F(ObjAnimCtrl2Test, CommandsThatNeedAnInstanceOrAKnownWordFail) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"/ctrl/a.getrepeattype", "TCLScript: a.getrepeattype - command execution error."},
        {"/ctrl/a.loaddata", "TCLScript: a.loaddata - call via 'ctrlcmd' only."},
        {"/ctrl/a.savedata", "TCLScript: a.savedata - call via 'ctrlcmd' only."},
        {"/ctrl/a.repeattype bounce", "TCLScript: a.repeattype - command execution error."},
        {"/ctrl/a.setplaydir up", "TCLScript: a.setplaydir - command execution error."},
        {"/ctrl/a.referencesampledata /ctrl/none", "TCLScript: a.referencesampledata - referenced ctrl no found!."},
        {"/ctrl/a.referencesampledata /p",
         "TCLScript: a.referencesampledata - referenced ctrl is not a cobjanimctrl2!."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Err(c.script), c.message) << c.script;
    // Nothing changed on the template.
    CObjAnimCtrl2* a = Find<CObjAnimCtrl2>("/ctrl/a");
    EXPECT_EQ(a->repeatType, sim::RepeatType::Loop);
    EXPECT_FALSE(a->backward);
}

TEST_F(ObjAnimCtrl2Test, SharedSamplesAreSeenAndClearedByEveryHolder) {
    Ok("/ctrl/a.addpossample 0 0 0 0; /ctrl/a.addpossample 2 10 0 0");
    Make<CObjAnimCtrl2>("cobjanimctrl2", "/ctrl/b");
    Ok("/ctrl/b.referencesampledata /ctrl/a");
    EXPECT_EQ(Ok("/ctrl/b.getanimlength"), "2000");
    Ok("/ctrl/b.addpossample 4 20 0 0"); // appended to the shared list
    EXPECT_EQ(Ok("/ctrl/a.getanimlength"), "4000");

    // Not while an instance plays them; the command still succeeds.
    Ok("/p/child.attachctrl2 /ctrl/a");
    Ok("/ctrl/a.clearsamples");
    EXPECT_EQ(Ok("/ctrl/b.getanimlength"), "4000");
    Ok("/p/child.detachctrl2 /ctrl/a");
    Ok("/ctrl/a.clearsamples");
    EXPECT_EQ(Ok("/ctrl/b.getanimlength"), "0");
    EXPECT_EQ(Find<CObjAnimCtrl2>("/ctrl/b")->GetList(0)->RefCount(), 2);
}

TEST_F(ObjAnimCtrl2Test, SavedStatesComeBackUnfinishedWithTheirFade) {
    Ok("/ctrl/a.addpossample 0 0 0 0; /ctrl/a.addpossample 1 10 0 0; /ctrl/a.addpossample 2 20 0 0");
    Ok("/ctrl/a.addsclsample 0 1; /ctrl/a.addsclsample 2 1");
    Ok("/ctrl/a.repeattype none");
    Ok("/p/child.attachctrl2 /ctrl/a");
    Tick(1.5f);
    Ok("/p/child.ctrlcmd a {fadetimescale 4000 3}");
    Ok("/p/child.ctrlcmd a savedata");
    EXPECT_EQ(manager->StateCount(), 1u);
    Tick(5); // ends the track
    ASSERT_NE(Instance()->GetTrack(0)->finished, 0);

    Ok("/p/child.ctrlcmd a loaddata");
    const sim::CSampleTrack* t = Instance()->GetTrack(0);
    EXPECT_EQ(t->finished, 0);
    EXPECT_EQ(t->current, 1);
    EXPECT_NEAR(t->elapsed, 0.5f, 1e-6f);
    EXPECT_EQ(Instance()->fade.target, 3);
    EXPECT_EQ(Instance()->fade.remaining, 4);

    // A saved track that had ended resumes in its last interval and ends once more.
    Ok("/p/child.ctrlcmd a {settimescale 1}");
    Tick(0.1f);
    Ok("/p/child.ctrlcmd a savedata"); // replaces the first record
    Tick(5);
    Ok("/p/child.ctrlcmd a loaddata");
    EXPECT_EQ(manager->StateCount(), 1u);
    EXPECT_EQ(t->finished, 0);
    EXPECT_NEAR(t->elapsed, 0.6f, 1e-5f);
    Tick(0.5f);
    EXPECT_EQ(t->finished, 1);

    // Another object has no record: loading changes nothing.
    CObj* other = Make("cobj", "/p/other");
    Ok("/p/other.attachctrl2 /ctrl/a");
    Ok("/p/other.ctrlcmd a {activate 0}");
    auto* i = dynamic_cast<CObjAnimCtrl2Instance*>(other->FindControllerByName("a"));
    i->GetTrack(0)->elapsed = 0.25f;
    Ok("/p/other.ctrlcmd a loaddata");
    EXPECT_EQ(i->GetTrack(0)->elapsed, 0.25f);
}

} // namespace
