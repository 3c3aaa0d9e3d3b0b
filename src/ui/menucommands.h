#pragma once
// Handlers shared by the menu classes' command tables, for what the member bindings of core/commandbinding.h do
// not reach: a texture rectangle loaded from its five arguments, a blend or draw-flags word into a field.
// Each acts on the object the command was called on, taken as the class that owns the member.
#include <string>

#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "render/rendermode.h"
#include "ui/menuelement.h"

namespace render {
class CBitmapFont;
}

namespace ui {

namespace menucommands {

template <auto Member> using OwnerOf = typename core::binding::MemberTraits<decltype(Member)>::Class;

} // namespace menucommands

// The texture named by argument 0 with the rectangle of arguments 1 to 4 (u1, v1, u2, v2).
TexRect TexRectFromArgs(const core::CCommandPrototype* p);

// The menu font of that name for a label or text: the manager's, drawn alpha-blended; null without a manager.
render::CBitmapFont* MenuFontByName(const std::string& name);

// A texture rectangle from the arguments into the field.
template <auto Field> bool SetTexRectField(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<menucommands::OwnerOf<Field>>(o)->*Field = TexRectFromArgs(p);
    return true;
}

// A blend word into the field; an unknown word fails and leaves the field as it was.
template <auto Field> bool SetBlendTypeField(core::CBase* o, core::CCommandPrototype* p) {
    if (!render::BlendTypeFromWord(p->ArgString(0), core::Self<menucommands::OwnerOf<Field>>(o)->*Field))
        return p->FailFor(o, "unknown blend type!");
    return true;
}

// A draw-flags word into the field; an unknown word changes nothing and is no failure.
template <auto Field> bool SetDrawFlagsField(core::CBase* o, core::CCommandPrototype* p) {
    DrawFlagsFromWord(p->ArgString(0), core::Self<menucommands::OwnerOf<Field>>(o)->*Field);
    return true;
}

} // namespace ui
