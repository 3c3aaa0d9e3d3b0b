#pragma once
// The computer's network name, for defaults that name this machine to other players.
#include <string>

namespace platform {

// The host name as the system reports it, without a domain part ("box" for "box.example.org"); empty when the
// system reports none.
std::string HostName();

} // namespace platform
