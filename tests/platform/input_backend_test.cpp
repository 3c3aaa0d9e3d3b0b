// The platform input layer without a platform: the scan-code table, and what every back end shares (key states,
// buffered device records, acquiring, devices coming and going), fed through the null back end.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "platform/input/nullinputbackend.h"
#include "platform/input/scancodes.h"

namespace {

namespace pin = platform::input;

// Both directions are checked against the same pairs, so an entry wrong in just one of them is
// caught. Keys that share a legend have codes 128 apart, such as Return at 28 and keypad Enter at
// 156, and must not be swapped.
TEST(ScanCodes, EveryKeyTheBindingsNameMapsToItsSdlKeyAndBack) {
    // The keys of the default bindings and of the fixed keys the manager reads.
    struct Named {
        int scanCode;
        SDL_Scancode sdl;
    } named[] = {
        {1, SDL_SCANCODE_ESCAPE},  {2, SDL_SCANCODE_1},          {3, SDL_SCANCODE_2},      {4, SDL_SCANCODE_3},
        {5, SDL_SCANCODE_4},       {6, SDL_SCANCODE_5},          {7, SDL_SCANCODE_6},      {8, SDL_SCANCODE_7},
        {9, SDL_SCANCODE_8},       {10, SDL_SCANCODE_9},         {11, SDL_SCANCODE_0},     {15, SDL_SCANCODE_TAB},
        {16, SDL_SCANCODE_Q},      {17, SDL_SCANCODE_W},         {18, SDL_SCANCODE_E},     {20, SDL_SCANCODE_T},
        {21, SDL_SCANCODE_Y},      {22, SDL_SCANCODE_U},         {23, SDL_SCANCODE_I},     {24, SDL_SCANCODE_O},
        {25, SDL_SCANCODE_P},      {28, SDL_SCANCODE_RETURN},    {29, SDL_SCANCODE_LCTRL}, {30, SDL_SCANCODE_A},
        {31, SDL_SCANCODE_S},      {32, SDL_SCANCODE_D},         {33, SDL_SCANCODE_F},     {46, SDL_SCANCODE_C},
        {50, SDL_SCANCODE_M},      {56, SDL_SCANCODE_LALT},      {57, SDL_SCANCODE_SPACE}, {68, SDL_SCANCODE_F10},
        {72, SDL_SCANCODE_KP_8},   {74, SDL_SCANCODE_KP_MINUS},  {75, SDL_SCANCODE_KP_4},  {76, SDL_SCANCODE_KP_5},
        {77, SDL_SCANCODE_KP_6},   {78, SDL_SCANCODE_KP_PLUS},   {82, SDL_SCANCODE_KP_0},  {87, SDL_SCANCODE_F11},
        {88, SDL_SCANCODE_F12},    {156, SDL_SCANCODE_KP_ENTER}, {200, SDL_SCANCODE_UP},   {203, SDL_SCANCODE_LEFT},
        {205, SDL_SCANCODE_RIGHT}, {208, SDL_SCANCODE_DOWN},
    };
    for (const Named& n : named) {
        EXPECT_EQ(pin::SdlScancodeFromScanCode(n.scanCode), n.sdl) << n.scanCode;
        EXPECT_EQ(pin::ScanCodeFromSdlScancode(n.sdl), n.scanCode) << n.scanCode;
    }
}

TEST(ScanCodes, TheTableIsOneToOneAndEverythingElseMapsToNothing) {
    std::set<int> scanCodes, sdlCodes;
    for (const pin::KeyMapping& m : pin::KeyTable()) {
        // insert reports false for a value already in the set, so a code used twice fails here.
        // With both sides free of repeats the table is one to one.
        EXPECT_TRUE(scanCodes.insert(m.scanCode).second) << int{m.scanCode};
        EXPECT_TRUE(sdlCodes.insert(m.sdlScancode).second) << m.sdlScancode;
        EXPECT_EQ(pin::ScanCodeFromSdlScancode(pin::SdlScancodeFromScanCode(m.scanCode)), m.scanCode);
    }
    // Keeps the loop from passing on an empty or badly shortened table.
    EXPECT_GT(scanCodes.size(), 100u);
    // 0 is the answer for no key. The list mixes values beyond both ends of the table with 0x54, a
    // gap inside it, so negative and large numbers must be caught before any lookup.
    for (int outside : {-1, 0, 0x54, 256, 1280, 4096})
        EXPECT_EQ(pin::SdlScancodeFromScanCode(outside), 0) << outside;
    for (int outside : {-5, 0, static_cast<int>(SDL_SCANCODE_KP_MEMSTORE), static_cast<int>(SDL_NUM_SCANCODES), 100000})
        EXPECT_EQ(pin::ScanCodeFromSdlScancode(outside), 0) << outside;
    EXPECT_EQ(pin::UsLayoutCharacter(30), U'a');
    EXPECT_EQ(pin::UsLayoutCharacter(55), U'*');
    EXPECT_EQ(pin::UsLayoutCharacter(82), 0u) << "keypad digits type nothing here";
    EXPECT_EQ(pin::UsLayoutCharacter(300), 0u);
}

// Gives each test a freshly started back end on which nothing is acquired yet. A device id of 0
// means no device, so the mouse must have another.
class NullBackend : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend.Start());
        mouse = backend.MouseId();
        ASSERT_NE(mouse, 0u);
    }
    // Takes the waiting records and checks the status in the same step. A wrong status is reported
    // but does not end the test, and the records taken are gone from the device's buffer.
    std::vector<pin::DeviceRecord> Read(uint32_t id, pin::ReadStatus expected = pin::ReadStatus::Ok) {
        std::vector<pin::DeviceRecord> records;
        EXPECT_EQ(backend.Read(id, records), expected);
        return records;
    }
    pin::NullInputBackend backend;
    uint32_t mouse = 0;
};

