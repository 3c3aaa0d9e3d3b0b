// Render modes, presets, blend types and single states on the null device. Each case starts from states set to a
// value no code uses, so whatever an operation changes shows, and nothing else may.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "render/renderfixture.h"
#include "render/rendermode.h"

namespace {

using namespace platform::gfx;
using render::rendermode::Overlay;

// Runs the device's mode switching against a recording null device and compares the states it
// wrote with expected lists. Most of the mode cases write the poison value straight to the null
// device, past the state object under test, then make one call and read back whatever no longer
// holds the poison. The differences become words such as "0.ColorOp=Add", gathered in a set, so
// the order of the writes does not matter. The state object still remembers its last mode through
// all this, so a case must first move to another mode if it wants the next call to write anything.
// Later cases check defaults, resets and device capabilities, and a last one checks the blend
// words.
constexpr uint32_t Poison = 0xDEADBEEFu;

// Indexed by the numeric value of the operation, so the order must follow the enumeration. Slot 0
// is a placeholder that keeps value 1 on "Disable" and value 4 on "Modulate".
const char* const OpNames[] = {"?",
                               "Disable",
                               "SelectArg1",
                               "SelectArg2",
                               "Modulate",
                               "Modulate2x",
                               "Modulate4x",
                               "Add",
                               "AddSigned",
                               "AddSigned2x",
                               "Subtract",
                               "AddSmooth",
                               "BlendDiffuseAlpha",
                               "BlendTextureAlpha",
                               "BlendFactorAlpha",
                               "BlendTextureAlphaPm",
                               "BlendCurrentAlpha",
                               "Premodulate",
                               "ModulateAlphaAddColor",
                               "ModulateColorAddAlpha",
                               "ModulateInvAlphaAddColor",
                               "ModulateInvColorAddAlpha",
                               "BumpEnvMap",
                               "BumpEnvMapLuminance",
                               "DotProduct3",
                               "MultiplyAdd",
                               "Lerp"};
// Indexed by the low four bits of a stage argument; the modifier bits lie above them and are
// printed separately.
const char* const ArgNames[] = {"Diffuse", "Current", "Texture", "TFactor", "Specular", "Temp"};

// Turns a stage value into the text used in the expected lists. How it is read depends on the
// state: operations and arguments get names, the rest become numbers. An operation beyond the name
// table falls back to its number, so poison or a stray value gives a readable mismatch and no read
// past the array.
std::string StageValue(StageState state, uint32_t v) {
    switch (state) {
    case StageState::ColorOp:
    case StageState::AlphaOp:
        return v < std::size(OpNames) ? OpNames[v] : std::to_string(v);
    case StageState::ColorArg0:
    case StageState::ColorArg1:
    case StageState::ColorArg2:
    case StageState::AlphaArg0:
    case StageState::AlphaArg1:
    case StageState::AlphaArg2: {
        // The mask strips the modifiers before the lookup. An argument of Texture with
        // AlphaReplicate set thus prints as "Texture|AlphaReplicate", and an index past the six
        // names prints as "?".
        std::string s = (v & 0xF) < std::size(ArgNames) ? ArgNames[v & 0xF] : "?";
        if (v & texarg::Complement)
            s += "|Complement";
        if (v & texarg::AlphaReplicate)
            s += "|AlphaReplicate";
        return s;
    }
    default: {
        // The longest result is "0xffffffff", ten characters and the terminator, so 16 bytes are
        // enough. The return value is a string built from the buffer before the buffer goes out of
        // scope.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, v < 256 ? "%u" : "%#x", v);
        return buffer;
    }
    }
}

// Values below 256 print in decimal and larger ones in hex with a prefix: 128 gives "128", 0x30000
// gives "0x30000". The expected lists must use the same form, because they are compared as text.
std::string StateValue(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, v < 256 ? "%u" : "%#x", v);
    return buffer;
}

// Splits at whitespace, so extra or trailing spaces do no harm and an empty text gives an empty
// set, which means "nothing changed". Two fragments joined without a space between them would melt
// into one wrong word, which is why the shared fragments end in a space.
std::set<std::string> Words(const std::string& text) {
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.insert(w);
    return words;
}

// The 7 in the corner sets it apart from the identity, which is itself a result that some cases
// expect; poisoning with the identity would hide such a write.
Matrix PoisonMatrix() {
    Matrix m;
    m.m[3][3] = 7.0f;
    return m;
}

// Adds poisoning and difference reading to the shared device fixture. The helpers work on the null
// device directly, while the cases drive the render device that owns it.
class RenderStates : public testsupport::RenderDeviceTest {
protected:
    // The base has to set up its objects first; Create then brings up the device, so a case begins
    // with the default states already sent.
    void SetUp() override {
        RenderDeviceTest::SetUp();
        Create();
    }

