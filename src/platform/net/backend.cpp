// The choice of back end and the address texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/net/socket.h"

namespace platform::net {

std::string FormatAddress(uint32_t address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
    return text;
}

bool ParseAddress(const std::string& text, uint32_t& address) {
    uint32_t value = 0;
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.')
                return false;
            ++i;
        }
        size_t start = i;
        uint32_t number = 0;
        // Stopping after three digits keeps number from overflowing; in 1.2.3.1234 the last 4
        // stays unread and fails the final length check.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
            number = number * 10 + static_cast<uint32_t>(text[i++] - '0');
        if (i == start || number > 255)
            return false;
        value = (value << 8) | number;
    }
    if (i != text.size())
        return false;
    address = value;
    return true;
}

std::unique_ptr<NetworkBackend> CreateNetworkBackend() {
    const char* choice = std::getenv("VARNO_NET");
    if (choice != nullptr && std::strcmp(choice, "null") == 0)
        return CreateLoopbackBackend();
    return CreatePosixBackend();
}

} // namespace platform::net
