#pragma once
// What another machine names. Code and messages that came from another machine name objects by path (the object of a
// command, an object argument, a name kept to be looked up later) or by number (the object ids of a network message,
// a handle argument, a script event's object). Each such name finds its object here, and only here: for another
// machine it finds only the running level's own objects (BelongsToLevel, known by identity), and only of the kind
// that what names it expects (a ship for a respawn, an object with health for a health message). The player's own
// objects (what missions.qsc or the menu made, the engine's lasting managers) stay out of its reach whatever number
// or name the other machine gave its own: for it they are not there. For this machine's own code a name finds the
// object it names, of the kind. Game thread only.
#include <cstdint>
#include <string_view>

#include "core/origin.h"

namespace core {

class CBase;

// What an object must be for what names it: its class (or one derived from it) and whatever else it must carry (a
// controller). Whether it is the level's is the resolver's to say, never the kind's.
struct ObjectKind {
    const char* what;                               // as a refusal names it: "a ship"
    const char* className = nullptr;                // null: any class
    bool (*carries)(const CBase& object) = nullptr; // null: nothing more
};

// Any object.
inline constexpr ObjectKind AnyObject{"an object"};

// Why a name finds no object: none is there (a message about an object that went meanwhile), the object is not the
// level's own and another machine named it, or it is not of the kind.
enum class NotFound : uint8_t { None, Nothing, NotTheLevels, OtherKind };

// Whether code or a message of that origin reaches the object as one of that kind (None when it does).
NotFound Admits(Origin namedBy, const CBase& object, const ObjectKind& kind = AnyObject);

// The object that the number or the path names, for code or a message of that origin: null, with the reason in `why`
// when given, when it finds none that it reaches.
CBase* FindNamed(Origin namedBy, uint32_t handle, const ObjectKind& kind = AnyObject, NotFound* why = nullptr);
CBase* FindNamed(Origin namedBy, std::string_view path, const ObjectKind& kind = AnyObject, NotFound* why = nullptr);

} // namespace core
