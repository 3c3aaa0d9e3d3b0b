// The script commands of "cobj", inherited by every scene class: transform, flags, visibility, controllers and
// replacement by a template. Collision, health, terrain height, animation, object-pool and network commands
// join this table with the subsystems that provide them, at their places in the registration order.
#include <bit>
#include <cmath>
#include <string>

#include "core/classdescriptor.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/obj.h"
#include "world/scripterror.h"
#include "world/worldclasses.h"

namespace world {
namespace {

constexpr float DegreesToRadians = 0.0174532924f;

// The scene object the command runs on, or null after failing the command: a class below "cobj" without an
// implementation yet makes plain objects, which have no transform.
CObj* Self(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = AsObj(o);
    if (self == nullptr)
        p->Fail("%s.%s - wrong class.", o->GetName().c_str(), p->name.c_str());
    return self;
}

math::Vec3 ArgVec3(const core::CCommandPrototype* p, int i) {
    const auto& v = p->ArgVector(i);
    return math::Vec3{v[0], v[1], v[2]};
}

void SetBit(uint8_t& flags, uint8_t bit, bool on) {
    flags = on ? (flags | bit) : (flags & ~bit);
}

// Descendants first, depth first in child order, then the object itself, whatever the descendants' classes.
template <class Fn> void ForSubtree(core::CBase* object, Fn fn) {
    for (core::CBase* child : object->GetChildren())
        ForSubtree(child, fn);
    if (CObj* o = AsObj(object))
        fn(o);
}

void SetDisplayBitAll(core::CBase* object, uint8_t bit, bool on) {
    ForSubtree(object, [&](CObj* o) { SetBit(o->displayFlags, bit, on); });
}

void SetStaticShadedAll(core::CBase* object, bool on) {
    const core::CClassDescriptor* mesh = FindWorldClass(kMeshClass);
    ForSubtree(object, [&](CObj* o) {
        if (mesh != nullptr && o->GetClassDescriptor() == mesh)
            SetBit(o->appFlags, appflag::StaticShaded, on);
    });
}

bool CmdActivate(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    self->SetActive(p->ArgBool(0));
    return true;
}

bool CmdActivateAll(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    self->SetActiveAll(p->ArgBool(0));
    return true;
}

bool CmdIsActive(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    p->SetResultBool(0, self->IsActive());
    return true;
}

bool CmdGetPos(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    const math::Vec3& v = self->GetPosition();
    p->SetResultFloat(0, v.x);
    p->SetResultFloat(1, v.y);
    p->SetResultFloat(2, v.z);
    return true;
}

bool CmdGetPosV(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    const math::Vec3& v = self->GetPosition();
    p->SetResultVector(0, v.x, v.y, v.z);
    return true;
}

template <math::Vec3& (*Axis)(const math::Quat&, math::Vec3&)>
bool CmdGetAxis(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    math::Vec3 v;
    Axis(self->GetRotation(), v);
    p->SetResultVector(0, v.x, v.y, v.z);
    return true;
}

bool CmdGetRot(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    const math::Quat& q = self->GetRotation();
    p->SetResultFloat(0, q.x);
    p->SetResultFloat(1, q.y);
    p->SetResultFloat(2, q.z);
    p->SetResultFloat(3, q.w);
    return true;
}

bool CmdGetScale(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    p->SetResultFloat(0, self->GetScale());
    return true;
}

bool CmdGetVis(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    p->SetResultBool(0, self->IsVisible());
    return true;
}

// The vector is given in the object's own axes.
bool CmdMove(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    const math::Vec3 v = ArgVec3(p, 0);
    math::Vec3 x, y, z;
    math::QuatAxisX(self->GetRotation(), x);
    math::QuatAxisY(self->GetRotation(), y);
    math::QuatAxisZ(self->GetRotation(), z);
    math::Vec3 target = self->GetPosition();
    target.x += v.x * x.x + v.y * y.x + v.z * z.x;
    target.y += v.x * x.y + v.y * y.y + v.z * z.y;
    target.z += v.x * x.z + v.y * y.z + v.z * z.z;
    self->SetPosition(target);
    return true;
}

// The turn q applied in the object's own frame: the new rotation is rotation (x) q.
void TurnInOwnFrame(CObj* self, const math::Quat& q) {
    math::Quat r;
    math::QuatMultiply(r, q, self->GetRotation());
    self->SetRotation(r);
}

bool CmdRotate(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    const math::Vec3 a = ArgVec3(p, 0);
    math::Quat q;
    math::QuaternionRotationYawPitchRoll(q, a.y * DegreesToRadians, a.x * DegreesToRadians, a.z * DegreesToRadians);
    TurnInOwnFrame(self, q);
    return true;
}

bool CmdRotateQ(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    TurnInOwnFrame(self, math::Quat{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3)});
    return true;
}

bool CmdSetPos(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    self->SetPosition(math::Vec3{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)});
    return true;
}

