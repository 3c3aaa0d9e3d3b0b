// The script commands of "clevelmap". None of them checks that a map is loaded.
#include "core/classdescriptor.h"
#include "terrain/levelmap.h"

namespace world {
namespace levelmap_cmds {

// Only the class init of CLevelMap registers these, so every object that answers them is one.
CLevelMap* Self(core::CBase* o) {
    return static_cast<CLevelMap*>(o);
}

// A failed load fails the command without a message of its own.
bool CmdLoadMap(core::CBase* o, core::CCommandPrototype* p) {
    return Self(o)->Load(p->ArgString(0));
}

bool CmdSetAmbient(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetAmbient(static_cast<uint32_t>(p->ArgInt(0)));
    return true;
}

bool CmdShowBox(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetShowBox(p->ArgInt(0));
    return true;
}

bool CmdAddGamePot(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->AddGamePot(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2));
    return true;
}

bool CmdSetRefHeight(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetRefHeight(p->ArgFloat(0), p->ArgFloat(1));
    return true;
}

bool CmdSetRefPot(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetRefPot(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2));
    return true;
}

bool CmdClearPotList(core::CBase* o, core::CCommandPrototype*) {
    Self(o)->ClearGamePots();
    return true;
}

// y is not used.
bool CmdGetGround(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, Self(o)->GetHeight(math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)}));
    return true;
}

bool CmdSetTex(core::CBase* o, core::CCommandPrototype* p) {
    if (!Self(o)->SetDetailTexture(p->ArgString(0)))
        return p->Fail("Detail-Texture loading failed!");
    return true;
}

const core::CommandDef Commands[] = {
    {"loadmap", "v:s", "LMAP", CmdLoadMap, "loadmap 'string' "},
    {"setambient", "v:i", "SAMB", CmdSetAmbient, "setpath color"},
    {"showbox", "v:i", "SHWB", CmdShowBox, "showbox 'int'"},
    {"addgamepot", "v:fff", "ADGP", CmdAddGamePot, "addgamepot x z scale"},
    {"setrefhgt", "v:ff", "SRHT", CmdSetRefHeight, "setrefhgt mid out"},
    {"setrefpot", "v:fff", "SRPT", CmdSetRefPot, "setrefpot in mid out"},
    {"clrpotlist", "v:v", "CLPL", CmdClearPotList, "clrpotlist"},
    {"getground", "f:fff", "GGND", CmdGetGround, "getground x y z"},
    {"settex", "v:s", "STTX", CmdSetTex, "settex 'detail-texture'"},
};

} // namespace levelmap_cmds

void CLevelMap::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, levelmap_cmds::Commands);
}

} // namespace world
