// varno-script FILE.tcl: runs a script in the game's interpreter without window or device.
//
// The kernel is built as the game thread builds it (object tree, every class, "/sys/interp", the file manager
// "sys/filemgr"); the file is evaluated with the root current, and script files it runs ("script", "template")
// are read through the file manager with the file's folder as the working directory. The game's own "puts" prints
// nothing, so scripts print with "tcl_puts". Exits 1 on a Tcl error, after printing the error with its trace.
#include <tcl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/classes.h"
#include "core/kernel.h"
#include "core/tclmanager.h"
#include "files/filemgr.h"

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
    {
        core::Kernel kernel;
        if (!kernel.Ok()) {
            std::fprintf(stderr, "varno-script: %s\n", kernel.Error().c_str());
            return 2;
        }
        kernel.Objects().CreateByClassName("cfilemgr", "sys/filemgr");
        Tcl_Interp* interp = kernel.Tcl().Interp();
        Tcl_RegisterChannel(interp, Tcl_GetStdChannel(TCL_STDOUT));
        Tcl_RegisterChannel(interp, Tcl_GetStdChannel(TCL_STDERR));
        std::string result;
        if (!kernel.Eval(text.str(), &result)) {
            std::fprintf(stderr, "%s\n", result.c_str());
            status = 1;
        }
        Tcl_Flush(Tcl_GetStdChannel(TCL_STDOUT));
    }
    return status;
}
