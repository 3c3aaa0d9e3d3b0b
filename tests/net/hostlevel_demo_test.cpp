// The demo's level as a level downloaded from a host: the whole game plays it headless as the demo tests do, but from
// the first line of the level's pack on, every script the interpreter evaluates runs as code from another machine
// (the level's load as one call with the limits of a level's load, every event, state and timed script of the level
// afterwards as a call of its own), through the gate with every bound and the watchdog. An honest level is what a
// host sends: nothing of it may be refused, stopped or held, and it plays as it does as the player's own.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "actors/demorun.h"
#include "core/tclmanager.h"
#include "game/gamemanager.h"
#include "mesh/qod.h"
#include "mesh/qodmgr.h"
#include "mesh/services.h"
#include "net/classes.h"
#include "render/renderdevice.h"
#include "render/services.h"

namespace {

using namespace std::chrono_literals;

// The pack's main script: the demo's own main script (in the pack as level.qsc) runs, and the level plays on for
// three seconds. The game marks the interpreter as a downloaded level's before the level loads, as a client does:
// while the mission list's last line is logged, after which that script of this machine's own ends.
constexpr const char* MissionsEnd = "loginf {downloaded: marked}\n";
constexpr const char* MainScript = R"(script level
loginf {downloaded: loaded}
create cbase /ctrl/downloaded
/ctrl/downloaded.onevent done {loginf "downloaded: played, [catch {interp create z}]"}
/ctrl/downloaded.delayevent done 3000
)";

class DownloadedLevel : public testsupport::DemoRun {
protected:
    void SetUp() override {
        net::InstallNetClasses();
        DemoRun::SetUp();
    }
    void OnLog(std::string_view text) override {
        if (text == "downloaded: marked")
            afterLog = [] { core::GetTclManager()->SetLevelOrigin(core::Origin::OtherMachine); };
        if (text.starts_with("downloaded: "))
            reports.emplace_back(text);
        if (text.starts_with("TCLScript: interp - not available")) // the test's own sign of a host's code
            return;
        for (const char* sign : {"refused", "not available to scripts", "stopped:", "held the game", "kept this game"})
            if (text.find(sign) != std::string_view::npos)
                held.emplace_back(text);
    }
    // The demo's level as staged for its pack, its main script as level.qsc and the test's as main.qsc.
    void PackDownloadedLevel() {
        namespace fs = std::filesystem;
        testsupport::PackFiles files = testsupport::FolderFiles(VARNO_DEMO_LEVEL_DIR);
        for (auto& [name, bytes] : files)
            if (name == "main.qsc")
                name = "level.qsc";
        files.emplace_back("main.qsc", MainScript);
        root.Write("data/demo.qrf", testsupport::MakePack(files));
        std::ifstream missions(fs::path(VARNO_DEMO_DIR) / "missions.qsc", std::ios::binary);
        root.Write("missions.qsc",
                   std::string((std::istreambuf_iterator<char>(missions)), std::istreambuf_iterator<char>()) +
                       MissionsEnd);
        ASSERT_EQ(chdir(root.Path().c_str()), 0);
    }
    std::vector<std::string> reports;
    std::vector<std::string> held;
};

TEST_F(DownloadedLevel, TheDemoLevelRunsAsAHostsCodeWithNothingRefusedStoppedOrHeld) {
    PackDownloadedLevel();
    const int exitCode = Play([&] { WaitUntil([&] { return reports.size() >= 3; }, 180s); });
    EXPECT_EQ(exitCode, 0);
    std::lock_guard lock(mutex);
    // The level's event ran as a host's code: a child interpreter is absent for it.
    EXPECT_EQ(reports, (std::vector<std::string>{"downloaded: marked", "downloaded: loaded", "downloaded: played, 1"}));
    for (const std::string& line : held)
        ADD_FAILURE() << line;
    for (const std::string& line : errors)
        ADD_FAILURE() << line;
}

// The demo's level as a pack this game downloaded (downloads.txt names it), played alone, restarted as the pause
// question restarts it: the level loads again with the textures it loaded the first time, each mesh with its own. The
// level's end puts back what its code loaded (its textures go), and the restart of the same file keeps the managers:
// the meshes they kept named their textures by numbers that then named nothing, or another level's texture. Before, the
// restarted level showed a white ship, a black-striped tower and the sky as coloured noise; a fresh start of the same
// level, and the player's own level restarted, were fine.
class RestartedDownload : public testsupport::DemoRun {
protected:
    void SetUp() override {
        net::InstallNetClasses();
        DemoRun::SetUp();
    }
    void OnLog(std::string_view text) override {
        if (text != "downloaded: played")
            return;
        // On the game thread, as the level plays: what each mesh shows, then the first time the restart.
        const bool first = seen.empty();
        afterLog = [this, first] {
            Seen textures = MeshTextures();
            if (first)
                game::GetGameManager()->RequestRestartLevel();
            std::lock_guard lock(mutex);
            seen.push_back(std::move(textures));
            // The test waits for what is seen: no later line of the log need wake it.
            changed.notify_all();
        };
    }
    // Each mesh's name with the names of the textures its materials show.
    using Seen = std::vector<std::string>;
    static Seen MeshTextures() {
        Seen out;
        const mesh::CQODManager* meshes = mesh::GetQODManager();
        render::CRenderDevice* device = render::GetRenderDevice();
        if (meshes == nullptr || device == nullptr)
            return out;
        for (const auto& record : meshes->Meshes()) {
            std::string line = record->name + ":";
            for (const mesh::MeshMaterial& material : record->materials)
                for (const int index : {material.texture0, material.texture1})
                    if (index != 0)
                        line += " " + (device->Textures().GetTextureName(index).empty()
                                           ? std::string("(none)")
                                           : device->Textures().GetTextureName(index));
            out.push_back(line);
        }
        return out;
    }
    std::vector<Seen> seen;
};

TEST_F(RestartedDownload, ADownloadedLevelRestartedShowsEveryMeshWithItsOwnTextures) {
    PackLevel("create cbase /ctrl/played\n/ctrl/played.onevent p {loginf {downloaded: played}}\n"
              "/ctrl/played.delayevent p 500\n");
    root.Write("downloads.txt", "demo.qrf\n");
    const int exitCode = Play([&] { WaitUntil([&] { return seen.size() >= 2; }, 180s); });
    EXPECT_EQ(exitCode, 0);
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_FALSE(seen[0].empty());
    EXPECT_EQ(seen[1], seen[0]);
    for (const std::string& line : seen[1])
        EXPECT_EQ(line.find("(none)"), std::string::npos) << line;
    for (const std::string& line : errors)
        ADD_FAILURE() << line;
}

} // namespace
