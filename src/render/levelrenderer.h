#pragma once
// The rendering side of a running level (game::ILevelRenderer) over the one render device: the frame's begin
// and end, fog and clear colour, the main view, the passes (framepasses.h), the near range with the cockpit, the
// fade, the text windows, the level's screen messages, message boxes, pause panel and continue overlay
// (levelscreens.h), the screenshot, the statistics lines, the black frame and the loading screen. Each call
// reaches the device through GetRenderDevice(); without one the frame is skipped and the rest does nothing.
// Game thread only.
#include <string>
#include <string_view>

#include "game/interfaces.h"
#include "game/services.h"

namespace render {

class CLevelRenderer final : public game::ILevelRenderer {
public:
    // The loading picture fades in over this many milliseconds.
    static constexpr uint64_t LoadingFadeMs = 1000;

    bool BeginScene(float realFrameTime) override;
    void EndScene() override;
    bool Present() override;
    void SetFrameFog(float start, float end, uint32_t color) override;
    void SetLights(game::IFrameContext& context) override;
    void BeginMainView(const game::FrameView& view) override;
    void DrawPasses(game::IFrameContext& context, const game::PassSwitches& switches) override;
    void DrawCockpit(game::IFrameContext& context, float dt) override;
    void DrawFade() override;
    void BlackFrame() override;
    void ShowLoadingScreen(const std::string& picture) override;
    void DrawWindows(core::CBase* uiRoot, float dt) override;
    bool SaveScreenshot(const std::string& fileName) override;
    bool StatisticsShown() const override;
    void AddStatisticsText(std::string_view text) override;
    void DrawScreenText(const game::ScreenText& text) override;
    void DrawMessageBox(app::CMessageBox& box) override;
    void DrawPauseMenu(const game::PauseMenuView& view) override;
    void DrawContinueOverlay(float countdown) override;
    void ClearSubtitle() override;
    void SetShadows(bool on) override;
};

// Makes one CLevelRenderer the level's renderer (game::LevelServices).
void InstallLevelRenderer();

} // namespace render
