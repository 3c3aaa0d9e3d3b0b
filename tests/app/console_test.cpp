/*
 * Drives the in-game console from the keyboard side and checks what it shows and what it
 * evaluates. Keys go in through HandleKey as codes or characters, or through HandleKeyEvent as
 * virtual key plus character, and results are read back from the edit line, cursor, history and
 * output. Ok runs commands outside the console, so a test can confirm that an entered line really
 * changed the interpreter, or change state behind the console's back. Tests that type call Open
 * first, because a hidden console drops ordinary keys.
 */
#include "app/console.h"

#include <gtest/gtest.h>

#include <string>

#include "app/classes.h"
#include "platform/os/virtualkeys.h"
#include "support/kernelfixture.h"

namespace {

using app::CConsole;

// Stands in for the screen. Tests flip the flag in mid-run to make the console refuse or accept
// being shown.
class FakeDevice : public app::IConsoleDevice {
public:
    bool CanDraw() const override { return ready; }
    bool ready = true;
};

// A kernel with "/sys/console" that has been given a device that can draw.
class Console : public testsupport::KernelTest {
protected:
    // The device is attached before Init, and Init must succeed before any test can show the
    // console.
    void SetUp() override {
        app::InstallAppClasses();
        KernelTest::SetUp();
        app::consoleDeviceSlot.Attach(&device);
        console = static_cast<CConsole*>(objects().CreateByClassName("cconsole", "/sys/console"));
        ASSERT_NE(console, nullptr);
        ASSERT_EQ(app::GetConsole(), console);
        ASSERT_TRUE(console->Init());
    }
    // The kernel goes down while the device is still attached. The slot lives outside the fixture,
    // so without the detach it would keep a pointer to a destroyed member. One test has already
    // detached by then, so a second Detach must be harmless.
    void TearDown() override {
        KernelTest::TearDown();
        app::consoleDeviceSlot.Detach(&device);
    }

    // A failed assertion here leaves only this helper, so the calling test would carry on with a
    // hidden console.
    void Open() {
        console->HandleKey('^', false);
        ASSERT_TRUE(console->IsVisible());
    }
    void Type(const std::string& text) {
        // The cast keeps bytes above 127 negative: 0xE4 goes in as -28, not 228, which would count
        // as an unknown key code and type nothing.
        for (char c : text)
            console->HandleKey(static_cast<int8_t>(c), false);
    }
    void Enter(const std::string& text) {
        Type(text);
        console->HandleKey(CConsole::KeyEnter, false);
    }
    // The whole line including the prompt, such as "/>hello", where Input gives just "hello".
    std::string Line() const { return console->GetEditLine(); }
    std::string Input() const { return std::string(console->GetInputText()); }

