#pragma once
// CCockpit2 ("ccockpit2"): the player's view from inside the ship. A scene object that a level script links to the
// player's ship; it draws the cockpit's own frame (its child objects, seen through a child camera "cv"), the
// head-up display layers (communication window, goal texts, radar disc, crosshair, state icon, map, status panel
// with the weapon panel), and renders the radar image into a 128 x 128 target once per frame.
//
// The scene tick never runs it: its visit chooses the mode from the main camera and puts the cockpit into the
// frame's collector; the level frame's cockpit pass then calls UpdateCockpit (Update) and the generic draw. The
// linked ship, the containers and the signal objects are held by handle and looked up each frame, so a deleted
// one is simply not found.
//
// Reading the ship: Update gathers what the player controller, its weapon groups and its health tell into a
// ShipReadings record (cockpitship.cpp) and runs the display's clocks on it (Advance), so tests drive the display
// with readings of their own. Two-dimensional quads are in HudSpace (640 x 480) units scaled by sx = width / 640
// and sy = height / 480. Game thread only.
#include <array>
#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/commandprototype.h"
#include "math/types.h"
#include "render/frameobject.h"
#include "render/framevisitcontext.h"
#include "render/rendertarget.h"
#include "world/obj.h"

namespace game {
class CLevelMgr;
}
namespace render {
class CRenderDevice;
}
namespace sim {
class CObjContainer;
}
namespace world {
class CViewer;
}

namespace ui {

enum CockpitMode : int32_t { CockpitNone = 0, CockpitHudOnly = 1, CockpitFull = 2 };
enum HudIcon : int32_t { IconNone = 0, IconPickup = 1, IconLanding = 2, IconSlowmo = 3, IconBoost = 4 };

// The cockpit's own vertex: position, diffuse colour, one coordinate set.
inline constexpr uint32_t CockpitFvf = 0x142;

// (from x (255 - f) + to x f) >> 8 in each of the four channels.
uint32_t ColorLerp8(uint32_t from, uint32_t to, uint32_t f);
// The 8-bit factor of a float: the low 8 bits of trunc(v x 255).
uint32_t LerpFactor(float v);

// The HUD colours, shared by every cockpit of the run and changed only by "sethudcolor": a level's scripts colour
// the HUD once and it stays so, but for what code from another machine coloured, which goes back to what it found at
// the end of its match or level. GetHudColors (ui/services.h) gives the table shown.
struct HudColors {
    enum Index {
        Outline,
        Fill,
        ActiveFill,
        WpnIcon,
        ActiveWpnIcon,
        Player,
        SpeedBar,
        PrimGoal,
        ScndGoal,
        HitFlash,
        Icon,
        Radar,
        Compass,
        Count
    };
    static constexpr const char* Names[Count] = {"outline", "fill",     "activefill", "wpnicon",  "activewpnicon",
                                                 "player",  "speedbar", "primgoal",   "scndgoal", "hitflash",
                                                 "icon",    "radar",    "compass"};
    std::array<uint32_t, Count> value{0xFF000000, 0xD8466066, 0xA5AAF2FF, 0xFFFFFFFF, 0xFF000000,
                                      0xFFFFFFFF, 0xFFFFFFFF, 0xFFAFAFAF, 0xFF9F9F9F, 0xFFFF0000,
                                      0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // The index of a name compared exactly, or -1.
    static int Find(const std::string& name);
};

struct SignalMarker {
    uint32_t object = 0; // handle; 0 = none
    uint32_t colour = 0xFFFFFFFF;
    float scale = 50.0f;
    float delay = 0;
    float flash = 0;
    float phase = 0;
    float frequency = 1.0f;
};

struct GoalSlot {
    int32_t index = -1;
    int32_t pending = -1;
    float timer = 0;
    float lastTick = 0;
    float delay = 0;
};

struct RadarContainer {
    uint32_t container = 0; // handle of the object container
    uint32_t colour = 0;
    uint32_t kind = 0; // small 0, big 1
};

struct MapIcon {
    float sourceX = 0, sourceY = 0, width = 0, height = 0, mapX = 0, mapY = 0;
    uint32_t blend = 0;
    uint32_t colour = 0xFFFFFFFF;
    uint32_t link = 0;
    bool shown = false;
    bool flash = false;
};

// What the cockpit reads from the ship each frame (Update step 4).
struct WeaponGroupReading {
    bool available = false; // the group's weapon system exists and is active
    int32_t ammo = 0;
    int32_t maxAmmo = 0;
    float slotCharge[2] = {0, 0};
};

struct ShipReadings {
    bool linked = false; // the linked ship exists (the cockpit is active)
    math::Vec3 position;
    math::Quat rotation;
    bool hasController = false;
    bool active = false;
    bool hitFront = false, hitBack = false, hitRight = false, hitLeft = false;
    bool viewToggleArmed = true;
    bool hasGroups = false;
    int32_t currentGroup = 0;
    std::array<WeaponGroupReading, 8> groups{};
    bool primaryCharging = false, secondaryCharging = false;
    float primaryCharge = 0, secondaryCharge = 0, secondaryChargeMax = 0;
    float health = 0, healthMax = 0;
    bool healthActive = false;
    math::Vec3 aimedTargetPos{0, -FLT_MAX, 0};
    uint32_t lockedHandle = 0;
    float forwardSpeed = 0, maxSpeed = 0;
    bool jet = false;
    float mapButton = 0; // the map key's analog value 0..1
};

// Fills the readings from the player controller found at the ship or above it; false when there is none.
bool ReadPlayerShip(world::CObj& ship, ShipReadings& out);
// HudSpace's scale on the device's screen: width / 640 and height / 480.
math::Vec2 HudScale(const render::CRenderDevice& device);

// A point on the radar image for a world offset (dx, dz), a scale k, the heading h and an image of w x h texels.
math::Vec2 RadarPoint(float dx, float dz, float k, float heading, float width, float height);

class CCockpit2;

// The cockpit's state, in one part per concern it draws or keeps. The members that tests and the demo's checks
// read or set stay public; the rest are the cockpit's own.

// Its own frame seen through the child camera, and what is shown at all.
struct CockpitFrame {
    CockpitMode mode = CockpitNone;
    // A change the scene visit chose: its "modechange" fires when Update runs, right after the visit, since no
    // script may run while the visit walks the tree.
    bool modeChangePending = false;
    render::FrameVisitContext visitContext;
    bool frameShown = true;
    int32_t hudTexture = 0;

