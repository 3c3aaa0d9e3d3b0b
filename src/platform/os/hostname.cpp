#include "platform/os/hostname.h"

#include <unistd.h>

namespace platform {

std::string HostName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    std::string name(buffer);
    // A fully qualified name is longer than a player wants to read in a server list.
    size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

} // namespace platform