    // Goes straight to the null device, so the render device still believes its own last mode is
    // in force. These writes are recorded as calls too, so a case that counts calls must clear the
    // record afterwards.
    void PoisonRenderStates() {
        for (uint32_t i = 0; i < static_cast<uint32_t>(RenderState::Count); ++i)
            gfx->SetRenderState(static_cast<RenderState>(i), Poison);
    }
    // Covers the texture transform of a stage as well as its states, since a mode can write both.
    void PoisonStageStates() {
        for (uint32_t stage = 0; stage < MaxStages; ++stage) {
            for (uint32_t i = 0; i < static_cast<uint32_t>(StageState::Count); ++i)
                gfx->SetStageState(stage, static_cast<StageState>(i), Poison);
            gfx->SetTransform(Texture(stage), PoisonMatrix());
        }
    }
    // Relies on the texture transforms being numbered consecutively from Texture0. Inside the
    // fixture this name hides the texture class of the same name, so the class has to be written
    // with its full namespace here.
    static TransformType Texture(uint32_t stage) {
        return static_cast<TransformType>(static_cast<uint32_t>(TransformType::Texture0) + stage);
    }
    // Reports by value, not by call: a state written twice appears once, with its last value. A
    // state that was written with the poison itself would go unnoticed.
    std::set<std::string> ChangedRenderStates() const {
        std::set<std::string> out;
        for (uint32_t i = 0; i < static_cast<uint32_t>(RenderState::Count); ++i) {
            uint32_t v = gfx->GetRenderState(static_cast<RenderState>(i));
            if (v != Poison)
                out.insert(std::string(RenderStateName(static_cast<RenderState>(i))) + "=" + StateValue(v));
        }
        return out;
    }
    // Same method as for the render states, with the stage number in front, so a write to the
    // wrong stage shows up as both a missing and an unexpected word.
    std::set<std::string> ChangedStageStates() const {
        std::set<std::string> out;
        for (uint32_t stage = 0; stage < MaxStages; ++stage) {
            for (uint32_t i = 0; i < static_cast<uint32_t>(StageState::Count); ++i) {
                auto state = static_cast<StageState>(i);
                uint32_t v = gfx->GetStageState(stage, state);
                if (v != Poison)
                    out.insert(std::to_string(stage) + "." + StageStateName(state) + "=" + StageValue(state, v));
            }
        }
        return out;
    }
    // The stages that got a texture transform other than the poison.
    std::string TransformedStages() const {
        // The stage digits are strung together, so "1" means stage 1 alone and an empty string
        // means none.
        std::string out;
        for (uint32_t stage = 0; stage < MaxStages; ++stage) {
            if (!(gfx->GetTransform(Texture(stage)) == PoisonMatrix()))
                out += std::to_string(stage);
        }
        return out;
    }
    // Counts the kinds of call a mode change can make, textures included, so that zero means the
    // device was left alone.
    size_t StateCalls() const {
        return gfx->CountCalls("SetRenderState") + gfx->CountCalls("SetStageState") + gfx->CountCalls("SetTransform") +
               gfx->CountCalls("SetTexture");
    }
};

constexpr const char* Modulate0 = "0.ColorOp=Modulate 0.ColorArg1=Texture 0.ColorArg2=Diffuse 0.AlphaOp=Modulate "
                                  "0.AlphaArg1=Texture 0.AlphaArg2=Diffuse ";
// Turning off the colour and the alpha operation of stage 1 ends the chain after stage 0. Presets
// that use stage 1 have no such fragment and disable stage 2 instead, by its colour operation
// alone.
constexpr const char* Disable1 = "1.ColorOp=Disable 1.AlphaOp=Disable ";
// The closing steps: stages 0 and 1 without generated coordinates.
constexpr const char* Plain0 = "0.TexCoordIndex=0 0.TextureTransformFlags=0 ";
constexpr const char* Plain1 = "1.TexCoordIndex=1 1.TextureTransformFlags=0 ";

