// The script command of "cfeeler".
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "sim/feeler.h"

namespace sim {

core::CommandTable CFeeler::Commands() {
    using enum core::Mark;
    // The argument goes to SetLength, so a script that changes the length also clears the hit
    // bits.
    static const core::CommandDef rows[] = {
        {"setdist", "v:f", "SETD", core::Call<&CFeeler::SetLength>, "setdist REAL", LevelObjects},
    };
    return rows;
}

} // namespace sim
