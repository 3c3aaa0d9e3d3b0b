// The script commands of "cobj", inherited by every scene class: transform, flags, visibility, collision,
// controllers, replacement by a template and object animations. Health, terrain height, object-pool and network
// commands join this table with the subsystems that provide them, at their places in the registration order.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/interfaces.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "math/wholenumber.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/heapmgr.h"
#include "world/interfaces.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/scripterror.h"
#include "world/services.h"
#include "world/transformchecks.h"
#include "world/worldclasses.h"

namespace world {
namespace obj_cmds {

// The scene object the command runs on, or null after failing the command: a class below "cobj" without an
// implementation yet makes plain objects, which have no transform.
CObj* CheckedObj(core::CBase* o, core::CCommandPrototype* p) {
    // The command table hands this function to its ObjCommand binding too, so rows bound straight
    // to a member reject the same objects as the handlers written out here. A handler that gets
    // null only has to return false, as the failure is already recorded.
    CObj* self = AsObj(o);
    if (self == nullptr)
        p->FailFor(o, "wrong class.");
    return self;
}

// Argument i must be declared as "3" in the command's row; the three components are copied out, so
// the caller may change them.
math::Vec3 ArgVec3(const core::CCommandPrototype* p, int i) {
    const auto& v = p->ArgVector(i);
    return math::Vec3{v[0], v[1], v[2]};
}

// The operands widen to int, so ~bit also sets the high bits; the assignment back to uint8_t drops
// them. With flags 0x05 and bit 0x04, off gives 0x01 and on leaves 0x05.
void SetBit(uint8_t& flags, uint8_t bit, bool on) {
    flags = on ? (flags | bit) : (flags & ~bit);
}

// Descendants first, depth first in child order, then the object itself, whatever the descendants' classes.
template <class Fn> void ForSubtree(core::CBase* object, Fn fn) {
    // This iterates the live child list, so fn must not add, remove or delete children. The
    // callbacks in this file only flip bits.
    for (core::CBase* child : object->GetChildren())
        ForSubtree(child, fn);
    // A plain node is skipped only after its children were walked, so scene objects below it are
    // still reached, unlike in the per-frame walks, which end at such a node.
    if (CObj* o = AsObj(object))
        fn(o);
}

// Writes displayFlags directly instead of going through the virtual setters: nothing is propagated
// up the tree and no override runs. That suits bits that no ancestor keeps a summary of; the
// visible bit has SetVisibleAll for this.
void SetDisplayBitAll(core::CBase* object, uint8_t bit, bool on) {
    ForSubtree(object, [&](CObj* o) { SetBit(o->displayFlags, bit, on); });
}

void SetStaticShadedAll(core::CBase* object, bool on) {
    // Looked up once before the walk. While the mesh class is not registered the result is null
    // and the walk changes nothing.
    const core::CClassDescriptor* mesh = FindWorldClass(kMeshClass);
    // The descriptor is compared for identity, not with IsA, so objects of classes derived from
    // the mesh class keep their bit.
    ForSubtree(object, [&](CObj* o) {
        if (mesh != nullptr && o->GetClassDescriptor() == mesh)
            SetBit(o->appFlags, appflag::StaticShaded, on);
    });
}

// The axis function is fixed at compile time by the table row: z for "getfrontv", y for "getupv"
// and x for "getsidev". The answer is the local axis expressed in world space.
template <math::Vec3& (*Axis)(const math::Quat&, math::Vec3&)>
bool CmdGetAxis(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    math::Vec3 v;
    Axis(self->GetRotation(), v);
    p->SetResultVector(0, v.x, v.y, v.z);
    return true;
}

// The vector is given in the object's own axes.
bool CmdMove(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The local vector is spread over the object's three axes: target = position + v.x * X + v.y *
    // Y + v.z * Z. With no rotation, (0, 0, 5) adds 5 to world z; once the local z axis points
    // along world x, the same vector adds 5 to world x instead.
    const math::Vec3 v = ArgVec3(p, 0);
    math::Vec3 x, y, z;
    math::QuatAxisX(self->GetRotation(), x);
    math::QuatAxisY(self->GetRotation(), y);
    math::QuatAxisZ(self->GetRotation(), z);
    // A copy, because GetPosition returns a reference to the member, and SetPosition needs the old
    // value intact to work out the step it carries to the subtree.
    math::Vec3 target = self->GetPosition();
    target.x += v.x * x.x + v.y * y.x + v.z * z.x;
    target.y += v.x * x.y + v.y * y.y + v.z * z.y;
    target.z += v.x * x.z + v.y * y.z + v.z * z.z;
    // Asked before the set because SetPosition drops a refused position without a word; without
    // this test the script would see success while nothing moved. The other transform commands
    // pair test and setter in the same way.
    if (!PositionUsable(*self, target, o, p))
        return false;
    self->SetPosition(target);
    return true;
}

// The turn q applied in the object's own frame: the new rotation is rotation (x) q. Fails the command when the
// result cannot be a rotation.
bool TurnInOwnFrame(CObj* self, const math::Quat& q, core::CBase* o, core::CCommandPrototype* p) {
    // Tested on a copy, so that q itself enters the product below exactly as the caller gave it.
    // Testing q on its own also gives the script a message about its argument rather than about
    // the combined rotation.
    math::Quat check = q;
    if (!math::QuatMakeNormalizable(check))
        return p->FailFor(o, "rotation must be finite and not zero.");
    math::Quat r;
    // The argument order matters: q stands first and so acts before the existing rotation, which
    // makes it a turn about the object's own axes. Swapped, it would turn the object about the
    // world axes.
    math::QuatMultiply(r, q, self->GetRotation());
    if (!RotationUsable(*self, r, o, p))
        return false;
    self->SetRotation(r);
    return true;
}

bool CmdRotate(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    const math::Vec3 a = ArgVec3(p, 0);
    math::Quat q;
    // The vector holds degrees about x, y and z, while the function wants yaw, pitch and roll,
    // hence the order y, x, z. The vector (0, 90, 0) becomes a yaw of about 1.5708 radians with no
    // pitch or roll.
    math::QuaternionRotationYawPitchRoll(q, a.y * math::DegreesToRadians, a.x * math::DegreesToRadians,
                                         a.z * math::DegreesToRadians);
    return TurnInOwnFrame(self, q, o, p);
}

bool CmdRotateQ(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The four numbers are x, y, z, w of a relative turn, unlike "setrot", which replaces the
    // rotation. They need not have length 1, only be finite and not all zero.
    return TurnInOwnFrame(self, math::Quat{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3)}, o, p);
}

bool CmdSetPos(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // An absolute place in world space, whatever the parent's transform; the subtree follows by
    // the same difference.
    const math::Vec3 target{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2)};
    if (!PositionUsable(*self, target, o, p))
        return false;
    self->SetPosition(target);
    return true;
}

