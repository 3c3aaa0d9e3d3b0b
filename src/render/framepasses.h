#pragma once
// The frame's work over the collected lists: the light set-up, the main draw passes and the cockpit. The level
// renderer calls these three in the frame's order; the mesh and pass code supplies their bodies.
// Game thread only, inside the frame's scene.
#include "game/levelservices.h"
#include "render/framevisitcontext.h"

namespace render {

class CRenderDevice;

// Hands the context's lights (directional ones first) to the device as the frame's light records.
void SetFrameLights(CRenderDevice& device, FrameVisitContext& context);
// The main passes over the collected lists, in their fixed order, with the level's pass switches.
void DrawFramePasses(CRenderDevice& device, FrameVisitContext& context, const game::PassSwitches& switches);
// The cockpit, drawn in the near depth range that the caller has set.
void DrawFrameCockpit(CRenderDevice& device, FrameVisitContext& context, float dt);

} // namespace render