bool CmdSetPosV(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    self->SetPosition(ArgVec3(p, 0));
    return true;
}

bool CmdSetRot(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    self->SetRotation(math::Quat{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3)});
    return true;
}

// Points the local y axis along the vector with the shortest turn from world up.
bool CmdSetDirY(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    const math::Vec3 v = ArgVec3(p, 0);
    const float length = math::Vec3Length(v);
    if (length == 0)
        return true;
    math::Vec3 n;
    math::Vec3DivideScalar(n, v, length);
    if (n.y == -1.0f) {
        TurnInOwnFrame(self, math::Quat{1, 0, 0, 0});
        return true;
    }
    const float s = std::sqrt(2 * (1 + n.y));
    const float inv = s == 0 ? 1.0f : 1.0f / s;
    // (0, 1, 0) x n = (n.z, 0, -n.x)
    self->SetRotation(math::Quat{n.z * inv, 0, -n.x * inv, s / 2});
    return true;
}

bool CmdSetScale(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    self->SetScale(p->ArgFloat(0));
    return true;
}

bool CmdSetVis(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    self->SetVisible(p->ArgBool(0));
    return true;
}

bool CmdSetVisAll(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    self->SetVisibleAll(p->ArgBool(0));
    return true;
}

// The whole transform from the bit patterns of eight single-precision floats.
bool CmdSetW(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    float f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = std::bit_cast<float>(static_cast<uint32_t>(p->ArgInt(i)));
    self->SetPosition(math::Vec3{f[0], f[1], f[2]});
    self->SetRotation(math::Quat{f[3], f[4], f[5], f[6]});
    self->SetScale(f[7]);
    return true;
}

bool CmdRip(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    self->SetActiveAll(false);
    for (core::CBase* child : self->GetChildren())
        if (CObj* c = AsObj(child))
            SetControllersActive(c, false);
    for (CCtrl2Instance* i = self->GetControllers(); i != nullptr; i = i->GetNext())
        i->SetActive(false);
    return true;
}

bool CmdAttachCtrl2(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    core::CBase* found = core::GetObjManager()->Lookup(p->ArgString(0));
    if (found == nullptr)
        return p->Fail("%s.%s - no such controller.", o->GetName().c_str(), p->name.c_str());
    if (!found->IsA(CCtrl2::Descriptor))
        return p->Fail("%s.%s - no controller object.", o->GetName().c_str(), p->name.c_str());
    // A controller class without an implementation yet makes no instances: refused like a wrong class.
    CCtrl2* t = AsCtrl2(found);
    CtrlResult result = t != nullptr ? self->AttachController(t) : CtrlResult::Refused;
    if (result == CtrlResult::Refused)
        return p->Fail("%s.%s - wrong controller class.", o->GetName().c_str(), p->name.c_str());
    if (result == CtrlResult::AlreadyAttached)
        return p->Fail("%s.%s - can't attach controller twice.", o->GetName().c_str(), p->name.c_str());
    return true;
}

bool CmdDetachCtrl2(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    core::CBase* found = core::GetObjManager()->Lookup(p->ArgString(0));
    if (found == nullptr)
        return p->Fail("%s.%s - no such controller.", o->GetName().c_str(), p->name.c_str());
    if (!found->IsA(CCtrl2::Descriptor))
        return p->Fail("%s.%s - no controller object.", o->GetName().c_str(), p->name.c_str());
    CCtrl2* t = AsCtrl2(found);
    std::string name = o->GetName();
    // The "exit" script may delete this object, so its name is taken first.
    if (t == nullptr || self->DetachController(t) == CtrlResult::NotAttached)
        return p->Fail("%s.%s - no such controller.", name.c_str(), p->name.c_str());
    return true;
}

