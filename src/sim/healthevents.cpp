/*
 * Keeps named thresholds sorted high to low, so one forward pass in Crossed yields them in the
 * order falling health meets them.
 */
#include "sim/healthevents.h"

#include <algorithm>
#include <cmath>

namespace sim {

bool HealthEventTable::Add(std::string_view name, float threshold) {
    // NaN compares false with everything and would break the sort order.
    if (std::isnan(threshold))
        return false;
    // With 75, 50 and 25 stored, adding 60 stops at 50 and goes in before it.
    auto at =
        std::find_if(events_.begin(), events_.end(), [&](const HealthEvent& e) { return e.threshold <= threshold; });
    if (at != events_.end() && at->threshold == threshold)
        return false;
    events_.insert(at, HealthEvent{std::string(name), threshold});
    return true;
}

bool HealthEventTable::Remove(std::string_view name) {
    auto at = std::find_if(events_.begin(), events_.end(), [&](const HealthEvent& e) { return e.name == name; });
    if (at == events_.end())
        return false;
    events_.erase(at);
    return true;
}

std::vector<std::string> HealthEventTable::Crossed(float oldPercent, float newPercent) const {
    std::vector<std::string> names;
    for (const HealthEvent& e : events_)
        if (newPercent <= e.threshold && e.threshold < oldPercent)
            names.push_back(e.name);
    return names;
}

} // namespace sim
