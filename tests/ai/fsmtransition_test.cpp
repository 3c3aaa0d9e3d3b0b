/*
 * Checks how a line of transition conditions becomes a list of condition codes with arguments. The
 * line is split into words, which are parsed behind the transition's own first word; a bad word
 * ends the parse and is reported in a message box. A recording presenter takes the boxes, so the
 * tests can compare the result, the conditions kept and the texts shown.
 */
#include "ai/fsmtransition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/services.h"
#include "fsmfixture.h"

namespace {

using actors::FSMConditionCode;

struct Expected {
    FSMConditionCode code;
    bool hasArgument;
    float argument;
};

// A failing case can still list conditions, as those read before the bad word are kept. The box
// list alone decides whether the parse should succeed.
struct ParseCase {
    const char* line;
    std::vector<Expected> conditions;
    std::vector<std::string> boxes; // empty: the line parses cleanly
};

class ConditionLine : public ::testing::Test {
protected:
    actors::FSMTransition Parse(const std::string& line, bool* ok = nullptr) {
        actors::FSMTransition t;
        // Fills the first place, which ParseConditions passes over; without it the first condition
        // word would stand there.
        t.words.push_back("next");
        for (std::string& w : actors::SplitConditionWords(line))
            t.words.push_back(std::move(w));
        const bool parsed = t.ParseConditions();
        if (ok != nullptr)
            *ok = parsed;
        return t;
    }

    // Declared before the attachment, which is given its address: members are destroyed in reverse
    // order, so the recorder outlives it.
    fsmtest::RecordingBoxes boxes;
    core::ServiceAttachment<app::IMessageBoxPresenter> boxesAttached{app::messageBoxPresenterSlot, &boxes};
};

TEST_F(ConditionLine, StoresEachTokensArgumentInTheFormHostsCompare) {
    const float cos30 = std::cos(30.0f * 0.017453292f);
    // Ranges are stored squared, 800 as 640000, and view angles as a cosine after clamping to 0 to
    // 180 degrees, so 200 gives -1 and -10 gives 1. Health is held within 0 to 100. A hit count
    // below 1 parses cleanly but adds no condition.
    const std::vector<ParseCase> cases = {
        {"time 5", {{FSMConditionCode::Time, true, 5}}, {}},
        {"target_in_range 800", {{FSMConditionCode::TargetInRange, true, 640000}}, {}},
        {"!player_in_range 3", {{FSMConditionCode::NotPlayerInRange, true, 9}}, {}},
        {"inside_view_angle 200", {{FSMConditionCode::InsideViewAngle, true, -1}}, {}},
        {"inside_view_angle -10", {{FSMConditionCode::InsideViewAngle, true, 1}}, {}},
        {"!inside_target_view_angle 30", {{FSMConditionCode::NotInsideTargetViewAngle, true, cos30}}, {}},
        {"healthpoint_equal 150", {{FSMConditionCode::HealthpointEqual, true, 100}}, {}},
        {"!healthpoint_lower_equal -5", {{FSMConditionCode::NotHealthpointLowerEqual, true, 0}}, {}},
        {"waypoint_index_equal 5000", {{FSMConditionCode::WaypointIndexEqual, true, 1000}}, {}},
        {"chance 0.25x", {{FSMConditionCode::Chance, true, 0.25f}}, {}}, // the leading number counts
        {"above abc", {{FSMConditionCode::Above, true, 0}}, {}},         // no number reads as 0
        {"!lsv 3 !above 120.5", {{FSMConditionCode::NotLsv, true, 3}, {FSMConditionCode::NotAbove, true, 120.5f}}, {}},
        {"hit 0", {}, {}},
        {"hit 0.5", {}, {}},
        {"hit 2", {{FSMConditionCode::Hit, true, 2}}, {}},
        {"hit 1.5", {{FSMConditionCode::Hit, true, 1.5f}}, {}},
        {"see_target target_in_range 800 !hit_by_player",
         {{FSMConditionCode::SeeTarget, false, 0},
          {FSMConditionCode::TargetInRange, true, 640000},
          {FSMConditionCode::NotHitByPlayer, false, 0}},
         {}},
        {"see_target ", {{FSMConditionCode::SeeTarget, false, 0}}, {}},
        // Failures keep what was read before the bad word.
        {"", {}, {" missing token for: \n"}},
        {"see_target  target", {{FSMConditionCode::SeeTarget, false, 0}}, {" missing token for: \n"}},
        {"See_target", {}, {" missing token for: See_target\n"}},
        {"time5", {}, {" missing token for: time5\n"}},
        {"target bogus see_target", {{FSMConditionCode::Target, false, 0}}, {" missing token for: bogus\n"}},
        {"see_target time", {{FSMConditionCode::SeeTarget, false, 0}}, {" missing token for: time\n"}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Only the texts are cleared for each case; captions and types pile up for the two checks
        // after the loop.
        boxes.shown.clear();
        bool ok = false;
        actors::FSMTransition t = Parse(c.line, &ok);
        EXPECT_EQ(ok, c.boxes.empty());
        EXPECT_EQ(boxes.shown, c.boxes);
        ASSERT_EQ(t.conditions.size(), c.conditions.size());
        for (size_t i = 0; i < c.conditions.size(); ++i) {
            EXPECT_EQ(t.conditions[i].code, c.conditions[i].code) << i;
            EXPECT_EQ(t.conditions[i].hasArgument, c.conditions[i].hasArgument) << i;
            EXPECT_NEAR(t.conditions[i].argument, c.conditions[i].argument, 1e-5f) << i;
        }
    }
    EXPECT_EQ(boxes.captions.front(), "Varno v5.24");
    EXPECT_EQ(boxes.types.front(), 1);
}

TEST_F(ConditionLine, EveryTokenNamesItsOwnCode) {
    for (size_t i = 0; i < actors::FSMConditionCodeCount; ++i) {
        const auto code = static_cast<FSMConditionCode>(i);
        std::string line(actors::FSMConditionToken(code));
        ASSERT_FALSE(line.empty()) << i;
        // The argument is 2 because "hit" with a number below 1 stores nothing, which would fail
        // the count of one.
        if (actors::FSMConditionArgument(code) != actors::FSMArgument::None)
            line += " 2";
        bool ok = false;
        actors::FSMTransition t = Parse(line, &ok);
        EXPECT_TRUE(ok) << line;
        ASSERT_EQ(t.conditions.size(), 1u) << line;
        EXPECT_EQ(t.conditions[0].code, code) << line;
    }
    EXPECT_TRUE(actors::FSMConditionToken(FSMConditionCode::Unset).empty());
    EXPECT_TRUE(boxes.shown.empty());
}

// What follows the last blank is added only if it is not empty, so "a" with two blanks gives "a"
// and one empty word. An empty line still gives one empty word, and a tab separates nothing.
TEST(ConditionWords, EveryBlankEndsAWordAndOnlyATrailingOneAddsNothing) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(actors::SplitConditionWords("a b"), (Words{"a", "b"}));
    EXPECT_EQ(actors::SplitConditionWords("a  b"), (Words{"a", "", "b"}));
    EXPECT_EQ(actors::SplitConditionWords("a "), (Words{"a"}));
    EXPECT_EQ(actors::SplitConditionWords("a  "), (Words{"a", ""}));
    EXPECT_EQ(actors::SplitConditionWords(" a"), (Words{"", "a"}));
    EXPECT_EQ(actors::SplitConditionWords(""), (Words{""}));
    EXPECT_EQ(actors::SplitConditionWords("a\tb"), (Words{"a\tb"}));
}

} // namespace
