#pragma once
// The frame's drawing over the collected lists, as the level renderer calls it.
#include "game/interfaces.h"
#include "game/services.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"

namespace render {

// The frame's light records from the collected lights (directional lights first).
void SetFrameLights(CRenderDevice& device, FrameVisitContext& context);
// The shadow pass, then the main passes in their fixed order.
void DrawFramePasses(CRenderDevice& device, FrameVisitContext& context, const game::PassSwitches& switches);
// The near depth range and the cockpit.
void DrawFrameCockpit(CRenderDevice& device, FrameVisitContext& context, float dt);

} // namespace render