TEST_F(NullBackend, KeysReadOnlyWhileTheKeyboardIsAcquiredAndFollowTheirEventsMeanwhile) {
    std::array<uint8_t, pin::KeyCount> keys{};
    EXPECT_FALSE(backend.ReadKeyboard(keys)) << "not acquired yet";
    backend.PressKey(pin::KeyA);
    ASSERT_EQ(backend.AcquireKeyboard(), pin::AcquireStatus::Ok);
    ASSERT_TRUE(backend.ReadKeyboard(keys));
    EXPECT_EQ(keys[pin::KeyA], pin::KeyStateDown) << "a key that went down before acquiring is down";
    backend.UnacquireKeyboard();
    backend.ReleaseKey(pin::KeyA); // let go while not acquired (a window without focus)
    // 0 and 256 name no key. They must be ignored without touching the state of a real one, as the
    // loop over all keys confirms.
    backend.PressKey(0);
    backend.PressKey(256);
    backend.AcquireKeyboard();
    ASSERT_TRUE(backend.ReadKeyboard(keys));
    for (uint8_t k : keys)
        EXPECT_EQ(k, 0);
}

// Each read hands out the key changes in order up to a key's second change: a tap between two reads is down in
// one read and up in the next, two taps take four reads, a held key stays down and its repeats change nothing.
TEST_F(NullBackend, EveryKeyPressBetweenReadsIsReadOnceAndHeldKeysStayDown) {
    std::array<uint8_t, pin::KeyCount> keys{};
    backend.AcquireKeyboard();
    // Draws the three watched keys as one character each, a letter for down and a dot for up, so
    // "A.S" means A and Space are down and Escape is up.
    auto shown = [](const std::array<uint8_t, pin::KeyCount>& k) {
        return std::string{k[pin::KeyA] ? 'A' : '.', k[pin::KeyEscape] ? 'E' : '.', k[pin::KeySpace] ? 'S' : '.'};
    };
    auto read = [&] {
        EXPECT_TRUE(backend.ReadKeyboard(keys));
        return shown(keys);
    };
    backend.PressKey(pin::KeySpace);
    for (int i = 0; i < 2; ++i) {
        backend.PressKey(pin::KeyA);
        backend.PressKey(pin::KeyA); // the key's repeat while held
        backend.ReleaseKey(pin::KeyA);
    }
    backend.PressKey(pin::KeyEscape);
    backend.ReleaseKey(pin::KeyEscape);
    std::vector<std::string> reads;
    for (int i = 0; i < 6; ++i)
        reads.push_back(read());
    // The changes queued are Space down, A down, A up, A down, A up, Escape down, Escape up. The
    // first read stops before A goes up, the second before A goes down again, and the fourth takes
    // A up with Escape down and leaves Escape up to the fifth. The sixth finds nothing new and
    // repeats the state.
    EXPECT_EQ(reads, (std::vector<std::string>{"A.S", "..S", "A.S", ".ES", "..S", "..S"}));

    // Changes made while the keyboard is let go are not replayed: acquiring starts from the keys as they are.
    backend.UnacquireKeyboard();
    backend.PressKey(pin::KeyA);
    backend.ReleaseKey(pin::KeyA);
    backend.ReleaseKey(pin::KeySpace);
    backend.PressKey(pin::KeyEscape);
    backend.AcquireKeyboard();
    EXPECT_EQ(read(), ".E.");
    // A reader that wants only the presses to come skips those not read yet, and learns which keys are down then.
    backend.ReleaseKey(pin::KeyEscape);
    backend.PressKey(pin::KeyA);
    backend.ReleaseKey(pin::KeyA);
    backend.PressKey(pin::KeySpace);
    // The tap on A is dropped from the queue, but Space still counts as down because the state
    // returned includes the skipped changes.
    EXPECT_EQ(shown(backend.SkipKeyChanges()), "..S");
    EXPECT_EQ(read(), "..S");

    // Far more changes than reads: the oldest count at once, the newest are still read in order.
    for (size_t i = 0; i < pin::MaxKeyChanges; ++i)
        i % 2 == 0 ? backend.PressKey(pin::KeyA) : backend.ReleaseKey(pin::KeyA);
    // Space is still down from before, so this is a repeat and adds no change. Escape's press and
    // release then bring the total to MaxKeyChanges + 2, beyond what is kept.
    backend.PressKey(pin::KeySpace);
    backend.PressKey(pin::KeyEscape);
    backend.ReleaseKey(pin::KeyEscape);
    // A read takes at least one waiting change, so this many reads are enough to empty the queue.
    for (size_t i = 0; i < pin::MaxKeyChanges; ++i)
        read();
    EXPECT_EQ(read(), "..S");
}

