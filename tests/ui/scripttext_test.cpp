// Texts that scripts hand to the engine reach the fonts in the game's code page (Windows-1252, as the message
// tables and the typed characters), and come back to the scripts as they were given.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/gamemanager.h"
#include "game/services.h"
#include "media/videoplayer.h"
#include "render/textwindow.h"
#include "ui/cockpit2.h"
#include "ui/menufixture.h"
#include "ui/menutextfield.h"

namespace {

using testsupport::MenuTest;

// Creates one object for each kind of text holder the tests write to, on top of what MenuTest sets
// up. The commands address these objects by path, so the paths here and in the test tables have to
// agree.
class ScriptText : public MenuTest {
protected:
    // The game classes are installed first and the base set-up follows. Both must precede the
    // create commands, which name those classes and put objects under /sys/menumgr2, a parent not
    // created here.
    void SetUp() override {
        game::InstallGameClasses();
        MenuTest::SetUp();
        Ok("create cgamemgr /sys/gamemgr; create cvideoplayer /sys/vp; create ccockpit2 /cockpit");
        Ok("create cmenuelement /sys/menumgr2/label; create cmenutextfield /sys/menumgr2/field");
        Ok("create ctextwindow /window; create ctabwindow /table");
    }
    // The cast is unchecked and the lookup is not tested for null, so the path must name an
    // existing object that really is a T.
    template <class T> T& At(const std::string& path) { return *static_cast<T*>(objects().Lookup(path)); }
};

// "Grüße €" in Windows-1252; a character the code page lacks becomes "?".
constexpr const char* Greeting = "Gr\xFC\xDF"
                                 "e \x80";

// Each row runs a command and then reads the engine's own field, bypassing the script getters, so
// a wrong conversion cannot be hidden by its reverse on the way out.
TEST_F(ScriptText, EveryCommandThatStoresTextKeepsItInTheGamesCodePage) {
    const struct {
        const char* script;
        // Called after the row's command has run, so it looks the object up then and sees the new
        // state.
        std::function<std::string()> stored;
    } rows[] = {
        {"/sys/menumgr2/label.setlabeltext {Grüße €}",
         [&] { return At<ui::CMenuElement>("/sys/menumgr2/label").labelText; }},
        {"/sys/menumgr2/field.settext {Grüße €}",
         [&] { return At<ui::CMenuTextField>("/sys/menumgr2/field").GetText(); }},
        {"/sys/menumgr2/field.setlinetext 0 {Grüße €}",
         [&] { return At<ui::CMenuTextField>("/sys/menumgr2/field").lines[0]; }},
        {"/cockpit.addgoal {Grüße €}", [&] { return At<ui::CCockpit2>("/cockpit").goals.back(); }},
        {"/window.print {Grüße €}", [&] { return At<render::CTextWindow>("/window").Line(0).text; }},
        {"/table.print {Grüße €}", [&] { return At<render::CTabWindow>("/table").cells[0].text; }},
        {"/sys/renderdev.setsubtitles 1; /sys/renderdev.showsubtitle {Grüße €} 1000",
         [&] { return device->Overlays().SubtitleText(); }},
        {"/sys/vp.addentry 7 0 1000 1 0 0 {Grüße €}",
         [&] { return At<media::CVideoPlayer>("/sys/vp").Entries().at(7).text; }},
        {"/sys/vp.addsubtitle 0 1000 {Grüße €}",
         [&] { return At<media::CVideoPlayer>("/sys/vp").Subtitles().back().text; }},
        {"/sys/vp.addmsg 0 1000 10 10 {Grüße €}",
         [&] { return At<media::CVideoPlayer>("/sys/vp").Messages().back().text; }},
        {"/sys/gamemgr.setloadingtext {Grüße €}", [&] { return game::GetGameManager()->loadingText; }},
        {"/sys/gamemgr.setloadingcaption {Grüße €}", [&] { return game::GetGameManager()->loadingCaption; }},
        {"/sys/gamemgr.addmission {Grüße €} none.qrf x",
         [&] { return game::GetGameManager()->Missions().back().title; }},
    };
    // The rows share one fixture and run in order, so those that append read back() to get their
    // own entry.
    for (const auto& row : rows) {
        Ok(row.script);
        EXPECT_EQ(row.stored(), Greeting) << row.script;
    }
    // The first character takes two bytes in UTF-8 but yields a single "?", so replacement goes by
    // character, not by byte.
    Ok("/sys/menumgr2/label.setlabeltext {Ǆ ok}");
    EXPECT_EQ(At<ui::CMenuElement>("/sys/menumgr2/label").labelText, "? ok") << "outside the code page";
}

TEST_F(ScriptText, StoredTextComesBackAsItWasGiven) {
    const struct {
        const char* set;
        const char* get;
        const char* result;
    } rows[] = {
        {"/sys/menumgr2/label.setlabeltext {Grüße €}", "/sys/menumgr2/label.getlabeltext", "Grüße €"},
        {"/sys/menumgr2/field.settext {Grüße €}", "/sys/menumgr2/field.gettext", "Grüße €"},
        {"/sys/menumgr2/field.settext {Grüße €}", "/sys/menumgr2/field.getlinetext 0", "Grüße €"},
        {"/sys/menumgr2/field.settext {a}; /sys/menumgr2/field.addline {Grüße €}",
         "/sys/menumgr2/field.getlinenumber {Grüße €}", "1"},
    };
    for (const auto& row : rows) {
        Ok(row.set);
        EXPECT_EQ(Ok(row.get), row.result) << row.get;
    }
}

TEST_F(ScriptText, ATextFieldsCharacterLimitCountsCharacters) {
    Ok("/sys/menumgr2/field.setmaxcharcount 4; /sys/menumgr2/field.settext {Müll}");
    EXPECT_EQ(Ok("/sys/menumgr2/field.gettext"), "Müll") << "four characters, five bytes in UTF-8";
    // The limit of 4 still holds. The result is empty, so text that is too long is neither cut to
    // four characters nor leaves the earlier "Müll" in place.
    Ok("/sys/menumgr2/field.settext {Mülle}");
    EXPECT_EQ(Ok("/sys/menumgr2/field.gettext"), "") << "five characters are one too many";
}

} // namespace
