// The broad phase: candidate pairs appear and disappear exactly as the records' rectangles start and stop
// overlapping (touching counts), filtered by both masks, and never name a destroyed record.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

#include "collisionfixture.h"
#include "sim/collisionrecord.h"

namespace {

using colltest::CollisionTest;
using colltest::TestMesh;
using world::CObj;

class BroadPhaseTest : public CollisionTest {
protected:
    // Records made by the switch, given rectangles directly (no tick), all of the sphere type.
    CObj* Rect(const std::string& name) {
        TestMesh* o = Make<TestMesh>("ctestmesh", "/" + name);
        o->collisionType = sim::colltype::Sphere;
        o->objectFlags |= world::objflag::CollisionOn;
        o->SetCollision(true, true);
        return o;
    }
    static void SetBounds(CObj* o, float cx, float cz, float hx, float hz) {
        sim::RecordOf(*o)->SetBounds(cx, cz, hx, hz);
    }
    // The pairs among the named objects, as "ab ac" (names sorted within and across pairs).
    std::string Pairs(const std::vector<CObj*>& all) {
        std::set<std::string> pairs;
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j)
                if (manager->HasPair(*all[i], *all[j])) {
                    std::string a = all[i]->GetName(), b = all[j]->GetName();
                    pairs.insert(a < b ? a + b : b + a);
                }
        std::string out;
        for (const std::string& p : pairs)
            out += (out.empty() ? "" : " ") + p;
        return out;
    }
};

TEST_F(BroadPhaseTest, PairsFollowTheRectanglesThroughATableOfMoves) {
    CObj* a = Rect("a");
    CObj* b = Rect("b");
    CObj* c = Rect("c");
    CObj* d = Rect("d");
    const std::vector<CObj*> all{a, b, c, d};
    struct Move {
        CObj* object;
        float cx, cz, hx, hz;
        const char* pairs;
    } moves[] = {
        {a, 0, 0, 1, 1, ""},
        {b, 3, 0, 1, 1, ""},                     // a gap of 1
        {b, 2, 0, 1, 1, "ab"},                   // the edges touch exactly
        {b, 2.001f, 0, 1, 1, ""},                // any positive gap separates
        {c, 0, 0, 5, 5, "ac bc"},                // contains both
        {a, 0, 10, 1, 1, "bc"},                  // away along z only
        {d, 2.5f, 0.5f, 0.1f, 0.1f, "bc bd cd"}, // inside b and c
        {a, 2.5f, 0, 0.1f, 3, "ab ac ad bc bd cd"},
        {c, -50, -50, 1, 1, "ab ad bd"}, // far off on both axes at once
        {b, 100, 0, 1, 1, "ad"},
        {d, 2.5f, 3.0f, 0.1f, 0.0f, "ad"}, // a flat rectangle on a's edge
        {d, 2.5f, 3.0001f, 0.1f, 0.0f, ""},
        {c, 2.5f, 0, 0, 0, "ac"}, // a point inside a
    };
    for (const Move& m : moves) {
        SetBounds(m.object, m.cx, m.cz, m.hx, m.hz);
        EXPECT_EQ(Pairs(all), m.pairs) << m.object->GetName() << " to " << m.cx << ", " << m.cz;
    }
}

TEST_F(BroadPhaseTest, MasksMustAcceptEachOtherBothWays) {
    CObj* a = Rect("a");
    CObj* b = Rect("b");
    CObj* p = Rect("p");
    p->collisionType = sim::colltype::Point;
    // a takes b's type, b does not take a's.
    a->collisionType = sim::colltype::Box;
    a->collisionMask = sim::colltype::Sphere;
    b->collisionMask = sim::colltype::Ray;
    SetBounds(a, 0, 0, 1, 1);
    SetBounds(b, 0, 0, 1, 1);
    SetBounds(p, 1, 0, 0, 0); // a point on a's edge
    EXPECT_EQ(Pairs({a, b, p}), "");
    // No default mask holds the point type; once a's does, the point on its edge pairs with it.
    a->collisionMask = sim::colltype::Point;
    p->collisionMask = sim::colltype::Box;
    SetBounds(p, 5, 0, 0, 0);
    SetBounds(p, 1, 0, 0, 0);
    EXPECT_EQ(Pairs({a, b, p}), "ap");
}

