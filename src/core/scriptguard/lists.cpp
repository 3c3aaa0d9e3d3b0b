// Lists: what lrepeat and join make, and how long split works.
#include "core/scriptguard/call.h"

namespace core::scriptbounds::lists {

// lrepeat COUNT ?ELEMENT ...?
ScriptVerdict Repeat(BoundedCall& c) {
    uint64_t count = 0;
    if (c.objc < 2 || !CountOf(c.objv[1], count))
        return {};
    uint64_t one = 0;
    for (int i = 2; i < c.objc; ++i)
        one = AddCapped(one, AddCapped(MulCapped(c.Size(c.objv[i]), 2), 3));
    return c.Bytes(MulCapped(one == 0 ? 1 : one, count));
}

// join LIST ?SEPARATOR?
ScriptVerdict Join(BoundedCall& c) {
    if (c.objc < 2 || c.objc > 3)
        return {};
    uint64_t count = 0, longest = 0;
    if (!c.Elements(c.objv[1], count, longest))
        return {};
    const uint64_t separator = c.objc == 3 ? c.Size(c.objv[2]) : 1;
    return c.Bytes(AddCapped(c.Size(c.objv[1]), MulCapped(count, separator)));
}

// split STRING ?CHARS?: each character compared with each of the set (two steps each).
ScriptVerdict Split(BoundedCall& c) {
    if (c.objc != 3)
        return {};
    return c.Search(MulCapped(MulCapped(c.Size(c.objv[1]) + 1, c.Size(c.objv[2]) + 1), 2));
}

} // namespace core::scriptbounds::lists
