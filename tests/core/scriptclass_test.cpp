// Script classes declared with RegisterScriptClass and commands bound to members: what a script sees is what
// a hand-written handler would give, and a table that cannot work stops at registration.
#include <gtest/gtest.h>

#include <string>

#include "core/base.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/objmanager.h"
#include "core/scriptclass.h"
#include "support/kernelfixture.h"

namespace {

enum class Mode { Idle = 0, Attack = 1, Flee = 2 };

struct Settings {
    float range = 0;
};

class Gadget : public core::CBase {
public:
    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

    float Scaled(float factor, int32_t offset) const { return size * factor + static_cast<float>(offset); }
    void Reset() { size = 0; }
    const std::string& Label() const { return label; }
    void Aim(const math::Vec3& at, bool fast) { aim = fast ? math::Vec3{at.x * 2, at.y * 2, at.z * 2} : at; }

    // Only while armed does the gadget hand out its settings; otherwise the command fails.
    static Settings* ArmedSettings(core::CBase* o, core::CCommandPrototype* p) {
        auto* g = static_cast<Gadget*>(o);
        if (!g->armed) {
            p->FailFor(o, "not armed.");
            return nullptr;
        }
        return &g->settings;
    }

private:
    float size = 1;
    int32_t count = 0;
    bool armed = false;
    Mode mode = Mode::Idle;
    math::Vec3 aim{};
    std::string label;
    Settings settings;
};

core::CommandTable Gadget::Commands() {
    using Armed = core::On<&Gadget::ArmedSettings>;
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
    };
    return rows;
}

// A child class with commands of its own and an abstract parent with none.
class Base : public core::CBase {
public:
    static inline core::CClassDescriptor* Descriptor = nullptr;
    virtual int Kind() const = 0;
};
class Child : public Base {
public:
    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands() {
        static const core::CommandDef rows[] = {
            {"kind", "i:v", "KIND", core::Call<&Child::Kind>, "'int' kind"},
        };
        return rows;
    }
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
    void SetUp() override {
        // Listed names the core alone leaves as placeholders: "cctrl2" is abstract under "cbase", "chealthctrl2"
        // and "cglowctrl2" sit under it.
        core::RegisterScriptClass<Base>("cctrl2");
        core::RegisterScriptClass<Child>("chealthctrl2", {Child::Commands(), Child::MoreCommands()});
        core::RegisterScriptClass<Gadget>("cglowctrl2", {Gadget::Commands()});
        KernelTest::SetUp();
    }
};

TEST_F(ScriptClassTest, RegistrationStoresTheDescriptorSetsTheListedParentAndMakesObjectsOfTheClass) {
    ASSERT_NE(Child::Descriptor, nullptr);
    EXPECT_EQ(Child::Descriptor->Name(), "chealthctrl2");
    EXPECT_EQ(Child::Descriptor->Parent(), Base::Descriptor);
    EXPECT_EQ(Base::Descriptor->Parent(), objects().GetClass("cbase"));
    Ok("create chealthctrl2 /c");
    core::CBase* made = objects().Lookup("/c");
    ASSERT_NE(dynamic_cast<Child*>(made), nullptr);
    EXPECT_EQ(made->GetClassDescriptor(), Child::Descriptor);
    // The tables in the order given, after the inherited ones.
    EXPECT_EQ(Ok("/c.kind"), "7");
    EXPECT_EQ(Ok("/c.two"), "2");
    // The list calls "cctrl2" abstract: no objects of it.
    EXPECT_FALSE(kernel->Eval("create cctrl2 /b", nullptr));
    EXPECT_EQ(objects().Lookup("/b"), nullptr);
}

TEST_F(ScriptClassTest, BoundCommandsReadAndWriteAsTheSignatureGivesThem) {
    Ok("create cglowctrl2 /g");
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
    for (const auto& c : cases)
        EXPECT_EQ(Ok(c.call), c.result) << c.call;
}

TEST_F(ScriptClassTest, ATargetThatRefusesFailsTheCommandWithItsText) {
    Ok("create cglowctrl2 /g");
    EXPECT_EQ(Err("/g.setrange 5"), "TCLScript: g.setrange - not armed.");
    Ok("/g.setarmed 1");
    EXPECT_EQ(Ok("/g.setrange 5; /g.getrange"), "5.0");
}

struct Plain : core::CBase {
    float size = 0;
    math::Vec3 aim{};
    void Aim(const math::Vec3&, bool) {}
    float Scaled(float, int32_t) const { return 0; }
};

bool HandWritten(core::CBase*, core::CCommandPrototype*) {
    return true;
}

TEST(CommandBinding, EachBindingFitsOnlyTheSignaturesThatCarryItsValues) {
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
    };
    for (const auto& c : cases) {
        std::string_view inputs, outputs;
        ASSERT_TRUE(core::binding::DescriptionOf(c.handler, inputs, outputs)) << c.signature;
        EXPECT_EQ(core::binding::SignatureFits(c.signature, inputs, outputs), c.fits) << c.signature;
    }
    std::string_view inputs, outputs;
    EXPECT_FALSE(core::binding::DescriptionOf(HandWritten, inputs, outputs));
}

class CommandBindingDeathTest : public testsupport::KernelTest {};

TEST_F(CommandBindingDeathTest, ATableThatDoesNotFitItsBindingStopsAtRegistration) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const core::CommandDef broken[] = {
        {"any", "3s:fi", "ANY ", HandWritten, ""}, // a hand-written handler is taken as it is
        {"setsize", "v:s", "SSIZ", core::Set<&Plain::size>, ""},
    };
    auto init = [](core::CClassDescriptor* d, core::CObjManager* k) {
        d->SetParent(k->GetClass("cbase"));
        core::RegisterCommandTable(d, broken);
        return true;
    };
    EXPECT_DEATH(objects().RegisterClass("cbroken", init, core::DoNothing, core::NullFactory),
                 "\"setsize\" has the signature \"v:s\" but its handler reads \"n\"");
}

} // namespace