bool CmdSetPosV(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    const math::Vec3 target = ArgVec3(p, 0);
    if (!PositionUsable(*self, target, o, p))
        return false;
    self->SetPosition(target);
    return true;
}

bool CmdSetRot(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The quaternion need not have length 1, since SetRotation takes it normalised: (0, 0, 0, 2)
    // has the same effect as (0, 0, 0, 1), no rotation at all.
    const math::Quat q{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3)};
    if (!RotationUsable(*self, q, o, p))
        return false;
    self->SetRotation(q);
    return true;
}

// Points the local y axis along the vector with the shortest turn from world up.
bool CmdSetDirY(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    math::Vec3 v = ArgVec3(p, 0);
    // This has to come before the scaling below: an infinite component would be divided by itself
    // and turn into no number.
    if (!math::IsFinite(v))
        return p->FailFor(o, "direction out of range.");
    // Only the direction counts: brought to a largest component of 1 first, so that the squares of a long vector
    // (1e20 along two axes, say) cannot overflow the length.
    const float largest = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    // A zero vector names no direction, so the rotation stays as it is and the command succeeds.
    // Going on would divide zero by zero.
    if (largest == 0)
        return true;
    math::Vec3DivideScalar(v, v, largest);
    // With a largest component of 1 the length lies between 1 and about 1.73, so the division that
    // follows needs no test for zero.
    const float length = math::Vec3Length(v);
    math::Vec3 n;
    math::Vec3DivideScalar(n, v, length);
    // Straight down is taken out first because the formula below breaks there: s would be 0, and
    // n.x and n.z are 0 or close to it, leaving a quaternion near (0, 0, 0, 0) that gives no
    // usable turn.
    if (n.y == -1.0f)
        return TurnInOwnFrame(self, math::Quat{1, 0, 0, 0}, o, p);
    // n.y is the cosine of the angle between world up and n, so s is twice the cosine of half that
    // angle. Dividing the cross product by s gives the vector part and s / 2 the w part. For n =
    // (1, 0, 0), s is about 1.414 and q is (0, 0, -0.707, 0.707), a quarter turn about z that
    // takes up to x.
    const float s = std::sqrt(2 * (1 + n.y));
    const float inv = s == 0 ? 1.0f : 1.0f / s;
    // (0, 1, 0) x n = (n.z, 0, -n.x)
    const math::Quat q{n.z * inv, 0, -n.x * inv, s / 2};
    if (!RotationUsable(*self, q, o, p))
        return false;
    // The result replaces the old rotation instead of adding to it, so whatever turn the object
    // had about its y axis is not kept.
    self->SetRotation(q);
    return true;
}

bool CmdSetScale(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The argument is the new scale itself, not a factor: setting 2 twice leaves the scale at 2,
    // not 4.
    if (!ScaleUsable(*self, p->ArgFloat(0), o, p))
        return false;
    self->SetScale(p->ArgFloat(0));
    return true;
}

// The whole transform from the bit patterns of eight single-precision floats.
bool CmdSetW(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // Arguments 0 to 2 are the position, 3 to 6 the rotation as x, y, z, w, and 7 the scale.
    // Passing bit patterns avoids rounding through decimal text: 1065353216 (0x3F800000) is
    // exactly 1.0. Patterns with the sign bit set arrive as negative integers, so -1082130432
    // (0xBF800000) is -1.0, which is why each goes through uint32_t first.
    float f[8];
    for (int i = 0; i < 8; ++i)
        f[i] = std::bit_cast<float>(static_cast<uint32_t>(p->ArgInt(i)));
    const math::Vec3 position{f[0], f[1], f[2]};
    const math::Quat rotation{f[3], f[4], f[5], f[6]};
    // All or nothing: a transform refused in part is not applied in part.
    if (!PositionUsable(*self, position, o, p) || !RotationUsable(*self, rotation, o, p) ||
        !ScaleUsable(*self, f[7], o, p))
        return false;
    self->SetPosition(position);
    self->SetRotation(rotation);
    self->SetScale(f[7]);
    return true;
}

bool CmdRip(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // Clears the active bit of the object and its subtree, but that does not reach the
    // controllers, which have a switch of their own. The two loops below turn those off; nothing
    // is detached or deleted.
    self->SetActiveAll(false);
    // SetControllersActive covers a child and all its descendants, so only the direct children are
    // visited here.
    for (core::CBase* child : self->GetChildren())
        if (CObj* c = AsObj(child))
            SetControllersActive(c, false);
    // The object's own instances are switched off here, after those of the subtree.
    for (CCtrl2Instance* i = self->GetControllers(); i != nullptr; i = i->GetNext())
        i->SetActive(false);
    return true;
}

bool CmdRipPosOff(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    // The null test stands first so that the wrong-class failure is recorded once; CmdRip would
    // otherwise run the same check and fail the command a second time.
    if (self == nullptr || !CmdRip(o, p))
        return false;
    // Cleared by hand because SetCollision leaves the object's own collision bit alone. Without
    // this, TakesPartInCollision could still answer true after the record has been unlinked.
    self->objectFlags &= static_cast<uint8_t>(~objflag::CollisionOn);
    self->SetCollision(false, false);
    // The move goes through SetPosition, so the whole subtree travels along and keeps its
    // arrangement around the object.
    self->SetPosition(math::Vec3{-10000.0f, -10000.0f, -10000.0f});
    return true;
}

// ---- collision ----------------------------------------------------------------------------------------------

// The collision type named by a word of "setcolltype" and "setcv" (lower case, exact); 0 for any other word.
uint16_t CollisionTypeOf(const std::string& word) {
    // Each type is a single bit, so the same values combine into collisionMask: its default 0x26
    // is 2 + 4 + 32, that is ray, sphere and player. Zero is free to mean an unknown word because
    // no type uses it.
    static constexpr struct {
        const char* word;
        uint16_t type;
    } types[] = {{"point", 1}, {"ray", 2}, {"sphere", 4}, {"box", 8}, {"player", 32}};
    for (const auto& t : types)
        if (word == t.word)
            return t.type;
    return 0;
}

void SwitchCollisionBit(CObj* self, bool on) {
    // SetCollision never writes the object's own bit, so it is set here. With create false an
    // existing record is linked or unlinked, but none is made. Switching on also marks the object
    // dirty, so that the next tick brings its bounds up to date; switching off needs no new bounds
    // and leaves the children as they were.
    SetBit(self->objectFlags, objflag::CollisionOn, on);
    self->SetCollision(on, false);
    if (on)
        self->MarkDirty();
}

bool CmdSetColl(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    SwitchCollisionBit(self, p->ArgBool(0));
    return true;
}

