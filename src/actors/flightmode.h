#pragma once
// How a ship flies: hovering over the ground in a height band, or as a jet under its thrust. Script words
// "hover" and "jet".
#include <cstdint>

namespace actors {

enum class FlightMode : int32_t { Hover = 0, Jet = 1 };

} // namespace actors
