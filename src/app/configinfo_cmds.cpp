// The script commands of the configuration "/sys/cfginfo".
#include "app/configinfo.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "core/log.h"
#include "core/tclmanager.h"

namespace app {
namespace {

std::string FileNameArg(core::CCommandPrototype* p) {
    const std::string& name = p->ArgString(0);
    return name.empty() ? CConfigInfo::DefaultFileName : name;
}

bool CmdReadScript(core::CBase* o, core::CCommandPrototype* p) {
    std::string name = FileNameArg(p);
    std::string objectName = o->GetName();
    // The script may delete this object; nothing of it is used afterwards.
    if (core::Self<CConfigInfo>(o)->SourceScriptFile(name))
        return true;
    // The script sees the generic failure; the script's own error (or the missing file) goes to the log.
    core::CTclManager* tcl = core::GetTclManager();
    const std::string error = tcl != nullptr ? tcl->GetResultText() : std::string();
    core::LogPrintf(core::LogLevel::Warning, "%s.readscript %s: %s", objectName.c_str(), name.c_str(), error.c_str());
    return false;
}

bool CmdWriteScript(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::ScriptMayWriteFiles("writescript"))
        return p->FailFor(o, "scripts from another machine write no files.");
    const std::string name = FileNameArg(p);
    std::string reason;
    if (core::Self<CConfigInfo>(o)->WriteConfigFile(name, "writescript", reason))
        return true;
    return p->FailFor(o, "could not write '" + name + "': " + reason + ".");
}

const core::CommandDef ConfigInfoCommands[] = {
    {"readscript", "b:s", "RSCR", CmdReadScript, "", core::Mark::PlayersFiles},
    {"writescript", "b:s", "WSCR", CmdWriteScript, "", core::Mark::PlayersSettings},
};

} // namespace

core::CommandTable CConfigInfo::Commands() {
    return ConfigInfoCommands;
}

} // namespace app
