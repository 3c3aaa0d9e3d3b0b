#pragma once
// FrameMeter: what a match costs this game's frames while it plays as a client, the one measure that bounds a match,
// whatever did the work: the host's code and messages, the level's own code they set off, controllers, physics,
// collisions, drawing on the driver's own threads, sound. A frame's cost is its wall time, less what the player took
// (a box answered, a line typed into the console) and what a level's resources took to load, scaled by the share of
// that time the process's threads ran while they could: on a busy machine other programs keep them waiting for a
// core, and that part of the wall time is theirs, not the match's. Where the system tells no such waits, a frame
// costs at most the processor time the process used in it.
//
// A frame that costs more than longFrameMs is a long frame, one a player sees stutter. The long frames' costs in any
// stallWindowMs may not reach stallMs: a steady stutter adds up as one long stall does, and a single frame that long
// is enough. Frames of the usual kind count nothing, so what a match may cost does not depend on how many frames the
// game draws. What a frame may still cost before it alone would end the match (RoomUs) bounds the scripts it runs.
// The level's first frame, which draws everything for the first time, is not counted. Game thread only.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "platform/os/processtime.h"

namespace core {

struct FrameCostLimits {
    uint32_t longFrameMs = 150;
    uint32_t stallMs = 1000;
    uint32_t stallWindowMs = 10000;
};

class FrameMeter {
public:
    explicit FrameMeter(const FrameCostLimits& limits) : limits_(limits) {}

    // The match's frames are measured from now (a match begins): what an earlier one held is forgotten.
    void Start();
    void Stop() { running_ = false; }
    bool Running() const { return running_; }
    // A level's frames begin (its first is not counted).
    void LevelBegins() { skipNext_ = true; }

    void FrameBegins();
    // The frame ended. False when the match's frames now cost more than a player bears (Spent says how); once spent,
    // the meter counts nothing more.
    bool FrameEnds();
    // What the player or a level's load takes meanwhile is no part of the frame's cost. Nests.
    void PauseBegins();
    void PauseEnds();

    // What the frame under way may cost before it alone would end the match, in microseconds.
    uint64_t RoomUs() const;
    // The most the window held of long frames since the match began, and its highest single frame (microseconds).
    uint64_t PeakUs() const { return peakUs_; }
    uint64_t LongestUs() const { return longestUs_; }
    // Why the match's frames cost too much; empty while they do not.
    const std::string& Spent() const { return spent_; }
    // What the text of a frame held past its room says.
    std::string HeldText() const;

private:
    struct Reading {
        int64_t wallUs = 0;
        platform::ProcessTimes times;
    };
    Reading Read();
    // The cost of what passed between two readings, the paused part taken out.
    uint64_t CostUs(const Reading& from, const Reading& to, uint64_t pausedWallUs, uint64_t pausedCpuUs,
                    uint64_t pausedWaitUs) const;
    uint64_t WindowUs(int64_t nowUs);

    const FrameCostLimits& limits_;
    platform::ProcessTimeReader reader_;
    bool running_ = false;
    bool inFrame_ = false;
    bool skipNext_ = false;
    Reading frameStart_;
    // The last frame's end, which the next frame takes as its beginning when it follows within ReuseUs.
    Reading lastEnd_;
    static constexpr int64_t ReuseUs = 20'000;
    // Pauses of the frame under way: how deep, since when, and what they took so far.
    int pauseDepth_ = 0;
    Reading pauseStart_;
    uint64_t pausedWallUs_ = 0, pausedCpuUs_ = 0, pausedWaitUs_ = 0;
    // Long frames: when they ended (wall, microseconds) and what they cost.
    std::deque<std::pair<int64_t, uint64_t>> longFrames_;
    uint64_t windowSumUs_ = 0;
    uint64_t peakUs_ = 0;
    uint64_t longestUs_ = 0;
    std::string spent_;
};

} // namespace core
