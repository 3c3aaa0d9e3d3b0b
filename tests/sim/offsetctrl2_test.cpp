// The offset controller: an object kept beside a moving link, on chosen axes, turning with it or not, and links
// that appear late or go away.
#include <gtest/gtest.h>

#include "sim/offsetctrl2.h"
#include "simfixture.h"
#include "world/obj.h"

namespace {

using world::CObj;

class OffsetCtrl2Test : public simtest::SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        follower = Make("cobj", "/f");
        Make<sim::COffsetCtrl2>("coffsetctrl2", "/ctrl/off");
        Ok("/f.attachctrl2 /ctrl/off");
    }
    void Tick() { follower->TickSubtree(0.02f, true); }

    CObj* follower = nullptr;
};

TEST_F(OffsetCtrl2Test, FollowsAMovingLinkOnTheMaskedAxes) {
    CObj* link = Make("cobj", "/lnk");
    Ok("/lnk.setpos 10 20 30; /f.setpos 1 2 3");
    Ok("/f.ctrlcmd off {setlink /lnk}");
    Tick();
    ExpectVec(follower->GetPosition(), {1, 2, 3});
    Ok("/lnk.setpos 100 50 100");
    Tick();
    ExpectVec(follower->GetPosition(), {91, 32, 73});

    Ok("/f.ctrlcmd off {setmask 0 1 0}");
    Ok("/lnk.setpos 0 0 0");
    Tick();
    ExpectVec(follower->GetPosition(), {91, -18, 73});

    // Without rot the world offset stays whatever the link's rotation.
    Ok("/lnk.setrot 0 0.70710678 0 0.70710678; /f.ctrlcmd off {setmask 1 1 1}");
    Tick();
    ExpectVec(follower->GetPosition(), {-9, -18, -27});
    EXPECT_EQ(link->GetHandle(), dynamic_cast<sim::COffsetCtrl2Instance*>(follower->GetControllers())->linked);
}

TEST_F(OffsetCtrl2Test, ALinkNamedBeforeItExistsIsTakenWhenItAppears) {
    Ok("/f.setpos 1 0 0");
    Ok("/f.ctrlcmd off {setlink /late}");
    Tick();
    ExpectVec(follower->GetPosition(), {1, 0, 0});
    // A plain object is no link: it has no place.
    Ok("create cbase /late");
    Tick();
    EXPECT_EQ(dynamic_cast<sim::COffsetCtrl2Instance*>(follower->GetControllers())->linked, 0u);
    Ok("delete /late; create cobj /late; /late.setpos 5 0 0");
    Tick();
    ExpectVec(follower->GetPosition(), {1, 0, 0}); // the offset taken now keeps it where it is
    Ok("/late.setpos 5 7 0");
    Tick();
    ExpectVec(follower->GetPosition(), {1, 7, 0});

    // A link that goes leaves the follower where it is.
    Ok("delete /late");
    Ok("/f.setpos 3 3 3");
    Tick();
    ExpectVec(follower->GetPosition(), {3, 3, 3});
}

// A link that finds nothing is not looked up again while nothing comes or goes where its look-up went: a frame costs
// it nothing, and an object of its name made elsewhere costs nothing either. A relative one is looked up again from
// a new current object, and then finds what is there.
TEST_F(OffsetCtrl2Test, AMissingLinkIsLookedUpAgainOnlyOnceTheTreeChanged) {
    auto* instance = dynamic_cast<sim::COffsetCtrl2Instance*>(follower->GetControllers());
    Ok("/f.ctrlcmd off {setlink far/late}");
    Tick();
    const uint64_t looked = objects().LookupCount();
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(objects().LookupCount(), looked);
    CObj* late = Make("cobj", "/somewhere/far/late");
    Tick();
    EXPECT_EQ(objects().LookupCount(), looked);
    EXPECT_EQ(instance->linked, 0u);
    objects().SetCurrent(objects().Lookup("/somewhere"));
    const uint64_t before = objects().LookupCount();
    Tick();
    EXPECT_EQ(objects().LookupCount(), before + 1);
    EXPECT_EQ(instance->linked, late->GetHandle());
}

TEST_F(OffsetCtrl2Test, WithRotTheFollowerTurnsAroundTheLink) {
    Make("cobj", "/lnk");
    Ok("/f.setpos 10 0 0");
    Ok("/f.ctrlcmd off {rot 1}; /f.ctrlcmd off {setlink /lnk}");
    Ok("/lnk.setrot 0 0.70710678 0 0.70710678"); // a quarter turn: x goes to -z
    Tick();
    ExpectVec(follower->GetPosition(), {0, 0, -10});
    ExpectRot(follower->GetRotation(), {0, 0.70710678f, 0, 0.70710678f});

    // Facing the opposite way to the link.
    Ok("/f.ctrlcmd off {setrot 0 1 0 0}");
    Tick();
    math::Vec3 front, linkFront;
    math::QuatAxisZ(follower->GetRotation(), front);
    math::QuatAxisZ(Find("/lnk")->GetRotation(), linkFront);
    ExpectVec(front, {-linkFront.x, -linkFront.y, -linkFront.z});

    // setoffset after setlink replaces what was captured, in the link's frame.
    Ok("/f.ctrlcmd off {setoffset 0 0 5}");
    Tick();
    ExpectVec(follower->GetPosition(), {5, 0, 0});
}

TEST_F(OffsetCtrl2Test, CommandsNeedAnInstance) {
    for (const char* command : {"setlink /f", "setoffset 1 2 3", "setrot 0 0 0 1", "setmask 1 1 1", "rot 1"}) {
        const std::string name = std::string(command).substr(0, std::string(command).find(' '));
        EXPECT_EQ(Err(std::string("/ctrl/off.") + command), "TCLScript: off." + name + " - call via 'ctrlcmd' only.");
    }
    // Unlinked, the follower does not move.
    Ok("/f.setpos 4 4 4");
    Tick();
    ExpectVec(follower->GetPosition(), {4, 4, 4});
}

} // namespace
