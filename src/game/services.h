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
class IGameClient;
class ILevelPools;
class IPlayerControls;
class IStateMachines;
class ILevelCollision;
struct LevelRunState;

inline core::ServiceSlot<CGameManager> gameManagerSlot;
inline core::ServiceSlot<CLevelMgr> levelManagerSlot;
// What the levels of a run share, kept by the game manager.
inline core::ServiceSlot<LevelRunState> levelRunStateSlot;
// Filled at start-up by the world and the render areas (world::InstallLevelWorld, render::InstallLevelRenderer).
inline core::ServiceSlot<ILevelWorld> levelWorldSlot;
inline core::ServiceSlot<ILevelRenderer> levelRendererSlot;
// Filled by the sound manager while it exists.
inline core::ServiceSlot<ILevelSound> levelSoundSlot;
// Filled by the video player while it exists.
inline core::ServiceSlot<ILevelVideo> levelVideoSlot;
// Filled by the network manager.
inline core::ServiceSlot<INetworkStep> networkStepSlot;
inline core::ServiceSlot<IGameClient> gameClientSlot;
// Filled by the object pools' manager (world).
inline core::ServiceSlot<ILevelPools> levelPoolsSlot;
// Filled by the actors (the player controllers), the AI (the state machines) and the collision manager.
inline core::ServiceSlot<IPlayerControls> playerControlsSlot;
inline core::ServiceSlot<IStateMachines> stateMachinesSlot;
inline core::ServiceSlot<ILevelCollision> levelCollisionSlot;

inline CGameManager* GetGameManager() {
    return gameManagerSlot.Get();
}
// The running level, or null between levels.
inline CLevelMgr* GetLevelManager() {
    return levelManagerSlot.Get();
}
inline LevelRunState* GetLevelRunState() {
    return levelRunStateSlot.Get();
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
inline IGameClient* GetGameClient() {
    return gameClientSlot.Get();
}
inline ILevelPools* GetLevelPools() {
    return levelPoolsSlot.Get();
}
inline IPlayerControls* GetPlayerControls() {
    return playerControlsSlot.Get();
}
inline IStateMachines* GetStateMachines() {
    return stateMachinesSlot.Get();
}
inline ILevelCollision* GetLevelCollision() {
    return levelCollisionSlot.Get();
}

} // namespace game
