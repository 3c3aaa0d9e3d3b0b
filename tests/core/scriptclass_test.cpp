// Script classes declared with RegisterScriptClass and commands bound to members: what a script sees is what
// a hand-written handler would give, and a table that cannot work stops at registration.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/base.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/scriptclass.h"
#include "support/kernelfixture.h"

namespace {

// Bound through "v:i" and "i:v", so a script passes the mode as its integer: setmode 2 stores Flee
// and getmode gives 2.
enum class Mode { Idle = 0, Attack = 1, Flee = 2 };

// A plain struct held inside Gadget, not a script object itself. The Armed bindings reach its
// members through the pointer that ArmedSettings returns.
struct Settings {
    float range = 0;
    // Only a positive step widens the range.
    bool Widen(float by) {
        // Zero is refused along with negative steps, and the return comes before the addition, so
        // a refused call leaves range as it was.
        if (by <= 0)
            return false;
        range += by;
        return true;
    }
};

// The object most bindings are tried on. Its fields are private, yet the table can name them
// because Commands is a member of the class.
class Gadget : public core::CBase {
public:
    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

    // With size 3, "scaled 2 1" gives 3 * 2 + 1 = 7. The offset must arrive second, or the result
    // changes.
    float Scaled(float factor, int32_t offset) const { return size * factor + static_cast<float>(offset); }
    void Reset() { size = 0; }
    const std::string& Label() const { return label; }
    math::Vec2 Blend() const { return {inSeconds, outSeconds}; }
    // Doubling when fast is set shows that the bool arrived along with the vector: {1 1 1} with 1
    // is stored as 2 2 2.
    void Aim(const math::Vec3& at, bool fast) { aim = fast ? math::Vec3{at.x * 2, at.y * 2, at.z * 2} : at; }
    // Writes each parameter into one label separated by bars, so a value that is swapped, dropped
    // or converted wrongly shows in the text. std::to_string gives the delay six decimals, as in
    // 0.250000.
    void Post(std::string_view title, int32_t slot, const std::string& body, bool loud, float delay) {
        label = std::string(title) + "|" + std::to_string(slot) + "|" + body + (loud ? "|loud|" : "|quiet|") +
                std::to_string(delay);
    }
    // Gives each component its own decimal place, so a wrong order changes the result: 1 2 3 4
    // becomes 1 + 20 + 300 + 4000 = 4321.
    float Spin(const math::Quat& q) { return q.x + q.y * 10 + q.z * 100 + q.w * 1000; }
    // Takes an int followed by an array that the signature spreads over three reals. For 2 and 1 2
    // 3 it gives 2 * (1 + 20 + 300) = 642.
    float Weighted(int32_t scale, const std::array<float, 3>& w) const {
        return static_cast<float>(scale) * (w[0] + w[1] * 10 + w[2] * 100);
    }
    const math::Vec3& Aimed() const { return aim; }
    // Arms the gadget when the word is "arm"; anything else leaves it as it was.
    bool ArmWith(const std::string& word, int32_t newCount) {
        if (word != "arm")
            return false;
        armed = true;
        count = newCount;
        return true;
    }
    // Returns a new string by value, where Label returns a reference, so text results are tried
    // with both kinds of return.
    std::string Caption(std::string_view prefix) const { return std::string(prefix) + label; }

