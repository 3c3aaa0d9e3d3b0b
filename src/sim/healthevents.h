#pragma once
// HealthEventTable: the named percentage thresholds of a health controller template or a health container. Only a
// crossing counts: the event fires on the drop that takes health from above the threshold down to it or lower,
// never again while it stays low. Sorted from the highest threshold down, one event per threshold value. Game
// thread only.
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct HealthEvent {
    std::string name;
    float threshold = 0; // percent of the maximum health
};

class HealthEventTable {
public:
    // Inserts in threshold order; false, with the table unchanged, when an event has an equal threshold or the
    // threshold is not a number.
    bool Add(std::string_view name, float threshold);
    // Removes the first event of exactly that name; false when there is none.
    bool Remove(std::string_view name);
    // The names of the events with newPercent <= threshold < oldPercent, highest threshold first. A copy, since
    // the event scripts may change the table while they run.
    std::vector<std::string> Crossed(float oldPercent, float newPercent) const;

    const std::vector<HealthEvent>& Events() const { return events_; }

private:
    std::vector<HealthEvent> events_;
};

} // namespace sim
