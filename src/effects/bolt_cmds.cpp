// The script commands of "cbolt".
#include "core/commandbinding.h"
#include "core/tclmanager.h"
#include "effects/bolt.h"
#include "render/renderdevice.h"
#include "render/services.h"

namespace world {
namespace bolt_cmds {

bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    CBolt* self = core::Self<CBolt>(o);
    render::CRenderDevice* device = render::GetRenderDevice();
    const int index = device != nullptr ? device->Textures().LoadTexture(p->ArgString(0)) : -1;
    // A missing device counts as a failed load. Failure does not keep the previous texture but
    // resets it to 0.
    if (index < 0) {
        self->texture = 0;
        return p->Fail("Texture loading failed!");
    }
    self->texture = index;
    return true;
}

// Both paths must name scene objects; otherwise both links are cleared and the command still succeeds.
bool CmdSetObj(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& first = p->ArgString(0);
    const std::string& second = p->ArgString(1);
    CObj* start = nullptr;
    CObj* end = nullptr;
    // One empty path is enough to leave both pointers null, which makes SetLinks clear the links,
    // so two empty strings unlink a bolt.
    if (!first.empty() && !second.empty()) {
        start = AsObj(core::LookupArgument(first));
        end = AsObj(core::LookupArgument(second));
    }
    core::Self<CBolt>(o)->SetLinks(start, end);
    return true;
}

bool CmdAddComp(core::CBase* o, core::CCommandPrototype* p) {
    CBolt* b = core::Self<CBolt>(o);
    // Each call appends to all three vectors, which keeps a strand's index valid in each of them.
    // The cast keeps the bits of the colour, so -1 becomes 0xFFFFFFFF. The new strand gets its
    // points at the next rebuild.
    b->componentColors.push_back(static_cast<uint32_t>(p->ArgInt(0)));
    b->archHeights.push_back(p->ArgFloat(1));
    b->halfWidths.push_back(p->ArgFloat(2));
    return true;
}

} // namespace bolt_cmds

core::CommandTable CBolt::Commands() {
    using enum core::Mark;
    // setendpos and setendposv write the same field, from three numbers or one vector. setsplits
    // goes through SetSplits and is therefore clamped: 50 is stored as 10, -7 as -1. Strands can
    // be added here but not removed.
    static const core::CommandDef rows[] = {
        {"setendpos", "v:fff", "SEND", core::Set<&CBolt::endPos>, "setendpos 'real' 'real' 'real'", LevelObjects},
        {"setendposv", "v:3", "SEPV", core::Set<&CBolt::endPos>, "setendpos VECTOR", LevelObjects},
        {"setvariation", "v:fff", "SVAR", core::Set<&CBolt::variation>, "setvariation 'real' 'real' 'real'",
         LevelObjects},
        {"setsplits", "v:i", "SSPL", core::Call<&CBolt::SetSplits>, "setsplits 'real'", LevelObjects},
        {"settexture", "v:s", "STEX", bolt_cmds::CmdSetTexture, "settexture 'string'", LevelObjects},
        {"setobj", "v:ss", "SOBJ", bolt_cmds::CmdSetObj, "setobj 'string' 'string'", LevelObjects},
        {"addcomp", "v:iff", "ACOM", bolt_cmds::CmdAddComp, "addcomp 'int' 'real' real'", LevelObjects},
    };
    return rows;
}

} // namespace world