TEST_F(BroadPhaseTest, UnlinkingKeepsPairsAndRelinkingAddsNoDuplicate) {
    CObj* a = Rect("a");
    CObj* b = Rect("b");
    SetBounds(a, 0, 0, 1, 1);
    SetBounds(b, 1, 0, 1, 1);
    EXPECT_EQ(manager->PairCount(), 1u);
    a->SetCollision(false, false);
    EXPECT_FALSE(sim::RecordOf(*a)->IsLinked());
    EXPECT_TRUE(manager->HasPair(*a, *b));
    a->SetCollision(true, false);
    SetBounds(a, 0, 0, 1, 1);
    EXPECT_EQ(manager->PairCount(), 1u);
    // While unlinked, moves of others do not meet it.
    a->SetCollision(false, false);
    manager->RemovePair(*a, *b);
    SetBounds(b, 20, 0, 1, 1);
    SetBounds(b, 1, 0, 1, 1);
    EXPECT_EQ(manager->PairCount(), 0u);
}

TEST_F(BroadPhaseTest, ARecordWithoutBoundsHoldsNoPairsAndDestroyingOneRemovesAllOfItsPairs) {
    CObj* a = Rect("a");
    CObj* b = Rect("b");
    CObj* big = Rect("big");
    CObj* unbounded = Rect("u");
    SetBounds(a, 0, 0, 1, 1);
    SetBounds(b, 0.5f, 0, 1, 1);
    SetBounds(big, 0, 0, 100, 100);
    EXPECT_EQ(Pairs({a, b, big, unbounded}), "ab abig bbig");
    Ok("delete /u");
    EXPECT_EQ(manager->PairCount(), 3u);
    // Its pairs go, including the one with the record that contains it entirely.
    Ok("delete /a");
    EXPECT_EQ(Pairs({b, big}), "bbig");
    EXPECT_EQ(manager->PairCount(), 1u);
    // An unlinked record's pairs go with it too.
    b->SetCollision(false, false);
    Ok("delete /b");
    EXPECT_EQ(manager->PairCount(), 0u);
}

TEST_F(BroadPhaseTest, RandomMovesKeepThePairSetEqualToBruteForce) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> place(-100, 100), size(0, 12), jitter(-3, 3);
    const uint16_t types[] = {2, 4, 8, 32};
    std::vector<CObj*> all;
    for (int i = 0; i < 120; ++i) {
        CObj* o = Rect("r" + std::to_string(i));
        o->collisionType = types[random() % 4];
        o->collisionMask = static_cast<uint16_t>(random() & 0x3E);
        all.push_back(o);
    }
    struct Box {
        float cx = 0, cz = 0, hx = 0, hz = 0;
        bool placed = false;
    };
    std::vector<Box> boxes(all.size());
    for (int step = 0; step < 40; ++step) {
        for (size_t i = 0; i < all.size(); ++i) {
            Box& box = boxes[i];
            if (!box.placed || random() % 8 == 0) {
                box = Box{place(random), place(random), size(random), size(random), true};
                // Values on a coarse grid make touching edges common.
                box.cx = std::round(box.cx);
                box.hx = std::round(box.hx);
            } else {
                box.cx += jitter(random);
                box.cz += jitter(random);
            }
            SetBounds(all[i], box.cx, box.cz, box.hx, box.hz);
        }
        size_t expected = 0;
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Box& p = boxes[i];
                const Box& q = boxes[j];
                const bool overlap = std::fabs(p.cx - q.cx) <= p.hx + q.hx && std::fabs(p.cz - q.cz) <= p.hz + q.hz;
                const bool accepted = (all[i]->collisionMask & all[j]->collisionType) != 0 &&
                                      (all[i]->collisionType & all[j]->collisionMask) != 0;
                ASSERT_EQ(manager->HasPair(*all[i], *all[j]), overlap && accepted)
                    << "step " << step << " " << i << " " << j;
                expected += overlap && accepted;
            }
        ASSERT_EQ(manager->PairCount(), expected);
    }
}

