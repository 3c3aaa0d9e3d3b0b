/*
 * Turns a handle or a path into an object, then puts it through one shared test of origin and
 * kind, so both forms of name are refused alike.
 */
#include "core/namedobjects.h"

#include "core/base.h"
#include "core/objmanager.h"

namespace core {
namespace {

CBase* Found(Origin namedBy, CBase* object, const ObjectKind& kind, NotFound* why) {
    const NotFound verdict = object != nullptr ? Admits(namedBy, *object, kind) : NotFound::Nothing;
    // Written on success too, as None, so a caller's variable never keeps an earlier verdict.
    if (why != nullptr)
        *why = verdict;
    return verdict == NotFound::None ? object : nullptr;
}

} // namespace

NotFound Admits(Origin namedBy, const CBase& object, const ObjectKind& kind) {
    // The level's own first: an object of the player's is not there for another machine, whatever its kind.
    if (namedBy == Origin::OtherMachine && !BelongsToLevel(object))
        return NotFound::NotTheLevels;
    // A null field skips its test, so AnyObject passes. The class goes first: when one is given,
    // `carries` only sees objects of it.
    if ((kind.className != nullptr && !IsOfClass(&object, kind.className)) ||
        (kind.carries != nullptr && !kind.carries(object)))
        return NotFound::OtherKind;
    return NotFound::None;
}

CBase* FindNamed(Origin namedBy, uint32_t handle, const ObjectKind& kind, NotFound* why) {
    return Found(namedBy, Resolve(handle), kind, why);
}

CBase* FindNamed(Origin namedBy, std::string_view path, const ObjectKind& kind, NotFound* why) {
    // With no kernel, every path ends as Nothing, like an empty one.
    CObjManager* kernel = GetObjManager();
    return Found(namedBy, kernel != nullptr ? kernel->Lookup(path) : nullptr, kind, why);
}

} // namespace core