// A device's read stops before a button's or hat's second record, so a quick click or a tap on the pad reaches
// the game as a press and, a read later, its release; movements and axes go with the reads they came in.
TEST_F(NullBackend, AButtonOrHatChangedTwiceBetweenReadsIsReadInTwoReads) {
    backend.Acquire(mouse);
    backend.MoveMouse(5, 0);
    backend.SetMouseButton(0, true);
    backend.SetMouseButton(1, true);
    backend.SetMouseButton(0, false);
    backend.MoveMouse(2, 0);
    auto first = Read(mouse);
    // The read holds the movement and both presses, and stops at button 0's release. Button 1 does
    // not stop it, because it is a different button.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1].index, 0);
    EXPECT_EQ(first[1].value, pin::ButtonDown);
    EXPECT_EQ(first[2].index, 1);
    auto second = Read(mouse);
    // The movement of 2 came after the release, so it waits with it. Order is kept across reads.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].object, pin::DeviceObject::Button);
    EXPECT_EQ(second[0].value, 0);
    EXPECT_EQ(second[1].object, pin::DeviceObject::AxisX);
    EXPECT_TRUE(Read(mouse).empty());

    uint32_t pad = backend.PlugController("Pad", 10, 2);
    backend.Acquire(pad);
    // Hat values are angles in hundredths of a degree: 0 is up and 9000 is right, with a separate
    // value for centred. Each hat counts as an object of its own, so both first moves fit in one
    // read.
    backend.SetHat(pad, 0, 0);
    backend.SetHat(pad, 1, 9000);
    backend.SetHat(pad, 0, pin::HatCentred);
    backend.SetButton(pad, 2, true);
    backend.SetButton(pad, 2, false);
    EXPECT_EQ(Read(pad).size(), 2u) << "hat 0 up, hat 1 right";
    EXPECT_EQ(Read(pad).size(), 2u) << "hat 0 centred, button 2 down";
    auto last = Read(pad);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].value, 0) << "button 2 up";
}

TEST_F(NullBackend, RecordsAreBufferedOnlyWhileAcquiredAndAFullBufferKeepsTheNewest) {
    uint32_t pad = backend.PlugController("Pad", 10, 1);
    backend.MoveAxis(pad, pin::DeviceObject::AxisX, 100);
    EXPECT_TRUE(Read(pad, pin::ReadStatus::NotAcquired).empty());
    ASSERT_EQ(backend.Acquire(pad), pin::AcquireStatus::Ok);
    EXPECT_TRUE(Read(pad).empty()) << "changes made before acquiring are not kept";

    // Writes the values 0 to BufferRecords + 5, six more than fit. The oldest six, 0 to 5, are
    // dropped, which leaves 6 at the front.
    for (int i = 0; i < static_cast<int>(pin::BufferRecords) + 6; ++i)
        backend.MoveAxis(pad, pin::DeviceObject::AxisY, i);
    auto records = Read(pad, pin::ReadStatus::Overflow);
    ASSERT_EQ(records.size(), pin::BufferRecords);
    EXPECT_EQ(records.front().value, 6);
    EXPECT_EQ(records.back().value, static_cast<int>(pin::BufferRecords) + 5);
    EXPECT_TRUE(Read(pad).empty()) << "a read empties the buffer and the overflow is reported once";

    backend.SetButton(pad, 3, true);
    // Acquiring twice must not clear the buffer, or the press made just before would be lost.
    ASSERT_EQ(backend.Acquire(pad), pin::AcquireStatus::Ok);
    EXPECT_EQ(Read(pad).size(), 1u) << "acquiring an acquired device keeps its buffer";
    backend.SetButton(pad, 3, false);
    // Letting go throws away the release that was still waiting, so the next acquire does not
    // replay it.
    backend.Unacquire(pad);
    backend.Acquire(pad);
    EXPECT_TRUE(Read(pad).empty()) << "acquiring anew starts empty";
}