bool CmdSetCollType(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The word is resolved before anything is written, so an unknown one leaves the old type in
    // force. Only the field changes here; the record's rectangle follows the new type when
    // UpdateCollisionRecord next runs.
    const uint16_t type = CollisionTypeOf(p->ArgString(0));
    if (type == 0)
        return p->FailFor(o, "wrong type.");
    self->collisionType = type;
    return true;
}

// "setcv col node mask type": an unknown type word fails without a message, the earlier settings kept.
bool CmdSetCv(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The first two arguments are separate: this call sets the collision bit, the next one decides
    // about the record. With 1 and 0 the bit ends up set while the record, if any, is unlinked;
    // with 1 and 1 a record is also created when the object has none.
    SwitchCollisionBit(self, p->ArgBool(0));
    self->SetCollision(p->ArgBool(1), true);
    // Only the low 16 bits are kept, so 0x10026 is stored as 0x0026.
    self->collisionMask = static_cast<uint16_t>(p->ArgInt(2));
    const uint16_t type = CollisionTypeOf(p->ArgString(3));
    if (type == 0)
        return false;
    self->collisionType = type;
    return true;
}

// The controller object at the path of argument 0, or null after failing the command.
core::CBase* ControllerArg(core::CBase* o, core::CCommandPrototype* p) {
    // The two failures get different messages: nothing at the path, and something there that is
    // not a controller.
    core::CBase* found = core::LookupArgument(p->ArgString(0));
    if (found == nullptr) {
        p->FailFor(o, "no such controller.");
        return nullptr;
    }
    // IsA goes by the class alone, so an object of a controller class without an implementation
    // passes. That is why the result is a CBase and both callers still convert it with AsCtrl2 and
    // handle null.
    if (!found->IsA(CCtrl2::Descriptor)) {
        p->FailFor(o, "no controller object.");
        return nullptr;
    }
    return found;
}

bool CmdAttachCtrl2(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    core::CBase* found = ControllerArg(o, p);
    if (found == nullptr)
        return false;
    // A controller class without an implementation yet makes no instances: refused like a wrong class.
    CCtrl2* t = AsCtrl2(found);
    // A null template is mapped to Refused, so it shares the message of a template that would not
    // accept this object.
    CtrlResult result = t != nullptr ? self->AttachController(t) : CtrlResult::Refused;
    if (result == CtrlResult::Refused)
        return p->FailFor(o, "wrong controller class.");
    if (result == CtrlResult::AlreadyAttached)
        return p->FailFor(o, "can't attach controller twice.");
    return true;
}

bool CmdDetachCtrl2(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    core::CBase* found = ControllerArg(o, p);
    if (found == nullptr)
        return false;
    // A controller without an implementation gives null here; it cannot have an instance on the
    // object, so it is reported like one that is not attached.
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
        // The class test uses IsA, so templates of derived classes are listed as well. Instances
        // without a template have no name to give and are passed over.
        const CCtrl2* t = i->GetTemplate();
        if (t == nullptr || (onlyClass != nullptr && !t->IsA(onlyClass)))
            continue;
        // The separator follows each name, the last one included: templates "a" and "b" give "a b
        // " and an object without controllers gives an empty string.
        text += t->GetName();
        text += ' ';
    }
    return text;
}

bool CmdGetCtrls2(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    p->SetResultString(0, ControllerNames(self, nullptr));
    return true;
}

bool CmdGetHealthCtrls(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The missing class is handled apart because a null class means "all" to ControllerNames;
    // passing it on would list every controller as a health controller.
    const core::CClassDescriptor* health = FindWorldClass(kHealthClass);
    p->SetResultString(0, health != nullptr ? ControllerNames(self, health) : std::string());
    return true;
}

// Runs CMD against the attached controller named NAME: the template is the current object and the instance its
// current instance while CMD runs.
bool CmdCtrlCmd(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The list runs from the newest instance to the oldest, so of several templates with the same
    // name the one attached last is used.
    CCtrl2Instance* i = self->FindControllerByName(p->ArgString(0));
    core::CTclManager* tcl = core::GetTclManager();
    if (i == nullptr || tcl == nullptr)
        return p->FailFor(o, "controller not found.");
    core::CObjManager* kernel = core::GetObjManager();
    // The command text becomes a script object before the call, and this local holds its reference
    // until the evaluation is over.
    core::CTclObjRef script = core::CTclObjRef::FromText(p->ArgString(1));
    // The template is pushed as the current object and popped again whether or not the script
    // succeeds, so the kernel's stack stays balanced. The script may delete the controller or this
    // object; after the call only the outcome, the interpreter and the command itself are used,
    // not self or i.
    bool ok = i->RunOnBehalf([&](CCtrl2* t) {
        kernel->PushCurrent(t);
        bool evaluated = tcl->EvalScript(&script, 0);
        kernel->PopCurrent();
        return evaluated;
    });
    if (!ok)
        return FailWithScriptError(p);
    // Read straight after the evaluation, before another script can replace the interpreter's
    // result.
    p->SetResultString(0, tcl->GetResultText());
    return true;
}

// The object at the path, or null after failing the command.
CObj* OtherObject(core::CBase* o, core::CCommandPrototype* p) {
    // An unknown path and an object without a transform fail with different messages; both come
    // back as null.
    core::CBase* found = core::LookupArgument(p->ArgString(0));
    if (found == nullptr) {
        p->FailFor(o, "object unknown.");
        return nullptr;
    }
    CObj* other = AsObj(found);
    if (other == nullptr)
        p->FailFor(o, "wrong class.");
    return other;
}

bool CmdCopyPos(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    // The second lookup runs only when the first succeeded, so a failing command reports one
    // reason and the single null test below covers both objects.
    CObj* other = self != nullptr ? OtherObject(o, p) : nullptr;
    if (other == nullptr)
        return false;
    // Both positions are in world space, so it makes no difference where the two objects hang in
    // the tree. The other object's position still has to suit this object's subtree, hence the
    // test.
    if (!PositionUsable(*self, other->GetPosition(), o, p))
        return false;
    self->SetPosition(other->GetPosition());
    return true;
}

bool CmdCopyRot(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    CObj* other = self != nullptr ? OtherObject(o, p) : nullptr;
    if (other == nullptr)
        return false;
    // Only the orientation is taken over; this object's position and scale stay, and its subtree
    // turns about its own position.
    if (!RotationUsable(*self, other->GetRotation(), o, p))
        return false;
    self->SetRotation(other->GetRotation());
    return true;
}