    // Only while armed does the gadget hand out its settings; otherwise the command fails.
    static Settings* ArmedSettings(core::CBase* o, core::CCommandPrototype* p) {
        // The cast is unchecked. It holds because the bindings that use this function stand in
        // Gadget's own table, which is registered for the class that makes Gadgets.
        auto* g = static_cast<Gadget*>(o);
        // The text given to FailFor becomes the end of the script's error, and the null pointer
        // keeps the bound member from being touched.
        if (!g->armed) {
            p->FailFor(o, "not armed.");
            return nullptr;
        }
        return &g->settings;
    }

private:
    // Starts at 1 rather than 0, so the first getsize shows a value that came from the object.
    float size = 1;
    // Starts at 0, which lies below the bounds of setcount and setcountf, so a count still at 0
    // shows that no command has written it.
    int32_t count = 0;
    bool armed = false;
    Mode mode = Mode::Idle;
    math::Vec3 aim{};
    std::string label;
    Settings settings;
    math::Vec2 extent{};
    math::Quat turn{};
    std::array<int32_t, 3> slots{};
    math::Vec3 marks[2]{};
    float inSeconds = 0, outSeconds = 0;
};

// Milliseconds as seconds.
struct MsToSeconds {
    // The product is a float, so 1500 becomes the nearest float above 1.5, which a script reads as
    // 1.5000001192092896, while 250 gives exactly 0.25.
    static float Apply(float ms) { return ms * 0.001f; }
};

// Each row holds the script name, the signature, a four-character code, the handler and the usage
// text. A signature lists the results before the colon and the arguments after it, with v for
// none; f is a real, i an int, b a bool, s a string and 3 a vector taken as one value. Rules after
// a bound method apply to its parameters by position, and a Fixed parameter takes no script
// argument.
core::CommandTable Gadget::Commands() {
    using Armed = core::On<&Gadget::ArmedSettings>;
    // Static, so the rows outlive the call whatever the returned table keeps of them.
    static const core::CommandDef rows[] = {
        {"setsize", "v:f", "SSIZ", core::Set<&Gadget::size>, "setsize 'real'"},
        {"getsize", "f:v", "GSIZ", core::Get<&Gadget::size>, "'real' getsize"},
        {"setsizei", "v:i", "SSZI", core::Set<&Gadget::size>, "setsizei 'int'"},
        {"setcount", "v:i", "SCNT", core::Set<&Gadget::count, core::Clamp<1, 50>>, "setcount 'int' [1-50]"},
        {"setcountf", "v:f", "SCNF", core::Set<&Gadget::count, core::AtLeast<3>>, "setcountf 'real'"},
        {"getcount", "i:v", "GCNT", core::Get<&Gadget::count>, "'int' getcount"},
        {"setarmed", "v:b", "SARM", core::Set<&Gadget::armed>, "setarmed 'bool'"},
        {"isarmed", "b:v", "ISAR", core::Get<&Gadget::armed>, "'bool' isarmed"},
        {"setmode", "v:i", "SMOD", core::Set<&Gadget::mode>, "setmode 'int'"},
        {"getmode", "i:v", "GMOD", core::Get<&Gadget::mode>, "'int' getmode"},
        {"setaim", "v:fff", "SAIM", core::Set<&Gadget::aim>, "setaim x y z"},
        {"setaimv", "v:3", "SAMV", core::Set<&Gadget::aim>, "setaimv 'vector'"},
        {"getaim", "3:v", "GAIM", core::Get<&Gadget::aim>, "'vector' getaim"},
        {"aim", "v:3b", "AIM ", core::Call<&Gadget::Aim>, "aim 'vector' 'bool'"},
        {"aimxyz", "v:fffb", "AIMX", core::Call<&Gadget::Aim>, "aimxyz x y z 'bool'"},
        {"setlabel", "v:s", "SLBL", core::Set<&Gadget::label, core::Text>, "setlabel 'string'"},
        {"getlabel", "s:v", "GLBL", core::Get<&Gadget::label, core::Text>, "'string' getlabel"},
        {"rawlabel", "s:v", "RLBL", core::Call<&Gadget::Label>, "'string' rawlabel"},
        {"setboth", "v:fi", "SBTH", core::SetAll<&Gadget::size, &Gadget::count>, "setboth 'real' 'int'"},
        {"scaled", "f:fi", "SCLD", core::Call<&Gadget::Scaled>, "'real' scaled 'real' 'int'"},
        {"scaledquiet", "v:fi", "SCLQ", core::Call<&Gadget::Scaled>, "scaledquiet 'real' 'int'"},
        {"reset", "v:v", "RSET", core::Call<&Gadget::Reset>, "reset"},
        {"setrange", "v:f", "SRNG", Armed::Set<&Settings::range>, "setrange 'real'"},
        {"getrange", "f:v", "GRNG", Armed::Get<&Settings::range>, "'real' getrange"},
        {"post", "v:sisbi", "POST",
         core::Call<&Gadget::Post, core::Text, core::AsIs, core::Text, core::AsIs, MsToSeconds>,
         "post 'string' 'int' 'string' 'bool' 'int'"},
        {"postraw", "v:sisf", "PSTR", core::Call<&Gadget::Post, core::AsIs, core::AsIs, core::AsIs, core::Fixed<true>>,
         "postraw 'string' 'int' 'string' 'real'"},
        {"postfixed", "v:s", "PSTF",
         core::Call<&Gadget::Post, core::AsIs, core::Fixed<7>, core::Fixed<>, core::Fixed<false>, core::Fixed<2>>,
         "postfixed 'string'"},
        {"setextent", "v:ff", "SEXT", core::Set<&Gadget::extent>, "setextent x y"},
        {"getextent", "ff:v", "GEXT", core::Get<&Gadget::extent>, "x y getextent"},
        {"setextentx", "v:f", "SEXX", core::Set<core::Part<&Gadget::extent, &math::Vec2::x>>, "setextentx x"},
        {"getextenty", "f:v", "GEXY", core::Get<core::Part<&Gadget::extent, &math::Vec2::y>>, "'real' getextenty"},
        {"setturn", "v:ffff", "STRN", core::Set<&Gadget::turn>, "setturn x y z w"},
        {"getturn", "ffff:v", "GTRN", core::Get<&Gadget::turn>, "x y z w getturn"},
        {"spin", "f:ffff", "SPIN", core::Call<&Gadget::Spin>, "'real' spin x y z w"},
        {"weighted", "f:ifff", "WGHT", core::Call<&Gadget::Weighted>, "'real' weighted 'int' a b c"},
        {"aimed", "fff:v", "AIMD", core::Call<&Gadget::Aimed>, "x y z aimed"},
        {"setslot1", "v:i", "SSL1", core::Set<core::Item<&Gadget::slots, 1>, core::Clamp<0, 9>>, "setslot1 'int'"},
        {"getslot1", "i:v", "GSL1", core::Get<core::Item<&Gadget::slots, 1>>, "'int' getslot1"},
        {"setmarks", "v:3fff", "SMRK", core::SetAll<core::Item<&Gadget::marks, 0>, core::Item<&Gadget::marks, 1>>,
         "setmarks 'vector' x y z"},
        {"getmark1", "3:v", "GMK1", core::Get<core::Item<&Gadget::marks, 1>>, "'vector' getmark1"},
        {"setblend", "v:ii", "SBLD",
         core::SetAll<core::Via<&Gadget::inSeconds, MsToSeconds>, core::Via<&Gadget::outSeconds, MsToSeconds>>,
         "setblend 'int' 'int'"},
        {"setsizelabel", "v:fs", "SSZL", core::SetAll<&Gadget::size, core::Via<&Gadget::label, core::Text>>,
         "setsizelabel 'real' 'string'"},
        {"getblend", "ff:v", "GBLD", core::Call<&Gadget::Blend>, "in out getblend"},
        {"labeltext", "s:v", "LBTX", core::CallText<&Gadget::Label>, "'string' labeltext"},
        {"caption", "s:s", "CAPT", core::CallText<&Gadget::Caption, core::Text>, "'string' caption 'string'"},
        {"captionraw", "s:s", "CAPR", core::Call<&Gadget::Caption>, "'string' captionraw 'string'"},
        {"armwith", "v:si", "ARMW", core::Try<&Gadget::ArmWith>, "armwith 'string' 'int'"},
        {"armseven", "v:s", "ARM7", core::Try<&Gadget::ArmWith, core::AsIs, core::Fixed<7>>, "armseven 'string'"},
        {"widen", "v:f", "WIDN", Armed::Try<&Settings::Widen>, "widen 'real'"},
    };
    return rows;
}

// A child class with commands of its own and an abstract parent with none.
class Base : public core::CBase {
public:
    static inline core::CClassDescriptor* Descriptor = nullptr;
    // Being pure virtual, this leaves Base without objects of its own, which matches the abstract
    // class name it is registered under.
    virtual int Kind() const = 0;
};
class Child : public Base {
public:
    // Must be declared again here: without it Child::Descriptor would name Base's variable, and
    // the two classes would share one descriptor.
    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands() {
        static const core::CommandDef rows[] = {
            {"kind", "i:v", "KIND", core::Call<&Child::Kind>, "'int' kind"},
        };
        return rows;
    }
    // A second table, so that registration with more than one table is covered.
    static core::CommandTable MoreCommands() {
        static const core::CommandDef rows[] = {
            {"two", "i:v", "TWO ", core::Call<&Child::Two>, "'int' two"},
        };
        return rows;
    }
    int Kind() const override { return 7; }
    int Two() const { return 2; }
};

class ScriptClassTest : public testsupport::KernelTest {
protected:
    // The classes are registered before the base SetUp runs, and the tests then find them through
    // objects(). Keep this order when adding a class.
    void SetUp() override {
        // Listed names the core alone leaves as placeholders: "cctrl2" is abstract under "cbase", "chealthctrl2"
        // and "cglowctrl2" sit under it.
        core::RegisterScriptClass<Base>("cctrl2");
        // No parent is passed: it comes from the list for the name, and the first test checks it
        // against Base's descriptor.
        core::RegisterScriptClass<Child>("chealthctrl2", {Child::Commands(), Child::MoreCommands()});
        // The C++ base and the script parent need not agree: Gadget derives straight from CBase,
        // while its listed parent is "cctrl2".
        core::RegisterScriptClass<Gadget>("cglowctrl2", {Gadget::Commands()});
        KernelTest::SetUp();
    }
};

TEST_F(ScriptClassTest, RegistrationStoresTheDescriptorSetsTheListedParentAndMakesObjectsOfTheClass) {
    // An assertion that ends the test, because the next lines read through this pointer.
    ASSERT_NE(Child::Descriptor, nullptr);
    EXPECT_EQ(Child::Descriptor->Name(), "chealthctrl2");
    EXPECT_EQ(Child::Descriptor->Parent(), Base::Descriptor);
    EXPECT_EQ(Base::Descriptor->Parent(), objects().GetClass("cbase"));
    Ok("create chealthctrl2 /c");
    core::CBase* made = objects().Lookup("/c");
    // The cast succeeds only if the factory made a real Child. It also ends the test on null,
    // since made is read through next.
    ASSERT_NE(dynamic_cast<Child*>(made), nullptr);
    EXPECT_EQ(made->GetClassDescriptor(), Child::Descriptor);
    // The tables in the order given, after the inherited ones.
    EXPECT_EQ(Ok("/c.kind"), "7");
    EXPECT_EQ(Ok("/c.two"), "2");
    // The list calls "cctrl2" abstract: no objects of it.
    EXPECT_FALSE(kernel->Eval("create cctrl2 /b", nullptr));
    // A refused create must leave nothing behind under the name it was asked for.
    EXPECT_EQ(objects().Lookup("/b"), nullptr);
}

// Runs the rows on one object, so a row sees what earlier rows stored. The call "scaled 2 1" gives
// 7.0 only because setboth left size at 3; a new or moved row can change later results.
TEST_F(ScriptClassTest, BoundCommandsReadAndWriteAsTheSignatureGivesThem) {
    Ok("create cglowctrl2 /g");
    // The bounds show in the count rows: 99 is cut to 50 and -3 raised to 1 by Clamp<1, 50>, 1.9
    // is raised to 3 by AtLeast<3>, and 7.9 loses its fraction and becomes 7. The call scaledquiet
    // has v as its result, so the computed value is dropped and the script gets empty text. The
    // last row counts 4 because the accented letter is a single byte in the stored label.
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"/g.getsize", "1.0"},
        {"/g.setsize 2.5; /g.getsize", "2.5"},
        {"/g.setsizei 4; /g.getsize", "4.0"},
        {"/g.setcount 99; /g.getcount", "50"},
        {"/g.setcount -3; /g.getcount", "1"},
        {"/g.setcountf 1.9; /g.getcount", "3"},
        {"/g.setcountf 7.9; /g.getcount", "7"},
        {"/g.setarmed yes; /g.isarmed", "1"},
        {"/g.setmode 2; /g.getmode", "2"},
        {"/g.setaim 1 2 3; /g.getaim", "1 2 3"},
        {"/g.setaimv {4 5 6}; /g.getaim", "4 5 6"},
        {"/g.aim {1 1 1} 1; /g.getaim", "2 2 2"},
        {"/g.aimxyz 1 0 -1 0; /g.getaim", "1 0 -1"},
        {"/g.setboth 3 4; list [/g.getsize] [/g.getcount]", "3.0 4"},
        {"/g.scaled 2 1", "7.0"},
        {"/g.scaledquiet 2 1", ""},
        {"/g.reset; /g.getsize", "0.0"},
        // Text is kept in the game's code page and handed back as the script wrote it.
        {"/g.setlabel \"caf\\u00e9\"; /g.getlabel", "caf\xc3\xa9"},
        {"string length [/g.rawlabel]", "4"},
    };
    // The call is added to the message so that a failure names its row; the loop goes on after it.
    for (const auto& c : cases)
        EXPECT_EQ(Ok(c.call), c.result) << c.call;
}

