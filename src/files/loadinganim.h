#pragma once
// What the file manager's progress display needs from the render side. The file manager decides when a frame
// of the loading animation is due (at most every 60 ms while reading, starting over at frame 0 after a pause of
// more than 3 s); the render side draws it: the loading picture when there is one, the animation sheet's frame
// (frame mod 16), the pulsing "Loading..." text, the loading text and caption, then presents, leaving a scene
// that was open when it was called open again.
#include <cstdint>
#include <string>

namespace files {

struct LoadingScreenState {
    const std::string& text;    // a line shown under the animation; empty for none
    const std::string& caption; // the loading screen's title; empty for none
    int32_t pictureTexture;     // texture index of the background picture; 0 = none
    uint32_t frame;             // frame counter of the animation
};

class LoadingAnimation {
public:
    virtual ~LoadingAnimation() = default;
    // False while the render device does not exist; no frame is drawn then.
    virtual bool IsReady() = 0;
    virtual void DrawFrame(const LoadingScreenState& state) = 0;
};

} // namespace files
