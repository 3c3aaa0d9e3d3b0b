#pragma once
// A kernel with the world's and the actors' classes, a message box that records what it shows, and a small
// host controller ("ctestfsmhost", below "cctrl2") whose instances decide with a bound state machine the way
// the AI pilot and the gun turret do: they test a few condition codes against values the test sets, call the
// rest unsupported, end the pass on "interpolation_done", switch on the transition taken and fire "run".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/classes.h"
#include "ai/classes.h"
#include "ai/fsm.h"
#include "ai/fsmhost.h"
#include "ai/fsmstate.h"
#include "app/interfaces.h"
#include "app/messagebox.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "effects/classes.h"
#include "support/kernelfixture.h"
#include "support/testcontroller.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/worldclasses.h"

namespace fsmtest {

// Answers every box at once and keeps its text.
class RecordingBoxes final : public app::IMessageBoxPresenter {
public:
    bool CanPresent() const override { return true; }
    int Present(app::CMessageBox& box) override {
        shown.push_back(box.ComposeText());
        captions.push_back(box.caption);
        types.push_back(box.type);
        return 1;
    }
    std::vector<std::string> shown, captions;
    std::vector<int> types;
};

class TestHostInstance : public world::CCtrl2Instance, public actors::IFSMHost {
public:
    actors::FSMTest TestCondition(const actors::FSMCondition& c) override {
        using actors::FSMConditionCode;
        using actors::FSMTest;
        auto holds = [](bool b) { return b ? FSMTest::Holds : FSMTest::Fails; };
        switch (c.code) {
        case FSMConditionCode::SeeTarget:
            return holds(target);
        case FSMConditionCode::TargetInRange:
            return holds(target && distanceSq < c.argument);
        case FSMConditionCode::NotTargetInRange:
            return holds(!target || distanceSq >= c.argument);
        case FSMConditionCode::Time:
            return holds(timeInState > c.argument);
        case FSMConditionCode::Hit:
            return holds(hits > 0 && hits >= static_cast<int>(c.argument));
        case FSMConditionCode::HealthpointLowerEqual:
            return holds(health <= c.argument);
        case FSMConditionCode::InterpolationDone:
            return FSMTest::EndPass;
        default:
            return FSMTest::Unsupported;
        }
    }

    // One frame of a host: decide, switch, then "run" on the current state.
    void Step(float dt) {
        actors::CFSM* fsm = Machine();
        if (fsm == nullptr)
            return;
        timeInState += dt;
        if (actors::CFSMState* state = fsm->GetCurrentState()) {
            actors::FSMDecision d = actors::DecideTransition(*state, *this);
            if (d.outcome == actors::FSMDecision::Taken) {
                fsm->SetStateByIndex(d.successor);
                hits = 0;
                timeInState = 0;
            }
        }
        if ((fsm = Machine()) != nullptr)
            fsm->RunCurrentState();
    }

    actors::CFSM* Machine() const { return actors::AsFSM(core::GetObjManager()->GetObjectByHandle(machine)); }

    uint32_t machine = 0;
    bool target = false;
    float distanceSq = 0;
    float timeInState = 0;
    int hits = 0;
    float health = 100;
};

class TestHost : public world::CCtrl2 {
public:
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override {
        return instance != nullptr ? instance : new TestHostInstance;
    }

    static TestHostInstance* Current(core::CBase* o, core::CCommandPrototype* p) {
        auto* t = dynamic_cast<TestHost*>(o);
        auto* i = t != nullptr ? dynamic_cast<TestHostInstance*>(t->GetCurrentInstance()) : nullptr;
        if (i == nullptr)
            p->Fail("%s.%s - call via 'ctrlcmd' only.", o->GetName().c_str(), p->name.c_str());
        return i;
    }
    // "addfsm PATH": binds the machine at the path to the current instance, as the hosts do.
    static bool CmdAddFsm(core::CBase* o, core::CCommandPrototype* p) {
        TestHostInstance* i = Current(o, p);
        if (i == nullptr)
            return false;
        actors::CFSM* fsm = actors::AsFSM(core::GetObjManager()->Lookup(p->ArgString(0)));
        if (fsm == nullptr)
            return p->Fail("%s.%s - fsm not found.", o->GetName().c_str(), p->name.c_str());
        fsm->BindHost(static_cast<TestHost*>(o), i);
        i->machine = fsm->GetHandle();
        fsm->Init();
        return true;
    }
    // "sethits N": an instance-only command, to see where host commands land.
    static bool CmdSetHits(core::CBase* o, core::CCommandPrototype* p) {
        TestHostInstance* i = Current(o, p);
        if (i == nullptr)
            return false;
        i->hits = p->ArgInt(0);
        return true;
    }

    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        d->SetParent(k->GetClass("cctrl2"));
        static const core::CommandDef commands[] = {
            {"addfsm", "v:s", "AFSM", CmdAddFsm, "addfsm path"},
            {"sethits", "v:i", "SHIT", CmdSetHits, "sethits N"},
        };
        core::RegisterCommandTable(d, commands);
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new TestHost; }
};

class FsmTest : public testsupport::KernelTest {
protected:
    void SetUp() override {
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        KernelTest::SetUp();
        objects().RegisterClass("ctestfsmhost", TestHost::ClassInit, core::DoNothing, TestHost::ClassFactory);
        testsupport::RegisterTestControllerClass(objects());
        Ok("set ::log {}");
    }

    // A machine at the path with the named states, each logging "NAME-EVENT" for "init", "exit" and "run".
    actors::CFSM* Machine(const std::string& path, const std::vector<std::string>& states) {
        Ok("create cfsm " + path);
        for (const std::string& s : states) {
            Ok("create cfsmstate " + path + "/" + s);
            for (const char* event : {"init", "exit", "run"})
                Ok(path + "/" + s + ".onevent " + event + " {lappend ::log " + s + "-" + event + "}");
        }
        return actors::AsFSM(objects().Lookup(path));
    }

    actors::CFSMState* State(const std::string& path) { return actors::AsFSMState(objects().Lookup(path)); }

    // The event log since the last call.
    std::string Log() {
        std::string log = Ok("set ::log");
        Ok("set ::log {}");
        return log;
    }

    // A scene object carrying an instance of the host template at /ctrl/host.
    TestHostInstance* Actor(const std::string& path) {
        if (objects().Lookup("/ctrl/host") == nullptr)
            Ok("create ctestfsmhost /ctrl/host");
        Ok("create cobj " + path);
        Ok(path + ".attachctrl2 /ctrl/host");
        auto* host = dynamic_cast<TestHost*>(objects().Lookup("/ctrl/host"));
        for (world::CCtrl2Instance* i : host->LiveInstances())
            if (i->GetObject() == objects().Lookup(path))
                return dynamic_cast<TestHostInstance*>(i);
        return nullptr;
    }

    RecordingBoxes boxes;
    core::ServiceAttachment<app::IMessageBoxPresenter> boxesAttached{app::messageBoxPresenterSlot, &boxes};
};

} // namespace fsmtest
