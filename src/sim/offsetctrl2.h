#pragma once
// The offset controller ("coffsetctrl2", below "cctrl2"): makes a scene object follow another one, the link, at a
// constant offset (and, if asked, copy its turns too) while staying where it is in the tree, for things that must
// track an object without being parented to it. The template has no settings; everything is set on the instance
// through "ctrlcmd".
//
// A link is named by path. A name that finds no scene object is kept and tried again in a frame once an object of a
// name along it came into the tree or left it since the last try (or, for a relative name, the current object
// changed): nothing else can make it find something (core::PathWait). Once found, the link is held by handle (so a
// deleted link is noticed), and the offset and relative rotation are taken from the two objects at that moment. Game
// thread only.
#include <cstdint>
#include <optional>
#include <string>

#include "core/commandprototype.h"
#include "core/objmanager.h"
#include "math/types.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"

namespace sim {

class COffsetCtrl2Instance : public world::CCtrl2Instance {
public:
    enum Axis : uint8_t { AxisX = 1, AxisY = 2, AxisZ = 4 };

    bool Update(float dt) override;
    // "setlink": finds the link and takes the offset (in the link's frame when rot is set) and the relative rotation
    // from the present positions; keeps the name for a later try when there is no such scene object.
    void ResolveLink(const std::string& name);

    // A try of the link's name, for its namer.
    void TryLink(const std::string& name);

    std::optional<std::string> linkName; // kept only while the link is not resolved
    // Whose code named the link kept for later: another machine's reaches only its level's objects by it.
    core::Origin linkNamedBy = core::Origin::ThisMachine;
    uint32_t linked = 0; // the link's handle, 0 while unresolved
    // The last try found no such object, and what it waits for before another could.
    bool linkWaits = false;
    core::PathWait linkWait;
    math::Vec3 offset;
    math::Quat rotation;
    uint8_t mask = AxisX | AxisY | AxisZ; // the axes that follow the link
    bool rot = false;                     // the offset turns with the link and the object takes its rotation
};

class COffsetCtrl2 : public world::CCtrl2 {
public:
    // A new instance with the starting values; the template has nothing to give it.
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

} // namespace sim
