#pragma once
// The program's two switches: "nosound" (no sound device) and "nobink" (no videos), found anywhere in the
// command line as substrings; case matters and no other switch exists.
#include <string_view>

namespace app {

struct CommandLineSwitches {
    bool noSound = false;
    bool noVideo = false;
};

CommandLineSwitches ParseCommandLine(std::string_view commandLine);

// The switches of this run (commandLineSwitchesSlot, attached by the application before any other thread
// starts); none are set while no application runs.
const CommandLineSwitches& Switches();

} // namespace app
