/*
 * Implements a script variable as an object whose value is reached through typed commands. One
 * getter template and one setter template are instantiated for five types, and each instance
 * compares its own type with the stored tag before touching the payload. ClassInit hangs the
 * resulting table on the class, and ClassFactory makes variables that start with no type at all.
 */
#include "core/var.h"

#include <cmath>

#include "core/classdescriptor.h"
#include "core/objmanager.h"

namespace core {

CClassDescriptor* CVar::Descriptor = nullptr;

const char* CVar::TypeName(ValueType type) {
    switch (type) {
    case ValueType::Bool:
        return "bool";
    case ValueType::Int:
        return "int";
    case ValueType::Float:
        return "float";
    case ValueType::Object:
        return "object";
    case ValueType::String:
        return "string";
    // Both a variable that was never set (None) and a Vector end up here.
    default:
        return "void";
    }
}

namespace var {

CVar* Self(CBase* o) {
    return static_cast<CVar*>(o);
}

// The message names the type the variable holds, not the one asked for: geti on a string variable
// reports "string". Callers return Fail's result as their own.
bool Mismatch(CVar* v, CCommandPrototype* p) {
    return p->Fail("type mismatch: var type is \"%s\"", CVar::TypeName(v->value.type));
}

bool CmdGetType(CBase* o, CCommandPrototype* p) {
    p->SetResultString(0, CVar::TypeName(Self(o)->value.type));
    return true;
}

template <ValueType Type> bool CmdGet(CBase* o, CCommandPrototype* p) {
    CVar* v = Self(o);
    // No getter is instantiated for None, so reading a variable before its first set fails too,
    // reporting "void".
    if (v->value.type != Type)
        return Mismatch(v, p);
    p->results[0].b = 0;
    switch (Type) {
    case ValueType::Bool:
        p->results[0].b = v->value.b;
        break;
    case ValueType::Int:
        p->results[0].i = v->value.i;
        break;
    case ValueType::Float:
        p->results[0].f = v->value.f;
        break;
    case ValueType::Object:
        p->results[0].o = v->value.o;
        break;
    case ValueType::String:
        p->results[0].s = v->value.s;
        break;
    default:
        break;
    }
    return true;
}

template <ValueType Type> bool CmdSet(CBase* o, CCommandPrototype* p) {
    CVar* v = Self(o);
    if (v->value.type != Type && v->value.type != ValueType::None)
        return Mismatch(v, p);
    // What is no number at all cannot come from a script's words; from elsewhere it changes nothing, not the type.
    if (Type == ValueType::Float && std::isnan(p->args[0].f))
        return p->FailFor(o, "value out of range.");
    // Runs only after both checks, so a refused set leaves type and value as they were. On a new
    // variable seti 5 passes as None, becomes Int and stores 5; a later setf 2.5 fails and the 5
    // stays.
    v->value.SetType(Type);
    switch (Type) {
    case ValueType::Bool:
        v->value.b = p->args[0].b;
        break;
    case ValueType::Int:
        v->value.i = p->args[0].i;
        break;
    case ValueType::Float:
        // Only a type fails: the number is kept as the 32-bit float it converts to, an infinity as one (a value past
        // the float range becomes one on the way in).
        v->value.f = p->args[0].f;
        break;
    case ValueType::Object:
        // Just the handle is stored; nothing here checks that the object exists.
        v->value.o = p->args[0].o;
        break;
    case ValueType::String:
        v->value.s = p->args[0].s;
        break;
    default:
        break;
    }
    return true;
}

// The signature letter must agree with the template argument, because a handler reads or writes
// just that one member: "i:v" needs CmdGet<ValueType::Int>, which fills results[0].i.
const CommandDef VarCommands[] = {
    {"gettype", "s:v", "GETT", CmdGetType, "gettype", Mark::LevelObjects},
    {"getb", "b:v", "GETB", CmdGet<ValueType::Bool>, "getb", Mark::LevelObjects},
    {"geti", "i:v", "GETI", CmdGet<ValueType::Int>, "geti", Mark::LevelObjects},
    {"getf", "f:v", "GETF", CmdGet<ValueType::Float>, "getf", Mark::LevelObjects},
    {"geto", "o:v", "GETO", CmdGet<ValueType::Object>, "geto", Mark::LevelObjects},
    {"gets", "s:v", "GETS", CmdGet<ValueType::String>, "gets", Mark::LevelObjects},
    {"setb", "v:b", "SETB", CmdSet<ValueType::Bool>, "setb BOOL", Mark::LevelObjects},
    {"seti", "v:i", "SETI", CmdSet<ValueType::Int>, "seti INT", Mark::LevelObjects},
    {"setf", "v:f", "SETF", CmdSet<ValueType::Float>, "setf REAL", Numbers::Any, Mark::LevelObjects},
    {"seto", "v:o", "SETO", CmdSet<ValueType::Object>, "seto OBJECT", Mark::LevelObjects},
    {"sets", "v:s", "SETS", CmdSet<ValueType::String>, "sets STRING", Mark::LevelObjects},
};

} // namespace var

bool CVar::ClassInit(CClassDescriptor* descriptor, CObjManager* kernel) {
    Descriptor = descriptor;
    descriptor->SetParent(kernel->GetClass("cbase"));
    RegisterCommandTable(descriptor, var::VarCommands);
    return true;
}

CBase* CVar::ClassFactory(CClassDescriptor*) {
    return new CVar;
}

} // namespace core
