/*
 * Keeps the scene's child list and its spatial index in step: a child that is a scene object joins
 * or leaves the index right after the base class has dealt with the list, and a reorder ends by
 * renumbering.
 */
#include "world/scene.h"

#include <vector>

#include "render/framevisitcontext.h"
#include "world/worldclasses.h"

namespace world {

CScene::CScene() {
    HoldForEngine();
}

void CScene::AddChild(core::CBase* child) {
    CObj::AddChild(child);
    if (CObj* o = AsObj(child))
        index_.Add(*o);
}

void CScene::RemoveChild(core::CBase* child) {
    CObj::RemoveChild(child);
    if (CObj* o = AsObj(child))
        index_.Remove(*o);
}

void CScene::VisitChildren(render::FrameVisitContext& context) {
    for (core::CBase* child : GetChildren())
        if (CObj* c = AsObj(child))
            c->Visit(context, true);
}

void CScene::ReorderChildren() {
    const core::CClassDescriptor* player = FindWorldClass(kPlayerClass);
    const core::CClassDescriptor* playerGun = FindWorldClass(kPlayerGunClass);
    // Gathered first and moved afterwards, since removing children inside the walk would change
    // the list being walked.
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
    // The qualified base calls bypassed the index, so until here its order numbers still follow
    // the old child order.
    index_.Renumber(GetChildren());
}

} // namespace world
