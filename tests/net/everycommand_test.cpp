// Every command that code from another machine may run, walked in the class registry as the game registers it and
// among the engine's own Tcl commands, run by a host's remote Tcl on a client in a match: once the match ends, the
// client reads as it did before it (its lasting objects, what every command of theirs that only reads answers, and
// what the engine keeps beside them). A command is run with a value for each of its arguments as its Part gives
// them; one whose row opens it to such code and that keeps lasting state nothing puts back fails here, whoever adds
// it and whenever.
#include "actors/classes.h"
#include "core/builtins.h"
#include "core/classlist.h"
#include "gamesession.h"
#include "ui/classes.h"

namespace {

// A client in a match with every class the game registers.
class EveryCommand : public LeftAsFound {
protected:
    void InstallClasses() override {
        actors::InstallActorClasses();
        LeftAsFound::InstallClasses();
        sim::InstallSimClasses();
        ui::InstallUiClasses();
    }
};

// Where the commands run: the level's own tree, and an object there that their arguments name.
constexpr const char* Every = "/gfx/every";
constexpr const char* Named = "/gfx/every/named";

// A value for each argument of a signature ("OUT:IN"), as the Parts give the kinds: a flag set, a count of one, a
// half, a place, the object the level names, and a name: that of the object the level names, which every command that
// takes a path, a name or a script text finds or is refused by.
std::string Arguments(const std::string& signature, uint32_t named) {
    std::string words;
    for (char letter : signature.substr(signature.find(':') + 1)) {
        switch (letter) {
        case 'b':
        case 'i':
            words += " 1";
            break;
        case 'f':
            words += " 0.5";
            break;
        case '3':
            words += " {1 2 3}";
            break;
        case 'o':
            words += " " + std::to_string(named);
            break;
        case 's':
            words += std::string(" ") + Named;
            break;
        default:
            break;
        }
    }
    return words;
}

// The engine's own commands, each with what its usage gives: a class and a path, an object of the level's, a file the
// level lacks.
const std::map<std::string, std::string> BuiltinCalls = {
    {"create", "create cobj /gfx/every/made"},
    {"delete", "delete /gfx/every/doomed"},
    {"exists", std::string("exists ") + Named},
    {"script", "script nosuchfile"},
    {"template", "template nosuchfile /gfx/every/fromtemplate"},
    {"with", std::string("with ") + Named + "; getname"},
    {"version", "version"},
    {"mem", "mem"},
    {"objs", "objs"},
    {"stats", "stats 1"},
    {"puts", "puts text"},
    {"vector", "vector add {1 2 3} {4 5 6}"},
    {"log", "log text"},
    {"loginf", "loginf text"},
    {"logwrn", "logwrn text"},
    {"logerr", "logerr text"},
};

// The objects that carry the controllers that act on one kind only; the others act on any scene object.
const std::map<std::string, const char*> Carriers = {
    {"cglowctrl2", "cglow"},
    {"ccoronactrl2", "ccorona"},
    {"clightctrl2", "clight"},
    {"cfovctrl2", "cviewer"},
};

// The class an object is made of for the commands of a class: the class itself, or for an abstract one the first of its
// registered descendants that is not.
std::string MadeAs(const core::ClassEntry& entry) {
    if (!entry.abstract)
        return entry.name;
    for (const core::ClassEntry& other : core::ClassList) {
        if (other.abstract)
            continue;
        for (const char* parent = other.parent; parent != nullptr;) {
            if (std::string(parent) == entry.name)
                return other.name;
            const auto it = std::find_if(core::ClassList.begin(), core::ClassList.end(),
                                         [&](const core::ClassEntry& e) { return std::string(e.name) == parent; });
            parent = it != core::ClassList.end() ? it->parent : nullptr;
        }
    }
    return {};
}

// Before, a command whose row said nothing was open to such code, and the test of the marks listed only the closed
// ones and those on the level's objects: a command that kept lasting state passed unseen.
TEST_F(EveryCommand, EveryCommandAnotherMachinesCodeMayRunLeavesTheClientAsTheMatchFoundIt) {
    // The managers the game makes that the session lacks, at their places.
    for (const core::ClassEntry& entry : core::ClassList) {
        core::CClassDescriptor* d = objects().GetClass(entry.name);
        ASSERT_NE(d, nullptr) << entry.name << " is not installed";
        if (d->EngineKeepsOne() && objects().Lookup(d->EnginePlace()) == nullptr)
            Ok("create " + std::string(entry.name) + " " + d->EnginePlace());
    }
    Ok(std::string("create cbase ") + Every + "; create cobj " + Named + "; create cbase /gfx/every/doomed");
    const uint32_t named = Find<core::CBase>(Named)->GetHandle();
    // Each command on an object of its own, so that none finds its object changed by another; an engine's manager is
    // the one at its place. All of it is the level's, made before the match.
    struct Call {
        std::string label;
        std::string text;
    };
    std::vector<Call> calls;
    for (const core::BuiltinCommand& command : core::BuiltinCommands()) {
        if (core::Closes(command.mark))
            continue;
        const auto call = BuiltinCalls.find(command.name);
        if (call == BuiltinCalls.end()) {
            ADD_FAILURE() << command.name << ": the engine's command has no call here";
            continue;
        }
        calls.push_back({command.name, call->second});
    }
    int made = 0;
    for (const core::ClassEntry& entry : core::ClassList) {
        core::CClassDescriptor* d = objects().GetClass(entry.name);
        if (d->CommandsByName() == nullptr)
            continue;
        for (const auto& [name, proto] : *d->CommandsByName()) {
            if (core::Closes(proto->mark))
                continue;
            const std::string command = name + Arguments(proto->signature, named);
            if (d->EngineKeepsOne()) {
                calls.push_back({std::string(entry.name) + "." + name, d->EnginePlace() + "." + command});
                continue;
            }
            const std::string as = MadeAs(entry);
            ASSERT_FALSE(as.empty()) << entry.name;
            const std::string object = as + "_" + std::to_string(++made);
            const std::string target = std::string(Every) + "/" + object;
            Ok("create " + as + " " + target);
            // A controller's commands run on an object of its kind that carries it, as its Part has them called.
            if (core::CClassDescriptor* ctrl = objects().GetClass("cctrl2"); d->DerivesFrom(ctrl)) {
                const auto kind = Carriers.find(as);
                const std::string carrier = target + "_carrier";
                Ok("create " + std::string(kind != Carriers.end() ? kind->second : "cobj") + " " + carrier + "; " +
                   carrier + ".attachctrl2 " + target);
                calls.push_back(
                    {std::string(entry.name) + "." + name, carrier + ".ctrlcmd " + object + " {" + command + "}"});
                continue;
            }
            calls.push_back({std::string(entry.name) + "." + name, target + "." + command});
        }
    }
    ASSERT_GT(calls.size(), 1000u);
    const std::map<std::string, std::string> before = Snapshot();
    auto hostile = HostileServer();
    for (const Call& call : calls) {
        SCOPED_TRACE(call.label);
        HostTcl(*hostile, "catch {" + call.text + "}");
        ASSERT_TRUE(client->IsConnected()) << call.text;
    }
    client->Disconnect();
    level->Exit();
    ExpectSame(before, Snapshot(), "after the match's level");
}

} // namespace
