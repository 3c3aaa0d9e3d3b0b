#pragma once
// The draw passes: each turns one list (or slot) of the frame visit context into draw calls. A pass sets the
// device state it needs, calls the draw of every collected object and puts back what it changed. The level frame
// runs them in a fixed order (framepasses.h). Two more callers reuse a subset: the water reflection draws its
// mirrored scene with the sky, glow, terrain-reflection, reflected-mesh, poly-strip and particle passes, and the
// cockpit runs glow, mesh and particle passes over a context of its own.
//
// The mesh passes sort the meshes by distance, move those that reach into the far-fade zone to the far list and
// draw them through the mesh vertex shaders with fog and fade per vertex, and draw opaque materials front to
// back, translucent ones back to front. Opaque and translucent come in two calls: the first sorts and splits, the
// second draws the lists as the first left them.
//
// The passes keep no state of their own: what lasts for a frame is in the context, what lasts longer (the
// reflection clip, the shadow switch) in the device. A pass that changes the view, the projection or the viewport
// puts it back with the guards of deviceguards.h.
//
// Game thread only, inside the device's scene.
#include <vector>

#include "math/types.h"
#include "render/framevisitcontext.h"
#include "render/scenelight.h"

namespace render {

class CRenderDevice;

// With behindDrawnGround the sky lies behind what the frame has drawn so far (see TerrainTiles).
void DrawSky(CRenderDevice& device, FrameVisitContext& context, bool behindDrawnGround = false);
void DrawTerrain(CRenderDevice& device, FrameVisitContext& context, TerrainTiles tiles = TerrainTiles::All);
bool DrawWater(CRenderDevice& device, FrameVisitContext& context);
void DrawTerrainReflection(CRenderDevice& device, FrameVisitContext& context);
// The silhouettes of the casters into the shadow map, seen by its light camera; the result of the map's
// EndScene. The caller restores its view and projection.
bool DrawShadowCasters(CRenderDevice& device, FrameVisitContext& context);
void DrawMeshes(CRenderDevice& device, FrameVisitContext& context, bool opaque, bool translucent);
void DrawCloneMeshes(CRenderDevice& device, FrameVisitContext& context, bool opaque, bool translucent);
void DrawReflectedMeshes(CRenderDevice& device, FrameVisitContext& context);
void DrawParticles(CRenderDevice& device, FrameVisitContext& context);
void DrawGlows(CRenderDevice& device, FrameVisitContext& context);
void DrawCoronas(CRenderDevice& device, FrameVisitContext& context);
void DrawPolyStrips(CRenderDevice& device, FrameVisitContext& context);
void DrawBolts(CRenderDevice& device, FrameVisitContext& context);
void DrawWeaponEffects(CRenderDevice& device, FrameVisitContext& context);
void DrawLightIcons(CRenderDevice& device, FrameVisitContext& context);
void DrawDebugVolumes(CRenderDevice& device, FrameVisitContext& context);
void DrawSoundSources(CRenderDevice& device, FrameVisitContext& context);
void DrawFeelers(CRenderDevice& device, FrameVisitContext& context);
// The cockpit's update with the frame time, the near depth range, the frame's lights placed in the followed
// ship's frame, then the cockpit's draw.
void DrawCockpit(CRenderDevice& device, FrameVisitContext& context, float dt);
// The frame's lights (context.lights) as the device's light records.
std::vector<SceneLight> CollectLightRecords(const FrameVisitContext& context);

// Whether the frame's shadow pass runs: pixel shaders, a shadow buffer, the device's shadow switch, and something
// that shows the map (the terrain, or a mesh that receives shadows).
bool WantsShadowPass(const CRenderDevice& device, const FrameVisitContext& context);

} // namespace render
