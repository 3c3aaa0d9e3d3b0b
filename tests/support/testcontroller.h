#pragma once
// A controller class for tests and fixtures: its instances log every update (and fire the template's "update"
// event for the instance), carry one dual-mode value and can demand a class of the objects they attach to.
// Registered as "ctestctrl2" (below "cctrl2") on a built kernel, or installed under a listed controller name
// (such as "cplayerctrl2") before the kernel is built, where a test needs objects of that class.
#include <string>
#include <string_view>
#include <vector>

#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/objmanager.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/obj.h"

namespace testsupport {

// "update TEMPLATE OBJECT" for every update of an active instance, in order.
inline std::vector<std::string>& ControllerLog() {
    static std::vector<std::string> log;
    return log;
}

class TestCtrl2Instance : public world::CCtrl2Instance {
public:
    bool Update(float dt) override {
        if (!IsActive())
            return false;
        lastDt = dt;
        ControllerLog().push_back("update " + GetTemplate()->GetName() + " " +
                                  (GetObject() ? GetObject()->GetName() : std::string("-")));
        FireEvent("update");
        return true;
    }
    // Demands the class the template was told to require, the way real controllers demand theirs.
    bool Attach(world::CObj* object, const core::CClassDescriptor* required) override {
        return CCtrl2Instance::Attach(object, requiredClass != nullptr ? requiredClass : required);
    }

    float value = 0;
    float lastDt = -1;
    const core::CClassDescriptor* requiredClass = nullptr;
};

class TestCtrl2 : public world::CCtrl2 {
public:
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override {
        if (instance == nullptr)
            instance = new TestCtrl2Instance;
        auto* i = static_cast<TestCtrl2Instance*>(instance);
        i->value = value;
        i->requiredClass = requiredClass.empty() ? nullptr : core::GetObjManager()->GetClass(requiredClass);
        return instance;
    }

    float value = 0;
    std::string requiredClass; // objects must be of this class when set

    static TestCtrl2* Cast(core::CBase* o) { return dynamic_cast<TestCtrl2*>(o); }
    static TestCtrl2Instance* Current(core::CBase* o) {
        TestCtrl2* t = Cast(o);
        return t ? static_cast<TestCtrl2Instance*>(t->GetCurrentInstance()) : nullptr;
    }

    // "setvalue F": the current instance's value, else the default. "getvalue": the same, read.
    // "setrequire CLASS": template only.
    static bool CmdSetValue(core::CBase* o, core::CCommandPrototype* p) {
        if (TestCtrl2Instance* i = Current(o))
            i->value = p->ArgFloat(0);
        else if (TestCtrl2* t = Cast(o))
            t->value = p->ArgFloat(0);
        return true;
    }
    static bool CmdGetValue(core::CBase* o, core::CCommandPrototype* p) {
        if (TestCtrl2Instance* i = Current(o))
            p->SetResultFloat(0, i->value);
        else if (TestCtrl2* t = Cast(o))
            p->SetResultFloat(0, t->value);
        return true;
    }
    static bool CmdSetRequire(core::CBase* o, core::CCommandPrototype* p) {
        if (Current(o) != nullptr)
            return p->Fail("%s.%s - do not use via ctrlcmd.", o->GetName().c_str(), p->name.c_str());
        if (TestCtrl2* t = Cast(o))
            t->requiredClass = p->ArgString(0);
        return true;
    }

    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        if (core::ClassParentName(d->Name()) != nullptr)
            core::SetListedParent(d, k);
        else
            d->SetParent(k->GetClass("cctrl2"));
        static const core::CommandDef commands[] = {
            {"setvalue", "v:f", "TSVL", CmdSetValue, "setvalue F"},
            {"getvalue", "f:v", "TGVL", CmdGetValue, "getvalue"},
            {"setrequire", "v:s", "TREQ", CmdSetRequire, "setrequire CLASS"},
        };
        core::RegisterCommandTable(d, commands);
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new TestCtrl2; }
};

// Adds "ctestctrl2" to a built kernel.
inline void RegisterTestControllerClass(core::CObjManager& kernel) {
    kernel.RegisterClass("ctestctrl2", TestCtrl2::ClassInit, core::DoNothing, TestCtrl2::ClassFactory);
}

// Makes the listed controller class build test controllers; before the kernel is built.
inline void InstallTestControllerAs(std::string_view name) {
    core::SetClassImplementation(name, TestCtrl2::ClassInit, TestCtrl2::ClassFactory);
}

} // namespace testsupport