// The names of the templates of the attached instances whose template is of the class (all when null), most
// recently attached first, each followed by a blank.
std::string ControllerNames(const CObj* self, const core::CClassDescriptor* onlyClass) {
    std::string text;
    for (const CCtrl2Instance* i = self->GetControllers(); i != nullptr; i = i->GetNext()) {
        const CCtrl2* t = i->GetTemplate();
        if (t == nullptr || (onlyClass != nullptr && !t->IsA(onlyClass)))
            continue;
        text += t->GetName();
        text += ' ';
    }
    return text;
}

bool CmdGetCtrls2(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    p->SetResultString(0, ControllerNames(self, nullptr));
    return true;
}

bool CmdGetHealthCtrls(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    const core::CClassDescriptor* health = FindWorldClass(kHealthClass);
    p->SetResultString(0, health != nullptr ? ControllerNames(self, health) : std::string());
    return true;
}

// Runs CMD against the attached controller named NAME: the template is the current object and the instance its
// current instance while CMD runs.
bool CmdCtrlCmd(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    CCtrl2Instance* i = self->FindControllerByName(p->ArgString(0));
    core::CTclManager* tcl = core::GetTclManager();
    if (i == nullptr || tcl == nullptr)
        return p->Fail("%s.%s - controller not found.", o->GetName().c_str(), p->name.c_str());
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclObjRef script = core::CTclObjRef::FromText(p->ArgString(1));
    bool ok = i->RunOnBehalf([&](CCtrl2* t) {
        kernel->PushCurrent(t);
        bool evaluated = tcl->EvalScript(&script, 0);
        kernel->PopCurrent();
        return evaluated;
    });
    if (!ok)
        return FailWithScriptError(p);
    p->SetResultString(0, tcl->GetResultText());
    return true;
}

// The object at the path, or null after failing the command.
CObj* OtherObject(core::CBase* o, core::CCommandPrototype* p) {
    core::CBase* found = core::GetObjManager()->Lookup(p->ArgString(0));
    if (found == nullptr) {
        p->Fail("%s.%s - object unknown.", o->GetName().c_str(), p->name.c_str());
        return nullptr;
    }
    CObj* other = AsObj(found);
    if (other == nullptr)
        p->Fail("%s.%s - wrong class.", o->GetName().c_str(), p->name.c_str());
    return other;
}

bool CmdCopyPos(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    CObj* other = self != nullptr ? OtherObject(o, p) : nullptr;
    if (other == nullptr)
        return false;
    self->SetPosition(other->GetPosition());
    return true;
}

bool CmdCopyRot(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    CObj* other = self != nullptr ? OtherObject(o, p) : nullptr;
    if (other == nullptr)
        return false;
    self->SetRotation(other->GetRotation());
    return true;
}

