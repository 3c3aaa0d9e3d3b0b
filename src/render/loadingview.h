#pragma once
// The file manager's loading animation drawn by the render device: the loading picture when there is one, the
// frame of the animation sheet "loadanim", the pulsing "Loading..." text of the current language, the loading
// text and caption, then a presented frame. Laid out for a 640 x 480 screen and scaled to the real one. The
// render device owns one and hands it to the file manager while both exist. Game thread only.
#include "files/loadinganim.h"

namespace render {

class CRenderDevice;

class CLoadingView final : public files::LoadingAnimation {
public:
    explicit CLoadingView(CRenderDevice& device) : device_(device) {}

    bool IsReady() override;
    // A scene the caller had open is ended for the frame and begun again afterwards.
    void DrawFrame(const files::LoadingScreenState& state) override;

private:
    CRenderDevice& device_;
};

} // namespace render
