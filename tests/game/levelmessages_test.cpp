// The screen messages typed out on the level's clock with their ticker, and the level's message box.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/services.h"
#include "support/fakeinputmanager.h"

#include "levelfixture.h"

namespace {

using leveltest::Level;

// Runs a level for `frames` frames of 5 ms on the fake clock, whatever its time scale, with a 20-character
// message shown in slot 1 for three seconds from its first frame.
class TypedMessage : public Level {
protected:
    void RunWithMessage(float timeScale, size_t frames) {
        testsupport::FakeInputManager input;
        core::ServiceAttachment attachedInput(app::inputManagerSlot, static_cast<app::IInputManager*>(&input));
        core::ServiceAttachment attachedSounds(app::soundManagerSlot, static_cast<app::ISoundManager*>(&sounds));
        game::CLevelMgr* level = Load("$LEVELMGR.showmsg2 {Twenty characters!!!} 320 240 3000\n");
        level->SetTimeScale(timeScale);
        input.onStep = [&](size_t step) {
            if (step == frames)
                level->RequestQuit();
        };
        level->Run();
    }
    leveltest::RecordingSounds sounds;
};

TEST_F(TypedMessage, TypesTwentyCharactersASecondThenHoldsOnRealTime) {
    for (float scale : {1.0f, 0.5f, 0.0f}) {
        renderer.texts.clear();
        sounds.played.clear();
        RunWithMessage(scale, 1000); // five seconds
        // Shown from the first frame for the one second of typing and the three seconds of hold.
        EXPECT_NEAR(static_cast<double>(renderer.texts.size()), 800.0, 2.0) << scale;
        ASSERT_FALSE(renderer.texts.empty());
        const auto& first = renderer.texts.front();
        EXPECT_EQ(first.text, "Twenty characters!!!");
        EXPECT_EQ(first.flags, 0);
        EXPECT_FLOAT_EQ(first.x, 320.0f);
        EXPECT_EQ(first.colour, 0xFF83A1D4u);
        EXPECT_LE(first.limit, 2u) << "one character at once";
        // All of it after a second of typing.
        const auto complete = std::find_if(renderer.texts.begin(), renderer.texts.end(),
                                           [](const auto& t) { return t.limit == 0xFFFFFFFFu; });
        EXPECT_NEAR(static_cast<double>(complete - renderer.texts.begin()), 190.0, 12.0) << scale;
        for (auto it = renderer.texts.begin() + 1; it < complete; ++it)
            EXPECT_GE(it->limit, (it - 1)->limit);
        // The ticker: at most 20 a second, only while typing.
        const auto ticks = std::count(sounds.played.begin(), sounds.played.end(), 3);
        EXPECT_GE(ticks, 15) << scale;
        EXPECT_LE(ticks, 20) << scale;
        core::CBase* level = objects().Lookup("/sys/levelmgr");
        level->Exit();
        objects().ReleaseObject(level);
    }
}

TEST_F(Level, ColourAndScaleBelongToTheirSlotAndMessagesGoWhenTheLevelEnds) {
    game::CLevelMgr* level = Load("", 20);
    Ok("$LEVELMGR.setmsgcolor3 0x80FF0000; $LEVELMGR.setmsgscale3 2 0.5");
    Ok("$LEVELMGR.showmsg3 {three} 10 20 5000; $LEVELMGR.showmsg1 {one} 0 0 5000");
    level->DrawMessages(0.1f);
    ASSERT_EQ(renderer.texts.size(), 2u);
    EXPECT_EQ(renderer.texts[0].text, "one") << "slots in order";
    EXPECT_EQ(renderer.texts[1].colour, 0x80FF0000u);
    EXPECT_FLOAT_EQ(renderer.texts[1].scaleX, 2.0f);
    EXPECT_FLOAT_EQ(renderer.texts[1].y, 20.0f);
    level->Run();
    EXPECT_EQ(level->messages[0].timeLeft, 0.0f);
    EXPECT_EQ(level->messages[2].timeLeft, 0.0f);
    EXPECT_GE(renderer.subtitleClears, 1);
}

TEST_F(Level, ATimedMessageBoxClosesItselfAndAnEmptyTextOnlyCloses) {
    game::CLevelMgr* level = Load("");
    Ok("$LEVELMGR.showmsgbox {Incoming} {Radio} 0 2000");
    EXPECT_FALSE(level->paused);
    level->UpdateFrame(1.0f);
    EXPECT_EQ(renderer.boxes, std::vector<std::string>{"Incoming"});
    EXPECT_NE(level->messageBox, nullptr);
    level->UpdateFrame(1.0f);
    EXPECT_EQ(level->messageBox, nullptr) << "a time that runs out on 0 exactly has run out";
    Ok("$LEVELMGR.showmsgbox {Again} {} 0 0; $LEVELMGR.showmsgbox {} {} 0 0");
    EXPECT_EQ(level->messageBox, nullptr);
}

} // namespace