// Replaces the object by a new object of the template's class, built by the template script, under the same
// name and parent and with the same transform.
bool CmdReplace(core::CBase* o, core::CCommandPrototype* p) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclManager* tcl = core::GetTclManager();
    const std::string templateName = p->ArgString(0);
    if (tcl == nullptr)
        return p->Fail("failed loading template");
    core::CClassDescriptor* descriptor = kernel->FindTemplate(templateName);
    if (descriptor == nullptr) {
        std::string className;
        if (!tcl->ReadTemplateHeader(templateName, "class", className))
            return p->Fail("failed loading template");
        descriptor = kernel->GetClass(className);
        if (descriptor == nullptr)
            return p->Fail("class unknown");
        kernel->AddTemplate(templateName, descriptor);
    }
    core::CBase* parent = o->GetParent();
    if (parent == nullptr)
        return p->Fail("%s.%s - the root cannot be replaced.", o->GetName().c_str(), p->name.c_str());
    // The new object is made before the old one goes, so an abstract class loses nothing.
    core::CBase* created = descriptor->CreateInstance();
    if (created == nullptr)
        return p->Fail("class unknown");

    const std::string name = o->GetName();
    const CObj* old = AsObj(o);
    const bool hadTransform = old != nullptr;
    const math::Vec3 position = hadTransform ? old->GetPosition() : math::Vec3{};
    const math::Quat rotation = hadTransform ? old->GetRotation() : math::Quat{};
    const float scale = hadTransform ? old->GetScale() : 1.0f;

    const bool wasCurrent = kernel->GetCurrent() == o;
    if (wasCurrent)
        kernel->SetCurrent(parent);
    else
        kernel->PushCurrent(parent);
    kernel->ReleaseObject(o);
    created->SetName(name);
    if (CObj* scene = AsObj(created))
        scene->RecomputeSubtreeFlags();
    parent->AddChild(created);
    kernel->SetCurrent(created);

    const uint32_t handle = created->GetHandle();
    const bool ok = tcl->RunScriptFile(templateName + ".qsc", core::CTclManager::Cached);
    if (!wasCurrent)
        kernel->PopCurrent();
    if (!ok)
        return FailWithScriptError(p);
    // The script may have deleted what it built.
    if (CObj* scene = AsObj(kernel->GetObjectByHandle(handle)); scene != nullptr && hadTransform) {
        scene->SetPosition(position);
        scene->SetRotation(rotation);
        scene->SetScale(scale);
    }
    return true;
}

bool CmdIsHeapRoot(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    p->SetResultBool(0, (self->objectFlags & objflag::HeapRoot) != 0);
    return true;
}

template <uint8_t Bit> bool CmdDisplayBitAll(core::CBase* o, core::CCommandPrototype* p) {
    if (Self(o, p) == nullptr)
        return false;
    SetDisplayBitAll(o, Bit, p->ArgBool(0));
    return true;
}

template <uint8_t Bit> bool CmdDisplayBit(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = Self(o, p);
    if (self == nullptr)
        return false;
    SetBit(self->displayFlags, Bit, p->ArgBool(0));
    return true;
}

bool CmdSetReflected(core::CBase* o, core::CCommandPrototype* p) {
    if (Self(o, p) == nullptr)
        return false;
    const bool on = p->ArgBool(0);
    ForSubtree(o, [&](CObj* obj) { SetBit(obj->appFlags, appflag::Reflected, on); });
    return true;
}

bool CmdSetStaticShadedAll(core::CBase* o, core::CCommandPrototype* p) {
    if (Self(o, p) == nullptr)
        return false;
    SetStaticShadedAll(o, p->ArgBool(0));
    return true;
}

bool CmdSetAppFlg(core::CBase* o, core::CCommandPrototype* p) {
    if (Self(o, p) == nullptr)
        return false;
    const bool cast = p->ArgBool(0), receive = p->ArgBool(1), reflected = p->ArgBool(2), high = p->ArgBool(3);
    ForSubtree(o, [&](CObj* obj) {
        SetBit(obj->displayFlags, displayflag::CastsShadow, cast);
        SetBit(obj->displayFlags, displayflag::ReceivesShadow, receive);
        SetBit(obj->appFlags, appflag::Reflected, reflected);
        SetBit(obj->displayFlags, displayflag::HighShadowQuality, high);
    });
    SetStaticShadedAll(o, p->ArgBool(4));
    return true;
}

