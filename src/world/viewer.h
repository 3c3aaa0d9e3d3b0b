#pragma once
// CViewer ("cviewer"): the camera, a scene object. It owns the frame's view and projection and the six planes the
// rest of the scene is culled by (its ViewFrustum part), plus the zoomable field of view, camera shake, and what
// the view modes need to chase a linked target. A level has one active camera at
// "/gfx/scene/viewer_000"; the level manager updates it once per frame (UpdateCamera) and hands it to the frame
// collector as the frame's camera. Other code reads its public fields and accessors.
//
// Conventions: vectors are rows multiplied on the left (v * M); R(q) has the rotated x, y and z axes as rows; the
// axes of a matrix are right = row 0, up = row 1, forward = row 2. The projection follows Direct3D's clip
// conventions (depth 0..1); the GL backend converts. Game thread only.
#include <cmath>
#include <cstdint>
#include <string>

#include "core/commandprototype.h"
#include "math/constants.h"
#include "math/types.h"
#include "render/viewfrustum.h"
#include "world/obj.h"

namespace world {

enum ViewMode : int32_t {
    ViewObserver = 0,
    ViewExternal = 1,
    ViewHooked = 2,
    ViewFlyby = 3,
    ViewSmart = 4,
    ViewTurn = 5,
    View3dsMax = 6,
    ViewHookedToSmart = 7,
    ViewSmartToHooked = 8,
    ViewHookedFix = 9,
    ViewSmartFix = 10,
    ViewBack = 11,
    ViewWatch = 12,
};

class CViewer;

// The camera's state, in one part per concern. Other code and the tests read and set most of it by name; what
// only the camera itself uses is kept private to its part.

// The frame's matrices, the field of view with its zoom, and the view range.
struct ViewerProjection {
    static constexpr uint32_t DefaultRangeFactor = 64;
    static constexpr float DefaultFov = 1.2f;

