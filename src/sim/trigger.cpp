/*
 * Watches one object, the members of a container, or both, and fires a script event when something
 * enters or leaves a volume. Update compares the watched positions with the volume through the
 * shape's Contains and remembers the answer in inRange. Entering is tested against the inner
 * volume and leaving against the outer one, so with a larger outer volume an object at the edge
 * does not fire events over and over. The debug display is separate: Visit queues the trigger
 * while the display switch is on, and Draw shows both volumes.
 */
#include "sim/trigger.h"

#include <algorithm>
#include <cmath>

#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "math/vector.h"
#include "mesh/debugsphere.h"
#include "mesh/qodmgr.h"
#include "platform/gfx/vertexformat.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/services.h"
#include "render/viewfrustum.h"
#include "sim/objcontainer.h"

namespace sim {

namespace {

namespace gfx = platform::gfx;

constexpr uint32_t InRangeTranslucent = 0x1FFF0000u;
constexpr uint32_t OutRangeTranslucent = 0x1F00FF00u;
constexpr uint32_t InRangeSolid = 0xFFFF0000u;
constexpr uint32_t OutRangeSolid = 0xFF00FF00u;
// Lighting and depth writes off: alpha blended for the filled box, opaque for the wireframes.
constexpr uint32_t FilledMode = 0x80000005u;
constexpr uint32_t WireMode = 0xC0000000u;

// Two triangles for each of the six faces, as indices into the corners of DrawBox. There, adding 1
// to an index flips z, 2 flips y and 4 flips x, so corner 6 is -x, -y, +z. The table and the
// corner order have to change together.
constexpr uint16_t BoxIndices[36] = {0, 2, 1, 1, 2, 3, 0, 4, 2, 4, 6, 2, 0, 1, 5, 5, 4, 0,
                                     4, 5, 7, 4, 7, 6, 5, 1, 7, 1, 3, 7, 7, 3, 2, 2, 6, 7};

bool DisplayOn() {
    return game::DisplaySwitches().showTriggers;
}

render::CRenderDevice* ReadyDevice() {
    render::CRenderDevice* device = render::GetRenderDevice();
    return device != nullptr && device->IsReady() ? device : nullptr;
}

// Draws the box filled and then as a wireframe. The corners are in the trigger's own space, so the
// caller sets the world transform, vertex format and primitive type first.
void DrawBox(render::CRenderDevice& device, const math::Vec3& e, uint32_t colour) {
    const math::Vec3 corners[8] = {{e.x, e.y, e.z},  {e.x, e.y, -e.z},  {e.x, -e.y, e.z},  {e.x, -e.y, -e.z},
                                   {-e.x, e.y, e.z}, {-e.x, e.y, -e.z}, {-e.x, -e.y, e.z}, {-e.x, -e.y, -e.z}};
    device.States().SetTextureFactor(colour);
    device.States().SetFillMode(gfx::FillMode::Solid);
    device.States().SetRenderMode(FilledMode, render::PresetFactorOnly, -1);
    device.Draws().DrawIndexedPrimitiveUP(corners, sizeof(math::Vec3), BoxIndices, 0, 8, 12);
    device.States().SetFillMode(gfx::FillMode::Wireframe);
    device.States().SetRenderMode(WireMode, render::PresetFactorOnly, -1);
    device.Draws().DrawIndexedPrimitiveUP(corners, sizeof(math::Vec3), BoxIndices, 0, 8, 12);
    // Puts solid filling back so that later drawing does not come out as wireframe.
    device.States().SetFillMode(gfx::FillMode::Solid);
}

void DrawCylinder(render::CRenderDevice& device, mesh::CQOD& cylinder, const math::Quat& q, const math::Vec3& at,
                  float radius, float length, uint32_t colour) {
    math::Vec3 x, y, z;
    math::QuatAxisX(q, x);
    math::QuatAxisY(q, y);
    math::QuatAxisZ(q, z);
    math::Mat4 place;
    // The first three rows are the trigger's axes, x and y stretched by the radius and z by the
    // length, so the cylinder lies along the local z axis. The fourth row moves it into place.
    place.m[0][0] = x.x * radius, place.m[0][1] = x.y * radius, place.m[0][2] = x.z * radius;
    place.m[1][0] = y.x * radius, place.m[1][1] = y.y * radius, place.m[1][2] = y.z * radius;
    place.m[2][0] = z.x * length, place.m[2][1] = z.y * length, place.m[2][2] = z.z * length;
    place.m[3][0] = at.x, place.m[3][1] = at.y, place.m[3][2] = at.z;
    device.Transforms().SetWorldTransform(place);
    device.States().SetTextureFactor(colour);
    device.States().SetFillMode(gfx::FillMode::Wireframe);
    device.States().SetRenderMode(WireMode, render::PresetFactorOnly, -1);
    cylinder.BindBuffers(device, false);
    cylinder.DrawSubset(device, 0);
    device.States().SetFillMode(gfx::FillMode::Solid);
}

} // namespace

CTrigger::CTrigger() {
    displayFlags |= world::displayflag::Visible;
    // Sets the visit flag to match the initial visible state; SetVisible keeps the two in step
    // afterwards.
    PropagateVisitFlag(true);
}

void CTrigger::SetVisible(bool on) {
    CObj::SetVisible(on);
    PropagateVisitFlag(on);
}

core::CClassDescriptor* CTrigger::GetCollisionClass() const {
    return Descriptor;
}

bool CTrigger::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    if (!IsVisible() || !DisplayOn())
        return visible;
    const math::BoundingSphere sphere = DisplaySphere();
    // Without a viewer there is nothing to cull against, so the trigger is queued. The outcome
    // does not affect the returned value, which is passed through unchanged.
    if (context.viewer == nullptr || !context.viewer->IsSphereOutside(sphere.centre, sphere.radius))
        context.debugVolumes.push_back(this);
    return visible;
}

