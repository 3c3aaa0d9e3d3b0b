#pragma once
// The engine's registered classes in their fixed registration order (every parent before its children), and
// the table through which each subsystem supplies the implementation of its classes.
//
// A class whose subsystem has not supplied an implementation is still registered with its real name and
// parent, no commands, and a factory that makes a plain object (none for the abstract classes), so paths,
// class tests and instance counts are right before the subsystem exists.
#include <array>
#include <string_view>

#include "core/classdescriptor.h"

namespace core {

struct ClassEntry {
    const char* name;
    const char* parent; // null for "cbase"
    bool abstract;
};

constexpr size_t RegisteredClassCount = 98;
extern const std::array<ClassEntry, RegisteredClassCount> ClassList;

// The parent's registry name of a listed class, or null.
const char* ClassParentName(std::string_view name);

// Supplies the init and factory of a listed class; takes effect at the next RegisterAllClasses. The kernel's
// own classes ("cbase", "cmemmgr", "ctclmanager", "cvar") are built in.
void SetClassImplementation(std::string_view name, ClassInitFunc init, ClassFactoryFunc factory);

// Registers every listed class in order with the kernel.
void RegisterAllClasses(CObjManager* kernel);

// For class inits: sets the parent named in the list.
void SetListedParent(CClassDescriptor* descriptor, CObjManager* kernel);

} // namespace core
