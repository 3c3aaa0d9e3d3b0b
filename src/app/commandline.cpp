#include "app/commandline.h"

namespace app {
namespace {
CommandLineSwitches current;
}

CommandLineSwitches ParseCommandLine(std::string_view commandLine) {
    CommandLineSwitches switches;
    switches.noSound = commandLine.find("nosound") != std::string_view::npos;
    switches.noVideo = commandLine.find("nobink") != std::string_view::npos;
    return switches;
}

const CommandLineSwitches& Switches() {
    return current;
}
void SetSwitches(const CommandLineSwitches& switches) {
    current = switches;
}

} // namespace app