    math::Mat4 viewProjection;
    math::Mat4 view;
    math::Mat4 projection;
    float fovX = DefaultFov;
    float fovY = DefaultFov;
    float storedFov = DefaultFov;
    float minFov = 0.4f;
    float maxFov = 1.2f;
    float zoomSpeed = 1.0f;
    float nearPlane = 5.0f;
    float farPlane = 7680.0f;

private:
    friend class CViewer;
    float viewDistance = 120.0f;
    float cockpitFov = 1.2f;
    uint32_t rangeFactor = DefaultRangeFactor;
    bool zoomFlag = false;
};

// Where the camera is looking: its axes, the reference axes they turn from, and the point aimed at.
struct ViewerPlacement {
    math::Vec3 forward{0, 0, 1};
    math::Vec3 right{1, 0, 0};
    math::Vec3 up{0, 1, 0};
    math::Vec3 lookPoint;

private:
    friend class CViewer;
    math::Vec3 baseUp{0, 1, 0};
    math::Vec3 baseRight{1, 0, 0};
    math::Vec3 baseForward{0, 0, 1};
};

// The view mode and the linked target the follow modes chase: the hook, the smoothed turns, the follow distance,
// the ground clearance and the timed transitions between hooked and smart.
struct ViewerChase {
    int32_t viewMode = ViewObserver;
    int32_t savedViewMode = ViewObserver;
    math::Vec3 hookOffset;
    math::Mat3 hookTurn;
    math::Mat3 chaseTurn;
    math::Quat smoothedTargetRotation;
    bool transitionActive = false;
    float transitionTimer = 0;

private:
    friend class CViewer;
    uint32_t targetHandle = 0;
    float focusDistanceCurrent = 135.0f;
    float focusDistance = 135.0f;
    bool considerHeight = true;
    math::Mat3 externalAxes;
    bool hookInertia = false;
    float flybyDistance = 1920.0f;
    math::Vec3 smartViewOffset{0, 50, 0};
    float transitionDuration = 0.33f;
};

// The turn view's orbit around the target and its interpolation from start to end values.
struct ViewerOrbit {
    float turnViewSpeed = 0.4712389f;
    float interpolationStartSpeed = 1.5707964f;
    float interpolationEndSpeed = 0.17453292f;
    float interpolationTotal = 10.0f;
    float interpolationEndUpRatio = 3.0f;
    float interpolationStartUpRatio = -3.0f;
    float interpolationEndFocusDistance = 1000.0f;
    float interpolationStartFocusDistance = 135.0f;

private:
    friend class CViewer;
    float interpolationRemaining = 0;
    bool interpolationActive = false;
    math::Vec3 orbitDirection{0, 0, 1};
    float turnViewUpRatio = 1.0f;
    float interpolationExponent = 1.0f;
};

// The watch sequence: the object watched, its phase and clock, and the timings of its steps.
struct ViewerWatch {
    uint32_t watchedObject = 0;
    float watchTimer = 0;
    float watchHoldTime = 0.4f;
    int32_t watchPhase = 0;

private:
    friend class CViewer;
    float watchInTime = 0.3f;
    float watchOutTime = 0.3f;
    float watchSavedFov = 1.2f;
};

// The camera shake: whether it runs, its clock, its amplitude and this frame's offset.
struct ViewerShake {
    bool shakeActive = false;
    float shakeRemaining = 0;
    float shakeTotal = 1.0f;
    math::Vec3 shakeOffset;
    math::Vec3 shakeAmplitude;
};

class CViewer : public CObj,
                public render::ViewFrustum,
                public ViewerProjection,
                public ViewerPlacement,
                public ViewerChase,
                public ViewerOrbit,
                public ViewerWatch,
                public ViewerShake {
public:
    // The defaults, then ResetView(64).
    CViewer();
    ~CViewer() override = default;

    // The base visit, then the camera puts itself on the frame's viewer list; returns the visibility given.
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool WantsUpdate() const override { return true; }
    bool Update(float dt) override;

    // Back to the reference axes, the default field of view and view range, no target, the observer mode; then
    // one update with dt 0.
    void ResetView(uint32_t rangeFactor);

    // Each stores the normalised vector (a zero vector is not guarded against).
    void SetForward(const math::Vec3& v);
    void SetRight(const math::Vec3& v);
    void SetUp(const math::Vec3& v);
    void SetBaseUp(const math::Vec3& v);
    void SetBaseRight(const math::Vec3& v);
    void SetBaseForward(const math::Vec3& v);
    // The axes are the reference axes turned by q.
    void SetAxesFromRotation(const math::Quat& q);

    // Aims at the point (one step along forward when it is the camera's own position) with up as close to the
    // reference up as the direction allows, and writes the view matrix.
    void LookAt(const math::Vec3& point);
    // The view matrix from the axes and the position.
    void BuildViewMatrix();
    // Left-handed perspective whose field of view is horizontal; the vertical extent follows from it through the
    // aspect ratio, so a wider screen loses height rather than gaining width.
    void BuildProjection();
    // The same projection with a far plane 100 times farther, for the sky; the camera's own stays unchanged.
    math::Mat4& BuildSkyProjection(math::Mat4& out) const;

    // The target is held by handle: it may be deleted while linked, and then counts as none.
    void Link(CObj* target);
    CObj* GetTarget() const;
    void SetHookOffset(const math::Vec3& v) { hookOffset = v; }
    // The extra camera offset the shake adds; zero while no shake runs.
    math::Vec3 GetExtraOffset() const { return shakeActive ? shakeOffset : math::Vec3{}; }
    const math::Vec3& GetSmartViewOffset() const { return smartViewOffset; }

    // How far the camera sees the terrain and water, and how many of those distances the far plane lies out.
    float ViewDistance() const { return viewDistance; }
    uint32_t RangeFactor() const { return rangeFactor; }
    // The view distance; the near plane goes back to 5 and the far plane to the distance times the range factor.
    // Any distance whose far plane is a float is taken (the projections are worked out in double, the searches and
    // the shadow projection bound what they square); false, with nothing changed, for one whose far plane is none.
    bool SetViewDistance(float d) {
        const float far = d * static_cast<float>(rangeFactor);
        if (!std::isfinite(far))
            return false;
        viewDistance = d;
        nearPlane = 5.0f;
        farPlane = far;
        return true;
    }
    // The follow modes' resting distance from the target, and the distance they keep now (which zooming and the
    // turret view pull away from the resting one).
    float FocusDistance() const { return focusDistance; }
    float CurrentFocusDistance() const { return focusDistanceCurrent; }
    void SetCurrentFocusDistance(float d) { focusDistanceCurrent = d; }
    // Both the resting and the current distance.
    void SetFocusDistance(float d) { focusDistance = focusDistanceCurrent = d; }
    // The field of view; with the zoom flag set only the current one changes, so the zoom later returns to the
    // stored one.
    void SetFov(float fov) {
        if (!zoomFlag)
            storedFov = fov;
        fovX = fovY = fov;
    }
    // Takes the other camera's planes, view range, field of view limits and focus distance; its current field of
    // view too when asked.
    void TakeLensFrom(const CViewer& other, bool withCurrentFov);

    // Narrow and widen the field of view by a * b (a rate and the frame time), bounded by the minimum and by the
    // stored field of view.
    void ZoomIn(float a, float b);
    void ZoomOut(float a, float b);
    // Moves the field of view back toward the stored one, stopping on it; not in the watch mode.
    void RestoreFov(float a, float b);
    // Turns the hook turn and chase turn matrices back toward identity; at a >= 0.2 they reach it.
    void SlerpOrientation(float a);

    // ---- view modes ------------------------------------------------------------------------------------------
    // Requests a mode (a ViewMode value); requests that do not apply are ignored. Most requests first end an
    // interpolated orbit at its end values. Hooked from smart and smart from hooked run the timed transitions;
    // hooked_fix and smart_fix switch at once (smart_fix placing the camera behind the target).
    void SetViewMode(int32_t mode);
    // Observer, external, hooked, flyby, smart, turn, then back to the observer from turn or any higher mode.
    void CycleViewMode();
    // The per-frame update: the shake, the motion of the view mode, then the frame end.
    void UpdateCamera(float dt);
    // The chase behind the target of the smart mode (b = 1) and of the timed transitions (b < 1: that fraction
    // of the way out to the follow position), kept 50 units above terrain and water.
    void FollowTerrain(float dt, float b);
    void TransitionToHooked(float dt);
    void TransitionToSmart(float dt);
    // The water height under the point as the ground clearance counts it: the patch height where the 64-unit
    // cell holds water, 0 where it is dry or outside the water, -1 for a patch without colours or no height.
    float WaterHeightUnder(const math::Vec3& p) const;
    // Starts the watch sequence on the scene object at the path: the view turns to it and zooms in, holds, turns
    // back, and the previous mode returns. Ignored during a sequence and for paths that name no scene object.
    void Watch(const std::string& path);
    // How far behind the target the follow modes keep: two thirds of the current focus distance, plus up to a
    // third more as the target's speed along its forward axis nears its physics controller's max speed.
    float FollowDistance(const CObj& target) const;
    // Counts the shake down and draws a new random offset in the camera's frame, fading as the time runs out.
    void Shake(float dt);
    // Projection, view projection and the six frustum planes (normalised).
    void FrameEnd();

    // The script commands (viewer_cmds.cpp).
    static core::CommandTable Commands();

    static inline core::CClassDescriptor* Descriptor = nullptr;

private:
    // Ends an interpolated orbit at its end values (the current focus distance keeps the last value).
    void LeaveOrbitInterpolation();
    void HookedMotion(float dt);
    void BackMotion();
    void PlaceBehindTarget();
    void OrbitMotion(float dt);
    void WatchMotion(float dt);
    // The height the camera keeps 50 units above at the point: the terrain's, or the water's where that is
    // higher. False when there is no level map or consider height is off.
    bool GroundUnder(const math::Vec3& p, float& ground) const;
    // The view orientation that looks from the camera straight at the point; false when the point lies straight
    // above or below.
    bool LookRotationAt(const math::Vec3& point, math::Quat& q) const;
    void SetAxesOf(const math::Mat3& m);
    void SetAxesOfQuat(const math::Quat& q);
};

// The render device's width divided by its height (800 / 600 without a device or with an empty screen).
float AspectRatio();

} // namespace world