// Covers the wider bindings: rules for single parameters, constants, parts of a field, array
// items, and several fields set by one command. Rows share one object here too, so setextentx 4
// still shows the -2.0 that the row before stored.
TEST_F(ScriptClassTest, BoundCommandsTakeTextPlacesAndConstantsAsTheirRulesSay) {
    Ok("create cglowctrl2 /g");
    // In postraw the fourth rule fixes loud to true, and the fifth parameter, left without a rule,
    // takes the script's 0.5 unchanged. In postfixed the script gives the title alone: the slot is
    // 7, the body is empty, loud is false and the delay is 2. For setslot1, Clamp<0, 9> cuts 12 to
    // 9. The setmarks row mixes both ways to pass a vector, one as a single value and the next as
    // three reals. A vector returned as three reals prints 1.0 2.0 3.0, where getaim's single
    // value prints 1 2 3.
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        // Text parameters go in the game's code page; the others as given, a rule per parameter.
        {"/g.post \"\u00e9t\u00e9\" 3 \"\u00fc\" 1 250; /g.getlabel", "\xc3\xa9t\xc3\xa9|3|\xc3\xbc|loud|0.250000"},
        // Without the rule a string goes in as the script's UTF-8, which reads back as two code-page characters.
        {"/g.postraw \"\u00e9\" 4 b 0.5; /g.getlabel", "\xc3\x83\xc2\xa9|4|b|loud|0.500000"},
        {"/g.postfixed a; /g.getlabel", "a|7||quiet|2.000000"},
        {"/g.setextent 1.5 -2; /g.getextent", "1.5 -2.0"},
        {"/g.setextentx 4; /g.getextent", "4.0 -2.0"},
        {"/g.setextent 0 6; /g.getextenty", "6.0"},
        {"/g.setturn 1 2 3 4; /g.getturn", "1.0 2.0 3.0 4.0"},
        {"/g.getturn", "1.0 2.0 3.0 4.0"},
        {"/g.spin 1 2 3 4", "4321.0"},
        {"/g.weighted 2 1 2 3", "642.0"},
        {"/g.setaim 1 2 3; /g.aimed", "1.0 2.0 3.0"},
        {"/g.setslot1 12; /g.getslot1", "9"},
        {"/g.setmarks {1 2 3} 4 5 6; list [/g.getmark1]", "{4 5 6}"},
        {"/g.setblend 250 1500; /g.getblend", "0.25 1.5000001192092896"},
        {"/g.setsizelabel 2 \"\u00e9\"; list [/g.getsize] [/g.getlabel]", "2.0 \xc3\xa9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ok(c.call), c.result) << c.call;
}

TEST_F(ScriptClassTest, ATargetThatRefusesFailsTheCommandWithItsText) {
    Ok("create cglowctrl2 /g");
    // The error joins the object and command name with the text that ArmedSettings gave to
    // FailFor. The gadget starts unarmed, so this must come before setarmed.
    EXPECT_EQ(Err("/g.setrange 5"), "TCLScript: g.setrange - not armed.");
    Ok("/g.setarmed 1");
    EXPECT_EQ(Ok("/g.setrange 5; /g.getrange"), "5.0");
}

TEST_F(ScriptClassTest, ReturnedTextGoesOutAsUtf8AndAMethodsBoolIsTheCommandsSuccess) {
    Ok("create cglowctrl2 /g");
    Ok("/g.setlabel \"caf\u00e9\"");
    // The stored code-page text comes back as the script wrote it; without the rule it is its raw bytes.
    EXPECT_EQ(Ok("/g.labeltext"), "caf\xc3\xa9");
    // The prefix is converted to the code page on the way in, joined to the stored label, and the
    // whole is converted once on the way out. Without the rule on the parameter, the prefix and
    // label would be in different encodings.
    EXPECT_EQ(Ok("/g.caption \"\u00e0 \""), "\xc3\xa0 caf\xc3\xa9");
    // One for x, three for "caf" and one for the accented letter's single byte.
    EXPECT_EQ(Ok("string length [/g.captionraw x]"), "5");

    // A method that says no fails the command as a handler returning false would, and changes nothing.
    const std::string refused = Err("/g.armwith wait 3");
    // ArmWith supplies no error text, so the test asks just that the message names the command.
    EXPECT_NE(refused.find("g.armwith"), std::string::npos) << refused;
    // Both fields are read, since ArmWith sets the two together.
    EXPECT_EQ(Ok("list [/g.isarmed] [/g.getcount]"), "0 0");
    EXPECT_EQ(Ok("/g.armwith arm 3"), "");
    EXPECT_EQ(Ok("list [/g.isarmed] [/g.getcount]"), "1 3");
    // The script passes the word alone, and Fixed<7> supplies the count.
    EXPECT_EQ(Ok("/g.armseven arm; /g.getcount"), "7");
    Err("/g.armseven wait");

    // Through a target: the target's refusal keeps its text, and the method's false still fails.
    Ok("/g.setarmed 0");
    // Disarming first makes the target function return null, so Widen is not reached.
    EXPECT_EQ(Err("/g.widen 2"), "TCLScript: g.widen - not armed.");
    Ok("/g.setarmed 1");
    // No earlier line in this test sets the range, so it starts at 0 and grows by 2 and then 0.5
    // to 2.5.
    EXPECT_EQ(Ok("/g.widen 2; /g.widen 0.5; /g.getrange"), "2.5");
    Err("/g.widen -1");
    // The failed widen -1 has left the sum untouched.
    EXPECT_EQ(Ok("/g.getrange"), "2.5");
}

// Supplies member types for the signature checks. Its methods do nothing useful because the checks
// compare descriptions and never call them.
struct Plain : core::CBase {
    float size = 0;
    math::Vec3 aim{};
    math::Vec2 extent{};
    math::Quat turn{};
    std::array<float, 2> pair{};
    std::string label;
    void Aim(const math::Vec3&, bool) {}
    float Scaled(float, int32_t) const { return 0; }
    void Layer(const std::string&, int32_t, bool) {}
    const math::Vec3& Where() const { return aim; }
    std::string Name() const { return label; }
    bool Load(const std::string&) { return true; }
    bool Place(const math::Vec3&, int32_t) { return true; }
    // An int and eight floats make nine values, so the cases can try one too few and one too many.
    bool Shape(int32_t, const std::array<float, 8>&) { return true; }
};

// A conversion from float to float, so a field set through it still reads one number.
struct Halved {
    static float Apply(float v) { return v / 2; }
};

// A handler written without a binding. It carries no description of its values, so no signature
// can be checked against it.
bool HandWritten(core::CBase*, core::CCommandPrototype*) {
    return true;
}

// Compares signatures with what the bindings say they read and write, without a kernel, an object
// or a script.
TEST(CommandBinding, EachBindingFitsOnlyTheSignaturesThatCarryItsValues) {
    // A number fits both f and i, but not s. A Vec3 fits 3 or fff, while a Vec2 takes ff and a
    // quaternion ffff, so "3f" does not stand for four reals. A command may drop a result by
    // declaring v, but may not declare another kind. Each Fixed parameter disappears from the
    // arguments: Layer with Fixed<3> in the middle fits "v:sb" and no longer "v:sib". With Try the
    // bool is no result, so "b:s" is refused.
    const struct {
        core::CommandHandler handler;
        const char* signature;
        bool fits;
    } cases[] = {
        {core::Set<&Plain::size>, "v:f", true},
        {core::Set<&Plain::size>, "v:i", true},
        {core::Set<&Plain::size>, "v:s", false},
        {core::Set<&Plain::size>, "v:ff", false},
        {core::Get<&Plain::size>, "f:v", true},
        {core::Get<&Plain::size>, "3:v", false},
        {core::Set<&Plain::aim>, "v:fff", true},
        {core::Set<&Plain::aim>, "v:3", true},
        {core::Set<&Plain::aim>, "v:ff", false},
        {core::Get<&Plain::aim>, "f:v", false},
        {core::Call<&Plain::Aim>, "v:3b", true},
        {core::Call<&Plain::Aim>, "v:fffb", true},
        {core::Call<&Plain::Aim>, "v:ffb", false},
        {core::Call<&Plain::Scaled>, "f:fi", true},
        {core::Call<&Plain::Scaled>, "v:fi", true}, // the value may be dropped
        {core::Call<&Plain::Scaled>, "s:fi", false},
        {core::Set<&Plain::extent>, "v:ff", true},
        {core::Set<&Plain::extent>, "v:3", false},
        {core::Set<&Plain::extent>, "v:fff", false},
        {core::Get<&Plain::extent>, "ff:v", true},
        {core::Get<&Plain::extent>, "f:v", false},
        {core::Set<&Plain::turn>, "v:ffff", true},
        {core::Set<&Plain::turn>, "v:fff", false},
        {core::Set<&Plain::turn>, "v:3f", false},
        {core::Get<&Plain::turn>, "ffff:v", true},
        {core::Get<&Plain::turn>, "3f:v", false},
        {core::Call<&Plain::Where>, "fff:v", true},
        {core::Call<&Plain::Where>, "3:v", true},
        {core::Call<&Plain::Where>, "ff:v", false},
        {core::Set<core::Item<&Plain::pair, 1>>, "v:f", true},
        {core::Set<core::Item<&Plain::pair, 1>>, "v:ff", false},
        {core::Set<core::Part<&Plain::extent, &math::Vec2::y>>, "v:i", true},
        {core::Set<core::Part<&Plain::extent, &math::Vec2::y>>, "v:s", false},
        {core::SetAll<core::Via<&Plain::size, Halved>, core::Via<&Plain::label, core::Text>>, "v:fs", true},
        {core::SetAll<core::Via<&Plain::size, Halved>, core::Via<&Plain::label, core::Text>>, "v:ff", false},
        {core::Call<&Plain::Layer, core::Text>, "v:sib", true},
        {core::Call<&Plain::Layer, core::Text, core::Fixed<3>>, "v:sb", true},
        {core::Call<&Plain::Layer, core::Text, core::Fixed<3>>, "v:sib", false},
        {core::Call<&Plain::Layer, core::Fixed<>, core::AsIs, core::Fixed<true>>, "v:i", true},
        {core::Call<&Plain::Layer, core::Fixed<>, core::AsIs, core::Fixed<true>>, "v:s", false},
        {core::CallText<&Plain::Name>, "s:v", true},
        {core::CallText<&Plain::Name>, "v:v", true},
        {core::CallText<&Plain::Name>, "i:v", false},
        {core::CallText<&Plain::Name>, "s:s", false},
        {core::Try<&Plain::Load>, "v:s", true},
        {core::Try<&Plain::Load>, "b:s", false}, // the bool is the success, not a result
        {core::Try<&Plain::Load>, "v:i", false},
        {core::Try<&Plain::Place>, "v:fffi", true},
        {core::Try<&Plain::Place, core::AsIs, core::Fixed<2>>, "v:3", true},
        {core::Try<&Plain::Place, core::AsIs, core::Fixed<2>>, "v:3i", false},
        {core::Try<&Plain::Shape>, "v:iffffffff", true},
        {core::Try<&Plain::Shape>, "v:ifffffff", false},
        {core::Try<&Plain::Shape>, "v:iffffffffi", false},
        {core::Try<&Plain::Shape>, "v:i3fffff", false},
        {core::Set<&Plain::pair>, "v:ff", true},
        {core::Get<&Plain::pair>, "f:v", false},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so that no row sees the views filled for the row before.
        std::string_view inputs, outputs;
        // Ends the test if a binding has no description, because the comparison below would then
        // work on empty views.
        ASSERT_TRUE(core::binding::DescriptionOf(c.handler, inputs, outputs)) << c.signature;
        EXPECT_EQ(core::binding::SignatureFits(c.signature, inputs, outputs), c.fits) << c.signature;
    }
    std::string_view inputs, outputs;
    // This false is how a handler without a description is told apart from a binding.
    EXPECT_FALSE(core::binding::DescriptionOf(HandWritten, inputs, outputs));
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters.
class CommandBindingDeathTest : public testsupport::KernelTest {};

TEST_F(CommandBindingDeathTest, ATableThatDoesNotFitItsBindingStopsAtRegistration) {
    // In this style the child process runs the test program again from its start instead of
    // continuing from a fork, which matters if threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first row has a signature that HandWritten does not match in any way, and registration
    // must still pass over it to reach the second. The table is static, so the lambda below can
    // use it without a capture.
    static const core::CommandDef broken[] = {
        {"any", "3s:fi", "ANY ", HandWritten, ""}, // a hand-written handler is taken as it is
        {"setsize", "v:s", "SSIZ", core::Set<&Plain::size>, ""},
    };
    auto init = [](core::CClassDescriptor* d, core::CObjManager* k) {
        d->SetParent(k->GetClass("cbase"));
        core::RegisterCommandTable(d, broken);
        return true;
    };
    // The statement runs in a child process, so the failed registration does not touch this one.
    // The pattern must match what the child writes to its error output. The "n" is the
    // description's letter for a number, which f and i both fit.
    EXPECT_DEATH(objects().RegisterClass("cbroken", init, core::DoNothing, core::NullFactory),
                 "\"setsize\" has the signature \"v:s\" but its handler reads \"n\"");
}

// Four tables with one wrong row each: a quaternion given three reals, a fixed parameter still
// listed, a success bool declared as a result, and text declared as a number.
TEST_F(CommandBindingDeathTest, AWrongRowOfTheWiderBindingsStopsAtRegistrationToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const core::CommandDef quaternion[] = {
        {"setturn", "v:fff", "STRN", core::Set<&Plain::turn>, ""},
    };
    static const core::CommandDef withConstant[] = {
        {"layer", "v:sib", "LAYR", core::Call<&Plain::Layer, core::Text, core::Fixed<3>>, ""},
    };
    static const core::CommandDef successAsResult[] = {
        {"load", "b:s", "LOAD", core::Try<&Plain::Load>, ""},
    };
    static const core::CommandDef textAsNumber[] = {
        {"name", "i:v", "NAME", core::CallText<&Plain::Name>, ""},
    };
    // Registers one table under a name of its own, so the four checks below can share the code.
    auto registerWith = [this](const char* name, core::CommandTable table) {
        // Static, because the inner lambda captures nothing and could not use the table parameter.
        static core::CommandTable chosen;
        // Assigned apart from the declaration, since the initialiser of a static runs on the first
        // call alone and a later call would keep the first table.
        chosen = table;
        auto init = [](core::CClassDescriptor* d, core::CObjManager* k) {
            d->SetParent(k->GetClass("cbase"));
            core::RegisterCommandTable(d, chosen);
            return true;
        };
        objects().RegisterClass(name, init, core::DoNothing, core::NullFactory);
    };
    // The "4" is the description's sign for a quaternion, which needs four reals.
    EXPECT_DEATH(registerWith("cquat", quaternion),
                 "\"setturn\" has the signature \"v:fff\" but its handler reads \"4\"");
    // The binding reads text and one number, the bool; the constant between them is not read, so
    // the i in the signature is one argument too many.
    EXPECT_DEATH(registerWith("cconst", withConstant),
                 "\"layer\" has the signature \"v:sib\" but its handler reads \"sn\"");
    // The written part is empty because Try uses up the bool as the command's success.
    EXPECT_DEATH(registerWith("ctry", successAsResult),
                 "\"load\" has the signature \"b:s\" but its handler reads \"s\" and writes \"\"");
    // CallText writes text, which does not fit a declared int, although declaring v would be
    // accepted.
    EXPECT_DEATH(registerWith("ctext", textAsNumber),
                 "\"name\" has the signature \"i:v\" but its handler reads \"\" and writes \"s\"");
}

} // namespace
