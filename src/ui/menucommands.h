#pragma once
// Handlers shared by the menu classes' command tables, for what the member bindings of core/commandbinding.h do
// not reach: a pair of floats into a 2D field or one of its axes, a texture rectangle loaded from its five
// arguments, a blend or draw-flags word into a field, a string that is text for the screen handed to a method.
// Each acts on the object the command was called on, taken as the class that owns the member.
#include <string>

#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "math/types.h"
#include "render/rendermode.h"
#include "ui/menuelement.h"

namespace render {
class CBitmapFont;
}

namespace ui {

namespace menucommands {

template <auto Member> using OwnerOf = typename core::binding::MemberTraits<decltype(Member)>::Class;
template <auto Method> using MethodOwnerOf = typename core::binding::MethodTraits<decltype(Method)>::Class;

} // namespace menucommands

// The texture named by argument 0 with the rectangle of arguments 1 to 4 (u1, v1, u2, v2).
TexRect TexRectFromArgs(const core::CCommandPrototype* p);

// The menu font of that name for a label or text: the manager's, drawn alpha-blended; null without a manager.
render::CBitmapFont* MenuFontByName(const std::string& name);

// (argument 0, argument 1) into a 2D field.
template <auto Field> bool SetVec2Field(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<menucommands::OwnerOf<Field>>(o)->*Field = math::Vec2{p->ArgFloat(0), p->ArgFloat(1)};
    return true;
}

// Argument 0 into one axis of a 2D field.
template <auto Field, float math::Vec2::*Axis> bool SetVec2Axis(core::CBase* o, core::CCommandPrototype* p) {
    (core::Self<menucommands::OwnerOf<Field>>(o)->*Field).*Axis = p->ArgFloat(0);
    return true;
}

// One axis of a 2D field as the float result.
template <auto Field, float math::Vec2::*Axis> bool GetVec2Axis(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, (core::Self<menucommands::OwnerOf<Field>>(o)->*Field).*Axis);
    return true;
}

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

// The method called with argument 0 taken as text for the screen (stored in the game's code page).
template <auto Method> bool CallWithText(core::CBase* o, core::CCommandPrototype* p) {
    (core::Self<menucommands::MethodOwnerOf<Method>>(o)->*Method)(p->ArgText(0));
    return true;
}

} // namespace ui
