/*
 * Converts text between the two encodings one character at a time, by way of a Unicode code point.
 * Both directions share one 32-entry table for bytes 0x80 to 0x9F: decoding indexes it, encoding
 * searches it. Neither reports an error.
 */
#include "core/codepage.h"

#include <cstdint>

namespace core {
namespace {

// Where Latin-1 has its C1 controls (0x80..0x9F), Windows-1252 has these; 0 marks the unassigned places.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Three bytes are enough because the callers' largest code point is 0x2122 from the table; a value
// above 0xFFFF would be encoded wrongly. 0x20AC becomes E2 82 AC.
void AppendUtf8CodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Goes through uint8_t because char may be signed, and 0x80 would otherwise widen to a
        // huge value.
        uint32_t byte = static_cast<uint8_t>(c);
        uint32_t cp = byte;
        if (byte >= 0x80 && byte < 0xA0 && kWindows1252High[byte - 0x80] != 0)
            cp = kWindows1252High[byte - 0x80];
        AppendUtf8CodePoint(out, cp);
    }
    return out;
}

std::string Utf8ToWindows1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        uint32_t cp = 0;
        size_t length = 0;
        if (lead < 0x80) {
            cp = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1Fu;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0Fu;
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07u;
            length = 4;
        }
        // A length of 0 means a stray continuation byte or an impossible lead. The bounds test
        // comes before the loop so that text[i + k] stays inside the view.
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<uint8_t>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        // Overlong forms are malformed too.
        if (valid && ((length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000)))
            valid = false;
        // Skips one byte only, so the next is examined afresh: E2 41 gives "?A".
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        i += length;
        char byte = '?';
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            byte = static_cast<char>(cp);
        } else if (cp >= 0x80 && cp < 0xA0) {
            if (kWindows1252High[cp - 0x80] == 0)
                byte = static_cast<char>(cp); // an unassigned byte, kept by its Latin-1 code point
        } else {
            // Code points here are above 0xFF, so the table's zeros cannot match. 0x2122 sits at
            // index 25 and becomes 0x99.
            for (uint32_t k = 0; k < 32; ++k)
                if (kWindows1252High[k] == cp)
                    byte = static_cast<char>(0x80 + k);
        }
        out += byte;
    }
    return out;
}

} // namespace core
