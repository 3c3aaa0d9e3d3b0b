#pragma once
// What a running level draws over its picture with the system font and plain screen rectangles: the screen
// messages, the pause panel and the failed mission's continue overlay. The level manager decides what shows and
// when; these only draw, into the open scene. Without the system font the texts are left out. Game thread only.
#include "game/interfaces.h"

namespace render {

class CRenderDevice;

// The message laid out on 640 x 480 and scaled to the screen; the font's state is put back afterwards.
void DrawScreenText(CRenderDevice& device, const game::ScreenText& text);
// The panel centred on the screen: the title "PAUSE", the entries "Continue Mission", "Restart Mission" and
// "Leave Mission" (restart greyed in a network game), the pulsing highlight on the selected one, and the
// confirmation box above it.
void DrawPauseMenu(CRenderDevice& device, const game::PauseMenuView& view);
// The screen darkening over the first five seconds of the countdown, and from 10.5 seconds left the continue
// prompt with the whole seconds left.
void DrawContinueOverlay(CRenderDevice& device, float countdown);

} // namespace render
