// The script commands of "clevelmap". None of them checks that a map is loaded.
#include "core/commandbinding.h"
#include "terrain/levelmap.h"

namespace world {
namespace levelmap_cmds {

bool CmdSetTex(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::Self<CLevelMap>(o)->SetDetailTexture(p->ArgString(0)))
        return p->Fail("Detail-Texture loading failed!");
    return true;
}

} // namespace levelmap_cmds

core::CommandTable CLevelMap::Commands() {
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"loadmap", "v:s", "LMAP", core::Try<&CLevelMap::Load>, "loadmap 'string' ", LevelObjects},
        {"setambient", "v:i", "SAMB", core::Call<&CLevelMap::SetAmbient>, "setpath color", LevelObjects},
        {"showbox", "v:i", "SHWB", core::Call<&CLevelMap::SetShowBox>, "showbox 'int'", LevelObjects},
        // A source infinitely far off adds strength / inf = 0 everywhere; its strength must be a number, as sources
        // of opposite infinities would sum to none.
        {"addgamepot", "v:fff", "ADGP", core::Call<&CLevelMap::AddGamePot, core::Unbounded<>, core::Unbounded<>>,
         "addgamepot x z scale", LevelObjects},
        // Thresholds the player's controller only compares with: an infinite one is never reached (or always).
        {"setrefhgt", "v:ff", "SRHT", core::Call<&CLevelMap::SetRefHeight, core::Unbounded<>, core::Unbounded<>>,
         "setrefhgt mid out", LevelObjects},
        {"setrefpot", "v:fff", "SRPT",
         core::Call<&CLevelMap::SetRefPot, core::Unbounded<>, core::Unbounded<>, core::Unbounded<>>,
         "setrefpot in mid out", LevelObjects},
        {"clrpotlist", "v:v", "CLPL", core::Call<&CLevelMap::ClearGamePots>, "clrpotlist", LevelObjects},
        // y is not used, and a place beyond the map's edges (an infinitely far one too) has the height 0.
        {"getground", "f:fff", "GGND", core::Call<&CLevelMap::GetHeight, core::Unbounded<>>, "getground x y z",
         LevelObjects},
        {"settex", "v:s", "STTX", levelmap_cmds::CmdSetTex, "settex 'detail-texture'", LevelObjects},
    };
    return rows;
}

} // namespace world
