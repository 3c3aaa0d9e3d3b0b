#pragma once
// A stand-in for the mesh class "csmesh" in the world tests: a scene object with a local sphere of its own that
// records its visits and updates, and whose wishes to be visited and updated are set by the test.
#include <string>
#include <vector>

#include "core/classlist.h"
#include "render/framevisitcontext.h"
#include "world/obj.h"

namespace worldtest {

inline std::vector<std::string>& EventLog() {
    static std::vector<std::string> log;
    return log;
}

class FakeMesh : public world::CObj {
public:
    bool Visit(render::FrameVisitContext& context, bool visible) override {
        bool result = CObj::Visit(context, visible);
        EventLog().push_back("visit " + GetName() + (visible ? " 1" : " 0"));
        return result;
    }
    bool WantsVisit() const override { return wantsVisit; }
    bool WantsUpdate() const override { return wantsUpdate; }
    bool Update(float dt) override {
        EventLog().push_back("update " + GetName());
        return CObj::Update(dt);
    }
    const math::BoundingSphere& GetLocalBoundingSphere() const override { return localSphere; }

    bool wantsVisit = false;
    bool wantsUpdate = false;
    math::BoundingSphere localSphere{math::Vec3{0, 0, 0}, 1.0f};

    static bool ClassInit(core::CClassDescriptor* d, core::CObjManager* k) {
        core::SetListedParent(d, k);
        return true;
    }
    static core::CBase* ClassFactory(core::CClassDescriptor*) { return new FakeMesh; }
};

inline void InstallFakeMesh() { core::SetClassImplementation("csmesh", FakeMesh::ClassInit, FakeMesh::ClassFactory); }

} // namespace worldtest