// Lists the full effect of each preset, so an extra write fails the case as surely as a missing
// one. Presets 0, 17, -1 and 25 share one list: numbers without stages of their own end up as
// plain modulation.
TEST_F(RenderStates, EachPresetSetsExactlyItsStages) {
    struct Case {
        int preset;
        std::string stages;
        std::string transformed; // stages whose texture transform became the billboard matrix
    };
    // Stage 1 with generated coordinates. Cases that use this fragment leave out the plain one for
    // stage 1, since a state can end with only one value and the set could not match both.
    const std::string reflection1 = "1.TexCoordIndex=0x30000 1.TextureTransformFlags=3 ";
    // The value 3 is what the clamp address mode writes, on all three axes.
    const std::string clamp1 = "1.AddressU=3 1.AddressV=3 1.AddressW=3 ";
    const std::string plain = std::string(Modulate0) + Disable1 + Plain0 + Plain1;
    const Case cases[] = {
        {0, plain, ""},
        {17, plain, ""},
        {-1, plain, ""},
        {25, plain, ""},
        {1,
         std::string("0.ColorOp=Add 0.ColorArg1=Texture 0.ColorArg2=Diffuse 0.AlphaOp=Modulate 0.AlphaArg1=Texture "
                     "0.AlphaArg2=Diffuse ") +
             Disable1 + Plain0 + Plain1,
         ""},
        {2,
         std::string("0.ColorOp=SelectArg1 0.ColorArg1=TFactor 0.ColorArg2=Texture 0.AlphaOp=SelectArg1 "
                     "0.AlphaArg1=TFactor 0.AlphaArg2=Texture ") +
             Disable1 + Plain0 + Plain1,
         ""},
        {3,
         std::string("0.ColorOp=Add 0.ColorArg1=Texture 0.ColorArg2=Diffuse 0.AlphaOp=Modulate 0.AlphaArg1=Texture "
                     "0.AlphaArg2=Diffuse 0.TextureTransformFlags=2 1.ColorOp=Modulate 1.ColorArg1=Texture "
                     "1.ColorArg2=Current 1.AlphaOp=Modulate 1.AlphaArg1=Texture 1.AlphaArg2=Current "
                     "2.ColorOp=Disable ") +
             Plain1,
         ""},
        {4,
         std::string(Modulate0) +
             "1.ColorOp=ModulateInvAlphaAddColor 1.ColorArg1=Current 1.ColorArg2=Texture 1.AlphaOp=SelectArg1 "
             "1.AlphaArg1=Current 1.AlphaArg2=Texture 2.ColorOp=Disable " +
             reflection1 + clamp1 + Plain0,
         "1"},
        {5,
         std::string(Modulate0) +
             "1.ColorOp=ModulateInvAlphaAddColor 1.ColorArg1=Current 1.ColorArg2=Texture 1.AlphaOp=SelectArg1 "
             "1.AlphaArg1=Current 1.AlphaArg2=Texture 2.ColorOp=Disable " +
             reflection1 + clamp1 + Plain0,
         "1"},
        {6,
         std::string(Modulate0) +
             "1.ColorOp=Modulate2x 1.ColorArg1=Texture 1.ColorArg2=Current 1.AlphaOp=SelectArg2 1.AlphaArg1=Texture "
             "1.AlphaArg2=Current 2.ColorOp=Disable " +
             reflection1 + Plain0,
         "1"},
        {7,
         std::string("0.ColorOp=Modulate 0.ColorArg1=Texture 0.ColorArg2=Diffuse 0.AlphaOp=Add 0.AlphaArg1=Texture "
                     "0.AlphaArg2=Diffuse ") +
             Disable1 + Plain0 + Plain1,
         ""},
        {8,
         std::string("0.ColorOp=Add 0.ColorArg1=Texture 0.ColorArg2=Diffuse 0.AlphaOp=Add 0.AlphaArg1=Texture "
                     "0.AlphaArg2=Diffuse ") +
             Disable1 + Plain0 + Plain1,
         ""},
        {9, std::string(Modulate0) + Disable1 + "0.TexCoordIndex=0x30000 0.TextureTransformFlags=3 " + Plain1, "0"},
        {10,
         std::string("0.ColorOp=Modulate 0.ColorArg1=Texture 0.ColorArg2=Diffuse 0.AlphaOp=Subtract "
                     "0.AlphaArg1=Texture 0.AlphaArg2=Diffuse ") +
             Disable1 + Plain0 + Plain1,
         ""},
        {11,
         std::string("0.ColorOp=Add 0.ColorArg1=Texture 0.ColorArg2=Diffuse 0.AlphaOp=Subtract 0.AlphaArg1=Texture "
                     "0.AlphaArg2=Diffuse ") +
             Disable1 + Plain0 + Plain1,
         ""},
        {12,
         std::string("0.ColorOp=Modulate 0.ColorArg1=Texture 0.ColorArg2=Diffuse 0.AlphaOp=SelectArg2 "
                     "0.AlphaArg1=Texture 0.AlphaArg2=Diffuse ") +
             Disable1 + Plain0 + Plain1,
         ""},
        {13,
         std::string("0.ColorOp=SelectArg1 0.ColorArg1=TFactor 0.ColorArg2=Texture 0.AlphaOp=Modulate "
                     "0.AlphaArg1=TFactor 0.AlphaArg2=Texture ") +
             Disable1 + Plain0 + Plain1,
         ""},
        {14,
         std::string("0.ColorOp=SelectArg1 0.ColorArg1=Texture 0.AlphaOp=SelectArg1 1.ColorOp=MultiplyAdd "
                     "1.ColorArg0=Diffuse 1.ColorArg1=Current 1.ColorArg2=Texture 1.AlphaOp=Modulate "
                     "1.AlphaArg1=Texture 1.AlphaArg2=Diffuse 2.ColorOp=Add 2.ColorArg1=Current 2.ColorArg2=Texture "
                     "2.AlphaOp=SelectArg1 2.AlphaArg1=Current 3.ColorOp=Disable ") +
             Plain0 + Plain1,
         ""},
        {15,
         std::string("0.ColorOp=DotProduct3 0.ColorArg1=Texture 0.ColorArg2=TFactor 0.AlphaOp=SelectArg1 "
                     "0.AlphaArg1=Texture 0.AlphaArg2=TFactor 1.ColorOp=Modulate 1.ColorArg1=Current|Complement "
                     "1.ColorArg2=Diffuse 1.AlphaOp=Modulate 1.AlphaArg1=Current|Complement 1.AlphaArg2=Diffuse "
                     "2.ColorOp=Disable ") +
             Plain0 + Plain1,
         ""},
        {16,
         std::string("0.ColorOp=SelectArg1 0.ColorArg1=Texture|AlphaReplicate 0.ColorArg2=TFactor "
                     "0.AlphaOp=SelectArg1 0.AlphaArg1=Texture 0.AlphaArg2=TFactor 1.ColorOp=Modulate "
                     "1.ColorArg1=Current 1.ColorArg2=Diffuse 1.AlphaOp=Modulate 1.AlphaArg1=Current "
                     "1.AlphaArg2=Diffuse 2.ColorOp=Disable ") +
             Plain0 + Plain1,
         ""},
        {18,
         std::string("0.ColorOp=SelectArg2 0.ColorArg1=Texture 0.ColorArg2=Diffuse 0.AlphaOp=Modulate "
                     "0.AlphaArg1=Texture 0.AlphaArg2=Diffuse ") +
             Disable1 + Plain0 + Plain1,
         ""},
        {19,
         std::string(Modulate0) +
             "1.ColorOp=ModulateInvAlphaAddColor 1.ColorArg1=Current 1.ColorArg2=Texture 1.AlphaOp=SelectArg2 "
             "1.AlphaArg1=Current 1.AlphaArg2=Diffuse 2.ColorOp=Disable " +
             clamp1 + Plain0 + Plain1,
         ""},
        {20,
         std::string(Modulate0) +
             "1.ColorOp=ModulateInvAlphaAddColor 1.ColorArg1=Current 1.ColorArg2=Texture 1.AlphaOp=SelectArg2 "
             "1.AlphaArg1=Current 1.AlphaArg2=Diffuse 2.ColorOp=Disable " +
             clamp1 + Plain0 + Plain1,
         ""},
        {21,
         std::string("0.ColorOp=Add 0.ColorArg1=Texture 0.ColorArg2=Diffuse 0.AlphaOp=Modulate 0.AlphaArg1=Texture "
                     "0.AlphaArg2=Diffuse 1.ColorOp=Modulate 1.ColorArg1=Texture 1.ColorArg2=Current "
                     "1.AlphaOp=SelectArg2 1.AlphaArg1=Texture 1.AlphaArg2=Diffuse 2.ColorOp=Disable ") +
             Plain0 + Plain1,
         ""},
        {22,
         std::string("0.ColorOp=SelectArg1 0.ColorArg1=Texture|AlphaReplicate 0.AlphaOp=Disable ") + Disable1 + Plain0 +
             Plain1,
         ""},
        {23,
         std::string("0.ColorOp=SelectArg1 0.ColorArg1=Texture|AlphaReplicate 0.AlphaOp=SelectArg1 "
                     "1.ColorOp=SelectArg1 1.ColorArg1=Current 1.AlphaOp=SelectArg1 1.AlphaArg1=Texture "
                     "2.ColorOp=Disable ") +
             Plain0 + Plain1,
         ""},
        {24,
         std::string("0.ColorOp=SelectArg1 0.ColorArg1=Texture 0.AlphaOp=SelectArg1 0.AlphaArg1=Texture "
                     "1.ColorOp=SelectArg1 1.ColorArg1=Current 1.AlphaOp=SelectArg1 1.AlphaArg1=Texture "
                     "2.ColorOp=Disable ") +
             Plain0 + Plain1,
         ""},
    };
    // Declared outside the loop so that it outlives each binding; the null device is only handed
    // the raw pointer.
    std::unique_ptr<platform::gfx::Texture> texture;
    ASSERT_TRUE(gfx->CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, texture));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "preset " << c.preset);
        // Puts the state object into another preset with the same flags, so the call under test is
        // a real change of preset and only of preset. It has to come before the poisoning, or its
        // own writes would be counted as results.
        device->States().SetRenderMode(0, c.preset == 99 ? 98 : 99, -1);
        PoisonRenderStates();
        PoisonStageStates();
        // A texture is bound so that a preset which binds null on stage 1 can be told from one
        // that leaves the stage alone.
        gfx->SetTexture(1, texture.get());
        // The flags are 0 as in the call before, so the stage part is sent and the flag part is
        // skipped. Preset 1, for example, must leave "0.ColorOp=Add" in the set, while the render
        // states keep their poison.
        device->States().SetRenderMode(0, c.preset, -1);
        EXPECT_EQ(ChangedStageStates(), Words(c.stages));
        EXPECT_EQ(TransformedStages(), c.transformed);
        if (!c.transformed.empty()) {
            // The expected text holds at most one digit, so it can be read back as the stage
            // number. No camera has been set here, and the billboard matrix comes out as the
            // identity.
            EXPECT_EQ(gfx->GetTransform(Texture(std::stoul(c.transformed))), Matrix::Identity());
        }
        EXPECT_TRUE(ChangedRenderStates().empty()) << "the flags did not change";
        // Presets 4 and 19 bind the cube environment map (none here) on stage 1.
        EXPECT_EQ(gfx->GetTexture(1) == nullptr, c.preset == 4 || c.preset == 19);
    }
}

