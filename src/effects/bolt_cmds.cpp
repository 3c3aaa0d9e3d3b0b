// The script commands of "cbolt".
#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "effects/bolt.h"
#include "render/renderdevice.h"
#include "render/services.h"

namespace world {
namespace {

// Only the bolt class registers these, so every object that answers them is one.
CBolt* Self(core::CBase* o) {
    return static_cast<CBolt*>(o);
}

bool CmdSetEndPos(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->endPos = math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    return true;
}

bool CmdSetEndPosV(core::CBase* o, core::CCommandPrototype* p) {
    const auto& v = p->ArgVector(0);
    Self(o)->endPos = math::Vec3{v[0], v[1], v[2]};
    return true;
}

bool CmdSetVariation(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->variation = math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    return true;
}

// Every split doubles the points of every strand: the depth is limited to MaxSplits; a negative one gives
// straight strands.
bool CmdSetSplits(core::CBase* o, core::CCommandPrototype* p) {
    Self(o)->SetSplits(p->ArgInt(0));
    return true;
}

bool CmdSetTexture(core::CBase* o, core::CCommandPrototype* p) {
    render::CRenderDevice* device = render::GetRenderDevice();
    const int index = device != nullptr ? device->Textures().LoadTexture(p->ArgString(0)) : -1;
    if (index < 0) {
        Self(o)->texture = 0;
        return p->Fail("Texture loading failed!");
    }
    Self(o)->texture = index;
    return true;
}

// Both paths must name scene objects; otherwise both links are cleared and the command still succeeds.
bool CmdSetObj(core::CBase* o, core::CCommandPrototype* p) {
    core::CObjManager* kernel = core::GetObjManager();
    const std::string& first = p->ArgString(0);
    const std::string& second = p->ArgString(1);
    CObj* start = nullptr;
    CObj* end = nullptr;
    if (kernel != nullptr && !first.empty() && !second.empty()) {
        start = AsObj(kernel->Lookup(first));
        end = AsObj(kernel->Lookup(second));
    }
    Self(o)->SetLinks(start, end);
    return true;
}

bool CmdAddComp(core::CBase* o, core::CCommandPrototype* p) {
    CBolt* b = Self(o);
    b->componentColors.push_back(static_cast<uint32_t>(p->ArgInt(0)));
    b->archHeights.push_back(p->ArgFloat(1));
    b->halfWidths.push_back(p->ArgFloat(2));
    return true;
}

const core::CommandDef Commands[] = {
    {"setendpos", "v:fff", "SEND", CmdSetEndPos, "setendpos 'real' 'real' 'real'"},
    {"setendposv", "v:3", "SEPV", CmdSetEndPosV, "setendpos VECTOR"},
    {"setvariation", "v:fff", "SVAR", CmdSetVariation, "setvariation 'real' 'real' 'real'"},
    {"setsplits", "v:i", "SSPL", CmdSetSplits, "setsplits 'real'"},
    {"settexture", "v:s", "STEX", CmdSetTexture, "settexture 'string'"},
    {"setobj", "v:ss", "SOBJ", CmdSetObj, "setobj 'string' 'string'"},
    {"addcomp", "v:iff", "ACOM", CmdAddComp, "addcomp 'int' 'real' real'"},
};

} // namespace

void CBolt::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, Commands);
}

} // namespace world
