// hudgen <out folder>: the demo level's head-up display pictures, painted by hudatlas.h and written under
// "hudtex/": the HUD atlas (an uncompressed DDS file), the map and the map icons (TGA files); and the cockpit's
// frame, a dashboard and two pillars in "meshes/cockpit.qod" (meshes "demo_cockpit_dash" and
// "demo_cockpit_pillar", in the hull's texture).
#include <cstdio>
#include <filesystem>

#include "hudgen/hudatlas.h"
#include "support/imagewriter.h"
#include "support/qodshapes.h"
#include "support/qodwriter.h"
#include "writefile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: hudgen <out folder>\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::path(argv[1]) / "hudtex";
    bool ok = tools::WriteFile(out / "hud.dds", hudgen::HudAtlasDds());
    ok = tools::WriteFile(out / "hudmap.tga", testsupport::WriteImage("tga", 256, 256, hudgen::MapPicture())) && ok;
    ok = tools::WriteFile(out / "hudicons.tga", testsupport::WriteImage("tga", 64, 32, hudgen::MapIcons())) && ok;
    testsupport::QodWriterMaterial hull;
    hull.textures = {"hull"};
    constexpr uint32_t Textured = 0x112; // position, normal, one texture coordinate set
    ok =
        tools::WriteFile(out.parent_path() / "meshes" / "cockpit.qod",
                         testsupport::WriteQod(
                             0x303, "demo",
                             {testsupport::BoxMesh("cockpit_dash", {9, 1.2f, 2.5f}, Textured, 0xFFFFFFFFu, hull),
                              testsupport::BoxMesh("cockpit_pillar", {0.4f, 6, 0.4f}, Textured, 0xFFFFFFFFu, hull)})) &&
        ok;
    if (!ok) {
        std::fprintf(stderr, "hudgen: cannot write into %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
