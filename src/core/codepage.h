#pragma once
// Text crosses between Windows-1252 (typed characters, message tables, fonts) and UTF-8 (Tcl) here.
#include <string>
#include <string_view>

namespace core {

// Every byte becomes one character; the five bytes that Windows-1252 leaves unassigned keep their Latin-1
// code points, so no typed byte is lost.
std::string Windows1252ToUtf8(std::string_view text);

// The reverse: every character that Windows-1252 has (the five unassigned bytes by their Latin-1 code points,
// so text survives the round trip) becomes its byte; any other character, and every byte of malformed UTF-8,
// becomes "?".
std::string Utf8ToWindows1252(std::string_view text);

} // namespace core