// Preset 14 normally works in stages 0 to 2 and disables stage 3. With a limit of two textures the
// chain must be cut one stage earlier, so stage 2 is disabled and stage 3 is not touched.
TEST_F(RenderStates, PresetFourteenWithTwoTextureStagesStopsAtStageTwo) {
    Caps caps;
    caps.maxSimultaneousTextures = 2;
    // Capabilities have to be in place before the device is created, so the one made by the
    // fixture is thrown away. Both fixture pointers, to the render device and to the null device,
    // must then be replaced, since the helpers go through them.
    objects().DeleteObject("/sys/renderdev");
    Ok("create crenderdev /sys/renderdev");
    device = render::GetRenderDevice();
    auto null = std::make_unique<NullGfxDevice>(NullGfxDevice::Recording::On);
    null->SetCaps(caps);
    // The raw pointer is taken before the move, because afterwards the render device owns the
    // object and the local pointer is empty.
    gfx = null.get();
    device->UseGfxDevice(std::move(null));
    Create();
    PoisonStageStates();
    device->States().SetRenderMode(0, 14, -1);
    std::set<std::string> changed = ChangedStageStates();
    EXPECT_TRUE(changed.count("2.ColorOp=Disable"));
    EXPECT_FALSE(changed.count("2.AlphaOp=SelectArg1"));
    EXPECT_FALSE(changed.count("3.ColorOp=Disable"));
}

// Checks the low part of the mode flags, the blend type, against the states it yields, with and
// without the alpha test flag. Types 8 and 15 stand for codes without factors of their own: they
// blend with 2 and 1.
TEST_F(RenderStates, EachBlendTypeSetsExactlyItsStates) {
    struct Case {
        uint32_t type;
        const char* blend; // source, destination and blending
        // Either the colour that was set or one the blend type imposes. Type 1 adds, and adding
        // black changes nothing, so with a fog colour of 0 such surfaces fade out instead of
        // brightening the fog.
        const char* fog;
    };
    const Case cases[] = {
        {0, "SrcBlend=2 DestBlend=1 AlphaBlendEnable=0", "FogColor=0x123456"},
        {1, "SrcBlend=2 DestBlend=2 AlphaBlendEnable=1", "FogColor=0"},
        {2, "SrcBlend=2 DestBlend=4 AlphaBlendEnable=1", "FogColor=0"},
        {3, "SrcBlend=1 DestBlend=3 AlphaBlendEnable=1", "FogColor=0xffffff"},
        {4, "SrcBlend=9 DestBlend=3 AlphaBlendEnable=1", "FogColor=0x808080"},
        {5, "SrcBlend=5 DestBlend=6 AlphaBlendEnable=1", "FogColor=0x123456"},
        {6, "SrcBlend=2 DestBlend=6 AlphaBlendEnable=1", "FogColor=0"},
        {7, "SrcBlend=1 DestBlend=2 AlphaBlendEnable=1", "FogColor=0x123456"},
        {8, "SrcBlend=2 DestBlend=1 AlphaBlendEnable=1", "FogColor=0x123456"},
        {15, "SrcBlend=2 DestBlend=1 AlphaBlendEnable=1", "FogColor=0x123456"},
    };
    // Chosen to differ from the fixed colours 0, 0x808080 and 0xffffff, so the table shows which
    // types pass the set colour through.
    device->States().SetFogColor(0x123456);
    for (const Case& c : cases) {
        for (bool alphaTest : {false, true}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " alpha test " << alphaTest);
            const bool blending = std::string(c.blend).find("AlphaBlendEnable=1") != std::string::npos;
            // Returns to flags 0 with the preset that the test call also uses. The test call then
            // differs in its flags alone, even for type 0, because its upper bits are set.
            device->States().SetRenderMode(0, 0, -1);
            PoisonRenderStates();
            // The poisoning was recorded as well; without clearing, the check for zero stage calls
            // would count whatever came before.
            gfx->ClearCalls();
            // The three top bits turn off lighting, depth test and depth writing, and 0x10000000
            // asks for the alpha test. Type 5 with the test is 0xF0000005 and must give
            // SrcBlend=5, DestBlend=6, AlphaTestEnable=1 and AlphaRef=128.
            device->States().SetRenderMode(0xE0000000u | (alphaTest ? 0x10000000u : 0u) | c.type, 0, -1);
            std::string expected = std::string("Lighting=0 ZEnable=0 ZWriteEnable=0 ") + c.blend + " " + c.fog;
            // Blending switches the alpha test on even without the flag; with a reference of 0 and
            // the default "greater" comparison it then drops only pixels of alpha 0. Of the listed
            // cases only type 0 without the flag leaves the test off.
            expected += blending || alphaTest ? " AlphaTestEnable=1" : " AlphaTestEnable=0";
            // Added colour is never cut away; otherwise the alpha test drops pixels of alpha 0x80 and below.
            expected += alphaTest && c.type != 1 ? " AlphaRef=128" : " AlphaRef=0";
            EXPECT_EQ(ChangedRenderStates(), Words(expected));
            EXPECT_EQ(gfx->CountCalls("SetStageState"), 0u) << "the preset did not change";
        }
    }
}

