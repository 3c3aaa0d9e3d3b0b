#pragma once
// CClassDescriptor: one registered class. Every object is created through its class's descriptor, so each
// object knows its class and the instance counts stay right. The kernel owns the descriptors and is what a class
// asks (IObjectTree, base.h) for a number for each new object and to note what command names resolve to.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/commandprototype.h"
#include "core/poolallocator.h"

namespace core {

class CBase;
class CClassDescriptor;
class CObjManager;
class IObjectTree;

// Stores the class's descriptor where the class can find it, sets the parent class and registers the
// class's commands.
using ClassInitFunc = bool (*)(CClassDescriptor* descriptor, CObjManager* kernel);
using ClassFiniFunc = void (*)();
// A new object of the class, or null for an abstract class.
using ClassFactoryFunc = CBase* (*)(CClassDescriptor* descriptor);

// The shared finish function of every class, the factory of abstract classes, and a handler that succeeds.
void DoNothing();
CBase* NullFactory(CClassDescriptor* descriptor);
bool CommandNoOp(CBase* object, CCommandPrototype* proto);

class CClassDescriptor {
public:
    // `tree` is the kernel the class is registered with; null for a class of no kernel.
    CClassDescriptor(std::string_view name, IObjectTree* tree);
    ~CClassDescriptor();
    CClassDescriptor(const CClassDescriptor&) = delete;
    CClassDescriptor& operator=(const CClassDescriptor&) = delete;

    // Stores the three functions and the kernel the class is registered with, and runs init at once.
    bool SetCallbacks(ClassInitFunc init, ClassFiniFunc fini, ClassFactoryFunc factory, CObjManager* kernel);

    // Calls the factory; on success the object gets this descriptor and the counts rise. Null, with nothing
    // made, for a class the engine keeps one of while one lives, and while the kernel has no handle left.
    CBase* CreateInstance();
    // A class the engine keeps one of (its managers, the scene root): no second is made while one lives, as
    // none is deleted by a script, and the one is made only at `place`, the full path where the engine looks for
    // it (one made elsewhere would take the engine's pointer while the engine goes on without it). `sameClass` is
    // another registry name of the same class, whose objects count.
    void SetEngineKeepsOne(std::string_view place, CClassDescriptor* sameClass = nullptr);
    bool EngineKeepsOne() const { return keepsOne_; }
    // Where the engine keeps the one object of such a class; empty for other classes.
    const std::string& EnginePlace() const { return place_; }
    // For such a class: whether one lives now, under this name or the other.
    bool HasLiveInstance() const;
    void AddInstance();
    void RemoveInstance();

    // False for a name or code the class already has, or a malformed signature.
    bool RegisterCommand(std::string_view name, std::string_view signature, uint32_t code, CommandHandler handler,
                         std::string_view usage);
    // This class's command of that name, else the nearest ancestor's.
    CCommandPrototype* FindCommand(std::string_view name) const;

    // True when this class is `other` or derives from it.
    bool DerivesFrom(const CClassDescriptor* other) const {
        for (const CClassDescriptor* d = this; d != nullptr; d = d->parent_)
            if (d == other)
                return true;
        return false;
    }

    const std::string& Name() const { return name_; }
    CObjManager* Kernel() const { return kernel_; }
    CClassDescriptor* Parent() const { return parent_; }
    void SetParent(CClassDescriptor* parent);
    int32_t OwnInstances() const { return ownInstances_; }
    int32_t ClassInstances() const { return classInstances_; }

    using NameMap = PoolMap<std::string, CCommandPrototype*, std::less<>>;
    using CodeMap = PoolMap<uint32_t, std::unique_ptr<CCommandPrototype>>;
    // Null until the first command is registered.
    const NameMap* CommandsByName() const { return byName_.get(); }
    const CodeMap* CommandsByCode() const { return byCode_.get(); }

private:
    std::string name_;
    IObjectTree* tree_;
    CObjManager* kernel_ = nullptr;
    CClassDescriptor* parent_ = nullptr;
    std::unique_ptr<NameMap> byName_;
    std::unique_ptr<CodeMap> byCode_;
    int32_t ownInstances_ = 0;
    int32_t classInstances_ = 0;
    ClassInitFunc init_ = nullptr;
    ClassFiniFunc fini_ = nullptr;
    ClassFactoryFunc factory_ = nullptr;
    bool keepsOne_ = false;
    std::string place_;
    CClassDescriptor* sameClass_ = nullptr;
};

// Registers the rows in order; a duplicate name or code is dropped, as registration does. A row whose bound
// handler (core/commandbinding.h) cannot read its signature stops the program with the row named.
void RegisterCommandTable(CClassDescriptor* descriptor, CommandTable table);

} // namespace core
