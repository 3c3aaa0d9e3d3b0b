/*
 * Readies the collector for another visit by dropping pointers without destroying the objects
 * behind them. The terrain tile choice, the sky flag and the corona matrix also keep their values.
 */
#include "render/framevisitcontext.h"

namespace render {

void FrameVisitContext::Reset() {
    terrain = nullptr;
    sky = nullptr;
    lights.clear();
    coronas.clear();
    glows.clear();
    glowCones.clear();
    debugVolumes.clear();
    meshes.clear();
    particles.clear();
    polyStrips.clear();
    bolts.clear();
    soundSources.clear();
    weaponSystems.clear();
    feelers.clear();
    shadowCasters.clear();
    reflected.clear();
    cloneMeshes.clear();
    cockpit = nullptr;
    water = nullptr;
    farFadeMeshes.clear();
    farFadeClones.clear();
    // Null until the owner sets the new frame's camera.
    viewer = nullptr;
    viewers.clear();
    shadowBuffer = nullptr;
    shadowTerrain = nullptr;
    reflectionRegion = nullptr;
}

} // namespace render