// Replaces the object by a new object of the template's class, built by the template script, under the same
// name and parent and with the same transform.
bool CmdReplace(core::CBase* o, core::CCommandPrototype* p) {
    // The order carries the safety of this command: find the class, refuse what may not go, make
    // the new object, save the old one's name and transform, and only then release it. A failure
    // up to that point leaves the old object in place; a failure of the script afterwards does not
    // bring it back.
    core::CObjManager* kernel = core::GetObjManager();
    core::CTclManager* tcl = core::GetTclManager();
    const std::string templateName = p->ArgString(0);
    if (tcl == nullptr)
        return p->Fail("failed loading template");
    // The class of a template is remembered under this key. The first use reads it from the header
    // of the template file and registers it with AddTemplate; later uses find the descriptor and
    // skip the reading.
    const std::string templateKey = tcl->TemplateKey(templateName);
    core::CClassDescriptor* descriptor = kernel->FindTemplate(templateKey);
    if (descriptor == nullptr) {
        std::string className;
        if (!tcl->ReadTemplateHeader(templateName, "class", className))
            return p->Fail("failed loading template");
        descriptor = kernel->GetClass(className);
        if (descriptor == nullptr)
            return p->Fail("class unknown");
        kernel->AddTemplate(templateKey, descriptor);
    }
    // The new object is hung under this parent, so an object without one has no place to be
    // replaced in.
    core::CBase* parent = o->GetParent();
    if (parent == nullptr)
        return p->FailFor(o, "the root cannot be replaced.");
    // Replacing deletes the object: what the engine holds stays, as it does against "delete".
    if (const core::CBase* held = o->FindEngineHeld())
        return p->FailFor(o, held->GetFullName() + " belongs to the engine.");
    // The new object is made before the old one goes, so an abstract class loses nothing.
    core::CBase* created = descriptor->CreateInstance();
    // Null can have two causes, told apart by MayMakeObject: the class makes no instances, or the
    // kernel currently refuses new objects and supplies its own reason.
    if (created == nullptr)
        return kernel->MayMakeObject() ? p->Fail("class unknown")
                                       : p->FailFor(o, "refused: " + kernel->MadeObjectsRefusal() + ".");

    // Name and transform are copied by value, since the getters return references into an object
    // that ReleaseObject is about to give up.
    const std::string name = o->GetName();
    const CObj* old = AsObj(o);
    // A plain object has no transform to hand on. The defaults chosen below are then placeholders,
    // as the last block runs only when this is true.
    const bool hadTransform = old != nullptr;
    const math::Vec3 position = hadTransform ? old->GetPosition() : math::Vec3{};
    const math::Quat rotation = hadTransform ? old->GetRotation() : math::Quat{};
    const float scale = hadTransform ? old->GetScale() : 1.0f;

    // The current object must not be the one being released. If it was, its place goes to the
    // parent and then to the new object, which stays current after the command. If not, an extra
    // entry is pushed and popped again after the script, so the caller's current object returns.
    const bool wasCurrent = kernel->GetCurrent() == o;
    if (wasCurrent)
        kernel->SetCurrent(parent);
    else
        kernel->PushCurrent(parent);
    // From here on neither o nor old may be touched; everything still needed was copied above.
    kernel->ReleaseObject(o);
    // Named after the old object was released and before joining the parent, so the parent does
    // not hold two children of the same name because of this exchange.
    created->SetName(name);
    // AddChild carries the child's subtree bits up to the ancestors, so they have to be right
    // before the object is added.
    if (CObj* scene = AsObj(created))
        scene->RecomputeSubtreeFlags();
    parent->AddChild(created);
    // The template script works on the current object, so the new one has to be current before the
    // script runs.
    kernel->SetCurrent(created);

    // Kept instead of the pointer: the handle can be looked up again after the script, when
    // created may point to a deleted object.
    const uint32_t handle = created->GetHandle();
    const bool ok = tcl->RunNamedScriptFile(templateName + ".qsc", core::CTclManager::Cached);
    if (!wasCurrent)
        kernel->PopCurrent();
    if (!ok)
        return FailWithScriptError(p);
    // The script may have deleted what it built.
    if (CObj* scene = AsObj(kernel->GetObjectByHandle(handle)); scene != nullptr && hadTransform) {
        // Put back after the script, so the old transform wins over whatever the script set, and
        // through the setters, so children the script built move along. Rotation and scale both
        // work about the object's position, so the position comes first.
        scene->SetPosition(position);
        scene->SetRotation(rotation);
        scene->SetScale(scale);
    }
    return true;
}

// The animation commands name a set read by the object animation manager. Without a manager they do nothing
// and succeed, except the three queries, which fail.
constexpr const char* AnimNotFound = "Error: Animation not found!";

// Runs op (manager, animation id) when there is a manager; a false result fails the command with the message
// for a missing set.
template <class Op> bool WithAnimation(core::CCommandPrototype* p, Op op) {
    // With no manager the lambda is not called and the command succeeds, so scripts with
    // animations also run where none are provided.
    IObjectAnimations* anims = GetObjectAnimations();
    if (anims == nullptr)
        return true;
    // The id is looked up from the name on each call. Fail returns false, so the expression is
    // true exactly when op succeeded. Any false from op gets the not-found message, whatever the
    // reason behind it.
    return op(*anims, anims->GetAnimId(p->ArgString(0))) || p->Fail("%s", AnimNotFound);
}

// The manager for a query, or null after failing the command.
IObjectAnimations* AnimationsForQuery(core::CBase* o, core::CCommandPrototype* p) {
    IObjectAnimations* anims = GetObjectAnimations();
    if (anims == nullptr)
        p->FailFor(o, "no animation manager.");
    return anims;
}

// 0 none, 1 loop, 2 cycle; -1 for any other word.
int32_t RepeatTypeOfWord(const std::string& word) {
    // The numbers are also the indices of the Words table in CmdGetAnimRepeatType; the two have to
    // change together. The comparison is exact, so "Loop" counts as unknown.
    if (word == "none")
        return 0;
    if (word == "loop")
        return 1;
    if (word == "cycle")
        return 2;
    return -1;
}

bool CmdAttachAnim(core::CBase* o, core::CCommandPrototype* p) {
    IObjectAnimations* anims = GetObjectAnimations();
    // The outcome goes into the result instead of failing the command: false covers a missing
    // manager as well as a set that could not be attached.
    p->SetResultBool(0, anims != nullptr && anims->AttachAnim(o, anims->GetAnimId(p->ArgString(0))));
    return true;
}

bool CmdDetachAnim(core::CBase* o, core::CCommandPrototype* p) {
    // The manager's answer is not looked at, so detaching a set that is not attached succeeds as
    // well.
    if (IObjectAnimations* anims = GetObjectAnimations())
        anims->DetachAnim(o, anims->GetAnimId(p->ArgString(0)));
    return true;
}

bool CmdPlayAnim(core::CBase* o, core::CCommandPrototype* p) {
    return WithAnimation(p, [o](IObjectAnimations& a, uint32_t id) { return a.PlayAnim(o, id); });
}

