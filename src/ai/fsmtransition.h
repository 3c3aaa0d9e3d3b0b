#pragma once
// The transitions of a state machine's states and the condition words they are written in.
//
// A transition is written as a successor state's name and a line of condition words ("see_target
// target_in_range 800"). The parser turns the words into condition records whose arguments are already in the
// form hosts compare against (ranges squared, view angles as cosines, percentages and indices clamped), so a
// host never reads the words. The state machine only stores the records: the host controller (the AI pilot,
// the gun turret) tests them against its own actor (fsmhost.h).
//
// Each fault in a condition line raises its own modal message box, so a level designer meets every mistake where
// it is made instead of a transition that quietly never fires. Game thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace actors {

// The condition tokens. Each positive token is followed by its "!" form, except "time", "chance" and "hit".
enum class FSMConditionCode : uint8_t {
    SeeTarget = 0,
    NotSeeTarget = 1,
    TargetInRange = 2,
    NotTargetInRange = 3,
    Time = 4,
    Chance = 5,
    Hit = 6,
    InsideTargetViewAngle = 7,
    NotInsideTargetViewAngle = 8,
    InsideViewAngle = 9,
    NotInsideViewAngle = 10,
    DestinationInRange = 11,
    NotDestinationInRange = 12,
    BaseInRange = 13,
    NotBaseInRange = 14,
    Target = 15,
    NotTarget = 16,
    PotentialTargets = 17,
    NotPotentialTargets = 18,
    Escort = 19,
    NotEscort = 20,
    EscortInRange = 21,
    NotEscortInRange = 22,
    PotentialEscorts = 23,
    NotPotentialEscorts = 24,
    Above = 25,
    NotAbove = 26,
    Lsv = 27,
    NotLsv = 28,
    InterpolationDone = 29,
    NotInterpolationDone = 30,
    DestinationObjInRange = 31,
    NotDestinationObjInRange = 32,
    HealthpointLowerEqual = 33,
    NotHealthpointLowerEqual = 34,
    HealthpointEqual = 35,
    NotHealthpointEqual = 36,
    WaypointIndexEqual = 37,
    NotWaypointIndexEqual = 38,
    WaypointInRange = 39,
    NotWaypointInRange = 40,
    PlayerInRange = 41,
    NotPlayerInRange = 42,
    TargetIsPlayer = 43,
    NotTargetIsPlayer = 44,
    HitByPlayer = 45,
    NotHitByPlayer = 46,
    Unset = 47, // a record the parser has not filled
};

constexpr size_t FSMConditionCodeCount = 47;

// How a token's argument word is read and stored.
enum class FSMArgument : uint8_t {
    None,
    Plain,   // as written: seconds, probability, height, state variable number, hit count
    Range,   // a distance, stored squared
    Angle,   // degrees clamped to 0 ... 180, stored as the cosine
    Percent, // clamped to 0 ... 100
    Index,   // clamped to 0 ... 1000
};

// The token of a code ("see_target", "!see_target", ...); empty for Unset.
std::string_view FSMConditionToken(FSMConditionCode code);
FSMArgument FSMConditionArgument(FSMConditionCode code);

struct FSMCondition {
    FSMConditionCode code = FSMConditionCode::Unset;
    bool hasArgument = false;
    float argument = 0.0f; // already transformed (squared, cosine, clamped)
};

struct FSMTransition {
    static constexpr uint8_t Unresolved = 255;

    // The successor's name, then the condition words; freed once the machine has collected its states.
    std::vector<std::string> words;
    std::vector<FSMCondition> conditions;
    // Index into the owning machine's state table; Unresolved until the machine resolves the name.
    uint8_t successor = Unresolved;

    // Turns the condition words (every word after the first) into condition records, in order. An unknown word
    // shows its message box and ends the parse with false; the conditions read before it stay. A token that
    // takes an argument but is the last word counts as an unknown word.
    bool ParseConditions();
};

// Each space separates on its own, so a doubled space yields an empty word. A trailing space adds nothing, and a
// line with no space at all comes back whole as one word, even when that line is empty.
std::vector<std::string> SplitConditionWords(std::string_view line);

// Shows a message about a state machine's script data in the message box (caption "Varno v5.24", OK) and waits.
void ShowFSMError(std::string_view text);

} // namespace actors