const core::CommandDef Commands[] = {
    {"activate", "v:b", "ACTV", CmdActivate, "activate [TRUE|FALSE]"},
    {"activateall", "v:b", "ACTA", CmdActivateAll, "activateall [TRUE|FALSE]"},
    {"isactive", "b:v", "IACT", CmdIsActive, "isactive"},
    {"getpos", "fff:v", "GPOS", CmdGetPos, "getpos"},
    {"getposv", "3:v", "GPOV", CmdGetPosV, "getposv"},
    {"getfrontv", "3:v", "GFTV", CmdGetAxis<math::QuatAxisZ>, "getfrontv"},
    {"getupv", "3:v", "GUTV", CmdGetAxis<math::QuatAxisY>, "getupv"},
    {"getsidev", "3:v", "GSTV", CmdGetAxis<math::QuatAxisX>, "getsidev"},
    {"getrot", "ffff:v", "GROT", CmdGetRot, "getrot"},
    {"getscale", "f:v", "GSCL", CmdGetScale, "getscale"},
    {"getvis", "b:v", "GVIS", CmdGetVis, "getvis"},
    {"move", "v:3", "MOVE", CmdMove, "move VECTOR"},
    {"rotate", "v:3", "ROTA", CmdRotate, "rotate VECTOR"},
    {"rotateq", "v:ffff", "ROTQ", CmdRotateQ, "rotateq X Y Z W"},
    {"setpos", "v:fff", "SPOS", CmdSetPos, "setpos X Y Z"},
    {"setposv", "v:3", "SPOV", CmdSetPosV, "setposv VECTOR"},
    {"setrot", "v:ffff", "SROT", CmdSetRot, "setrot X Y Z W"},
    {"setdiry", "v:3", "SDRY", CmdSetDirY, "setdiry VECTOR"},
    {"setscale", "v:f", "SSCL", CmdSetScale, "setscale SCALE"},
    {"setvis", "v:b", "SVIS", CmdSetVis, "setvis [TRUE|FALSE]"},
    {"setvisall", "v:b", "SVSA", CmdSetVisAll, "setvisall [TRUE|FALSE]"},
    {"setw", "v:iiiiiiii", "SWRL", CmdSetW, "setw X Y Z X Y Z W S"},
    {"rip", "v:v", "RIP ", CmdRip, ""},
    {"attachctrl2", "v:s", "ATC2", CmdAttachCtrl2, "attachctrl2 NAME"},
    {"detachctrl2", "v:s", "DTC2", CmdDetachCtrl2, "detachctrl2 NAME"},
    {"getctrls2", "s:v", "GCT2", CmdGetCtrls2, "getctrls2"},
    {"gethealthctrls", "s:v", "GHCT", CmdGetHealthCtrls, "gethealthctrls"},
    {"ctrlcmd", "s:ss", "CTRL", CmdCtrlCmd, "ctrlcmd NAME CMD"},
    {"copypos", "v:s", "CPPS", CmdCopyPos, "copypos NAME"},
    {"copyrot", "v:s", "CPRT", CmdCopyRot, "copyrot NAME"},
    {"replace", "v:s", "REPL", CmdReplace, "replace template"},
    {"isheaproot", "b:v", "ISHR", CmdIsHeapRoot, ""},
    {"setshdcast", "v:b", "SSCT", CmdDisplayBitAll<displayflag::CastsShadow>, "setshdcast [1|0]"},
    {"setshdrecv", "v:b", "SSRC", CmdDisplayBitAll<displayflag::ReceivesShadow>, "setshdrecv [1|0]"},
    {"setshdquality", "v:b", "SSQL", CmdDisplayBitAll<displayflag::HighShadowQuality>, "setshdquality [1|0]"},
    {"setreflected", "v:b", "SRFL", CmdSetReflected, "setreflected [1|0]"},
    {"showbox", "v:b", "SHBX", CmdDisplayBit<displayflag::ShowBox>, "showbox [0|1]"},
    {"showsphere", "v:b", "SHSP", CmdDisplayBit<displayflag::ShowSphere>, "showsphere [0|1]"},
    {"showbv", "v:b", "SHBV", CmdDisplayBit<displayflag::ShowBoundingVolume>, "showbv [0|1]"},
    {"showboxall", "v:b", "SBXA", CmdDisplayBitAll<displayflag::ShowBox>, "showboxall [0|1]"},
    {"showsphereall", "v:b", "SSPA", CmdDisplayBitAll<displayflag::ShowSphere>, "showsphereall [0|1]"},
    {"showbvall", "v:b", "SBVA", CmdDisplayBitAll<displayflag::ShowBoundingVolume>, "showbvall [0|1]"},
    {"setstaticshadedall", "v:b", "SSTA", CmdSetStaticShadedAll, "setstaticshadedall true|false"},
    {"setappflg", "v:bbbbb", "STAF", CmdSetAppFlg, "setappflg shdCast shdRecv isRef shdHigh staticShd"},
};

} // namespace

void CObj::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, Commands);
}

} // namespace world
