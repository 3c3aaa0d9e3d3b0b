/*
 * Joins two tables to register the engine's classes: a fixed list of names and parents, and a map
 * from class name to the init and factory supplied for it. Subsystems fill the map through
 * SetClassImplementation or scriptclass::Supply, which only store. RegisterAllClasses then walks
 * the list, uses the map's entry or a placeholder for each class, and marks the classes limited to
 * one object. The placeholder and script inits read the parent back from the list, so its order
 * matters while registration runs.
 */
#include "core/classlist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/base.h"
#include "core/memmgr.h"
#include "core/objmanager.h"
#include "core/scriptclass.h"
#include "core/tclmanager.h"
#include "core/var.h"

namespace core {

// A row must come after its parent's row, since SetListedParent asks the kernel for the parent
// while the child is being registered: "caglow" needs "cglow", which needs "cobj".
// RegisteredClassCount must change with the rows; a count too high would leave entries with a null
// name, which the name comparisons below cannot take.
const std::array<ClassEntry, RegisteredClassCount> ClassList = {{
    {"cbase", nullptr, false},
    {"cmemmgr", "cbase", false},
    {"ctclmanager", "cbase", false},
    {"cvar", "cbase", false},
    {"cconsole", "cbase", false},
    {"crenderdev", "cbase", false},
    {"cgamemgr", "cbase", false},
    {"cfilemgr", "cbase", false},
    {"clevelmgr", "cbase", false},
    {"cinputmgr", "cbase", false},
    {"cqodmgr", "cbase", false},
    {"cobjanimmgr", "cbase", false},
    {"cfsm", "cbase", false},
    {"cfsmstate", "cbase", false},
    {"cobj", "cbase", false},
    {"cviewer", "cobj", false},
    {"csmesh", "cobj", false},
    {"ccockpit2", "cobj", false},
    {"cparticlesysroot", "cobj", true},
    {"cparticlesys", "cparticlesysroot", false},
    {"cparticlesys3", "cparticlesysroot", false},
    {"cparticlesys4", "cparticlesysroot", false},
    {"clight", "cobj", false},
    {"cglow", "cobj", false},
    {"cglowcone", "cobj", false},
    {"csky", "csmesh", false},
    {"cclmesh", "csmesh", false},
    {"cgstmesh", "csmesh", false},
    {"caglow", "cglow", false},
    {"cvrmesh", "csmesh", false},
    {"crainmesh", "csmesh", false},
    {"cpolystrip", "cobj", false},
    {"cpointparticlesys", "cparticlesysroot", false},
    {"cstrparticlesys", "cpointparticlesys", false},
    {"cbolt", "cobj", false},
    {"clevelmap", "cobj", false},
    {"cwatermap", "cobj", false},
    {"cobjemitter", "cobj", false},
    {"ctrigger", "cobj", true},
    {"cboxtrigger", "ctrigger", false},
    {"cspheretrigger", "ctrigger", false},
    {"ccylindertrigger", "ctrigger", false},
    {"cweapon", "cobj", false},
    {"cblast", "cweapon", false},
    {"cweaponsys", "cobj", false},
    {"cctrl2", "cbase", true},
    {"chealthctrl2", "cctrl2", false},
    {"cglowctrl2", "cctrl2", false},
    {"ccoronactrl2", "cctrl2", false},
    {"clightctrl2", "cctrl2", false},
    {"cphysicsctrl2", "chealthctrl2", false},
    {"cweaponctrl2", "cphysicsctrl2", false},
    {"cplayer", "csmesh", false},
    {"cplayerctrl2", "cphysicsctrl2", false},
    {"caictrl2", "cphysicsctrl2", false},
    {"cgunctrl2", "chealthctrl2", false},
    {"cvphysicsctrl2", "chealthctrl2", false},
    {"cvehiclectrl2", "cphysicsctrl2", false},
    {"cvehiclesys", "cbase", false},
    {"cplayergunctrl2", "cgunctrl2", false},
    {"cobjanimctrl2", "cctrl2", false},
    {"csplineanimctrl2", "cobjanimctrl2", false},
    {"coffsetctrl2", "cctrl2", false},
    {"cfovctrl2", "cctrl2", false},
    {"cobjcontainer", "cbase", false},
    {"cobjhealthcontainer", "cobjcontainer", false},
    {"cobjaicontainer", "cobjhealthcontainer", false},
    {"cobjguncontainer", "cobjhealthcontainer", false},
    {"cvideoplayer", "cbase", false},
    {"ccorona", "cobj", false},
    {"csoundmgr", "cbase", false},
    {"csoundsrc", "cobj", false},
    {"cheapentry", "cbase", false},
    {"cheapmgr", "cbase", false},
    {"cscene", "cobj", false},
    {"cfeeler", "cobj", false},
    {"cconfiginfo", "cbase", false},
    {"cwavepolystrip", "cpolystrip", false},
    {"cnetmgr", "cbase", false},
    {"cbasewindow", "cbase", false},
    {"ctextwindow", "cbasewindow", false},
    {"ctabwindow", "cbasewindow", false},
    {"cnetserver", "cbase", false},
    {"cnetclient", "cbase", false},
    {"cnetplayer", "cplayer", false},
    {"cwaveanimctrl2", "cctrl2", false},
    {"cmenuelement", "cbase", false},
    {"cmenuielement", "cmenuelement", false},
    {"cmenubutton", "cmenuielement", false},
    {"cmenutogglebutton", "cmenubutton", false},
    {"cmenuinputselector", "cmenutogglebutton", false},
    {"cmenuslider", "cmenuielement", false},
    {"cmenutextfield", "cmenuielement", false},
    {"cmenuscroller", "cmenuielement", false},
    {"cmenumgr2", "cbase", false},
    {"cmenutransanim", "cbase", false},
    {"cmenucoloranim", "cbase", false},
    {"ccollmgr", "cbase", false},
}};

namespace {

// The classes the engine keeps one of, its managers and the scene root, each at the place the engine finds it by.
// Their objects are held by the engine (CBase::IsEngineHeld) and reached through process-wide pointers, so a
// second one would take the pointer from the first or reset what the first keeps, and one made anywhere else
// would take the pointer while the engine, looking at its place, makes none of its own.
struct KeptObject {
    // Must match a name in ClassList exactly, or RegisterAllClasses never pairs the row with a
    // class and no limit is set.
    std::string_view className;
    std::string_view place;
};
constexpr std::array<KeptObject, 20> EngineKeepsOne = {{
    {"cmemmgr", "/sys/memmgr"},         {"ctclmanager", "/sys/interp"}, {"cconsole", "/sys/console"},
    {"crenderdev", "/sys/renderdev"},   {"cgamemgr", "/sys/gamemgr"},   {"cfilemgr", "/sys/filemgr"},
    {"clevelmgr", "/sys/levelmgr"},     {"cinputmgr", "/sys/inputmgr"}, {"cqodmgr", "/sys/qodmgr"},
    {"cobjanimmgr", "/sys/objanimmgr"}, {"cvideoplayer", "/sys/vp"},    {"csoundmgr", "/sys/soundmgr"},
    {"cheapmgr", "/sys/heapmgr"},       {"cscene", "/gfx/scene"},       {"cconfiginfo", "/sys/cfginfo"},
    {"cnetmgr", "/sys/netmgr"},         {"cnetserver", "/sys/netsvr"},  {"cnetclient", "/sys/netclt"},
    {"cmenumgr2", "/sys/menumgr2"},     {"ccollmgr", "/sys/collmgr"},
}};

// What the map holds for one class. Entries from SetClassImplementation and the built-in ones
// leave slot null and tables empty, because their own init does that work.
struct Implementation {
    ClassInitFunc init;
    ClassFactoryFunc factory;
    // For a class declared with RegisterScriptClass: where its descriptor goes and its command tables.
    CClassDescriptor** slot = nullptr;
    // Kept here because a ClassInitFunc is a plain function pointer and can carry no data;
    // ScriptClassInit fetches the tables by class name.
    std::vector<CommandTable> tables;
};

// The map is a local static, built on the first call, so initialisers in other source files can
// supply classes before main whatever order they run in. std::less<> lets find take a string_view
// or a literal without building a std::string.
std::map<std::string, Implementation, std::less<>>& Implementations() {
    static std::map<std::string, Implementation, std::less<>> table = {
        {"cbase", {CBase::ClassInit, CBase::ClassFactory, nullptr, {}}},
        {"cmemmgr", {CMemMgr::ClassInit, CMemMgr::ClassFactory, nullptr, {}}},
        {"ctclmanager", {CTclManager::ClassInit, CTclManager::ClassFactory, nullptr, {}}},
        {"cvar", {CVar::ClassInit, CVar::ClassFactory, nullptr, {}}},
    };
    return table;
}

// Sets the parent and registers no commands, so a command lookup on such a class goes on to its
// ancestors. It succeeds for "cbase" too, which has no parent to set.
bool PlaceholderInit(CClassDescriptor* descriptor, CObjManager* kernel) {
    SetListedParent(descriptor, kernel);
    return true;
}

// The object is a plain CBase whatever class name its descriptor carries, so it must not be cast
// to the C++ class of that name.
CBase* PlaceholderFactory(CClassDescriptor*) {
    return new CBase;
}

} // namespace

// Null has two meanings here: the name is not listed, or it is "cbase", the root.
const char* ClassParentName(std::string_view name) {
    for (const ClassEntry& entry : ClassList)
        if (name == entry.name)
            return entry.parent;
    return nullptr;
}

// Leaves the parent untouched for "cbase" and for unlisted names. For the others the parent must
// already be registered with this kernel.
void SetListedParent(CClassDescriptor* descriptor, CObjManager* kernel) {
    if (const char* parent = ClassParentName(descriptor->Name()))
        descriptor->SetParent(kernel->GetClass(parent));
}

// Replaces the whole entry, so a slot and tables supplied earlier under the same name are dropped.
// The name is not checked against ClassList; an unlisted one is stored but RegisterAllClasses
// never reads it.
void SetClassImplementation(std::string_view name, ClassInitFunc init, ClassFactoryFunc factory) {
    Implementations()[std::string(name)] = Implementation{init, factory, nullptr, {}};
}

namespace {

// The init of every class declared with RegisterScriptClass: what to do is kept under the class's name.
bool ScriptClassInit(CClassDescriptor* descriptor, CObjManager* kernel) {
    auto& table = Implementations();
    auto it = table.find(descriptor->Name());
    // The descriptor's name is the only link to the supplied data, so a class registered under a
    // name that was not supplied fails its init.
    if (it == table.end())
        return false;
    if (it->second.slot != nullptr)
        *it->second.slot = descriptor;
    SetListedParent(descriptor, kernel);
    // Tables go in the order supplied. A duplicate name or code is dropped at registration, so the
    // earlier table wins.
    for (CommandTable commands : it->second.tables)
        RegisterCommandTable(descriptor, commands);
    return true;
}

bool ListedAbstract(std::string_view name) {
    for (const ClassEntry& entry : ClassList)
        if (name == entry.name)
            return entry.abstract;
    return false;
}

} // namespace

// Checks the slot against the other classes, picks the factory and stores the entry under the
// name. Supplying the same name again with the same slot is allowed and replaces the entry. The
// slot must not be null: the built-in entries have null slots, so a null would match one of them
// and abort.
void scriptclass::Supply(std::string_view name, CClassDescriptor** slot, std::initializer_list<CommandTable> tables,
                         ClassFactoryFunc factory) {
    // Two classes writing one descriptor slot means one of them inherited its parent's: each class's objects
    // would then be taken for the other's.
    for (const auto& [other, implementation] : Implementations())
        if (implementation.slot == slot && other != name) {
            // The precision argument bounds the print, as a string_view need not end in a null
            // character.
            std::fprintf(stderr, "script class %.*s keeps its descriptor where %s does: declare its own Descriptor\n",
                         static_cast<int>(name.size()), name.data(), other.c_str());
            std::abort();
        }
    // The list's abstract flag overrides a supplied factory: "ctrigger" gets NullFactory even if
    // one was passed.
    if (ListedAbstract(name) || factory == nullptr)
        factory = NullFactory;
    // The vector copies the list's elements, whose own storage may end with the call.
    Implementations()[std::string(name)] = Implementation{ScriptClassInit, factory, slot, tables};
}

void RegisterAllClasses(CObjManager* kernel) {
    auto& table = Implementations();
    for (const ClassEntry& entry : ClassList) {
        // A supplied factory is used as it stands; the abstract flag is read here only for
        // placeholders.
        auto it = table.find(entry.name);
        if (it != table.end())
            kernel->RegisterClass(entry.name, it->second.init, DoNothing, it->second.factory);
        else
            kernel->RegisterClass(entry.name, PlaceholderInit, DoNothing,
                                  entry.abstract ? NullFactory : PlaceholderFactory);
        // Runs after RegisterClass because the mark goes on the descriptor, which must exist
        // first. "cscene", for example, gets the place "/gfx/scene".
        for (const KeptObject& kept : EngineKeepsOne)
            if (kept.className == entry.name)
                if (CClassDescriptor* descriptor = kernel->GetClass(entry.name))
                    descriptor->SetEngineKeepsOne(kept.place);
    }
    // The Tcl manager's second name, a class of its own once a script or the engine looks it up.
    kernel->AddLateClass("ctclmgr", "ctclmanager", CTclManager::ClassInit, CTclManager::ClassFactory);
}

} // namespace core