    FakeDevice device;
    CConsole* console = nullptr;
};

TEST_F(Console, StartsHiddenWithAnEmptyLineAfterTheCurrentObjectsPath) {
    EXPECT_FALSE(console->IsVisible());
    EXPECT_EQ(Line(), "/>");
    // The cursor counts from the start of the line with the prompt included, so 2 is the first
    // place after "/>".
    EXPECT_EQ(console->GetCursor(), 2u);
    EXPECT_EQ(console->GetHistoryPos(), 0u);
    EXPECT_TRUE(console->GetHistory().Empty());
}

TEST_F(Console, CaretTogglesOnlyWhileTheDeviceCanDraw) {
    device.ready = false;
    console->HandleKey('^', false);
    EXPECT_FALSE(console->IsVisible());
    Ok("/sys/console.show"); // succeeds although the console stays hidden
    EXPECT_FALSE(console->IsVisible());

    device.ready = true;
    console->HandleKey('^', false);
    EXPECT_TRUE(console->IsVisible());
    EXPECT_EQ(Line(), "/>"); // the toggle types nothing
    console->HandleKey('^', false);
    EXPECT_FALSE(console->IsVisible());
    Ok("/sys/console.show");
    EXPECT_TRUE(console->IsVisible());
    Ok("/sys/console.hide");
    EXPECT_FALSE(console->IsVisible());

    // Without Init, or once the device has gone, it cannot open.
    {
        // This one has had no Init call, so Show must refuse although the device is attached and
        // ready.
        CConsole other; // beside the engine's own, which the engine keeps one of
        EXPECT_FALSE(other.Show());
    }
    app::consoleDeviceSlot.Detach(&device);
    EXPECT_FALSE(console->Show());
    EXPECT_FALSE(console->IsVisible());
}

TEST_F(Console, WhileHiddenOnlyForcedKeysEdit) {
    Type("abc");
    console->HandleKey(CConsole::KeyEnter, false);
    EXPECT_EQ(Line(), "/>");
    // The last field forces the key through: 'x' carries 1 and lands in the hidden line, 'y'
    // carries 0 and is dropped.
    console->HandleKeyEvent({0, 'x', 0, 1});
    console->HandleKeyEvent({0, 'y', 0, 0});
    EXPECT_EQ(Line(), "/>x");
}

TEST_F(Console, EnterEvaluatesTheLineShowsTheResultAndKeepsTheLineInTheHistory) {
    Open();
    Enter("set x 5");
    EXPECT_EQ(Ok("set x"), "5");
    ASSERT_EQ(console->GetHistory().Size(), 1u);
    EXPECT_EQ(console->GetHistory().At(0), "set x 5");
    EXPECT_EQ(Line(), "/>");
    EXPECT_EQ(console->GetCursor(), 2u);
    ASSERT_FALSE(console->GetOutput().empty());
    EXPECT_EQ(console->GetOutput().back(), "5");
}

TEST_F(Console, RepeatedLinesAreKeptOnceAndEmptyLinesNotAtAll) {
    Open();
    Enter("incr n");
    Enter("incr n");
    // The counter at 2 proves that both lines ran, although the history kept one entry for them.
    EXPECT_EQ(Ok("set n"), "2");
    EXPECT_EQ(console->GetHistory().Size(), 1u);
    size_t outputLines = console->GetOutput().size();
    Enter("");
    EXPECT_EQ(console->GetHistory().Size(), 1u);
    EXPECT_EQ(console->GetOutput().size(), outputLines); // nothing evaluated
    // With "set a 1" now newest, the next "incr n" no longer matches its neighbour and is stored
    // again, giving three entries.
    Enter("set a 1");
    Enter("incr n");
    EXPECT_EQ(console->GetHistory().Size(), 3u); // only the newest entry is compared
}

TEST_F(Console, HistoryStepsThroughTheLastTenLines) {
    Open();
    Type("abc");
    console->HandleKey(CConsole::KeyUp, false);
    EXPECT_EQ(Line(), "/>abc"); // empty history: nothing changes

    // Clears "abc" so that the next line is entered on its own.
    console->HandleKey(CConsole::KeyBackspace, false);
    console->HandleKey(CConsole::KeyBackspace, false);
    console->HandleKey(CConsole::KeyBackspace, false);
    Enter("set a 1");
    Enter("set b 2");
    // One step more than there are entries: the position goes 1, 2 and then stays at 2, the
    // oldest. Position 0 is the line being typed.
    for (int i = 0; i < 3; ++i)
        console->HandleKey(CConsole::KeyUp, false);
    EXPECT_EQ(Line(), "/>set a 1");
    EXPECT_EQ(console->GetHistoryPos(), 2u);
    EXPECT_EQ(console->GetCursor(), Line().size());
    console->HandleKey(CConsole::KeyDown, false);
    EXPECT_EQ(Line(), "/>set b 2");
    console->HandleKey(CConsole::KeyDown, false);
    EXPECT_EQ(Line(), "/>");

    // Down at position 0 has nowhere to go, yet it still discards the unfinished text.
    Type("half typed");
    console->HandleKey(CConsole::KeyDown, false);
    EXPECT_EQ(Line(), "/>");

    // An entry recalled and entered again runs again.
    console->HandleKey(CConsole::KeyUp, false);
    console->HandleKey(CConsole::KeyUp, false);
    // Resets the variable from outside, so that reading 1 afterwards can only come from the
    // recalled line running again.
    Ok("set a 0");
    console->HandleKey(CConsole::KeyEnter, false);
    EXPECT_EQ(Ok("set a"), "1");
    EXPECT_EQ(console->GetHistoryPos(), 0u);

    // Twelve entries overflow the ten places, so "set c 0" and "set c 1" drop out along with
    // everything older.
    for (int i = 0; i < 12; ++i)
        Enter("set c " + std::to_string(i));
    ASSERT_EQ(console->GetHistory().Size(), CConsole::HistorySize);
    EXPECT_EQ(console->GetHistory().At(0), "set c 11");
    EXPECT_EQ(console->GetHistory().At(9), "set c 2");
}

TEST_F(Console, TheLineHoldsAtMost159CharactersWhateverThePromptsLength) {
    // The path is 100 characters and the prompt 101 with its ">", which leaves 159 - 101 = 58 of
    // the 70 typed characters.
    std::string path = "/" + std::string(99, 'p');
    ASSERT_NE(objects().CreateByClassName("cbase", path), nullptr);
    Open();
    // The current object changes behind the console's back, so the line still carries the old
    // prompt until the next Enter.
    Ok("with " + path);
    Enter(""); // the prompt is taken again after every Enter
    EXPECT_EQ(Line(), path + ">");
    Type(std::string(70, 'x'));
    EXPECT_EQ(Input().size(), 58u);
    EXPECT_EQ(Line().size(), CConsole::MaxLineLength);
}

TEST_F(Console, CursorKeysStayWithinTheTypedText) {
    Open();
    Type("hello");
    // Home stops after the prompt, at 2 rather than 0, since the prompt cannot be edited.
    console->HandleKey(CConsole::KeyHome, false);
    EXPECT_EQ(console->GetCursor(), 2u);
    console->HandleKey(CConsole::KeyBackspace, false); // nothing before the first character
    console->HandleKey(CConsole::KeyLeft, false);
    EXPECT_EQ(Input(), "hello");
    EXPECT_EQ(console->GetCursor(), 2u);
    console->HandleKey(CConsole::KeyDelete, false);
    EXPECT_EQ(Input(), "ello");
    console->HandleKey(CConsole::KeyEnd, false);
    console->HandleKey(CConsole::KeyRight, false);
    EXPECT_EQ(console->GetCursor(), Line().size());
    console->HandleKey(CConsole::KeyDelete, false); // nothing after the last character
    // Two steps back from the end of "ello" put the cursor between the two l's, where the X goes
    // in. Backspace takes it out again and leaves the cursor there for the tab.
    console->HandleKey(CConsole::KeyLeft, false);
    console->HandleKey(CConsole::KeyLeft, false);
    Type("X");
    EXPECT_EQ(Input(), "elXlo");
    console->HandleKey(CConsole::KeyBackspace, false);
    EXPECT_EQ(Input(), "ello");
    console->HandleKey(300, false); // unknown codes above 127 type nothing
    console->HandleKey('\t', false);
    EXPECT_EQ(Input(), "el\tlo");
}

TEST_F(Console, KeyEventsGiveVirtualKeysAndCharacters) {
    Open();
    // Leaves the last two fields at 0, so these are ordinary, unforced keys.
    auto event = [&](uint8_t vk, uint8_t ch) { console->HandleKeyEvent({vk, ch, 0, 0}); };
    event('A', 'a');
    event('B', 'b');
    // Left puts the cursor between a and b. The Page keys must not move it, or the c would land
    // elsewhere.
    event(platform::VK_LEFT, 0);
    event(platform::VK_PRIOR, 0); // Page Up: no code
    event(platform::VK_NEXT, 0);
    event('C', 'c');
    EXPECT_EQ(Input(), "acb");
    event(platform::VK_HOME, 0);
    event(platform::VK_DELETE, 0);
    EXPECT_EQ(Input(), "cb");
    event(platform::VK_END, 0);
    // Backspace arrives with character 8 as well, which must not be typed in addition to deleting.
    event(platform::VK_BACK, 8);
    EXPECT_EQ(Input(), "c");
    event(0xDE, 0xE4); // a byte above 127 types itself
    EXPECT_EQ(Input(), "c\xE4");
    // One press for the 0xE4 byte and one for the c empty the line. The command is then typed with
    // virtual key 0, so the character alone is enough.
    event(platform::VK_BACK, 8);
    event(platform::VK_BACK, 8);
    for (char c : std::string("set k 1"))
        event(0, static_cast<uint8_t>(c));
    event(platform::VK_RETURN, 13);
    EXPECT_EQ(Ok("set k"), "1");
    event(platform::VK_UP, 0);
    EXPECT_EQ(Input(), "set k 1");
    event(0xDC, '^');
    EXPECT_FALSE(console->IsVisible());
}

// The key left of 1 opens and closes the console whatever the layout makes it type: '`' (US), '^' (German, where
// it is also the console's character: one toggle, not two), '²' (French), or nothing at all (a dead key).
TEST_F(Console, TheKeyLeftOfOneTogglesOnEveryLayout) {
    // The rows differ in virtual key and character but share a 1 in the third field. The later
    // events carry 0 there, and with that '`' is typed as text.
    const app::KeyEvent leftOfOne[] = {{platform::VK_OEM_3, '`', 1, 0},
                                       {platform::VK_OEM_5, '^', 1, 0},
                                       {platform::VK_OEM_7, 0xB2, 1, 0},
                                       {platform::VK_OEM_5, 0, 1, 0}};
    for (const app::KeyEvent& key : leftOfOne) {
        console->HandleKeyEvent(key);
        // The conversion to int prints the code as a number, as a raw byte would come out as a
        // character.
        EXPECT_TRUE(console->IsVisible()) << int{key.character};
        EXPECT_EQ(Input(), "") << "the key types nothing into the line";
        console->HandleKeyEvent(key);
        EXPECT_FALSE(console->IsVisible()) << int{key.character};
    }
    // Elsewhere on the keyboard '^' (Shift+6 on a US layout) still toggles, and '`' types itself.
    console->HandleKeyEvent({'6', '^', 0, 0});
    ASSERT_TRUE(console->IsVisible());
    console->HandleKeyEvent({platform::VK_OEM_4, '`', 0, 0});
    EXPECT_EQ(Input(), "`");
}

TEST_F(Console, TypedWindows1252TextReachesTclAsUtf8) {
    Open();
    Enter("set s \"\xE4\x80\"");
    // Two characters, though they take five bytes in UTF-8: the typed bytes were converted, not
    // passed on as they were.
    EXPECT_EQ(Ok("string length $s"), "2");
    EXPECT_EQ(Ok("set s"), "\xC3\xA4\xE2\x82\xAC");               // a-umlaut, euro sign
    EXPECT_EQ(console->GetHistory().At(0), "set s \"\xE4\x80\""); // the history keeps what was typed
}

TEST_F(Console, AFailingLineShowsItsErrorAndTheNextLineWorks) {
    Open();
    Enter("error {no such luck}");
    EXPECT_EQ(console->GetHistory().At(0), "error {no such luck}");
    ASSERT_FALSE(console->GetOutput().empty());
    // Searches the whole output rather than the last line, so the test does not depend on what
    // else is printed around the error.
    bool shown = false;
    for (const std::string& line : console->GetOutput())
        shown |= line == "no such luck";
    EXPECT_TRUE(shown);
    EXPECT_EQ(Line(), "/>");
    Enter("set z 3");
    EXPECT_EQ(Ok("set z"), "3");
    EXPECT_EQ(console->GetOutput().back(), "3");

    // Enough results to fill the output to its limit. The newest must still be at the back, so
    // room is made by dropping old lines.
    for (int i = 0; i < 50; ++i)
        Enter("set z " + std::to_string(i));
    EXPECT_EQ(console->GetOutput().size(), CConsole::MaxOutputLines);
    EXPECT_EQ(console->GetOutput().back(), "49");
}

TEST_F(Console, ThePromptFollowsTheCurrentObject) {
    Open();
    Enter("with /sys");
    EXPECT_EQ(Line(), "/sys>");
    EXPECT_EQ(console->GetHistory().At(0), "with /sys");
    // History entries are stored without their prompt, so a recalled line appears after the
    // current one.
    console->HandleKey(CConsole::KeyUp, false);
    EXPECT_EQ(Line(), "/sys>with /sys");
}

TEST_F(Console, ALineCannotDeleteTheConsole) {
    Open();
    // The object to be deleted is the one evaluating this line, and it still has to finish
    // handling Enter.
    Enter("delete /sys/console");
    EXPECT_EQ(app::GetConsole(), console);
    EXPECT_EQ(Ok("exists /sys/console"), "1");
}

TEST_F(Console, CommandsThatDoNothingSucceed) {
    // The braces make the two words a single argument.
    Ok("/sys/console.print {hello there}");
    Ok("/sys/console.stretch 1");
    EXPECT_TRUE(console->GetOutput().empty());
}

} // namespace
