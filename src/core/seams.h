#pragma once
// What the kernel needs of subsystems built above it. Each is an interface the owning subsystem implements
// and installs at start-up; until then the kernel runs without it (a single-player game, no scene objects,
// no render device, no game manager).
#include <cstdint>
#include <string_view>

namespace core {

class CBase;

// The counters of the "objs" statistics walk.
struct ObjectCounts {
    uint32_t objects = 0;
    uint32_t events = 0;
    uint32_t ctrlTemplates = 0;
    uint32_t ctrlLiveInstances = 0;
    uint32_t ctrlInstances = 0;
    uint32_t ctrlActive = 0;
    uint32_t ctrlHealth = 0;
    uint32_t triggers = 0;
    uint32_t particleSystems = 0;
    uint32_t particleLooping = 0;
    uint32_t particleActive = 0;
    uint32_t meshes = 0;
    uint32_t soundSources = 0;
};

// What the kernel asks of a scene object (an object of class "cobj" or below).
class ISceneObject {
public:
    virtual ~ISceneObject() = default;
    // Sets the object's subtree flags from its own wishes; called on every new scene object after naming it
    // and before attaching it.
    virtual void RecomputeSubtreeFlags() = 0;
    // Adds the attached controller instances: all of them, the active ones, the health ones.
    virtual void CountControllers(uint32_t& all, uint32_t& active, uint32_t& health) const = 0;
};

// Class-specific figures of the "objs" walk that only the class can give.
class IStatisticsSource {
public:
    virtual ~IStatisticsSource() = default;
    // A controller template: the number of its live instances.
    virtual uint32_t LiveInstanceCount() const { return 0; }
    // A particle system: its loop switch and active flag.
    virtual bool IsLooping() const { return false; }
    virtual bool IsActive() const { return false; }
};

// The network seam: the "syncevent" message goes out only while this machine hosts a network game.
class INetworkSeam {
public:
    virtual ~INetworkSeam() = default;
    virtual bool IsHostingMultiplayer() const = 0;
    // Sends the script-event message for the object's handle and the event name to every joined client.
    virtual void BroadcastScriptEvent(uint32_t handle, std::string_view eventName) = 0;
};

// The game-wide switches the built-in commands reach: the quit request and the statistics overlay.
class IEngineHooks {
public:
    virtual ~IEngineHooks() = default;
    virtual void RequestQuit() = 0;
    virtual void SetStatisticsDisplay(bool on) = 0;
};

void SetNetworkSeam(INetworkSeam* seam);
INetworkSeam* GetNetworkSeam();
void SetEngineHooks(IEngineHooks* hooks);
IEngineHooks* GetEngineHooks();

} // namespace core
