#include "app/commandline.h"

#include "app/services.h"

namespace app {

CommandLineSwitches ParseCommandLine(std::string_view commandLine) {
    CommandLineSwitches switches;
    switches.noSound = commandLine.find("nosound") != std::string_view::npos;
    switches.noVideo = commandLine.find("nobink") != std::string_view::npos;
    return switches;
}

const CommandLineSwitches& Switches() {
    static constexpr CommandLineSwitches none;
    const CommandLineSwitches* current = commandLineSwitchesSlot.Get();
    return current != nullptr ? *current : none;
}

} // namespace app