bool CmdStopAnim(core::CBase* o, core::CCommandPrototype* p) {
    return WithAnimation(p, [o](IObjectAnimations& a, uint32_t id) { return a.StopAnim(o, id); });
}

bool CmdResetAnim(core::CBase* o, core::CCommandPrototype* p) {
    return WithAnimation(p, [o](IObjectAnimations& a, uint32_t id) { return a.ResetAnim(o, id); });
}

bool CmdSetAnimRepeatType(core::CBase* o, core::CCommandPrototype* p) {
    // The word is checked before the manager is asked for, so a misspelt one fails even where
    // animations are not provided.
    const int32_t type = RepeatTypeOfWord(p->ArgString(1));
    if (type < 0)
        return p->Fail("Error: use none, loop or cycle as argument!");
    return WithAnimation(p, [o, type](IObjectAnimations& a, uint32_t id) { return a.SetAnimRepeatType(o, id, type); });
}

bool CmdGetAnimRepeatType(core::CBase* o, core::CCommandPrototype* p) {
    IObjectAnimations* anims = GetObjectAnimations();
    // Without a manager this one succeeds and sets no result.
    if (anims == nullptr)
        return true;
    static constexpr const char* Words[] = {"none", "loop", "cycle"};
    const int32_t type = anims->GetAnimRepeatType(o, anims->GetAnimId(p->ArgString(0)));
    // The range test protects the index into Words: only 0, 1 and 2 have a word.
    if (type < 0 || type > 2)
        return p->Fail("Error: didn't reckognize repeattype");
    p->SetResultString(0, Words[type]);
    return true;
}

bool CmdSetAnim2None(core::CBase* o, core::CCommandPrototype* p) {
    return WithAnimation(p, [o](IObjectAnimations& a, uint32_t id) { return a.SetAnimRepeatTypeToNone(o, id); });
}

bool CmdSetAnimPlayDir(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(1);
    // Both words are checked here, so the line below only has to tell "bwd" from "fwd".
    if (word != "fwd" && word != "bwd")
        return p->Fail("Error: use fwd or bwd as argument!");
    const bool backward = word == "bwd";
    return WithAnimation(
        p, [o, backward](IObjectAnimations& a, uint32_t id) { return a.SetAnimPlayDir(o, id, backward); });
}

// An animation's clock advances by the frame time times its scale: a scale that is no finite number would stop
// it for good (or throw it to no time at all), so it is refused and changes nothing.
bool CmdSetAnimTimeScale(core::CBase* o, core::CCommandPrototype* p) {
    // Only finiteness is tested: zero and negative scales are passed on to the manager.
    const float scale = p->ArgFloat(1);
    if (!std::isfinite(scale))
        return p->FailFor(o, "value out of range.");
    return WithAnimation(p, [o, scale](IObjectAnimations& a, uint32_t id) { return a.SetAnimTimeScale(o, id, scale); });
}

bool CmdFadeAnimTimeScale(core::CBase* o, core::CCommandPrototype* p) {
    // The script gives whole milliseconds and the manager takes seconds: 1500 becomes 1.5. Coming
    // from an integer, the time is always finite, so only the target needs a test.
    const float seconds = static_cast<float>(p->ArgInt(1)) * 0.001f;
    const float target = p->ArgFloat(2);
    if (!std::isfinite(target))
        return p->FailFor(o, "value out of range.");
    return WithAnimation(p, [o, seconds, target](IObjectAnimations& a, uint32_t id) {
        return a.FadeAnimRepeatType(o, id, seconds, target);
    });
}

bool CmdGetAnimLength(core::CBase* o, core::CCommandPrototype* p) {
    IObjectAnimations* anims = AnimationsForQuery(o, p);
    if (anims == nullptr)
        return false;
    // Seconds become whole milliseconds by cutting off the fraction: 1.2345 s gives 1234. The
    // length belongs to the set alone, so the object is not passed.
    p->SetResultInt(0, math::TruncatedToInt32(anims->GetAnimLength(anims->GetAnimId(p->ArgString(0))) * 1000.0f));
    return true;
}

bool CmdGetCurrentAnimTime(core::CBase* o, core::CCommandPrototype* p) {
    IObjectAnimations* anims = AnimationsForQuery(o, p);
    if (anims == nullptr)
        return false;
    // Unlike the length, the time depends on the object, since each object plays the set on its
    // own clock.
    const float seconds = anims->GetCurrentAnimTime(o, anims->GetAnimId(p->ArgString(0)));
    p->SetResultInt(0, math::TruncatedToInt32(seconds * 1000.0f));
    return true;
}

bool CmdIsAnimActive(core::CBase* o, core::CCommandPrototype* p) {
    IObjectAnimations* anims = AnimationsForQuery(o, p);
    if (anims == nullptr)
        return false;
    p->SetResultBool(0, anims->IsAnimActive(o, anims->GetAnimId(p->ArgString(0))));
    return true;
}

bool CmdIsHeapRoot(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    p->SetResultBool(0, (self->objectFlags & objflag::HeapRoot) != 0);
    return true;
}

// The bit is a template argument, so one function serves the shadow rows and the "all" variants of
// the debug displays. The object check only guards the command; the walk starts at o itself.
template <uint8_t Bit> bool CmdDisplayBitAll(core::CBase* o, core::CCommandPrototype* p) {
    if (CheckedObj(o, p) == nullptr)
        return false;
    SetDisplayBitAll(o, Bit, p->ArgBool(0));
    return true;
}

// The counterpart for the object alone: "showbox" changes one object, "showboxall" its whole
// subtree.
template <uint8_t Bit> bool CmdDisplayBit(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    SetBit(self->displayFlags, Bit, p->ArgBool(0));
    return true;
}

bool CmdSetReflected(core::CBase* o, core::CCommandPrototype* p) {
    if (CheckedObj(o, p) == nullptr)
        return false;
    // Read once before the walk, so the argument is not parsed again for every object. The bit
    // lives in appFlags, which is why SetDisplayBitAll cannot do this.
    const bool on = p->ArgBool(0);
    ForSubtree(o, [&](CObj* obj) { SetBit(obj->appFlags, appflag::Reflected, on); });
    return true;
}

bool CmdSetStaticShadedAll(core::CBase* o, core::CCommandPrototype* p) {
    if (CheckedObj(o, p) == nullptr)
        return false;
    SetStaticShadedAll(o, p->ArgBool(0));
    return true;
}

