/*
 * Turns the text of a transition's conditions into numeric records that a host can compare
 * directly. A line is split at spaces and each word is looked up in a table of tokens; a token
 * that takes an argument also consumes the next word, which is read as a number and converted.
 * Parsing stops at the first word it cannot read, and the user sees that word in a message box.
 */
#include "ai/fsmtransition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "app/codepage.h"
#include "app/messagebox.h"

namespace actors {
namespace {

struct TokenDef {
    std::string_view token;
    FSMArgument argument;
};

// Indexed by code.
constexpr std::array<TokenDef, FSMConditionCodeCount> Tokens = {{
    {"see_target", FSMArgument::None},
    {"!see_target", FSMArgument::None},
    {"target_in_range", FSMArgument::Range},
    {"!target_in_range", FSMArgument::Range},
    {"time", FSMArgument::Plain},
    {"chance", FSMArgument::Plain},
    {"hit", FSMArgument::Plain},
    {"inside_target_view_angle", FSMArgument::Angle},
    {"!inside_target_view_angle", FSMArgument::Angle},
    {"inside_view_angle", FSMArgument::Angle},
    {"!inside_view_angle", FSMArgument::Angle},
    {"destination_in_range", FSMArgument::Range},
    {"!destination_in_range", FSMArgument::Range},
    {"base_in_range", FSMArgument::Range},
    {"!base_in_range", FSMArgument::Range},
    {"target", FSMArgument::None},
    {"!target", FSMArgument::None},
    {"potential_targets", FSMArgument::None},
    {"!potential_targets", FSMArgument::None},
    {"escort", FSMArgument::None},
    {"!escort", FSMArgument::None},
    {"escort_in_range", FSMArgument::Range},
    {"!escort_in_range", FSMArgument::Range},
    {"potential_escorts", FSMArgument::None},
    {"!potential_escorts", FSMArgument::None},
    {"above", FSMArgument::Plain},
    {"!above", FSMArgument::Plain},
    {"lsv", FSMArgument::Plain},
    {"!lsv", FSMArgument::Plain},
    {"interpolation_done", FSMArgument::None},
    {"!interpolation_done", FSMArgument::None},
    {"destination_obj_in_range", FSMArgument::Range},
    {"!destination_obj_in_range", FSMArgument::Range},
    {"healthpoint_lower_equal", FSMArgument::Percent},
    {"!healthpoint_lower_equal", FSMArgument::Percent},
    {"healthpoint_equal", FSMArgument::Percent},
    {"!healthpoint_equal", FSMArgument::Percent},
    {"waypoint_index_equal", FSMArgument::Index},
    {"!waypoint_index_equal", FSMArgument::Index},
    {"waypoint_in_range", FSMArgument::None},
    {"!waypoint_in_range", FSMArgument::None},
    {"player_in_range", FSMArgument::Range},
    {"!player_in_range", FSMArgument::Range},
    {"target_is_player", FSMArgument::None},
    {"!target_is_player", FSMArgument::None},
    {"hit_by_player", FSMArgument::None},
    {"!hit_by_player", FSMArgument::None},
}};

// The leading decimal number of the word, 0 when it has none.
float ReadNumber(const std::string& word) {
    return static_cast<float>(std::strtod(word.c_str(), nullptr));
}

// Converting once at parse time spares hosts a square root or an arc cosine in every test: a range
// of 800 becomes 640000, and an angle of 60 becomes about 0.5. A cosine falls as its angle grows,
// so a wider view angle is stored as a smaller number.
float Transform(FSMArgument kind, float value) {
    switch (kind) {
    case FSMArgument::Range:
        return value * value;
    case FSMArgument::Angle:
        // Between 0 and 180 degrees the cosine only falls, so the clamp keeps the order of angles
        // intact; 200 is stored like 180, as -1.
        return std::cos(std::clamp(value, 0.0f, 180.0f) * 0.017453292f);
    case FSMArgument::Percent:
        return std::clamp(value, 0.0f, 100.0f);
    case FSMArgument::Index:
        return std::clamp(value, 0.0f, 1000.0f);
    case FSMArgument::None:
    case FSMArgument::Plain:
        break;
    }
    return value;
}

void ShowMissingToken(std::string_view word) {
    std::string text = " missing token for: ";
    text.append(word);
    text += '\n';
    ShowFSMError(text);
}

} // namespace

std::string_view FSMConditionToken(FSMConditionCode code) {
    const auto i = static_cast<size_t>(code);
    // Unset is 47, the size of the table, so it fails this check and gives the empty token.
    return i < Tokens.size() ? Tokens[i].token : std::string_view();
}

FSMArgument FSMConditionArgument(FSMConditionCode code) {
    const auto i = static_cast<size_t>(code);
    return i < Tokens.size() ? Tokens[i].argument : FSMArgument::None;
}

bool FSMTransition::ParseConditions() {
    // Word 0 is the successor's name, so the conditions start at 1.
    for (size_t w = 1; w < words.size(); ++w) {
        const std::string& word = words[w];
        // The match is exact, including case and the leading "!", so an empty word left by a
        // doubled space is unknown too.
        auto found = std::find_if(Tokens.begin(), Tokens.end(), [&](const TokenDef& t) { return t.token == word; });
        // A token whose argument is missing is as unreadable as an unknown word.
        if (found == Tokens.end() || (found->argument != FSMArgument::None && w + 1 >= words.size())) {
            ShowMissingToken(word);
            return false;
        }
        FSMCondition condition;
        // The row number is the code: "target_in_range" is row 2, which is TargetInRange. A row
        // inserted without its enum value would shift the code of every row after it.
        condition.code = static_cast<FSMConditionCode>(found - Tokens.begin());
        if (found->argument != FSMArgument::None) {
            // The increment consumes the number even when the record is dropped just below;
            // otherwise the next round would look it up as a token.
            const float value = ReadNumber(words[++w]);
            // Fewer than one hit is no condition at all.
            if (condition.code == FSMConditionCode::Hit && value < 1.0f)
                continue;
            condition.hasArgument = true;
            condition.argument = Transform(found->argument, value);
        }
        // For the words "attack", "see_target", "target_in_range", "800" the loop stores code 0
        // without an argument, then code 2 with 640000.
        conditions.push_back(condition);
    }
    return true;
}

std::vector<std::string> SplitConditionWords(std::string_view line) {
    std::vector<std::string> pieces;
    size_t start = 0;
    // Each search resumes just past the previous space, so two spaces in a row enclose a piece of
    // length 0.
    for (size_t blank = line.find(' '); blank != std::string_view::npos; blank = line.find(' ', start)) {
        pieces.emplace_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    // For "time 5 " start has reached the length, so no empty last word is added. An empty line
    // still gives one empty word, which the parser then reports as unknown.
    if (start < line.size() || pieces.empty())
        pieces.emplace_back(line.substr(start));
    return pieces;
}

void ShowFSMError(std::string_view text) {
    // Script text is UTF-8; the message box speaks Windows-1252.
    app::ShowMessage(0, app::Utf8ToWindows1252(text), 1, app::CMessageBox::DefaultCaption);
}

} // namespace actors