// Endpoints that cross much of the list in one move (projectiles, teleports, rectangles that turn inside out
// along an axis) gain and lose exactly the pairs that a check of every two rectangles finds.
TEST_F(BroadPhaseTest, FarMovesKeepThePairSetEqualToBruteForce) {
    struct Box {
        float cx = 0, cz = 0, hx = 0, hz = 0;
    };
    struct Case {
        const char* name;
        // The next rectangle of object i at a step; fast objects are every fourth.
        Box (*next)(const Box& now, size_t i, std::mt19937& random);
    } cases[] = {
        {"rays crossing the field",
         [](const Box& now, size_t i, std::mt19937& random) {
             if (i % 4 != 0)
                 return Box{now.cx + std::uniform_real_distribution<float>(-1, 1)(random), now.cz, now.hx, now.hz};
             // A long thin sweep, as a projectile's segment, jumping 60 to 150 units a step both ways.
             const float step = std::uniform_real_distribution<float>(60, 150)(random);
             const float sign = random() % 2 ? 1.0f : -1.0f;
             float cx = now.cx + sign * step;
             if (cx > 120 || cx < -120)
                 cx -= 2 * sign * step;
             return Box{cx, now.cz - sign * step * 0.5f, step * 0.5f, 0.5f};
         }},
        {"teleports onto a grid",
         [](const Box&, size_t, std::mt19937& random) {
             // Whole numbers make equal endpoints and touching edges common.
             auto whole = [&](int lo, int hi) {
                 return static_cast<float>(lo + static_cast<int>(random() % (hi - lo)));
             };
             return Box{whole(-100, 100), whole(-100, 100), whole(0, 8), whole(0, 8)};
         }},
        {"sweeping from one end to the other",
         [](const Box& now, size_t i, std::mt19937&) {
             // Alternately a point far left and a rectangle over most of the field, so both ends cross everything.
             if (now.hx > 50 || i % 2 != 0)
                 return Box{-110.0f + static_cast<float>(i % 7), now.cz, 0, 2};
             return Box{0, now.cz, 100, 2};
         }},
    };
    const uint16_t types[] = {2, 4, 8, 32};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(777);
        std::uniform_real_distribution<float> place(-100, 100), size(0, 10);
        std::vector<CObj*> all;
        std::vector<Box> boxes;
        for (int i = 0; i < 160; ++i) {
            CObj* o = Rect(std::string(c.name).substr(0, 1) + std::to_string(i));
            o->collisionType = types[random() % 4];
            o->collisionMask = static_cast<uint16_t>(random() & 0x3E);
            all.push_back(o);
            boxes.push_back(Box{place(random), place(random), size(random), size(random)});
            SetBounds(o, boxes.back().cx, boxes.back().cz, boxes.back().hx, boxes.back().hz);
        }
        for (int step = 0; step < 25; ++step) {
            for (size_t i = 0; i < all.size(); ++i) {
                boxes[i] = c.next(boxes[i], i, random);
                SetBounds(all[i], boxes[i].cx, boxes[i].cz, boxes[i].hx, boxes[i].hz);
            }
            size_t expected = 0;
            for (size_t i = 0; i < all.size(); ++i)
                for (size_t j = i + 1; j < all.size(); ++j) {
                    const Box& p = boxes[i];
                    const Box& q = boxes[j];
                    const bool overlap = std::fabs(p.cx - q.cx) <= p.hx + q.hx && std::fabs(p.cz - q.cz) <= p.hz + q.hz;
                    const bool accepted = (all[i]->collisionMask & all[j]->collisionType) != 0 &&
                                          (all[i]->collisionType & all[j]->collisionMask) != 0;
                    ASSERT_EQ(manager->HasPair(*all[i], *all[j]), overlap && accepted)
                        << "step " << step << " " << i << " " << j;
                    expected += overlap && accepted;
                }
            ASSERT_EQ(manager->PairCount(), expected) << "step " << step;
            for (int axis = 0; axis < 2; ++axis) {
                const auto list = manager->BroadPhase().Endpoints(axis);
                for (size_t i = 1; i < list.size(); ++i)
                    ASSERT_TRUE(list[i - 1].value < list[i].value ||
                                (list[i - 1].value == list[i].value && list[i - 1].kind <= list[i].kind))
                        << "step " << step << " axis " << axis << " at " << i;
            }
        }
        for (CObj* o : all)
            Ok("delete /" + o->GetName());
    }
}