// Takes a world position into the trigger's space by undoing first its position and then its
// rotation. Scale is not applied, so extents, radii and lengths are in world units.
math::Vec3 CTrigger::ToLocal(const math::Vec3& p) const {
    const math::Quat& q = GetRotation();
    math::Mat3 back;
    // For a unit quaternion, negating x, y and z gives the opposite rotation.
    math::QuatRotationMatrix(math::Quat{-q.x, -q.y, -q.z, q.w}, back);
    math::Vec3 d;
    math::Vec3Subtract(d, p, GetPosition());
    math::Vec3 local;
    return math::Vec3MulMat3(local, back, d);
}

CObjContainer* CTrigger::ActuatorContainer() const {
    // Only the handle is kept and it is looked up at every call, so callers must check for null.
    return core::Resolve<CObjContainer>(actuatorContainer);
}

bool CTrigger::SetActuatorContainer(const std::string& path) {
    CObjContainer* container = AsContainer(core::LookupArgument(path));
    // A path that does not name a container leaves the previous one in place.
    if (container == nullptr)
        return false;
    actuatorContainer = container->GetHandle();
    return true;
}

void CTrigger::SetActuatorObject(const std::string& path) {
    bool refused = false;
    core::CBase* named = core::LookupArgument(path, refused);
    // A refused lookup keeps the current object, whereas a name that yields no object clears it.
    if (refused)
        return;
    world::CObj* object = world::AsObj(named);
    actuatorObject = object != nullptr ? object->GetHandle() : 0;
}

// Returns false if the trigger was destroyed while the event ran. The caller must then return at
// once without touching any member.
bool CTrigger::Fire(const char* event) {
    // Taken before the event, since afterwards there may be no trigger left to ask.
    std::weak_ptr<const void> alive = WatchLife();
    FireEvent(event);
    return !alive.expired();
}

bool CTrigger::Update(float) {
    if (!IsActive()) {
        // Deactivating a trigger that is in range still reports the exit, once, because inRange is
        // cleared right after.
        if (inRange && !Fire("outrange"))
            return false;
        inRange = false;
        actuatingObject = 0;
        return false;
    }
    world::CObj* a = core::Resolve<world::CObj>(actuatorObject);
    CObjContainer* c = ActuatorContainer();
    if (a != nullptr || c != nullptr) {
        // The state of the last update picks the volume. With radii of 10 and 12, an object at
        // distance 11 stays in range if it was inside, but does not enter if it was outside.
        const bool watchingExit = inRange;
        inRange = false;
        world::CObj* found = nullptr;
        // The single object is tested first, and the container is searched only when that object
        // is missing or outside.
        if (a != nullptr && Contains(a->GetPosition(), watchingExit)) {
            found = a;
        } else if (c != nullptr) {
            // The search ends at the first member inside. If one member leaves while another is
            // still inside, the trigger stays in range and no event fires.
            for (int32_t i = 0; i < c->Count() && found == nullptr; ++i)
                if (world::CObj* member = c->GetObjectAt(i);
                    member != nullptr && Contains(member->GetPosition(), watchingExit))
                    found = member;
        }
        // Stored before the event fires, so a script that runs from it finds the new state.
        inRange = found != nullptr;
        if (watchingExit && !inRange) {
            if (!Fire("outrange"))
                return false;
        } else if (!watchingExit && inRange) {
            // Held only while the "inrange" event runs, so that its script can ask who entered; it
            // is cleared at the end of the update.
            actuatingObject = found->GetHandle();
            if (!Fire("inrange"))
                return false;
        }
    }
    actuatingObject = 0;
    return true;
}

