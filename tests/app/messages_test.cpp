/*
 * Checks by value the helpers behind the start-up refusals and the message box. A message number
 * ties most of them together: the graphics and memory checks return one, with 0 for no objection,
 * the box is set up with one, and the table turns it into text. Nothing is shared between tests,
 * since each builds its own box or status.
 */
#include "app/messages.h"

#include <gtest/gtest.h>

#include "app/commandline.h"
#include "app/interfaces.h"
#include "app/services.h"
#include "app/messagebox.h"
#include "app/startupchecks.h"
#include "platform/os/memorystatus.h"

namespace {

using app::MessageLanguage;

TEST(Messages, TablesByLanguageInWindows1252) {
    EXPECT_EQ(app::LocalizedMessage(47, MessageLanguage::French),
              "Erreur TCP - impossible de se connecter au serveur !");
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the d
    // of "dt" would join \xE4. That byte is a-umlaut in Windows-1252.
    EXPECT_EQ(app::LocalizedMessage(28, MessageLanguage::German), "L\xE4"
                                                                  "dt...");
    EXPECT_EQ(app::LocalizedMessage(42, MessageLanguage::English), "This Game needs DirectX 9.0 or higher installed !");
    EXPECT_EQ(app::LocalizedMessage(18, MessageLanguage::German), "Nein");
    EXPECT_EQ(app::LocalizedMessage(0, MessageLanguage::French), "");
    EXPECT_EQ(app::LocalizedMessage(1, MessageLanguage::English), ""); // no text for this number
    EXPECT_EQ(app::LocalizedMessage(99, MessageLanguage::English), "");
}

TEST(MessageBox, MessageZeroShowsItsArgumentAndOthersOnlyTheirText) {
    app::CMessageBox box;
    box.Setup(0, "my own text", "caption", 1);
    EXPECT_EQ(box.ComposeText(), "my own text");
    box.Setup(42, "ignored", nullptr, 1);
    EXPECT_EQ(box.ComposeText(), "This Game needs DirectX 9.0 or higher installed !");
}

// One input step with a set of keys held now and in the previous step.
int Step(app::CMessageBox& box, uint32_t now, uint32_t before = 0) {
    return box.UpdateInput(now, before);
}

TEST(MessageBox, KeyboardAnswers) {
    app::CMessageBox yesNo;
    yesNo.Setup(44, nullptr, nullptr, 3);
    EXPECT_EQ(yesNo.focus, 2); // No first
    EXPECT_EQ(Step(yesNo, app::ActionEnter), 2);

    yesNo.Setup(44, nullptr, nullptr, 3);
    // Left moves the focus from 2 to 1 and returns 0, no answer yet; Enter then returns the
    // focused button's number.
    EXPECT_EQ(Step(yesNo, app::ActionLeft), 0);
    EXPECT_EQ(Step(yesNo, app::ActionEnter), 1);

    app::CMessageBox ok;
    ok.Setup(0, "x", nullptr, 1);
    EXPECT_EQ(Step(ok, app::ActionRight), 0);
    EXPECT_EQ(ok.focus, 1);
    EXPECT_EQ(Step(ok, app::ActionEnter, app::ActionEnter), 0); // held, not pressed again
    EXPECT_EQ(Step(ok, app::ActionEnter), 1);
}

TEST(MessageBox, BlinkPhaseRunsThrough60Steps) {
    app::CMessageBox box;
    box.Setup(0, "x", nullptr, 1);
    for (int i = 0; i < 60; ++i)
        Step(box, 0);
    // Sixty steps of 1/30 add up to 2.0, which is still kept; step 61 starts over at 1/30.
    EXPECT_NEAR(box.blinkPhase, 2.0f, 1e-4f);
    Step(box, 0);
    EXPECT_NEAR(box.blinkPhase, 1.0f / 30.0f, 1e-4f);
}

TEST(MessageBox, ColorLerpWeighsEachChannel) {
    // The results fit (a * (255 - t) + b * t) >> 8 per channel, so even the end points lose a
    // little: 255 * 255 >> 8 is 254, or 0xFE.
    EXPECT_EQ(app::ColorLerp(0xFFFFFFFF, 0xFFFFFFFF, 0), 0xFEFEFEFEu);
    EXPECT_EQ(app::ColorLerp(0xFF7391C4, 0x0F7391C4, 255), 0x0E7290C3u);
    EXPECT_EQ(app::ColorLerp(0x00000000, 0xFF000000, 128), 0x7F000000u);
}

TEST(StartupChecks, GraphicsAndMemoryRefusals) {
    EXPECT_EQ(app::GraphicsCheckMessage(0x900), 0);
    EXPECT_EQ(app::GraphicsCheckMessage(0), 41);
    EXPECT_EQ(app::GraphicsCheckMessage(0x801), 42);
    platform::MemoryStatus status;
    status.hasPagingFile = false;
    // This is 256 * 1024 * 1024 bytes, the last amount that gives 43; one byte more gives 44, and
    // a paging file turns that into 0.
    status.availablePhysical = 268435456;
    EXPECT_EQ(app::MemoryCheckMessage(&status), 43);
    status.availablePhysical = 268435457;
    EXPECT_EQ(app::MemoryCheckMessage(&status), 44);
    status.hasPagingFile = true;
    EXPECT_EQ(app::MemoryCheckMessage(&status), 0);
    EXPECT_EQ(app::MemoryCheckMessage(nullptr), 0);
}

TEST(CommandLine, SwitchesAnywhereAndCaseSensitive) {
    struct Case {
        const char* line;
        bool noSound;
        bool noVideo;
    } cases[] = {
        {"", false, false},
        {"nosound", true, false},
        {"-x --mynosoundflag nobink", true, true},
        {"NOSOUND NoBink", false, false},
    };
    // The third case finds nosound inside a longer word, so a switch is matched as a substring,
    // not as a whole argument.
    for (const Case& c : cases) {
        app::CommandLineSwitches s = app::ParseCommandLine(c.line);
        EXPECT_EQ(s.noSound, c.noSound) << c.line;
        EXPECT_EQ(s.noVideo, c.noVideo) << c.line;
    }
}

} // namespace