TEST_F(NullBackend, MouseMovementsAddUpUntilSomethingElseComesBetween) {
    backend.Acquire(mouse);
    backend.MoveMouse(3, 1);
    backend.MoveMouse(2, -4);
    backend.TurnWheel(1);
    backend.SetMouseButton(0, true);
    backend.MoveMouse(1, 0);
    auto r = Read(mouse);
    // The first two moves merge into x = 3 + 2 = 5 and y = 1 - 4 = -3. One wheel step gives 120.
    // The last move cannot join the first ones across the button press, and its zero y makes no
    // record.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].object, pin::DeviceObject::AxisX);
    EXPECT_EQ(r[0].value, 5);
    EXPECT_EQ(r[1].object, pin::DeviceObject::AxisY);
    EXPECT_EQ(r[1].value, -3);
    EXPECT_EQ(r[2].object, pin::DeviceObject::AxisZ);
    EXPECT_EQ(r[2].value, 120);
    EXPECT_EQ(r[3].object, pin::DeviceObject::Button);
    EXPECT_EQ(r[3].value, pin::ButtonDown);
    EXPECT_EQ(r[4].object, pin::DeviceObject::AxisX);
    EXPECT_EQ(r[4].value, 1);
}

TEST_F(NullBackend, DevicesListTheMouseFirstAndAnUnpluggedOneReadsAsLost) {
    const uint64_t start = backend.DeviceGeneration();
    uint32_t first = backend.PlugController("First", 12, 2);
    uint32_t second = backend.PlugController("Second");
    // The generation is compared just for being different, which is how a caller learns that its
    // device list is out of date.
    EXPECT_NE(backend.DeviceGeneration(), start);
    auto devices = backend.Devices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].kind, pin::DeviceKind::Mouse);
    EXPECT_EQ(devices[1].id, first);
    EXPECT_EQ(devices[1].buttonCount, 12u);
    EXPECT_EQ(devices[1].hatCount, 2u);
    EXPECT_EQ(devices[2].name, "Second");

    backend.Acquire(first);
    const uint64_t before = backend.DeviceGeneration();
    backend.UnplugController(first);
    EXPECT_NE(backend.DeviceGeneration(), before);
    // The device was acquired when it was unplugged, yet the read says Lost rather than
    // NotAcquired. Acquiring it again cannot help, since even the same controller comes back under
    // a new id.
    EXPECT_TRUE(Read(first, pin::ReadStatus::Lost).empty());
    EXPECT_EQ(backend.Acquire(first), pin::AcquireStatus::Lost);
    uint32_t again = backend.PlugController("First");
    EXPECT_NE(again, first) << "ids are never reused";
    // The mouse, the second controller and the one plugged in again. The unplugged entry is gone
    // from the list.
    EXPECT_EQ(backend.Devices().size(), 3u);
    (void)second;
}

TEST_F(NullBackend, InputFromAnotherThreadArrivesWhole) {
    uint32_t pad = backend.PlugController("Pad");
    backend.Acquire(pad);
    backend.AcquireKeyboard();
    std::thread injector([&] {
        for (int i = 0; i < 40; ++i) {
            // No button is ever released, yet each call makes a record, so 40 calls give 40
            // records. A read stops at a button's second record and so returns at most 10 of them.
            backend.SetButton(pad, i % 10, true);
            backend.PressKey(2 + i % 10);
        }
    });
    size_t seen = 0;
    std::vector<pin::DeviceRecord> records;
    while (seen < 40) {
        ASSERT_NE(backend.Read(pad, records), pin::ReadStatus::Overflow);
        // Adding up the sizes relies on Read replacing the contents of records instead of
        // appending to them.
        seen += records.size();
        std::this_thread::yield();
    }
    // The last button record can be read before the last key press is made, so the thread must
    // finish before the keyboard is checked.
    injector.join();
    std::array<uint8_t, pin::KeyCount> keys{};
    ASSERT_TRUE(backend.ReadKeyboard(keys));
    // The ten keys are pressed four times each without a release. The later presses are repeats
    // that change nothing, so one read is enough to show all ten down.
    for (int k = 2; k < 12; ++k)
        EXPECT_EQ(keys[static_cast<size_t>(k)], pin::KeyStateDown) << k;
}

} // namespace