    const math::Vec3& HookOffset() const { return hookOffset; }
    const math::Vec3& HookOffset2() const { return hookOffset2; }

private:
    friend class CCockpit2;
    uint32_t childViewer = 0; // handle of "cv"
    math::Vec3 hookOffset;
    math::Vec3 hookOffset2{0, -3, 7};
    bool ignoreZoom = false;
    bool showAlways = false;
    bool showHud = true;
    float frameFade = 0;
};

// The linked ship as last read.
struct CockpitLink {
    float heading = 0;
    bool controllerActive = false;
    bool jetMode = false;
    float speed = 0;

private:
    friend class CCockpit2;
    uint32_t linkHandle = 0;
    math::Vec3 linkPosition;
    math::Quat linkRotation;
    float maxSpeed = 0;
};

// The radar image, what it shows, and the missile warning.
struct CockpitRadar {
    math::Mat4 radarProjection;
    std::unique_ptr<render::CRenderTarget> radarTarget;
    std::vector<RadarContainer> radarContainers;
    uint32_t markerContainer = 0, missileContainer = 0;
    float missileInterval = 0;
    float missileFlash = 0;
    SignalMarker signals[2];

    bool SetMarkerContainer(core::CBase* container);
    bool SetMissileContainer(core::CBase* container);
    // A container given again keeps its place and takes the new colour and kind.
    void AddRadarContainer(uint32_t handle, uint32_t colour, uint32_t kind);
    void RemoveRadarContainer(uint32_t handle);
    float RadarRadius() const { return radarRadius; }
    float RadarInnerRadius() const { return radarInnerRadius; }

private:
    friend class CCockpit2;
    float radarRadius = 7000.0f;
    float radarInnerRadius = 0;
    bool glueBorder = false;
    uint32_t signalShade = 0;
};

// The fold-out map and its named icons.
struct CockpitMap {
    bool mapShown = false;
    int32_t mapTexture = 0, mapIconTexture = 0;
    float mapFade = 0;