// Sets the same mode twice and counts only the second time. Flags, preset and animation slot must
// all be recognised as unchanged, for plain, reflecting and animated modes alike.
TEST_F(RenderStates, AnUnchangedModeMakesNoDeviceCalls) {
    int slot = device->Textures().AddTextureAnimSlot();
    *device->Textures().GetTextureAnimSlot(slot) = {0.25f, 0.5f, 2.0f, 1.0f};
    struct Case {
        uint32_t flags;
        int preset;
        int anim;
    };
    const Case cases[] = {{0, 0, -1}, {Overlay, 4, -1}, {0x10000001u, 9, -1}, {0, 3, slot}, {0x80000006u, 19, slot}};
    for (const Case& c : cases) {
        device->States().SetRenderMode(c.flags, c.preset, c.anim);
        gfx->ClearCalls();
        device->States().SetRenderMode(c.flags, c.preset, c.anim);
        EXPECT_EQ(StateCalls(), 0u) << c.flags << " " << c.preset << " " << c.anim;
    }
}

// Flags and preset are compared separately, so changing one must not resend the states of the
// other. The greater-than checks guard against passing merely because nothing was sent at all.
TEST_F(RenderStates, APresetChangeLeavesTheFlagStatesAndAFlagChangeTheStages) {
    device->States().SetRenderMode(0, 1, -1);
    gfx->ClearCalls();
    device->States().SetRenderMode(0, 2, -1);
    EXPECT_EQ(gfx->CountCalls("SetRenderState"), 0u);
    EXPECT_GT(gfx->CountCalls("SetStageState"), 0u);
    gfx->ClearCalls();
    device->States().SetRenderMode(Overlay, 2, -1);
    EXPECT_EQ(gfx->CountCalls("SetStageState"), 0u);
    EXPECT_GT(gfx->CountCalls("SetRenderState"), 0u);
}

// The reflection presets generate coordinates on stage 1, which preset 0 does not use. If they
// were left behind, whatever uses stage 1 next would inherit them, so the mode change must put the
// stage back.
TEST_F(RenderStates, AnOverlayAfterAReflectionPresetLeavesStageOnePlain) {
    for (int preset : {4, 5, 6}) {
        device->States().SetRenderMode(0, preset, -1);
        // Proves that the preset really switched generation on; otherwise the checks below could
        // pass without anything having been undone.
        ASSERT_EQ(gfx->GetStageState(1, StageState::TextureTransformFlags), 3u);
        device->States().SetRenderMode(Overlay, 0, -1);
        EXPECT_EQ(gfx->GetStageState(1, StageState::TextureTransformFlags), 0u) << preset;
        EXPECT_EQ(gfx->GetStageState(1, StageState::TexCoordIndex), 1u) << preset;
    }
}

// Two slots are compared: one left as it was added and one with a scroll of 0.2 and 0.4 over a
// period of 1. Both must keep transform flag 2 on stage 0, which the closing steps would otherwise
// set to 0.
TEST_F(RenderStates, AnAnimationSlotScrollsStageZeroAndSurvivesTheClosingSteps) {
    int still = device->Textures().AddTextureAnimSlot(); // period 0: offset 0, but applied
    int moving = device->Textures().AddTextureAnimSlot();
    *device->Textures().GetTextureAnimSlot(moving) = {0.2f, 0.4f, 1.0f, 0.0f};
    // Beginning a scene advances the slots. The time wraps at the period, so 2.5 leaves 0.5, and
    // the matrix must be read from a mode set after this point.
    ASSERT_TRUE(device->BeginScene(2.5f)); // 2.5 s into a period of 1 s: half a period
    device->EndScene();
    EXPECT_FLOAT_EQ(device->Textures().GetTextureAnimSlot(moving)->time, 0.5f);

    // Without the poison an identity left over from creation could not be told from one written
    // for the still slot.
    PoisonStageStates();
    device->States().SetRenderMode(0, 0, still);
    EXPECT_EQ(gfx->GetTransform(TransformType::Texture0), Matrix::Identity());
    EXPECT_EQ(gfx->GetStageState(0, StageState::TextureTransformFlags), 2u);
    EXPECT_EQ(gfx->GetStageState(0, StageState::TexCoordIndex), 0u);

    // Flags and preset are the same as before and only the slot differs, so this also shows that a
    // new slot alone is enough to send the transform.
    device->States().SetRenderMode(0, 0, moving);
    // The offset sits in the third row: half a period of 0.2 and 0.4 gives 0.1 and 0.2.
    Matrix m = gfx->GetTransform(TransformType::Texture0);
    EXPECT_FLOAT_EQ(m.m[2][0], 0.1f);
    EXPECT_FLOAT_EQ(m.m[2][1], 0.2f);
    EXPECT_EQ(gfx->GetStageState(0, StageState::TextureTransformFlags), 2u);

    // Without a slot the scroll ends, also after a reflection preset came in between.
    device->States().SetRenderMode(0, 9, -1);
    device->States().SetRenderMode(0, 1, moving);
    // Only the slot goes away in this call. The transform flag must still drop from 2 to 0, or the
    // surface would keep the last offset.
    device->States().SetRenderMode(0, 1, -1);
    EXPECT_EQ(gfx->GetStageState(0, StageState::TextureTransformFlags), 0u);
}

