/*
 * Turns pairs of FrameBegins and FrameEnds into a cost per frame and keeps the long ones in a
 * sliding window with a running sum. Readings of wall and process times are taken at both ends,
 * and pauses within the frame add up separately to be subtracted. Once the sum reaches the stall
 * limit, the text in spent_ latches the verdict until Start clears it.
 */
#include "core/scriptguard/framemeter.h"

#include <algorithm>
#include <cstdio>

#include "core/tcltime.h"

namespace core {
namespace {

// What passed from one count to a later one; none where the later is lower.
uint64_t Since(uint64_t to, uint64_t from) {
    return to - std::min(to, from);
}

} // namespace

// skipNext_ is left alone, so a LevelBegins called before Start still holds. A frame already under
// way is dropped, and its FrameEnds measures nothing.
void FrameMeter::Start() {
    running_ = true;
    inFrame_ = false;
    lastEnd_ = {};
    pauseDepth_ = 0;
    longFrames_.clear();
    windowSumUs_ = 0;
    peakUs_ = 0;
    longestUs_ = 0;
    spent_.clear();
}

FrameMeter::Reading FrameMeter::Read() {
    Reading reading;
    reading.wallUs = TclNowUs();
    reading.times = reader_.Now();
    return reading;
}

void FrameMeter::FrameBegins() {
    inFrame_ = running_ && spent_.empty();
    if (!inFrame_)
        return;
    // Frames follow one another: the last one's end is where this one begins, unless something came between. A
    // reading reads a file of each of the game's threads.
    const int64_t nowUs = TclNowUs();
    if (lastEnd_.wallUs != 0 && nowUs >= lastEnd_.wallUs && nowUs - lastEnd_.wallUs < ReuseUs) {
        frameStart_ = lastEnd_;
    } else {
        frameStart_ = Read();
    }
    lastEnd_ = {};
    pauseDepth_ = 0;
    pausedWallUs_ = pausedCpuUs_ = pausedWaitUs_ = 0;
    // Called for its side effect: RoomUs reads windowSumUs_ as it stands, so frames that left the
    // window must go first.
    WindowUs(frameStart_.wallUs);
}

void FrameMeter::PauseBegins() {
    // The depth moves only inside a frame, and only the outermost pause takes a reading.
    if (!inFrame_ || pauseDepth_++ > 0)
        return;
    pauseStart_ = Read();
}

void FrameMeter::PauseEnds() {
    if (!inFrame_ || pauseDepth_ == 0 || --pauseDepth_ > 0)
        return;
    const Reading now = Read();
    pausedWallUs_ += static_cast<uint64_t>(std::max<int64_t>(0, now.wallUs - pauseStart_.wallUs));
    pausedCpuUs_ += Since(now.times.cpuUs, pauseStart_.times.cpuUs);
    pausedWaitUs_ += Since(now.times.waitUs, pauseStart_.times.waitUs);
}

uint64_t FrameMeter::CostUs(const Reading& from, const Reading& to, uint64_t pausedWallUs, uint64_t pausedCpuUs,
                            uint64_t pausedWaitUs) const {
    const uint64_t wall = Since(static_cast<uint64_t>(std::max<int64_t>(0, to.wallUs - from.wallUs)), pausedWallUs);
    const uint64_t cpu = Since(Since(to.times.cpuUs, from.times.cpuUs), pausedCpuUs);
    // Several threads can use more processor time than the wall time that passed, hence the
    // smaller of the two.
    if (!to.times.waitKnown || !from.times.waitKnown)
        return std::min(wall, cpu);
    const uint64_t wait = Since(Since(to.times.waitUs, from.times.waitUs), pausedWaitUs);
    // Of the time the threads could run, the share they ran: the rest other programs took from them.
    if (cpu + wait == 0)
        return wall;
    // For example 400 ms of wall time with 300 ms run and 100 ms waited costs 300 ms.
    return static_cast<uint64_t>(static_cast<double>(wall) * static_cast<double>(cpu) /
                                 static_cast<double>(cpu + wait));
}

uint64_t FrameMeter::WindowUs(int64_t nowUs) {
    const int64_t from = nowUs - static_cast<int64_t>(limits_.stallWindowMs) * 1000;
    while (!longFrames_.empty() && longFrames_.front().first < from) {
        windowSumUs_ -= longFrames_.front().second;
        longFrames_.pop_front();
    }
    return windowSumUs_;
}

bool FrameMeter::FrameEnds() {
    if (!inFrame_)
        return spent_.empty();
    // A pause the frame left open ends with it.
    if (pauseDepth_ > 0) {
        // However deep the pauses nest, one PauseEnds now closes them; it must run while inFrame_
        // is still set, or it would do nothing.
        pauseDepth_ = 1;
        PauseEnds();
    }
    inFrame_ = false;
    const Reading end = Read();
    lastEnd_ = end;
    const uint64_t cost = CostUs(frameStart_, end, pausedWallUs_, pausedCpuUs_, pausedWaitUs_);
    if (skipNext_) {
        skipNext_ = false;
        return true;
    }
    longestUs_ = std::max(longestUs_, cost);
    if (cost <= uint64_t{limits_.longFrameMs} * 1000)
        return true;
    longFrames_.emplace_back(end.wallUs, cost);
    windowSumUs_ += cost;
    const uint64_t held = WindowUs(end.wallUs);
    peakUs_ = std::max(peakUs_, held);
    // With the default limits, four frames of 200 ms in the window hold 800 ms and pass; a fifth
    // reaches 1000 ms and ends it.
    if (held < uint64_t{limits_.stallMs} * 1000)
        return true;
    char text[256];
    std::snprintf(text, sizeof text,
                  "what the match set off held this game's frames for %.2f s in %.0f s (frames of more than %u ms "
                  "may take %.1f s in any %.0f s)",
                  static_cast<double>(held) / 1e6, limits_.stallWindowMs / 1000.0, limits_.longFrameMs,
                  limits_.stallMs / 1000.0, limits_.stallWindowMs / 1000.0);
    spent_ = text;
    return false;
}

uint64_t FrameMeter::RoomUs() const {
    const uint64_t stall = uint64_t{limits_.stallMs} * 1000;
    const uint64_t left = stall - std::min(stall, windowSumUs_);
    // A frame up to longFrameMs is not added to the window, so that much is always left: with 900
    // ms held of 1000, the room is 150 ms, not 100.
    return std::max(left, uint64_t{limits_.longFrameMs} * 1000);
}

std::string FrameMeter::HeldText() const {
    return "what the match set off held one frame of this game for more than " + std::to_string(RoomUs() / 1000) +
           " ms";
}

} // namespace core
