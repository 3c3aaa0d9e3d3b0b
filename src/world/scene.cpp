#include "world/scene.h"

#include <vector>

#include "core/classlist.h"
#include "world/worldclasses.h"

namespace world {

core::CClassDescriptor* CScene::Descriptor = nullptr;

CScene::CScene() {
    HoldForEngine();
}

void CScene::VisitChildren(render::FrameVisitContext& context) {
    for (core::CBase* child : GetChildren())
        if (CObj* c = AsObj(child))
            c->Visit(context, true);
}

void CScene::ReorderChildren() {
    const core::CClassDescriptor* player = FindWorldClass(kPlayerClass);
    const core::CClassDescriptor* playerGun = FindWorldClass(kPlayerGunClass);
    std::vector<core::CBase*> players;
    for (core::CBase* child : GetChildren()) {
        const CObj* c = AsObj(child);
        if (c == nullptr)
            continue;
        if ((player != nullptr && c->FindController(player) != nullptr) ||
            (playerGun != nullptr && c->FindController(playerGun) != nullptr))
            players.push_back(child);
    }
    // The plain list operations: the children stay children, so no subtree bit changes.
    for (core::CBase* child : players)
        core::CBase::RemoveChild(child);
    for (core::CBase* child : players)
        core::CBase::AddChild(child);
}

bool CScene::ClassInit(core::CClassDescriptor* descriptor, core::CObjManager* kernel) {
    Descriptor = descriptor;
    core::SetListedParent(descriptor, kernel);
    return true;
}

core::CBase* CScene::ClassFactory(core::CClassDescriptor*) {
    return new CScene;
}

} // namespace world