// The presets listed are those that write a transform flag other than 0 on stage 0 or 1 in the
// preset table. With generation suppressed, both stages must end with their own plain coordinates
// even though a slot is passed.
TEST_F(RenderStates, SuppressedTexGenDropsGeneratedCoordinatesAndAnimation) {
    int slot = device->Textures().AddTextureAnimSlot();
    *device->Textures().GetTextureAnimSlot(slot) = {0.2f, 0.4f, 1.0f, 0.5f};
    device->States().SetTexGenSuppressed(true);
    for (int preset : {3, 4, 5, 6, 9}) {
        PoisonStageStates();
        device->States().SetRenderMode(0, preset, slot);
        EXPECT_EQ(gfx->GetStageState(0, StageState::TextureTransformFlags), 0u) << preset;
        EXPECT_EQ(gfx->GetStageState(0, StageState::TexCoordIndex), 0u) << preset;
        EXPECT_EQ(gfx->GetStageState(1, StageState::TextureTransformFlags), 0u) << preset;
        EXPECT_EQ(gfx->GetStageState(1, StageState::TexCoordIndex), 1u) << preset;
        // Goes back to the plain mode so that each preset is entered from the same state and not
        // from the one before it.
        device->States().SetRenderMode(0, 0, -1);
    }
    // The slot's time is 0.5, so an applied scroll would show as 0.1 in this element; 0 means it
    // was left out.
    device->States().SetRenderMode(0, 0, slot);
    EXPECT_FALSE(gfx->GetTransform(TransformType::Texture0).m[2][0] != 0.0f);
}

// Permission outranks a request: while lighting or fog is forbidden, asking for it writes 0. The
// permission has to outlast a reset, which otherwise sends the states anew.
TEST_F(RenderStates, ForbiddenLightingAndFogStayOffAlsoAfterAReset) {
    device->States().AllowLighting(false);
    device->States().AllowFog(false);
    device->States().SetRenderMode(0, 0, -1);
    device->States().EnableFog(true);
    EXPECT_EQ(gfx->GetRenderState(RenderState::Lighting), 0u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::FogEnable), 0u);
    ASSERT_TRUE(device->Init(nullptr, 0, 0, 0));
    // These flags lack the top bit that turns lighting off, so the mode itself asks for lighting
    // and only the missing permission keeps it at 0.
    device->States().SetRenderMode(0x00000005u, 0, -1);
    device->States().EnableFog(true);
    EXPECT_EQ(gfx->GetRenderState(RenderState::Lighting), 0u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::FogEnable), 0u);
    // Once permission is back, both are requested again explicitly before the states are expected
    // to be 1; the test does not rely on permission alone switching them on.
    device->States().AllowLighting(true);
    device->States().AllowFog(true);
    device->States().SetLighting(true);
    device->States().EnableFog(true);
    EXPECT_EQ(gfx->GetRenderState(RenderState::Lighting), 1u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::FogEnable), 1u);
}

// One call per row, checked against both render and stage states, so a setter that touches a
// neighbour fails. Float states hold the bit pattern of the number: 10.0 appears as 0x41200000 and
// 100.0 as 0x42c80000.
TEST_F(RenderStates, SingleSettersSetOnlyTheirStates) {
    struct Case {
        const char* name;
        std::function<void(render::CRenderDevice&)> set;
        // Empty means that the call writes no render state at all, as with the far fade range.
        // Some rows show more than one state, as the fog range also sets the mode and range fog,
        // while switching point scaling off leaves its three factors alone. The clip plane mask
        // 0x43 comes out as 3, with bit 6 dropped.
        const char* states;
    };
    const Case cases[] = {
        {"cull", [](auto& d) { d.States().SetCullMode(CullMode::None); }, "CullMode=1"},
        {"fill", [](auto& d) { d.States().SetFillMode(FillMode::Wireframe); }, "FillMode=2"},
        {"clipping", [](auto& d) { d.States().SetClipping(true); }, "Clipping=1"},
        {"ztest", [](auto& d) { d.States().EnableZTest(false); }, "ZEnable=0"},
        {"zwrite", [](auto& d) { d.States().EnableZWrite(false); }, "ZWriteEnable=0"},
        {"alphatest", [](auto& d) { d.States().SetAlphaTest(true); }, "AlphaTestEnable=1"},
        {"factor", [](auto& d) { d.States().SetTextureFactor(0x11223344u); }, "TextureFactor=0x11223344"},
        {"fogcolor", [](auto& d) { d.States().SetFogColor(0x445566u); }, "FogColor=0x445566"},
        {"fogrange", [](auto& d) { d.States().SetFogRange(10.0f, 100.0f); },
         "FogVertexMode=3 FogStart=0x41200000 FogEnd=0x42c80000 RangeFogEnable=1"},
        {"farfade", [](auto& d) { d.States().SetFarFadeRange(10.0f, 100.0f); }, ""},
        {"ambient", [](auto& d) { d.States().SetAmbient(0x202020u); }, "Ambient=0x202020"},
        {"lighting", [](auto& d) { d.States().SetLighting(false); }, "Lighting=0"},
        {"fog", [](auto& d) { d.States().EnableFog(true); }, "FogEnable=1"},
        {"diffusesource", [](auto& d) { d.States().SetDiffuseMaterialSource(MaterialSource::Color2); },
         "DiffuseMaterialSource=2"},
        {"ambientsource", [](auto& d) { d.States().SetAmbientMaterialSource(MaterialSource::Color1); },
         "AmbientMaterialSource=1"},
        {"specularsource", [](auto& d) { d.States().SetSpecularMaterialSource(MaterialSource::Material); },
         "SpecularMaterialSource=0"},
        {"emissivesource", [](auto& d) { d.States().SetEmissiveMaterialSource(MaterialSource::Color2); },
         "EmissiveMaterialSource=2"},
        {"sprites", [](auto& d) { d.States().EnablePointSprites(true); }, "PointSpriteEnable=1"},
        {"sizemin", [](auto& d) { d.States().SetPointSizeMin(2.0f); }, "PointSizeMin=0x40000000"},
        {"sizemax", [](auto& d) { d.States().SetPointSizeMax(1.0f); }, "PointSizeMax=0x3f800000"},
        {"scale", [](auto& d) { d.States().SetPointScale(true, 1.0f, 2.0f, 0.5f); },
         "PointScaleEnable=1 PointScaleA=0x3f800000 PointScaleB=0x40000000 PointScaleC=0x3f000000"},
        {"noscale", [](auto& d) { d.States().SetPointScale(false, 1.0f, 2.0f, 0.5f); }, "PointScaleEnable=0"},
        {"clipplanes", [](auto& d) { d.States().SetClipPlaneEnable(0x43u); }, "ClipPlaneEnable=3"},
    };
    for (const Case& c : cases) {
        // Poisoned anew for each row, since the states from the row before would otherwise count
        // as changes.
        PoisonRenderStates();
        PoisonStageStates();
        c.set(*device);
        EXPECT_EQ(ChangedRenderStates(), Words(c.states)) << c.name;
        EXPECT_TRUE(ChangedStageStates().empty()) << c.name;
    }
    // The getters answer with what was last set, although the device states were poisoned again in
    // between: they read the remembered values, not the device.
    EXPECT_EQ(device->States().GetFillMode(), FillMode::Wireframe);
    EXPECT_EQ(device->States().GetAmbient(), 0x202020u);
    EXPECT_EQ(device->States().GetFogColor(), 0x445566u);
}

