#pragma once
// The blend-type words of the effects' "setblendtype" commands.
#include <cstdint>
#include <string_view>

namespace world {

// "none" 0, "coloradd" 1, "coloraddsmooth" 2, "colormodulate" 3, "colormodulate2x" 4, "alphablend" 5,
// "coloraddalpha" 6; false for any other word, leaving `out` alone.
inline bool BlendTypeFromWord(std::string_view word, int32_t& out) {
    constexpr std::string_view words[] = {
        "none", "coloradd", "coloraddsmooth", "colormodulate", "colormodulate2x", "alphablend", "coloraddalpha"};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(words)); ++i) {
        if (word == words[i]) {
            out = i;
            return true;
        }
    }
    return false;
}

} // namespace world
