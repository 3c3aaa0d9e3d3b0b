// The QAN reader: a whole file becomes its set name and blocks with their samples; anything wrong, cut short or
// able to name objects outside its set is refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/qanfile.h"
#include "support/qanwriter.h"

namespace {

using testsupport::QanWriterBlock;
using testsupport::WriteQan;

// Gives a block with all four sample lists filled. In each row the first number is the sample's
// time and the rest are its values: three for position, four for rotation, one for scale and for
// visibility. The tests below check or overwrite these rows by index, so changing a number or a
// row count here means changing them too.
QanWriterBlock FullBlock(const std::string& target) {
    QanWriterBlock b;
    b.target = target;
    b.position = {{0, 1, 2, 3}, {1.5f, 4, 5, 6}};
    b.rotation = {{0, 0, 0, 0, 1}, {2, 0, 1, 0, 0}};
    b.scale = {{0, 1}, {1, 2}, {3, 0.5f}};
    // The last row's 7 is there to show that the reader turns a non-zero byte into exactly 1
    // instead of passing it through.
    b.visibility = {{0, 1}, {0.5f, 0}, {1, 7}};
    return b;
}

TEST(QanFile, ReadsTheSetAndEveryBlockInOrder) {
    QanWriterBlock empty;
    empty.target = "../rudder";
    const std::vector<uint8_t> bytes = WriteQan("doors", {FullBlock("hatch"), empty});
    sim::QanFile file;
    std::string error;
    // An assertion that ends the test, because the code below indexes the blocks and would run
    // past an empty vector after a failed read.
    ASSERT_TRUE(sim::ParseQan(bytes, false, file, error)) << error;
    EXPECT_EQ(file.setName, "doors");
    ASSERT_EQ(file.blocks.size(), 2u);

    const sim::QanBlock& b = file.blocks[0];
    EXPECT_EQ(b.target, "hatch");
    // Each of the four lists may be absent, so their presence is settled before any is
    // dereferenced.
    ASSERT_TRUE(b.position && b.rotation && b.scale && b.visibility);
    ASSERT_EQ(b.position->Count(), 2u);
    EXPECT_EQ(b.position->ValueCount(), 3);
    EXPECT_EQ(b.position->Time(1), 1.5f);
    // Value indices do not count the time: row {1.5, 4, 5, 6} has time 1.5 and values 4, 5, 6, so
    // index 2 is 6.
    EXPECT_EQ(b.position->Value(1, 2), 6);
    ASSERT_EQ(b.rotation->Count(), 2u);
    EXPECT_EQ(b.rotation->Value(1, 1), 1);
    EXPECT_EQ(b.rotation->Value(1, 3), 0);
    ASSERT_EQ(b.scale->Count(), 3u);
    EXPECT_EQ(b.scale->Value(2, 0), 0.5f);
    ASSERT_EQ(b.visibility->Count(), 3u);
    EXPECT_EQ(b.visibility->Word(0, 0), 1u);
    EXPECT_EQ(b.visibility->Word(1, 0), 0u);
    EXPECT_EQ(b.visibility->Word(2, 0), 1u); // any non-zero byte is visible
    // The block is the sole holder once reading is done; a higher count would mean a reference
    // left over from parsing, and the list would never be freed.
    EXPECT_EQ(b.position->RefCount(), 1);

    // All four flags clear: a block without samples; its target path is kept as it is.
    EXPECT_EQ(file.blocks[1].target, "../rudder");
    EXPECT_FALSE(file.blocks[1].position || file.blocks[1].rotation || file.blocks[1].scale ||
                 file.blocks[1].visibility);
}

TEST(QanFile, RefusesBadFilesWithTheirMessages) {
    // Writes a file that differs from a good one only by what the change touches, so the expected
    // message can come from that one fault. Changes take their arguments by reference and may name
    // just the one they alter.
    auto with = [](auto change) {
        QanWriterBlock b = FullBlock("hatch");
        std::string set = "doors";
        uint32_t version = 256;
        uint32_t count = UINT32_MAX;
        change(b, set, version, count);
        return WriteQan(set, {b}, version, count);
    };
    // The two bad numbers go to different places: NaN into a sample's time, infinity into a
    // sample's value, so both kinds of field are covered.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"header id",
         [&] {
             auto v = with([](auto&...) {});
             // The header id is not among the things a change can reach, so its fourth byte is
             // overwritten in the finished bytes.
             v[3] = 'X';
             return v;
         }(),
         sim::qanerror::HeaderId},
        {"version 257", with([](auto&, auto&, uint32_t& v, auto&) { v = 257; }), sim::qanerror::Version},
        {"no blocks", with([](auto&, auto&, auto&, uint32_t& c) { c = 0; }), sim::qanerror::NoBlocks},
        {"more blocks than present", with([](auto&, auto&, auto&, uint32_t& c) { c = 2; }), sim::qanerror::Truncated},
        {"anim id", with([](QanWriterBlock& b, auto&...) { b.animId = "ANIX"; }), sim::qanerror::AnimBlockId},
        {"position id", with([](QanWriterBlock& b, auto&...) { b.ids[0] = "ROTS"; }), sim::qanerror::PosBlockId},
        {"rotation id", with([](QanWriterBlock& b, auto&...) { b.ids[1] = "POSS"; }), sim::qanerror::RotBlockId},
        {"scale id", with([](QanWriterBlock& b, auto&...) { b.ids[2] = "VISS"; }), sim::qanerror::SclBlockId},
        {"visibility id", with([](QanWriterBlock& b, auto&...) { b.ids[3] = "SCLS"; }), sim::qanerror::VisBlockId},
        {"count beyond the file", with([](QanWriterBlock& b, auto&...) { b.counts[3] = 0x40000000; }),
         sim::qanerror::Truncated},
        {"huge count", with([](QanWriterBlock& b, auto&...) { b.counts[0] = 0xFFFFFFFF - 1; }),
         sim::qanerror::Truncated},
        {"NaN time", with([&](QanWriterBlock& b, auto&...) { b.scale[1][0] = nan; }), sim::qanerror::BadNumber},
        {"infinite value", with([&](QanWriterBlock& b, auto&...) { b.position[0][2] = inf; }),
         sim::qanerror::BadNumber},
        {"empty set name", with([](auto&, std::string& s, auto&...) { s = ""; }), sim::qanerror::SetName},
        {"set name ..", with([](auto&, std::string& s, auto&...) { s = ".."; }), sim::qanerror::SetName},
        {"set name .", with([](auto&, std::string& s, auto&...) { s = "."; }), sim::qanerror::SetName},
        {"set name with /", with([](auto&, std::string& s, auto&...) { s = "../sys"; }), sim::qanerror::SetName},
        {"set name with \\", with([](auto&, std::string& s, auto&...) { s = "a\\b"; }), sim::qanerror::SetName},
        {"set name too long", with([](auto&, std::string& s, auto&...) { s = std::string(260, 'a'); }),
         sim::qanerror::Truncated},
    };
    for (const Case& c : cases) {
        sim::QanFile file;
        std::string error;
        EXPECT_FALSE(sim::ParseQan(c.bytes, false, file, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // This holds for late faults too: with a bad visibility id, the set name and three lists
        // come earlier in the block, yet nothing of them may remain in the result.
        EXPECT_TRUE(file.blocks.empty() && file.setName.empty()) << c.name;
    }

    // 259 characters is the longest name.
    sim::QanFile file;
    std::string error;
    EXPECT_TRUE(sim::ParseQan(WriteQan(std::string(259, 'a'), {FullBlock("x")}), false, file, error)) << error;
}

TEST(QanFile, EveryCutOfAGoodFileIsRefused) {
    const std::vector<uint8_t> bytes = WriteQan("doors", {FullBlock("hatch"), FullBlock("../rudder")});
    // Starts at 0, an empty input, and stops one byte short of the whole file, which is valid.
    // With two blocks, one cut falls exactly after the first; that must fail as well.
    for (size_t size = 0; size < bytes.size(); ++size) {
        sim::QanFile file;
        std::string error;
        EXPECT_FALSE(sim::ParseQan(std::span(bytes.data(), size), false, file, error)) << size;
        EXPECT_FALSE(error.empty()) << size;
    }
}

TEST(QanFile, SplineNamesMustNameOneTemplateOfTheSetEach) {
    struct Case {
        std::vector<std::string> names;
        bool ok;
    } cases[] = {
        {{"path_a", "path_b"}, true},      {{"path_a", "path_a"}, false}, {{""}, false}, {{".."}, false},
        {{"../../sys/objanimmgr"}, false}, {{"sub/path"}, false},
    };
    // Each row is read twice from the same bytes, first as a spline file and then as an object
    // animation file, so the flag alone decides whether the names matter.
    for (const Case& c : cases) {
        std::vector<QanWriterBlock> blocks;
        for (const std::string& name : c.names)
            blocks.push_back(FullBlock(name));
        const std::vector<uint8_t> bytes = WriteQan("paths", blocks);
        sim::QanFile file;
        std::string error;
        EXPECT_EQ(sim::ParseQan(bytes, true, file, error), c.ok) << c.names.front();
        if (!c.ok) {
            // Duplicate, empty, parent and nested names share one message.
            EXPECT_EQ(error, sim::qanerror::SplineName);
        }
        // Object animation files keep such paths: they name targets relative to an object.
        EXPECT_TRUE(sim::ParseQan(bytes, false, file, error)) << c.names.front();
    }
}

} // namespace