// Each call names one stage, and no other may change. Filtering off gives 1 and on gives 2 for all
// three filters; the stages are taken out of order, which the set comparison ignores.
TEST_F(RenderStates, AddressingAndFilteringOfAStage) {
    PoisonStageStates();
    device->States().SetTextureAddress(TextureAddress::Clamp, 2);
    device->States().SetTextureFiltering(false, 3);
    device->States().SetTextureFiltering(true, 1);
    EXPECT_EQ(ChangedStageStates(), Words("2.AddressU=3 2.AddressV=3 2.AddressW=3 3.MinFilter=1 3.MagFilter=1 "
                                          "3.MipFilter=1 1.MinFilter=2 1.MagFilter=2 1.MipFilter=2"));
}

// Anisotropic filtering takes three conditions at once: the request, the setting and the
// capability. The first row has them all, and each further row removes one and must fall back to
// linear.
TEST_F(RenderStates, AnisotropicFilteringNeedsTheSettingAndTheDevice) {
    struct Case {
        bool on;
        int setting;
        bool deviceHasIt;
        TextureFilter filter;
    };
    const Case cases[] = {{true, 1, true, TextureFilter::Anisotropic},
                          {true, 0, true, TextureFilter::Linear},
                          {true, 1, false, TextureFilter::Linear},
                          {false, 1, true, TextureFilter::Linear}};
    for (const Case& c : cases) {
        // Each row needs its own device, because the capabilities are fixed before creation. The
        // setting is also stored before Create, so it is in place for whatever reads it from then
        // on.
        objects().DeleteObject("/sys/renderdev");
        Ok("create crenderdev /sys/renderdev");
        device = render::GetRenderDevice();
        auto null = std::make_unique<NullGfxDevice>(NullGfxDevice::Recording::On);
        Caps caps;
        caps.anisotropicFilter = c.deviceHasIt;
        caps.maxAnisotropy = c.deviceHasIt ? 16 : 1;
        null->SetCaps(caps);
        gfx = null.get();
        device->UseGfxDevice(std::move(null));
        config->SetInt(app::CFG_GFX_FILTERANISO, c.setting);
        Create();
        device->SetAnisotropicFiltering(c.on);
        // Reports the capability alone, so it stays true in the rows where the setting or the
        // request is off.
        EXPECT_EQ(device->HasAnisotropicFiltering(), c.deviceHasIt);
        for (uint32_t stage = 0; stage < MaxStages; ++stage) {
            EXPECT_EQ(gfx->GetStageState(stage, StageState::MinFilter), static_cast<uint32_t>(c.filter));
            EXPECT_EQ(gfx->GetStageState(stage, StageState::MagFilter), static_cast<uint32_t>(c.filter));
            // The filter between mip levels stays linear even when the other two become
            // anisotropic.
            EXPECT_EQ(gfx->GetStageState(stage, StageState::MipFilter), static_cast<uint32_t>(TextureFilter::Linear));
            // Follows the device and not the switch: 3 wherever the device has the capability,
            // although it would allow 16, and 1 where it has not.
            EXPECT_EQ(gfx->GetStageState(stage, StageState::MaxAnisotropy), c.deviceHasIt ? 3u : 1u);
        }
    }
}

// Pins the states a fresh device has before any mode is set. Modes build on them; the comparison
// set here, for instance, is what makes an alpha reference of 128 drop alpha 128 and below.
TEST_F(RenderStates, DefaultStatesAfterCreation) {
    EXPECT_EQ(gfx->GetRenderState(RenderState::AlphaRef), 0u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::AlphaFunc), static_cast<uint32_t>(Cmp::Greater));
    EXPECT_EQ(gfx->GetRenderState(RenderState::FogVertexMode), static_cast<uint32_t>(FogMode::Linear));
    EXPECT_EQ(gfx->GetRenderState(RenderState::RangeFogEnable), 1u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::DitherEnable), 1u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::TextureFactor), 0x1F1F1F1Fu);
    // Stage 0 repeats its texture while stage 1 clamps, so a preset that needs something else on
    // stage 1 has to write it itself.
    EXPECT_EQ(gfx->GetStageState(0, StageState::AddressU), static_cast<uint32_t>(TextureAddress::Wrap));
    EXPECT_EQ(gfx->GetStageState(1, StageState::AddressV), static_cast<uint32_t>(TextureAddress::Clamp));
    EXPECT_EQ(gfx->GetStageState(1, StageState::TexCoordIndex), 1u);
    EXPECT_EQ(gfx->GetStageState(3, StageState::MinFilter), static_cast<uint32_t>(TextureFilter::Linear));
    Material m = gfx->GetMaterial();
    EXPECT_EQ(m.diffuse, (ColorValue{1, 1, 1, 1}));
    EXPECT_EQ(m.ambient, (ColorValue{1, 1, 1, 1}));
    EXPECT_EQ(m.specular, (ColorValue{0, 0, 0, 1}));
    EXPECT_EQ(m.emissive, (ColorValue{0, 0, 0, 1}));
    // The value 0 takes the colour from the material and 1 from the first vertex colour, so by
    // default only the ambient part follows the vertices.
    EXPECT_EQ(gfx->GetRenderState(RenderState::DiffuseMaterialSource), 0u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::AmbientMaterialSource), 1u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::SpecularMaterialSource), 0u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::EmissiveMaterialSource), 0u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::Clipping), 0u) << "hardware transform and lighting";
    EXPECT_EQ(gfx->GetRenderState(RenderState::NormalizeNormals), 1u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::LocalViewer), 1u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::SpecularEnable), 0u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::ColorVertex), 1u);
    float c95[4];
    // Reads one register, which is four floats. The assertion stops the case if the read fails,
    // since the array would then hold no defined values to compare.
    ASSERT_TRUE(gfx->GetVertexShaderConstant(95, c95, 1));
    EXPECT_EQ(c95[0], 0.0f);
    EXPECT_EQ(c95[1], 1.0f);
    EXPECT_EQ(c95[2], 0.5f);
    EXPECT_EQ(c95[3], 2.0f);
    EXPECT_EQ(device->GetWidth(), 640);
    EXPECT_EQ(device->GetHeight(), 480);
}