bool CBoxTrigger::Contains(const math::Vec3& p, bool outer) const {
    const math::Vec3 l = ToLocal(p);
    const math::Vec3& e = outer ? outRangeExtents : inRangeExtents;
    // Extents reach from the centre to each side, and the faces belong to the box: an extent of 5
    // covers -5 to 5.
    return std::fabs(l.x) <= e.x && std::fabs(l.y) <= e.y && std::fabs(l.z) <= e.z;
}

math::BoundingSphere CBoxTrigger::DisplaySphere() const {
    return {GetPosition(), std::max({outRangeExtents.x, outRangeExtents.y, outRangeExtents.z})};
}

bool CBoxTrigger::Draw(render::FrameVisitContext&) {
    render::CRenderDevice* device = ReadyDevice();
    if (device == nullptr)
        return true;
    math::Mat4 place;
    // Both boxes share this transform because their corners are centred on the trigger and turn
    // with it.
    math::MatrixAffineTransformation(place, 1.0f, GetRotation(), GetPosition());
    device->Transforms().SetWorldTransform(place);
    device->Textures().SetTexture(0, 0);
    device->Shaders().SetVertexShader(gfx::fvf::Xyz);
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    DrawBox(*device, inRangeExtents, InRangeTranslucent);
    DrawBox(*device, outRangeExtents, OutRangeTranslucent);
    return true;
}

bool CCylinderTrigger::Contains(const math::Vec3& p, bool outer) const {
    const math::Vec3 l = ToLocal(p);
    const float radius = outer ? outRangeRadius : inRangeRadius;
    // The full length, centred on the trigger: 20 reaches just under 10 each way, as the
    // comparisons below exclude the limit.
    const float length = outer ? outRangeLength : inRangeLength;
    return std::fabs(l.x) < radius && std::fabs(l.y) < radius && std::fabs(l.z) < length / 2;
}

math::BoundingSphere CCylinderTrigger::DisplaySphere() const {
    return {GetPosition(), std::max(outRangeLength / 2, outRangeRadius)};
}

bool CCylinderTrigger::Draw(render::FrameVisitContext&) {
    render::CRenderDevice* device = ReadyDevice();
    mesh::CQODManager* meshes = mesh::GetQODManager();
    mesh::CQOD* cylinder = meshes != nullptr ? meshes->GetCylinder() : nullptr;
    // The cylinder mesh comes from the mesh manager, so without a manager or a mesh nothing is
    // drawn.
    if (device == nullptr || cylinder == nullptr)
        return true;
    device->Textures().SetTexture(0, 0);
    DrawCylinder(*device, *cylinder, GetRotation(), GetPosition(), inRangeRadius, inRangeLength, InRangeSolid);
    DrawCylinder(*device, *cylinder, GetRotation(), GetPosition(), outRangeRadius, outRangeLength, OutRangeSolid);
    return true;
}

bool CSphereTrigger::Contains(const math::Vec3& p, bool outer) const {
    const float radius = outer ? outRangeRadius : inRangeRadius;
    math::Vec3 d;
    math::Vec3Subtract(d, p, GetPosition());
    // Comparing squares avoids a square root. An offset of (3, 4, 0) gives 25 and is just inside a
    // radius of 5. Rotation plays no part, so ToLocal is not needed.
    return math::Vec3Dot(d, d) <= radius * radius;
}

math::BoundingSphere CSphereTrigger::DisplaySphere() const {
    return {GetPosition(), outRangeRadius};
}

bool CSphereTrigger::Draw(render::FrameVisitContext&) {
    render::CRenderDevice* device = ReadyDevice();
    if (device == nullptr)
        return true;
    // The sphere carries its own world position, so the trigger's transform must not be applied on
    // top of it.
    device->Transforms().SetWorldTransform(math::Mat4{});
    mesh::DrawDebugSphere(math::BoundingSphere{GetPosition(), inRangeRadius}, *device, InRangeTranslucent);
    device->Transforms().SetWorldTransform(math::Mat4{});
    mesh::DrawDebugSphere(math::BoundingSphere{GetPosition(), outRangeRadius}, *device, OutRangeTranslucent);
    return true;
}

} // namespace sim