// Records come into the lists and leave them in numbers between two passes (the feelers of many new ships, a volley
// of pooled shots, collision switched off and on): the pairs among the linked records are those of a check of every
// two rectangles, and the lists' work grows with the records and those beside them along x, not with every record
// for each one that comes.
TEST_F(BroadPhaseTest, RecordsComingAndGoingInNumbersPairAsBruteForceWithoutAPassEach) {
    struct Box {
        float cx = 0, cz = 0, hx = 0, hz = 0;
    };
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> cell(0, 39);
    std::uniform_real_distribution<float> size(0, 40);
    const auto box = [&] {
        return Box{static_cast<float>(cell(random)) * 25, static_cast<float>(cell(random)) * 25, size(random),
                   size(random)};
    };
    std::vector<CObj*> all;
    std::vector<Box> boxes;
    std::vector<bool> linked;
    for (int i = 0; i < 400; ++i) {
        all.push_back(Rect("n" + std::to_string(i)));
        boxes.push_back(box());
        linked.push_back(true);
        SetBounds(all.back(), boxes.back().cx, boxes.back().cz, boxes.back().hx, boxes.back().hz);
    }
    for (int round = 0; round < 12; ++round) {
        for (size_t i = 0; i < all.size(); ++i) {
            switch (random() % 6) {
            case 0: // off
                all[i]->SetCollision(false, false);
                linked[i] = false;
                break;
            case 1: // on again, elsewhere
                all[i]->SetCollision(true, false);
                linked[i] = true;
                boxes[i] = box();
                SetBounds(all[i], boxes[i].cx, boxes[i].cz, boxes[i].hx, boxes[i].hz);
                break;
            case 2: // off and on again in the same frame, elsewhere
                all[i]->SetCollision(false, false);
                all[i]->SetCollision(true, false);
                linked[i] = true;
                boxes[i] = box();
                SetBounds(all[i], boxes[i].cx, boxes[i].cz, boxes[i].hx, boxes[i].hz);
                [[fallthrough]];
            default:
                if (linked[i]) {
                    boxes[i].cx += static_cast<float>(cell(random) - 20);
                    SetBounds(all[i], boxes[i].cx, boxes[i].cz, boxes[i].hx, boxes[i].hz);
                }
                break;
            }
        }
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                if (!linked[i] || !linked[j])
                    continue;
                const Box& p = boxes[i];
                const Box& q = boxes[j];
                const bool overlap = std::fabs(p.cx - q.cx) <= p.hx + q.hx && std::fabs(p.cz - q.cz) <= p.hz + q.hz;
                ASSERT_EQ(manager->HasPair(*all[i], *all[j]), overlap) << "round " << round << " " << i << " " << j;
            }
        for (int axis = 0; axis < 2; ++axis) {
            const auto list = manager->BroadPhase().Endpoints(axis);
            size_t count = 0;
            for (bool on : linked)
                count += on;
            ASSERT_EQ(list.size(), 2 + 2 * count) << "no dead endpoint stays";
            for (size_t i = 1; i < list.size(); ++i)
                ASSERT_TRUE(list[i - 1].value < list[i].value ||
                            (list[i - 1].value == list[i].value && list[i - 1].kind <= list[i].kind));
        }
    }
    // Records made in one frame over a square field that grows with their number: nine times the records, nine
    // times the work for each one's neighbours along x that are three times as many (a pass over the lists for
    // each record that comes would be 81 times).
    const auto placeAll = [&](int n, const std::string& prefix) {
        const uint64_t before = manager->BroadPhase().EndpointsPassed();
        const int side = static_cast<int>(std::sqrt(n));
        for (int i = 0; i < n; ++i)
            SetBounds(Rect(prefix + std::to_string(i)), static_cast<float>(i % side) * 100 + 50000,
                      static_cast<float>(i / side) * 100, 60, 60);
        manager->PairCount();
        return manager->BroadPhase().EndpointsPassed() - before;
    };
    const uint64_t few = placeAll(500, "f");
    const uint64_t many = placeAll(4500, "m");
    EXPECT_LT(many, 40 * few) << few << " for 500, " << many << " for 4500";
}

TEST_F(BroadPhaseTest, ChangingTypesKeepsOnePairEntry) {
    CObj* a = Rect("a");
    CObj* b = Rect("b");
    SetBounds(a, 0, 0, 1, 1);
    SetBounds(b, 0, 0, 1, 1);
    ASSERT_EQ(manager->PairCount(), 1u);
    // The pair was formed with a first; with the types swapped, the same overlap finds the same entry.
    a->collisionType = sim::colltype::Player;
    b->collisionMask = 0x3E;
    SetBounds(a, 0.5f, 0, 1, 1);
    SetBounds(b, 5, 0, 1, 1);
    SetBounds(b, 0, 0, 1, 1);
    EXPECT_EQ(manager->PairCount(), 1u);
}

TEST_F(BroadPhaseTest, ExitEmptiesThePairsAndTheListsStaySorted) {
    std::vector<CObj*> all;
    for (int i = 0; i < 10; ++i) {
        all.push_back(Rect("o" + std::to_string(i)));
        SetBounds(all.back(), static_cast<float>(i), 0, 2, 2);
    }
    EXPECT_GT(manager->PairCount(), 0u);
    for (int axis = 0; axis < 2; ++axis) {
        const auto list = manager->BroadPhase().Endpoints(axis);
        ASSERT_EQ(list.size(), 2u + 2u * all.size());
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_TRUE(list[i - 1].value < list[i].value ||
                        (list[i - 1].value == list[i].value && list[i - 1].kind <= list[i].kind));
    }
    manager->Exit();
    EXPECT_EQ(manager->PairCount(), 0u);
}

} // namespace
