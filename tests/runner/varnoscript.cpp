// varno-script FILE.tcl: runs a script in the game's interpreter without window or device.
//
// The kernel is built as the game thread builds it (object tree, every class, "/sys/interp", the file manager
// "sys/filemgr"); the file is evaluated with the root current, and script files it runs ("script", "template")
// are read through the file manager with the file's folder as the working directory. The game's own "puts" prints
// nothing, so scripts print with "tcl_puts", which the game's interpreter shares the process's output with. Exits 1 on a Tcl error, after printing the error with its trace.
//
// For world fixtures the runner adds the test controller class "ctestctrl2" (its instances fire the template's
// "update" event every frame) and four commands of its own:
//   runner_load          what a level load does after its scripts: the player's objects last, one tick with
//                        dt 0 and no controllers
//   runner_frame DT      one world frame: the scene tick, the camera "/gfx/scene/viewer_000", the visit
//   runner_lights        the names of the lights the last frame collected, in list order
//   runner_viewers       the names of the cameras the last frame visited
#include <tcl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/classes.h"
#include "core/kernel.h"
#include "core/tclmanager.h"
#include "effects/classes.h"
#include "files/filemgr.h"
#include "support/sceneframe.h"
#include "support/testcontroller.h"
#include "terrain/classes.h"
#include "water/classes.h"
#include "world/worldclasses.h"

namespace {

// The frame of the running kernel; its lists point into that kernel's tree.
testsupport::WorldFrame* worldFrame = nullptr;

int Reply(Tcl_Interp* interp, const std::string& text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
    return TCL_OK;
}

int LoadCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, nullptr);
        return TCL_ERROR;
    }
    worldFrame->Load();
    return Reply(interp, "");
}

int FrameCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    double dt = 0;
    if (objc != 2 || Tcl_GetDoubleFromObj(interp, objv[1], &dt) != TCL_OK) {
        Tcl_WrongNumArgs(interp, 1, objv, "DT");
        return TCL_ERROR;
    }
    worldFrame->Run(static_cast<float>(dt));
    return Reply(interp, "");
}

int LightsCmd(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) { return Reply(interp, worldFrame->LightNames()); }

int ViewersCmd(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
    return Reply(interp, worldFrame->ViewerNames());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: varno-script FILE.tcl\n");
        return 2;
    }
    std::string path = argv[1];
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "varno-script: cannot read %s\n", path.c_str());
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();

    size_t slash = path.rfind('/');
    if (slash != std::string::npos && chdir(path.substr(0, slash + 1).c_str()) != 0) {
        std::fprintf(stderr, "varno-script: cannot enter the folder of %s\n", path.c_str());
        return 2;
    }

    files::InstallFilesClasses();
    int status = 0;
    app::InstallAppClasses();
    world::InstallWorldClasses();
    world::InstallTerrainClasses();
    world::InstallWaterClasses();
    world::InstallEffectsClasses();
    {
        core::Kernel kernel;
        if (!kernel.Ok()) {
            std::fprintf(stderr, "varno-script: %s\n", kernel.Error().c_str());
            return 2;
        }
        kernel.Objects().CreateByClassName("cfilemgr", "sys/filemgr");
        testsupport::RegisterTestControllerClass(kernel.Objects());
        testsupport::WorldFrame frame;
        worldFrame = &frame;
        Tcl_Interp* interp = kernel.Tcl().Interp();
        Tcl_CreateObjCommand(interp, "runner_load", LoadCmd, nullptr, nullptr);
        Tcl_CreateObjCommand(interp, "runner_frame", FrameCmd, nullptr, nullptr);
        Tcl_CreateObjCommand(interp, "runner_lights", LightsCmd, nullptr, nullptr);
        Tcl_CreateObjCommand(interp, "runner_viewers", ViewersCmd, nullptr, nullptr);
        std::string result;
        if (!kernel.Eval(text.str(), &result)) {
            std::fprintf(stderr, "%s\n", result.c_str());
            status = 1;
        }
        Tcl_Flush(Tcl_GetStdChannel(TCL_STDOUT));
    }
    return status;
}
