#pragma once
// CLightSet: the frame's light records and the choice of at most eight of them per object. The level frame hands
// the collected lights over once per frame (SetLights, directional lights first; SetLightsInFrame for an object
// drawn in its own frame); the records go to the graphics device's light slots at once, not enabled. Before each
// object the mesh code selects its lights: the leading directional lights (unless the object is lit by its own
// vertex colours), then the lights whose range reaches the object's sphere or box, in record order, until eight
// are enabled. A selection disables the previous one first. A reset forgets the records (they are built anew
// every frame).
//
// Every light of the frame has its record, however many there are: a lamp far down the scene's list lights what
// it reaches as the first one does. Only a light beyond the device's MaxLightSlots records is left out of the
// choice, and the log says so once.
//
// The render device owns the one set (CRenderDevice::Lights()); the vertex-shader constants of the
// lights are computed here and written by the device. Game thread only.
#include <cstddef>
#include <vector>

#include "math/types.h"
#include "platform/gfx/gfxtypes.h"
#include "render/rendercore.h"
#include "render/scenelight.h"

namespace render {

class CLightSet {
public:
    // The records reserved up front; a frame with more lights grows the storage.
    static constexpr size_t ReservedLightRecords = 64;

    explicit CLightSet(RenderCore& core);
    CLightSet(const CLightSet&) = delete;
    CLightSet& operator=(const CLightSet&) = delete;

    // Builds the frame's records, one per light in the scene's order, and hands them to the device, not enabled.
    void SetLights(const std::vector<SceneLight>& lights);
    // The same, with positions and directions in the frame of an object at that position and rotation.
    void SetLightsInFrame(const std::vector<SceneLight>& lights, const math::Vec3& position,
                          const math::Quat& rotation);
    // Enable at most eight lights for one object: the leading directional lights (unless skipped), then the
    // lights whose range reaches the sphere or box. Return how many are enabled.
    int SelectLights(const math::BoundingSphere& sphere, bool skipDirectional);
    int SelectLightsForBox(const math::Vec3& min, const math::Vec3& max, bool skipDirectional);
    int SelectDirectionalLights();
    void DisableSelectedLights();
    void LightEnable(int index, bool on);
    const std::vector<platform::gfx::Light>& GetLightRecords() const { return lights_; }
    const std::vector<int>& GetSelectedLights() const { return selectedLights_; }
    // Forgets the records and the selection (before a device reset).
    void Clear();

    // The vertex-shader constants of the lights: the direction towards the first directional light (in view space
    // when asked) and its colour, two registers, zeros when the frame starts with no directional light; and per
    // selected light its position (in view space when asked), colour and attenuation, three registers each, zeros
    // beyond the selection.
    void DirectionalLightConstants(bool viewSpace, const math::Mat4& view, float (&out)[8]) const;
    std::vector<float> LightPositionConstants(int count, bool viewSpace, const math::Mat4& view) const;

private:
    void BuildLights(const std::vector<SceneLight>& lights, const math::Mat4* inverseFrame, const math::Mat3* turn);
    // Enables the selected lights; returns their number.
    int EnableSelected();
    // The leading directional records up to eight; appended unless skipped. Returns the first index after them.
    size_t SelectDirectionalRun(bool skip);
    // The records the device holds: those a selection may enable.
    size_t UsableRecords() const;

    RenderCore& core_;
    std::vector<platform::gfx::Light> lights_;
    std::vector<int> selectedLights_;
    bool beyondSlotsNoted_ = false; // said once that lights beyond the device's records are left out
};

} // namespace render
