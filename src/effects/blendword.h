#pragma once
// The blend-type words of the effects' "setblendtype" commands.
#include <cstdint>
#include <string_view>

namespace world {

// Maps a script's blend-type word to its number, which is the word's place in the list below. An unknown word
// returns false and leaves `out` untouched, so a caller keeps its previous blend type.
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