bool CmdSetAppFlg(core::CBase* o, core::CCommandPrototype* p) {
    if (CheckedObj(o, p) == nullptr)
        return false;
    const bool cast = p->ArgBool(0), receive = p->ArgBool(1), reflected = p->ArgBool(2), high = p->ArgBool(3);
    // Four of the five bits go to every scene object of the subtree in one walk. The fifth
    // concerns mesh objects only and gets a walk of its own below.
    ForSubtree(o, [&](CObj* obj) {
        SetBit(obj->displayFlags, displayflag::CastsShadow, cast);
        SetBit(obj->displayFlags, displayflag::ReceivesShadow, receive);
        SetBit(obj->appFlags, appflag::Reflected, reflected);
        SetBit(obj->displayFlags, displayflag::HighShadowQuality, high);
    });
    SetStaticShadedAll(o, p->ArgBool(4));
    return true;
}

// ---- heights, health, pools and the network ---------------------------------------------------------------

// The object's clearance above the higher of terrain and water, false without a terrain. Water heights are the
// patch heights (outside the patch grid 0); without water only the terrain counts.
bool GroundClearance(CObj& self, core::CCommandPrototype* p, float& clearance) {
    const ITerrainSurface* map = GetTerrainSurface();
    if (map == nullptr)
        return p->FailFor(&self, "could not find map!.");
    const math::Vec3& position = self.GetPosition();
    const float terrain = map->GetCellMaxHeight(position);
    // Starting at the largest float makes the minimum below pick the terrain when there is no
    // water.
    float water = FLT_MAX;
    if (const IWaterSurface* surface = GetWaterSurface())
        water = position.y - surface->GetHeightAt(position.x, position.z);
    // The smaller clearance belongs to the higher surface. At y = 50 over terrain at 20 and water
    // at 30 the clearances are 30 and 20, so the answer is 20. Below the surface it is negative.
    clearance = std::min(water, position.y - terrain);
    return true;
}

bool CmdSetHeight(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    float clearance = 0;
    if (self == nullptr || !GroundClearance(*self, p, clearance))
        return false;
    math::Vec3 position = self->GetPosition();
    // Shifts y by the gap between the wanted and the present clearance. At y = 50 with a clearance
    // of 20, asking for 5 adds -15 and gives 35, which is 5 above a surface at 30. Only y changes,
    // so the surfaces measured stay the ones below the object.
    position.y += p->ArgFloat(0) - clearance;
    if (!PositionUsable(*self, position, o, p))
        return false;
    self->SetPosition(position);
    return true;
}

bool CmdGetHeight(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    float clearance = 0;
    if (self == nullptr || !GroundClearance(*self, p, clearance))
        return false;
    p->SetResultFloat(0, clearance);
    return true;
}

// The first attached instance that is a health controller, in list order.
IHealthTarget* FirstHealth(const CObj& self) {
    // The newest instance comes first, so with several health controllers the getters report the
    // one attached last.
    for (CCtrl2Instance* i = self.GetControllers(); i != nullptr; i = i->GetNext())
        if (IHealthTarget* health = i->AsHealth())
            return health;
    return nullptr;
}

bool CmdGetHealth(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    const IHealthTarget* health = FirstHealth(*self);
    // -1 tells the script that there is no health controller, which 0 percent could not.
    float percent = -1.0f;
    if (health != nullptr) {
        const float most = health->GetMaxHealth();
        // 30 of 40 points give 75. A maximum of 0 answers 0 rather than dividing by it.
        percent = most != 0 ? health->GetHealth() / most * 100.0f : 0.0f;
    }
    p->SetResultFloat(0, percent);
    return true;
}

bool CmdGetHealthPts(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    const IHealthTarget* health = FirstHealth(*self);
    // Points instead of a percentage, with the same -1 when no health controller is attached.
    p->SetResultFloat(0, health != nullptr ? health->GetHealth() : -1.0f);
    return true;
}

// A value below 0, however far below, fails without a message as every negative one does; an infinite health is
// none the percentages and a later lowering could compute with.
bool CmdSetAllCtrl2Pts(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    // The test that follows is written as !(value >= 0) so that a value that is no number fails
    // too; value < 0 would let it through. An object without a health controller also fails
    // without a message.
    const float value = p->ArgFloat(0);
    // An infinite health is one as any other: the percentages made of it are only compared.
    if (self == nullptr || !(value >= 0) || FirstHealth(*self) == nullptr)
        return false;
    // Threshold scripts may detach controllers or delete the object: the instances are held for the walk.
    std::vector<CCtrl2Instance*> held;
    // The list is copied before the first script can run, so the loops below do not depend on next
    // pointers that a detach may change. Each AddRef is paired with a ReleaseRef at the end.
    for (CCtrl2Instance* i = self->GetControllers(); i != nullptr; i = i->GetNext()) {
        i->AddRef();
        held.push_back(i);
    }
    // Sets every health controller, where the getters read only the first. An instance detached by
    // an earlier threshold script is still valid here, because the vector holds a reference. The
    // object itself may be gone by now, so self is not used again.
    for (CCtrl2Instance* i : held)
        if (IHealthTarget* health = i->AsHealth())
            health->SetHealth(value);
    for (CCtrl2Instance* i : held)
        core::ReleaseRef(i);
    return true;
}

bool CmdActivateHealth(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // Acts on the first health controller only; without one the command does nothing and succeeds.
    if (IHealthTarget* health = FirstHealth(*self))
        health->SetHealthActive(p->ArgBool(0));
    return true;
}

// The object pools' takes: from the entry named by the first argument, placed at this object, at once or after
// the delay in milliseconds the third argument gives (any delay: an infinite one never comes, a negative one is due
// at the next update).
template <bool ToScene, bool Delayed> bool CmdHeapSet(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    CHeapMgr* heap = GetHeapMgr();
    // ToScene decides only what the taken object hangs under, the scene or this object. It is
    // placed with this object's position and rotation in both cases.
    core::CBase* parent = ToScene ? static_cast<core::CBase*>(GetScene()) : self;
    if (heap == nullptr || parent == nullptr)
        return true;
    const uint32_t entry = heap->GetEntryHandle(p->ArgString(0));
    // An entry handle of 0 means that the name has no entry; the script gets success and nothing
    // appears.
    if (entry == 0)
        return true;
    // The choice is made at compile time because only the delayed rows declare a third argument;
    // the other variant must not read it. A delay of 2500 milliseconds is queued as 2.5 seconds.
    if constexpr (Delayed)
        heap->QueueTake(entry, parent, self->GetPosition(), self->GetRotation(), p->ArgString(1),
                        p->ArgFloat(2) * 0.001f);
    else
        heap->Take(entry, parent, self->GetPosition(), self->GetRotation(), p->ArgString(1));
    return true;
}

bool CmdHeapSetId(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The entry is given by number here instead of by name, so no handle is looked up first; the
    // result always hangs under this object.
    if (CHeapMgr* heap = GetHeapMgr())
        heap->TakeById(static_cast<uint32_t>(p->ArgInt(0)), self, self->GetPosition(), self->GetRotation(),
                       p->ArgString(1));
    return true;
}