    // False (nothing added) when an icon of that name exists.
    bool AddMapIcon(const std::string& name, float sx, float sy, float w, float h, float mx, float my, uint32_t blend);
    MapIcon* FindMapIcon(const std::string& name);
    // The map position in HudSpace units from the map's top-left corner.
    math::Vec2 MapPosition(float x, float z) const;
    // x0, y0, x1, y1.
    float MapRect(size_t i) const { return mapRect[i]; }

private:
    friend class CCockpit2;
    bool mapEnabled = true;
    float mapRect[4] = {0, 0, 1, 1};
    std::map<std::string, MapIcon> mapIcons;
    float mapBlink = 0;
};

// The crosshair: where the ship aims, its lock and the charges it shows.
struct CockpitCrosshair {
    math::Vec3 aimedTargetPos{0, -FLT_MAX, 0};
    float lockTime = 0;
    float primaryCharge = 0;

private:
    friend class CCockpit2;
    uint32_t lockedHandle = 0;
    int32_t crosshairGroup = 0;
    float secondaryCharge = 0, secondaryChargeMax = 0;
};

// What the cockpit tells the player: the communication window, the goal texts and the state icon.
struct CockpitMessages {
    float commFade = 0;
    bool commOpen = false;
    GoalSlot primaryGoal;
    std::vector<std::string> goals;

private:
    friend class CCockpit2;
    uint32_t commPixelShader = 0;
    GoalSlot secondaryGoal;
    HudIcon iconKind = IconNone;
    float iconCycle = 0;
    int32_t iconBlinkCount = 0;
    float iconBlinkTimer = 0;
};

// The status panel and its weapon panel: health, hits, wings, boosts and the weapon groups.
struct CockpitStatus {
    float shownHealth = 1.0f;
    bool lowHealthOn = false;
    float hitFlash[4] = {}; // front, back, right, left
    int32_t wingStep = 0;
    int32_t boostCount = 0;
    int32_t currentGroup = 0;
    float slotCharge[2] = {0, 0};
    int32_t ammoDisplay = 0;
    float groupLevel[8] = {};
    bool groupAvailable[8] = {};
    float flashTimer = 0;

private:
    friend class CCockpit2;
    float lowHealthTimer = 0;
    bool healthActive = false;
    float wingTimer = 0;
    int32_t flashGroup = 0;
};

class CCockpit2 : public world::CObj,
                  public render::ICockpitObject,
                  public CockpitFrame,
                  public CockpitLink,
                  public CockpitRadar,
                  public CockpitMap,
                  public CockpitCrosshair,
                  public CockpitMessages,
                  public CockpitStatus {
public:
    CCockpit2();
    ~CCockpit2() override;

    // The cockpit fires no "init".
    bool Init() override { return true; }
    // Adds the child, then moves the cockpit to the front of its parent's children.
    void AddChild(core::CBase* child) override;
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    bool Draw(render::FrameVisitContext& context) override;
    bool Update(float dt) override;

    // ICockpitObject, for the cockpit pass.
    bool UpdateCockpit(float dt) override { return Update(dt); }
    bool GetLinkFrame(math::Vec3& position, math::Quat& rotation) const override;

    // Update's work after the ship was read (readings null: no linked ship or no controller).
    void Advance(float dt, const ShipReadings* readings);
    // Draws with that main camera; the world, view and projection are the device's afterwards.
    bool DrawWith(world::CViewer* camera);

    // Stores the mode and, when it changed, fires "modechange" at once ("setmode").
    void SetMode(CockpitMode newMode);
    bool SetSignal(int which, const std::string& path, uint32_t colour, int32_t milliseconds);
    bool SetIcon(const std::string& word);

    void DrawRadar(uint32_t background);

    // The layers.
    void DrawCommWindow();
    void DrawGoals();
    void DrawRadarDisc(world::CViewer* camera);
    void DrawCrosshair(world::CViewer* camera);
    void DrawIcon();
    void DrawStatusPanel();
    void DrawWeaponPanel(float ox, float oy);
    void DrawMap();
    void DrawHudQuad(float x, float y, float z, float w, float h, float u, float v, float du, float dv,
                     uint32_t colour);

    // The HUD colours shown (GetHudColors).
    static const HudColors& Colors();
    // The texture index when the device knows it, else 0.
    static int32_t CheckedTexture(int32_t index);

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    struct CommandHandlers;
    // What one Advance carries from reading the ship to running the clocks.
    struct FrameInput {
        float health = 0, healthMax = 0;
        bool primaryCharging = false, secondaryCharging = false;
    };

    // Advance's steps, in the order it takes them.
    void ForgetReadings(float rdt);
    void TakeReadings(const ShipReadings& readings, float dt, FrameInput& input);
    void ReadHeading();
    void ReadWeaponGroups(const ShipReadings& readings);
    void WarnOfMissiles();
    void FollowMapButton(float mapButton);
    void SettleCharges(const FrameInput& input);
    void RunWings(float rdt);
    void RunHealth(const FrameInput& input, float rdt, const game::CLevelMgr* level);
    void RunFrameFade(float dt);
    void RunSignals(float dt);
    void RunIcon(float dt, float rdt);
    void RunGoals(float rdt);
    void RunCommWindow(float rdt);
    void RunGoalSlot(GoalSlot& slot, float rdt, const char* event, bool& ticked);

    // DrawCrosshair's parts.
    math::Vec2 CrosshairCentre(const world::CViewer& camera, float& r);
    void SightQuad(float x, float y, float u, float v, float du, float dv, uint32_t colour);
    void DrawGroupSight(render::CRenderDevice* device, float px, float py, float r, uint32_t c);
    void DrawAmmoPipSight(render::CRenderDevice* device, float px, float py, uint32_t c);
    void DrawSegmentSight(render::CRenderDevice* device, float px, float py, uint32_t c);
    void DrawLockMarker(render::CRenderDevice* device, const world::CViewer* camera);
    void DrawContainerMarkers(render::CRenderDevice* device, const world::CViewer* camera);
    // DrawRadar's parts, on an image of W x H texels.
    void DrawRadarSignals(render::CRenderDevice* device, float W, float H);
    void DrawRadarContacts(render::CRenderDevice* device, float W, float H);
    void DrawRadarMissiles(render::CRenderDevice* device, float W, float H);
    void DrawRadarLock(render::CRenderDevice* device, float W, float H);
    void DrawQuad(float x, float y, float w, float h, float u, float v, float du, float dv, uint32_t colour);
    void DrawLayers(world::CViewer* camera);
    world::CObj* LinkedShip() const;
};

} // namespace ui
