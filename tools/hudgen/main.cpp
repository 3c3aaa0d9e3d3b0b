// hudgen <out folder>: the demo level's head-up display pictures, painted by hudatlas.h and written as TGA files
// under "hudtex/": the HUD atlas, the map and the map icons.
#include <cstdio>
#include <filesystem>

#include "hudgen/hudatlas.h"
#include "support/imagewriter.h"
#include "writefile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hudgen <out folder>\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::path(argv[1]) / "hudtex";
    bool ok = tools::WriteFile(
        out / "hud.tga", testsupport::WriteImage("tga", hudgen::AtlasWidth, hudgen::AtlasHeight, hudgen::HudAtlas()));
    ok = tools::WriteFile(out / "hudmap.tga", testsupport::WriteImage("tga", 256, 256, hudgen::MapPicture())) && ok;
    ok = tools::WriteFile(out / "hudicons.tga", testsupport::WriteImage("tga", 64, 32, hudgen::MapIcons())) && ok;
    if (!ok) {
        std::fprintf(stderr, "hudgen: cannot write into %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
