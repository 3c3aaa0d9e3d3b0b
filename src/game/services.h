#pragma once
// The game area's process-wide objects, and the slots of the world and the renderer that a level's frame calls
// (core/services.h has the rule; game/interfaces.h the interfaces).
#include "core/services.h"

namespace game {

class CGameManager;
class CLevelMgr;
class ILevelWorld;
class ILevelRenderer;
class ILevelSound;
class ILevelVideo;
class INetworkStep;

inline core::ServiceSlot<CGameManager> gameManagerSlot;
inline core::ServiceSlot<CLevelMgr> levelManagerSlot;
// Filled at start-up by the world and the render areas (world::InstallLevelWorld, render::InstallLevelRenderer).
inline core::ServiceSlot<ILevelWorld> levelWorldSlot;
inline core::ServiceSlot<ILevelRenderer> levelRendererSlot;
// Filled by the sound manager while it exists.
inline core::ServiceSlot<ILevelSound> levelSoundSlot;
// Filled by the video player while it exists.
inline core::ServiceSlot<ILevelVideo> levelVideoSlot;
// Filled by the network manager.
inline core::ServiceSlot<INetworkStep> networkStepSlot;

inline CGameManager* GetGameManager() {
    return gameManagerSlot.Get();
}
// The running level, or null between levels.
inline CLevelMgr* GetLevelManager() {
    return levelManagerSlot.Get();
}
inline ILevelWorld* GetLevelWorld() {
    return levelWorldSlot.Get();
}
inline ILevelRenderer* GetLevelRenderer() {
    return levelRendererSlot.Get();
}
inline ILevelSound* GetLevelSound() {
    return levelSoundSlot.Get();
}
inline ILevelVideo* GetLevelVideo() {
    return levelVideoSlot.Get();
}
inline INetworkStep* GetNetworkStep() {
    return networkStepSlot.Get();
}

} // namespace game
