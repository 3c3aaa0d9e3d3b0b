#pragma once
// CFrameOverlays: what the render device draws over every frame on its own, and what runs on frame time for it.
//   - The fade: from a colour to the scene (FadeFrom) or from the scene to a colour (FadeTo) over so many
//     milliseconds of frame time, optionally with a texture; the level frame draws it after its passes
//     (DrawFade). A fade to a colour keeps covering the screen once complete, until another fade starts or it is
//     switched off.
//   - The subtitle band near the bottom of the screen, shown for so many milliseconds of frame time while
//     subtitles are enabled ("setsubtitles", "showsubtitle").
//   - The console band at the top while the console is open.
//   - The statistics overlay ("stats"): the frame-rate figures and the frame's draw counters, then the lines the
//     level and the input code added this frame; the added lines are emptied every frame either way.
// The overlays are laid out for a 640 x 480 screen and scaled to the real one; they draw through the device with
// its built-in fonts. The fade and the statistics switch that code from another machine sets last only until the
// match or the level it ran in ends (keptstate.h).
//
// The render device owns the one set: BeginScene advances it (Advance), EndScene draws the subtitle, the console
// and the statistics (DrawEndOfFrame), Present counts the frame rate while the statistics are on. Game thread
// only, except StatisticsShown, which any thread may read.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace render {

class CRenderDevice;

// The frame-rate figures: the rate of the last frame and the mean over windows of about a second, from the
// millisecond clock at every presented frame.
class CFrameRate {
public:
    // One frame was presented now.
    void Tick();
    float Instant() const { return instant_; }
    float Average() const { return average_; }
    // For tests and tools that need fixed figures in the overlay.
    void Set(float instant, float average) {
        instant_ = instant;
        average_ = average;
    }

private:
    double lastPresentTime_ = 0;
    double windowStart_ = 0;
    uint32_t framesInWindow_ = 0;
    float instant_ = 0;
    float average_ = 0;
};

class CFrameOverlays {
public:
    explicit CFrameOverlays(CRenderDevice& device);
    CFrameOverlays(const CFrameOverlays&) = delete;
    CFrameOverlays& operator=(const CFrameOverlays&) = delete;

    // 0 milliseconds switches the fade off. A positive texture index is drawn with the colour.
    void FadeFrom(uint32_t milliseconds, uint32_t argb, int textureIndex);
    void FadeTo(uint32_t milliseconds, uint32_t argb, int textureIndex);
    // The fade's full-screen quad.
    void DrawFade();
    bool FadingFrom() const { return fadeFrom_; }
    bool FadingTo() const { return fadeTo_; }

    void EnableSubtitles(bool on);
    bool SubtitlesEnabled() const { return subtitlesEnabled_; }
    // Shows the text for that many milliseconds of frame time (0 takes it away); nothing while disabled.
    void ShowSubtitle(const std::string& text, uint32_t milliseconds);
    bool SubtitleShown() const { return subtitleShown_; }
    const std::string& SubtitleText() const { return subtitleText_; }

    void SetStatisticsDisplay(bool on);
    bool StatisticsShown() const { return showStats_.load(); }
    // Draws the statistics while they are shown and empties the added lines.
    void ShowStats();
    void AppendStatsText(std::string_view text) { statsText_.append(text); }
    const std::string& GetStatsText() const { return statsText_; }
    // The statistics lines as ShowStats composes them ("fps:060.00 [060.00]\ndp:... mem:...kb\n").
    std::string StatsLines() const;
    CFrameRate& FrameRate() { return frameRate_; }
    const CFrameRate& FrameRate() const { return frameRate_; }

    // The frame time passes for the fade and the subtitle.
    void Advance(float frameTime);
    // The subtitle, the console and the statistics, in that order.
    void DrawEndOfFrame();

    // The fade as it stands, to be put back as code from another machine found it (keptstate.h).
    struct Fade {
        bool from = false;
        bool to = false;
        uint32_t colour = 0;
        float duration = 0;
        float elapsed = 0;
        int texture = 0;
    };
    Fade GetFade() const { return Fade{fadeFrom_, fadeTo_, fadeColour_, fadeDuration_, fadeElapsed_, fadeTexture_}; }
    void PutBackFade(const Fade& fade);
    // The subtitle as it stands, the same way: what such code shows goes when its match or level ends.
    struct Subtitle {
        bool shown = false;
        std::string text;
        float remaining = 0;
    };
    void PutBackSubtitle(const Subtitle& subtitle);

private:
    void DrawSubtitle();
    void DrawConsole();
    void KeepFade();

    CRenderDevice& device_;
    bool fadeFrom_ = false;
    bool fadeTo_ = false;
    uint32_t fadeColour_ = 0;
    float fadeDuration_ = 0;
    float fadeElapsed_ = 0;
    int fadeTexture_ = 0;
    bool subtitlesEnabled_ = false;
    bool subtitleShown_ = false;
    std::string subtitleText_;
    float subtitleRemaining_ = 0;
    std::atomic<bool> showStats_{false};
    std::string statsText_;
    CFrameRate frameRate_;
};

} // namespace render
