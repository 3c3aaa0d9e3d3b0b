// The script commands of "cobjanimmgr".
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "sim/objanimmgr.h"

namespace sim {
namespace objanimmgr_cmds {

// The integer result is not set: the command succeeds, or fails with the manager's last error.
template <bool Splines> bool CmdLoad(core::CBase* o, core::CCommandPrototype* p) {
    CObjAnimManager2* manager = core::Self<CObjAnimManager2>(o);
    return manager->LoadQAN(p->ArgString(0), Splines) || p->Fail("%s", manager->GetLastError().c_str());
}

} // namespace objanimmgr_cmds

core::CommandTable CObjAnimManager2::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"load", "i:s", "LDAN", objanimmgr_cmds::CmdLoad<false>, "", LevelObjects},
        {"loadsplines", "i:s", "LDSP", objanimmgr_cmds::CmdLoad<true>, "", LevelObjects},
        // Put in front of every file name as it is, without a separator.
        {"setpath", "v:s", "SPTH", core::Call<&CObjAnimManager2::SetPath>, "", LevelObjects},
    };
    return rows;
}

} // namespace sim