// States set before a reset must be in force after it without the caller setting them again: mode
// flags, preset, ambient colour and fog range each get a probe below.
TEST_F(RenderStates, AResetSendsTheCurrentModeAgain) {
    device->States().SetRenderMode(0x80000005u, 1, -1);
    device->States().SetAmbient(0x00303030u);
    device->States().SetFogRange(5.0f, 50.0f);
    ASSERT_TRUE(device->Resize(800, 600, 0));
    // Present returns false in the frame that follows the resize. The count is taken after both
    // calls, so together they may reset the device only once.
    ASSERT_FALSE(device->Present());
    EXPECT_EQ(gfx->CountCalls("ResetDevice"), 1u);
    EXPECT_EQ(gfx->GetRenderState(RenderState::Lighting), 0u);
    // Type 5 in the low bits of the flags gives the source alpha factor, and preset 1 gives the
    // add operation checked on stage 0.
    EXPECT_EQ(gfx->GetRenderState(RenderState::SrcBlend), static_cast<uint32_t>(Blend::SrcAlpha));
    EXPECT_EQ(gfx->GetRenderState(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(gfx->GetStageState(0, StageState::ColorOp), static_cast<uint32_t>(TextureOp::Add));
    EXPECT_EQ(gfx->GetRenderState(RenderState::Ambient), 0x00303030u);
    // Fog distances are stored as float bits, so the expected 50.0 has to be converted in the same
    // way before comparing.
    EXPECT_EQ(gfx->GetRenderState(RenderState::FogEnd), FloatBits(50.0f));
    EXPECT_EQ(device->GetWidth(), 800);
}

// Covers two defaults that depend on the setup: table fog is written as off when the device lacks
// it, and multisampling is switched on when the configured level asks for it.
TEST_F(RenderStates, WithoutTableFogOrWithMultisamplingTheDefaultsSayIt) {
    objects().DeleteObject("/sys/renderdev");
    Ok("create crenderdev /sys/renderdev");
    device = render::GetRenderDevice();
    auto null = std::make_unique<NullGfxDevice>(NullGfxDevice::Recording::On);
    Caps caps;
    caps.tableFog = false;
    caps.hardwareTnL = true;
    null->SetCaps(caps);
    gfx = null.get();
    device->UseGfxDevice(std::move(null));
    // Stored before the first Init, so that the device is set up with the level in place.
    config->SetInt(app::CFG_GFX_AALEVEL, 2);
    ASSERT_TRUE(device->Init(nullptr, 640, 480, 0));
    // Both states are first set to the opposite of what is expected, so the values seen later can
    // only come from a new write and not from the null device's starting values.
    gfx->SetRenderState(RenderState::FogTableMode, FogMode::Linear);
    gfx->SetRenderState(RenderState::MultisampleAntialias, false);
    device->SetDefaultStates();
    EXPECT_EQ(gfx->GetRenderState(RenderState::FogTableMode), 0u);
    // The second Init is a reset, after which the multisample state must have gone from the false
    // set above to 1.
    ASSERT_TRUE(device->Init(nullptr, 0, 0, 0));
    EXPECT_EQ(gfx->GetRenderState(RenderState::MultisampleAntialias), 1u);
}

} // namespace

// Every script that names a blend type (menus, cockpit icons, particles, glows, strips, weapons) reads it through
// one word list: each word gives its code, and a word that is not one leaves the caller's value as it was.
TEST(BlendWords, EachWordGivesItsCodeAndAnUnknownWordChangesNothing) {
    // Pairs each word with its named constant, so the table holds even if the numbers behind the
    // names change.
    const struct {
        const char* word;
        int32_t code;
    } words[] = {{"none", render::BlendNone},
                 {"coloradd", render::BlendColorAdd},
                 {"coloraddsmooth", render::BlendColorAddSmooth},
                 {"colormodulate", render::BlendColorModulate},
                 {"colormodulate2x", render::BlendColorModulate2x},
                 {"alphablend", render::BlendAlphaBlend},
                 {"coloraddalpha", render::BlendColorAddAlpha}};
    for (const auto& w : words) {
        // Starts from a value that is not expected for any word, so returning true without writing
        // the result would be noticed.
        int32_t out = -7;
        EXPECT_TRUE(render::BlendTypeFromWord(w.word, out)) << w.word;
        EXPECT_EQ(out, w.code) << w.word;
    }
    // The match is exact: an empty word, other capitals, a trailing blank, an unlisted variant and
    // a bare number are all refused. The output keeps its 3, so a caller can put a default there
    // before asking.
    for (const char* bad : {"", "AlphaBlend", "alphablend ", "colormodulate4x", "5"}) {
        int32_t out = 3;
        EXPECT_FALSE(render::BlendTypeFromWord(bad, out)) << bad;
        EXPECT_EQ(out, 3) << bad;
    }
}
