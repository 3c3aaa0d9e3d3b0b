#pragma once
// Declaring a script class: one call in its area's install function,
//
//     core::RegisterScriptClass<CCorona>("ccorona", {CCorona::Commands});
//
// supplies C++ class T as the implementation of the listed class: at registration its descriptor is stored in
// T::Descriptor (each class declares its own: `static inline core::CClassDescriptor* Descriptor = nullptr;`),
// its parent is the one the class list names, its command tables are registered in the order given, and its
// factory makes a T (none for a class the list calls abstract).
#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "core/classdescriptor.h"
#include "core/commandprototype.h"

namespace core {

class CBase;

namespace scriptclass {

template <class T> CBase* Make(CClassDescriptor*) {
    return new T;
}

// Records the implementation; the last one given for a name holds, as with SetClassImplementation.
void Supply(std::string_view name, CClassDescriptor** slot, std::initializer_list<CommandTable> tables,
            ClassFactoryFunc factory);

} // namespace scriptclass

template <class T> void RegisterScriptClass(std::string_view name, std::initializer_list<CommandTable> tables = {}) {
    static_assert(std::is_same_v<decltype(T::Descriptor), CClassDescriptor*>,
                  "a script class keeps its descriptor in its own static member Descriptor");
    ClassFactoryFunc factory = nullptr;
    if constexpr (!std::is_abstract_v<T>)
        factory = &scriptclass::Make<T>;
    scriptclass::Supply(name, &T::Descriptor, tables, factory);
}

} // namespace core
