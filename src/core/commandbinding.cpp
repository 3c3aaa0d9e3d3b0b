#include "core/commandbinding.h"

#include <map>

namespace core::binding {

namespace {

struct Kinds {
    const char* inputs;
    const char* outputs;
    bool anyNumber;
};

// Filled before main by the handlers' own initialisers, read by registrations.
std::map<CommandHandler, Kinds>& Descriptions() {
    static std::map<CommandHandler, Kinds> table;
    return table;
}

// True when the signature's letters `letters` carry the kinds `kinds`: 'n' takes b i f o, 's' takes s, 'v'
// takes 3 or f f f, and a digit N takes N f.
bool LettersCarry(std::string_view letters, std::string_view kinds) {
    if (letters == "v")
        letters = {};
    size_t at = 0;
    for (char kind : kinds) {
        if (at >= letters.size())
            return false;
        const char letter = letters[at];
        if (kind == 'v') {
            if (letter == '3') {
                ++at;
                continue;
            }
            if (letters.substr(at, 3) != "fff")
                return false;
            at += 3;
        } else if (kind >= '1' && kind <= '9') {
            const size_t floats = static_cast<size_t>(kind - '0');
            if (letters.substr(at, floats) != std::string_view("fffffffff", floats))
                return false;
            at += floats;
        } else if (kind == 's') {
            if (letter != 's')
                return false;
            ++at;
        } else {
            if (letter != 'b' && letter != 'i' && letter != 'f' && letter != 'o')
                return false;
            ++at;
        }
    }
    return at == letters.size();
}

} // namespace

bool SignatureFits(std::string_view signature, std::string_view inputs, std::string_view outputs) {
    const size_t colon = signature.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view out = signature.substr(0, colon);
    // A value the method returns may be dropped by a command that gives no result.
    return LettersCarry(signature.substr(colon + 1), inputs) && (out == "v" || LettersCarry(out, outputs));
}

bool Describe(CommandHandler handler, const char* inputs, const char* outputs, bool anyNumber) {
    Descriptions()[handler] = Kinds{inputs, outputs, anyNumber};
    return true;
}

bool DescriptionOf(CommandHandler handler, std::string_view& inputs, std::string_view& outputs) {
    const auto& table = Descriptions();
    auto it = table.find(handler);
    if (it == table.end())
        return false;
    inputs = it->second.inputs;
    outputs = it->second.outputs;
    return true;
}

bool TakesAnyNumber(CommandHandler handler) {
    const auto& table = Descriptions();
    auto it = table.find(handler);
    return it != table.end() && it->second.anyNumber;
}

} // namespace core::binding
