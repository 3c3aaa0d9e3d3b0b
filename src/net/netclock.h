#pragma once
// NetClock: milliseconds of the engine clock, counted from a base taken when the clock is made; server and client stamp
// their messages with it. Stamps are its value in 32 bits; times handed to replication records are the stamp in
// seconds. A client moves the base after its clock synchronisation so that its stamps approximate the server's clock.
#include <cstdint>

#include "platform/os/clock.h"

namespace net {

class NetClock {
public:
    NetClock() : base_(platform::NowMs()) {}

    uint32_t NowMs() const { return static_cast<uint32_t>(platform::NowMs() - base_); }
    // The stamp as seconds (the stamp read as unsigned).
    static float StampSeconds(uint32_t stamp) { return static_cast<float>(stamp) * 0.001f; }
    float NowSeconds() const { return StampSeconds(NowMs()); }
    // Moves the clock forward by the correction (backward for a negative one).
    void Advance(int32_t correctionMs) { base_ -= static_cast<uint64_t>(static_cast<int64_t>(correctionMs)); }

private:
    uint64_t base_;
};

} // namespace net
