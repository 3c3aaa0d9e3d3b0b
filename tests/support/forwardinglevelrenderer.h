#pragma once
// The level's renderer passed through to the real one, call for call: a test that wants to watch what a frame draws
// derives from it and overrides only the calls it writes down (each override ends by calling this one).
#include <cstdint>
#include <string>
#include <string_view>

#include "game/interfaces.h"

namespace testsupport {

class ForwardingLevelRenderer : public game::ILevelRenderer {
public:
    explicit ForwardingLevelRenderer(game::ILevelRenderer& real) : real_(real) {}

    bool BeginScene(float t) override { return real_.BeginScene(t); }
    void EndScene() override { real_.EndScene(); }
    bool Present() override { return real_.Present(); }
    void SetFrameFog(float start, float end, uint32_t color) override { real_.SetFrameFog(start, end, color); }
    void SetLights(game::IFrameContext& context) override { real_.SetLights(context); }
    void BeginMainView(const game::FrameView& view) override { real_.BeginMainView(view); }
    void DrawPasses(game::IFrameContext& context, const game::PassSwitches& switches) override {
        real_.DrawPasses(context, switches);
    }
    void DrawCockpit(game::IFrameContext& context, float dt) override { real_.DrawCockpit(context, dt); }
    void DrawFade() override { real_.DrawFade(); }
    void BlackFrame() override { real_.BlackFrame(); }
    void ShowLoadingScreen(const std::string& picture) override { real_.ShowLoadingScreen(picture); }
    void DrawWindows(core::CBase* uiRoot, float dt) override { real_.DrawWindows(uiRoot, dt); }
    bool SaveScreenshot(const std::string& fileName) override { return real_.SaveScreenshot(fileName); }
    bool StatisticsShown() const override { return real_.StatisticsShown(); }
    void AddStatisticsText(std::string_view text) override { real_.AddStatisticsText(text); }
    void DrawScreenText(const game::ScreenText& text) override { real_.DrawScreenText(text); }
    void DrawMessageBox(app::CMessageBox& box) override { real_.DrawMessageBox(box); }
    void DrawPauseMenu(const game::PauseMenuView& view) override { real_.DrawPauseMenu(view); }
    void DrawContinueOverlay(float countdown) override { real_.DrawContinueOverlay(countdown); }
    void ClearSubtitle() override { real_.ClearSubtitle(); }
    void SetShadows(bool on) override { real_.SetShadows(on); }

private:
    game::ILevelRenderer& real_;
};

} // namespace testsupport
