#pragma once
// CVar ("cvar"): a typed variable that lives in the object tree. Its type is fixed by the first value it
// receives and stays for its life; getters and setters of another type fail with a type mismatch.
#include "core/base.h"
#include "core/typedvalue.h"

namespace core {

class CVar : public CBase {
public:
    TypedValue value;

    // "bool", "int", "float", "object", "string" or "void".
    static const char* TypeName(ValueType type);

    static bool ClassInit(CClassDescriptor* descriptor, CObjManager* kernel);
    static CBase* ClassFactory(CClassDescriptor* descriptor);
    static CClassDescriptor* Descriptor;
};

} // namespace core