bool CmdHeapReturn(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    if (CHeapMgr* heap = GetHeapMgr()) {
        // The delayed release needs a scene to work with; without one the object is given back at
        // once.
        if (CScene* scene = GetScene())
            heap->ReleaseDelayed(self, scene);
        else
            heap->Release(self);
    }
    return true;
}

bool CmdHeapReturn2(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The immediate form, with or without a scene. Nothing touches self afterwards, as it now
    // belongs to the pool again.
    if (CHeapMgr* heap = GetHeapMgr())
        heap->Release(self);
    return true;
}

bool CmdSetNet(core::CBase* o, core::CCommandPrototype* p) {
    CObj* self = CheckedObj(o, p);
    if (self == nullptr)
        return false;
    // The object is passed as a handle, not as a pointer. Without a network the command succeeds
    // and does nothing.
    if (core::INetworkSink* sink = core::GetNetworkSink())
        sink->SetSyncObject(self->GetHandle(), p->ArgBool(0));
    return true;
}

} // namespace obj_cmds

// Each row ties a script word to a member through ObjCommand or to a handler above. The letters
// before the colon are the results and those after it the arguments: v none, b bool, i integer, f
// float, s string, 3 vector. Handlers read arguments by index, so letters and handler must change
// together: "v:bbis" of "setcv" means bool 0, bool 1, integer 2 and string 3. Rows naming a
// virtual member run the object's own override.
core::CommandTable CObj::Commands() {
    using ObjCommand = core::On<&obj_cmds::CheckedObj>;
    using enum core::Mark;
    // Static, so the rows are set up once, on the first call, and outlive it for a returned table
    // that refers to them.
    static const core::CommandDef rows[] = {
        {"activate", "v:b", "ACTV", ObjCommand::Call<&CObj::SetActive>, "activate [TRUE|FALSE]", LevelObjects},
        {"activateall", "v:b", "ACTA", ObjCommand::Call<&CObj::SetActiveAll>, "activateall [TRUE|FALSE]", LevelObjects},
        {"isactive", "b:v", "IACT", ObjCommand::Call<&CObj::IsActive>, "isactive", LevelObjects},
        {"getpos", "fff:v", "GPOS", ObjCommand::Call<&CObj::GetPosition>, "getpos", LevelObjects},
        {"getposv", "3:v", "GPOV", ObjCommand::Call<&CObj::GetPosition>, "getposv", LevelObjects},
        {"getfrontv", "3:v", "GFTV", obj_cmds::CmdGetAxis<math::QuatAxisZ>, "getfrontv", LevelObjects},
        {"getupv", "3:v", "GUTV", obj_cmds::CmdGetAxis<math::QuatAxisY>, "getupv", LevelObjects},
        {"getsidev", "3:v", "GSTV", obj_cmds::CmdGetAxis<math::QuatAxisX>, "getsidev", LevelObjects},
        {"getrot", "ffff:v", "GROT", ObjCommand::Call<&CObj::GetRotation>, "getrot", LevelObjects},
        {"getscale", "f:v", "GSCL", ObjCommand::Call<&CObj::GetScale>, "getscale", LevelObjects},
        {"getvis", "b:v", "GVIS", ObjCommand::Call<&CObj::IsVisible>, "getvis", LevelObjects},
        {"move", "v:3", "MOVE", obj_cmds::CmdMove, "move VECTOR", LevelObjects},
        {"rotate", "v:3", "ROTA", obj_cmds::CmdRotate, "rotate VECTOR", LevelObjects},
        {"rotateq", "v:ffff", "ROTQ", obj_cmds::CmdRotateQ, "rotateq X Y Z W", LevelObjects},
        {"setpos", "v:fff", "SPOS", obj_cmds::CmdSetPos, "setpos X Y Z", LevelObjects},
        {"setposv", "v:3", "SPOV", obj_cmds::CmdSetPosV, "setposv VECTOR", LevelObjects},
        {"setrot", "v:ffff", "SROT", obj_cmds::CmdSetRot, "setrot X Y Z W", LevelObjects},
        {"setdiry", "v:3", "SDRY", obj_cmds::CmdSetDirY, "setdiry VECTOR", LevelObjects},
        {"setscale", "v:f", "SSCL", obj_cmds::CmdSetScale, "setscale SCALE", LevelObjects},
        {"setvis", "v:b", "SVIS", ObjCommand::Call<&CObj::SetVisible>, "setvis [TRUE|FALSE]", LevelObjects},
        {"setvisall", "v:b", "SVSA", ObjCommand::Call<&CObj::SetVisibleAll>, "setvisall [TRUE|FALSE]", LevelObjects},
        {"setw", "v:iiiiiiii", "SWRL", obj_cmds::CmdSetW, "setw X Y Z X Y Z W S", LevelObjects},
        {"setcoll", "v:b", "SCOL", obj_cmds::CmdSetColl, "setcoll [TRUE|FALSE]", LevelObjects},
        {"setcollnode", "v:b", "SCON", ObjCommand::Call<&CObj::SetCollision, core::AsIs, core::Fixed<true>>,
         "setcollnode [TRUE|FALSE]", LevelObjects},
        {"setcollmask", "v:i", "SCOM", ObjCommand::Set<&CObj::collisionMask>, "setcollmask INT", LevelObjects},
        {"setcolltype", "v:s", "SCOT", obj_cmds::CmdSetCollType, "setcolltype [POINT|RAY|SPHERE|BOX|PLAYER]",
         LevelObjects},
        {"hascoll", "b:v", "HCOL", ObjCommand::Call<&CObj::TakesPartInCollision>, "hascoll", LevelObjects},
        {"iscollnode", "b:v", "ICON", ObjCommand::Call<&CObj::IsCollisionNode>, "iscollnode", LevelObjects},
        {"getcollmask", "i:v", "GCOM", ObjCommand::Get<&CObj::collisionMask>, "getcollmask", LevelObjects},
        {"getcolltype", "i:v", "GCOT", ObjCommand::Get<&CObj::collisionType>, "getcolltype", LevelObjects},
        {"setbvcoll", "v:v", "STBC", ObjCommand::Call<&CObj::UpdateCollisionNodeFlags>, "setbvcoll", LevelObjects},
        {"rip", "v:v", "RIP ", obj_cmds::CmdRip, "", LevelObjects},
        {"ripposoff", "v:v", "RIPO", obj_cmds::CmdRipPosOff, "", LevelObjects},
        {"attachctrl2", "v:s", "ATC2", obj_cmds::CmdAttachCtrl2, "attachctrl2 NAME", LevelObjects},
        {"detachctrl2", "v:s", "DTC2", obj_cmds::CmdDetachCtrl2, "detachctrl2 NAME", LevelObjects},
        {"getctrls2", "s:v", "GCT2", obj_cmds::CmdGetCtrls2, "getctrls2", LevelObjects},
        {"gethealthctrls", "s:v", "GHCT", obj_cmds::CmdGetHealthCtrls, "gethealthctrls", LevelObjects},
        {"ctrlcmd", "s:ss", "CTRL", obj_cmds::CmdCtrlCmd, "ctrlcmd NAME CMD", LevelObjects},
        {"copypos", "v:s", "CPPS", obj_cmds::CmdCopyPos, "copypos NAME", LevelObjects},
        {"copyrot", "v:s", "CPRT", obj_cmds::CmdCopyRot, "copyrot NAME", LevelObjects},
        {"replace", "v:s", "REPL", obj_cmds::CmdReplace, "replace template", LevelObjects},
        {"setheight", "v:f", "SHGT", obj_cmds::CmdSetHeight, "setheight 'REAL'", LevelObjects},
        {"getheight", "f:v", "GHGT", obj_cmds::CmdGetHeight, "'REAL' getheight", LevelObjects},
        {"gethealth", "f:v", "GHEL", obj_cmds::CmdGetHealth, "gethealth", LevelObjects},
        {"gethealthpts", "f:v", "GHPT", obj_cmds::CmdGetHealthPts, "gethealthpts", LevelObjects},
        {"setallctrl2pts", "v:f", "SACH", obj_cmds::CmdSetAllCtrl2Pts, "setallctrl2pts 'REAL'", core::Numbers::Any,
         LevelObjects},
        {"activatehealth", "v:b", "ACTH", obj_cmds::CmdActivateHealth, "activatehealth 0|1", LevelObjects},
        {"attachanim", "b:s", "ATAM", obj_cmds::CmdAttachAnim, "", LevelObjects},
        {"detachanim", "v:s", "DTAM", obj_cmds::CmdDetachAnim, "", LevelObjects},
        {"playanim", "v:s", "PLAM", obj_cmds::CmdPlayAnim, "", LevelObjects},
        {"stopanim", "v:s", "STAM", obj_cmds::CmdStopAnim, "", LevelObjects},
        {"resetanim", "v:s", "RSAM", obj_cmds::CmdResetAnim, "", LevelObjects},
        {"setanimrepeattype", "v:ss", "RTAM", obj_cmds::CmdSetAnimRepeatType, "", LevelObjects},
        {"getanimrepeattype", "s:s", "GTAM", obj_cmds::CmdGetAnimRepeatType, "", LevelObjects},
        {"setanim2none", "v:s", "SATN", obj_cmds::CmdSetAnim2None, "", LevelObjects},
        {"setanimplaydir", "v:ss", "PDAM", obj_cmds::CmdSetAnimPlayDir, "", LevelObjects},
        {"setanimtimescale", "v:sf", "TSAM", obj_cmds::CmdSetAnimTimeScale, "", LevelObjects},
        {"fadeanimtimescale", "v:sif", "FDAM", obj_cmds::CmdFadeAnimTimeScale, "", LevelObjects},
        {"getanimlength", "i:s", "GAML", obj_cmds::CmdGetAnimLength, "", LevelObjects},
        {"getcurrentanimtime", "i:s", "GCAT", obj_cmds::CmdGetCurrentAnimTime, "", LevelObjects},
        {"isanimactive", "b:s", "ISAA", obj_cmds::CmdIsAnimActive, "", LevelObjects},
        {"heapsetd", "v:ssf", "HSTD", obj_cmds::CmdHeapSet<false, true>, "", core::Numbers::Any, LevelObjects},
        {"heapsetd2scene", "v:ssf", "HSSD", obj_cmds::CmdHeapSet<true, true>, "", core::Numbers::Any, LevelObjects},
        {"heapset", "v:ss", "HPST", obj_cmds::CmdHeapSet<false, false>, "", LevelObjects},
        {"heapsetid", "v:is", "HPSI", obj_cmds::CmdHeapSetId, "", LevelObjects},
        {"heapset2scene", "v:ss", "HPSS", obj_cmds::CmdHeapSet<true, false>, "", LevelObjects},
        {"heapreturn", "v:v", "HPRT", obj_cmds::CmdHeapReturn, "", LevelObjects},
        {"heapreturn2", "v:v", "HPR2", obj_cmds::CmdHeapReturn2, "", LevelObjects},
        {"isheaproot", "b:v", "ISHR", obj_cmds::CmdIsHeapRoot, "", LevelObjects},
        {"setshdcast", "v:b", "SSCT", obj_cmds::CmdDisplayBitAll<displayflag::CastsShadow>, "setshdcast [1|0]",
         LevelObjects},
        {"setshdrecv", "v:b", "SSRC", obj_cmds::CmdDisplayBitAll<displayflag::ReceivesShadow>, "setshdrecv [1|0]",
         LevelObjects},
        {"setshdquality", "v:b", "SSQL", obj_cmds::CmdDisplayBitAll<displayflag::HighShadowQuality>,
         "setshdquality [1|0]", LevelObjects},
        {"setreflected", "v:b", "SRFL", obj_cmds::CmdSetReflected, "setreflected [1|0]", LevelObjects},
        {"showbox", "v:b", "SHBX", obj_cmds::CmdDisplayBit<displayflag::ShowBox>, "showbox [0|1]", LevelObjects},
        {"showsphere", "v:b", "SHSP", obj_cmds::CmdDisplayBit<displayflag::ShowSphere>, "showsphere [0|1]",
         LevelObjects},
        {"showbv", "v:b", "SHBV", obj_cmds::CmdDisplayBit<displayflag::ShowBoundingVolume>, "showbv [0|1]",
         LevelObjects},
        {"showboxall", "v:b", "SBXA", obj_cmds::CmdDisplayBitAll<displayflag::ShowBox>, "showboxall [0|1]",
         LevelObjects},
        {"showsphereall", "v:b", "SSPA", obj_cmds::CmdDisplayBitAll<displayflag::ShowSphere>, "showsphereall [0|1]",
         LevelObjects},
        {"showbvall", "v:b", "SBVA", obj_cmds::CmdDisplayBitAll<displayflag::ShowBoundingVolume>, "showbvall [0|1]",
         LevelObjects},
        {"setstaticshadedall", "v:b", "SSTA", obj_cmds::CmdSetStaticShadedAll, "setstaticshadedall true|false",
         LevelObjects},
        {"setappflg", "v:bbbbb", "STAF", obj_cmds::CmdSetAppFlg, "setappflg shdCast shdRecv isRef shdHigh staticShd",
         LevelObjects},
        {"setcv", "v:bbis", "STCV", obj_cmds::CmdSetCv, "setcv col node mask type", LevelObjects},
        {"setnet", "v:b", "SNET", obj_cmds::CmdSetNet, "setnet [0|1]", LevelObjects},
    };
    return rows;
}

} // namespace world
