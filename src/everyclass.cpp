/*
 * Runs the install functions of the areas one after another in a single fixed sequence.
 */
#include "everyclass.h"

#include "actors/classes.h"
#include "ai/classes.h"
#include "app/classes.h"
#include "effects/classes.h"
#include "files/filemgr.h"
#include "game/gamemanager.h"
#include "media/classes.h"
#include "mesh/classes.h"
#include "net/classes.h"
#include "render/classes.h"
#include "render/levelrenderer.h"
#include "sim/simclasses.h"
#include "terrain/classes.h"
#include "ui/classes.h"
#include "water/classes.h"
#include "world/levelworld.h"
#include "world/worldclasses.h"

namespace varno {

// The sequence is the order of these calls, not of the includes. The level world follows the
// world, terrain, water and effects classes, and the level renderer follows the render, mesh and
// net ones, so a new area needs its call placed with that in mind.
void InstallEveryClass() {
    app::InstallAppClasses();
    files::InstallFilesClasses();
    game::InstallGameClasses();
    world::InstallWorldClasses();
    world::InstallTerrainClasses();
    world::InstallWaterClasses();
    world::InstallEffectsClasses();
    world::InstallLevelWorld();
    sim::InstallSimClasses();
    render::InstallRenderClasses();
    mesh::InstallMeshClasses();
    net::InstallNetClasses();
    render::InstallLevelRenderer();
    media::InstallMediaClasses();
    actors::InstallActorClasses();
    actors::InstallAiClasses();
    ui::InstallUiClasses();
}

} // namespace varno
