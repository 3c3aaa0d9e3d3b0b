// The script commands of "cmenuelement" and "cmenuielement".
#include <string>

#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "render/bitmapfont.h"
#include "render/rendermode.h"
#include "ui/menuanim.h"
#include "ui/menucommands.h"
#include "ui/menuelement.h"
#include "ui/menumgr2.h"
#include "ui/services.h"

namespace ui {

// Matches the whole word with case. out is written only on a hit, so on false the caller's value
// stays as it was. The return value alone tells success: "left" is found and gives 0.
bool DrawFlagsFromWord(const std::string& word, int32_t& out) {
    struct Flag {
        const char* word;
        int32_t value;
    };
    // Each entry is a complete setting, not a bit to be added by a second word. That is why
    // "fullcentred" has its own row: 6 is 2 for "xcentred" plus 4 for "ycentred".
    static const Flag Flags[] = {{"xcentred", 2}, {"ycentred", 4}, {"fullcentred", 6},
                                 {"left", 0},     {"right", 1},    {"truncated", 8}};
    for (const Flag& f : Flags)
        if (word == f.word) {
            out = f.value;
            return true;
        }
    return false;
}

// Reads arguments 0 to 4 as one string and four floats, so a command that uses it needs the
// argument layout "sffff", as setpassivetex has.
TexRect TexRectFromArgs(const core::CCommandPrototype* p) {
    return CMenuElement::LoadTexRect(p->ArgString(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3), p->ArgFloat(4));
}

// Gives null without a menu manager or when the manager has no render device to load with. A name
// that cannot be loaded still gives a font, because CMenuMgr2::GetFont then falls back on the
// device's system font.
render::CBitmapFont* MenuFontByName(const std::string& name) {
    CMenuMgr2* manager = GetMenuMgr();
    render::CBitmapFont* font = manager != nullptr ? manager->GetFont(name) : nullptr;
    // The font is shared, not a copy: GetFont hands out the same cached object for a name, so this
    // blend type shows wherever that font is drawn.
    if (font != nullptr)
        font->blendType = 5;
    return font;
}

namespace menuelement_cmds {

// The position of the word in the table is the channel number, so "caret" gives 3. The order of
// the words must therefore stay in step with the channel constants.
int32_t ColorChannelFromWord(const std::string& word) {
    static const char* const Words[] = {"back", "label", "text", "caret", "lsover", "lsselect"};
    // The bound is written out, so a word added to the table is not found until the 6 grows with
    // it.
    for (int32_t i = 0; i < 6; ++i)
        if (word == Words[i])
            return i;
    // An unknown word addresses the back colour.
    return ChannelBack;
}

// Any other word, the empty one included, counts as not reversed, so a misspelt play direction
// raises no error.
bool IsReverseWord(const std::string& word) {
    return word == "rv" || word == "reverse";
}

// Not bound with core::Set as the position is, because the label position has to be worked out
// again once the new size is stored.
bool SetSize(core::CBase* o, core::CCommandPrototype* p) {
    CMenuElement* element = core::Self<CMenuElement>(o);
    element->size = {p->ArgFloat(0), p->ArgFloat(1)};
    element->UpdateLabelPos();
    return true;
}
bool SetPassiveTex(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CMenuElement>(o)->SetPassiveTexture(TexRectFromArgs(p));
    return true;
}
bool SetLabelFont(core::CBase* o, core::CCommandPrototype* p) {
    // When no font comes back the element keeps the one it has, and the command still succeeds.
    // The element does not own the font; it belongs to the manager's cache or to the render
    // device.
    if (render::CBitmapFont* font = MenuFontByName(p->ArgString(0)))
        core::Self<CMenuElement>(o)->labelFont = font;
    return true;
}
// A negative z value is ignored.
bool SetZValue(core::CBase* o, core::CCommandPrototype* p) {
    if (p->ArgInt(0) >= 0)
        core::Self<CMenuElement>(o)->zValue = p->ArgInt(0);
    // An ignored value is reported as success too, so a script can tell only by asking getzvalue
    // afterwards.
    return true;
}
// The words are turned into a direction and a repeat type here, so the element's method never sees
// the script's spelling of those two. The container name is passed on as it stands.
bool PlayTransAnim(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CMenuElement>(o)->PlayTransAnim(p->ArgString(0), IsReverseWord(p->ArgString(1)),
                                               RepeatTypeFromWord(p->ArgString(2)));
    return true;
}
// Works like PlayTransAnim, with a fourth word for the colour to animate. Since
// ColorChannelFromWord has a default, a misspelt colour type animates the back colour.
bool PlayColorAnim(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CMenuElement>(o)->PlayColorAnim(p->ArgString(0), IsReverseWord(p->ArgString(1)),
                                               RepeatTypeFromWord(p->ArgString(2)),
                                               ColorChannelFromWord(p->ArgString(3)));
    return true;
}
// Measures the text anew on each call, with the font that LabelFont() gives. Width starts at 0 and
// is the answer for an empty text or a missing font, so the script gets a number in every case.
// The height is only there because MeasureText fills both.
bool GetLabelWidth(core::CBase* o, core::CCommandPrototype* p) {
    const CMenuElement* element = core::Self<CMenuElement>(o);
    float width = 0, height = 0;
    render::CBitmapFont* font = element->LabelFont();
    if (!element->labelText.empty() && font != nullptr)
        font->MeasureText(element->labelText, width, height, true);
    p->SetResultFloat(0, width);
    return true;
}

// ---- cmenuielement ----

bool GetLastKey(core::CBase* o, core::CCommandPrototype* p) {
    const app::KeyEvent& key = core::Self<CMenuIElement>(o)->lastKey;
    // The character wins and the virtual key stands in when there is none. An Enter that arrives
    // with character 0 and virtual key 13 comes back as the one-character string of code 13.
    const uint8_t c = key.character != 0 ? key.character : key.virtualKey;
    // With both codes zero the result is an empty string, not a string holding one zero character.
    p->SetResultText(0, c != 0 ? std::string(1, static_cast<char>(c)) : std::string());
    return true;
}
// The direction is a template argument because a command row takes a plain function: each of the
// four set...element rows names its own instance of this one body.
template <int Direction> bool SetNeighbour(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CMenuIElement>(o)->SetNeighbour(p->ArgString(0), Direction);
    return true;
}
// Answers with the neighbour's name, or with one of two fixed texts: "unknown key" for a word that
// is no direction and "not set" for a direction without a neighbour. The command succeeds in all
// three cases, so a script has to compare the text.
bool GetKeyNavigationElement(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    // -1 marks a word that matched nothing, which relies on the Neighbour constants being zero or
    // more.
    int direction = -1;
    if (word == "left")
        direction = NeighbourLeft;
    else if (word == "right")
        direction = NeighbourRight;
    else if (word == "up")
        direction = NeighbourUp;
    else if (word == "down")
        direction = NeighbourDown;
    if (direction < 0) {
        p->SetResultString(0, "unknown key");
        return true;
    }
    CMenuIElement* neighbour = core::Self<CMenuIElement>(o)->GetNeighbour(direction);
    p->SetResultString(0, neighbour != nullptr ? neighbour->GetName() : std::string("not set"));
    return true;
}

} // namespace menuelement_cmds

// Each row holds the script word, the signature, a four-letter tag, the handler, the usage text
// and a mark. The signature has the result before the colon and one letter for each argument after
// it, with v for none: "v:ff" takes two floats and returns nothing, "f:v" is the reverse case of a
// float read without arguments.
core::CommandTable CMenuElement::Commands() {
    namespace cmds = menuelement_cmds;
    using E = CMenuElement;
    using enum core::Mark;
    // Plain fields are bound with core::Set and core::Get, and changes that need more work with
    // core::Call or a handler from above. Swapping a Call for a Set would skip that work.
    // core::Part reads a single component, such as the x of position.
    static const core::CommandDef rows[] = {
        {"setpos", "v:ff", "SETP", core::Set<&E::position>, "setpos 'float' 'float'", LevelObjects},
        {"setsize", "v:ff", "SETS", cmds::SetSize, "setsize 'float' 'float'", LevelObjects},
        {"setpivot", "v:ff", "SETX", core::Set<&E::pivot>, "setpivot 'float' 'float'", LevelObjects},
        {"setvisible", "v:b", "SETV", core::Call<&E::SetVisible>, "setvisible 'bool'", LevelObjects},
        {"setactiveall", "v:b", "SETL", core::Call<&E::SetActiveAll>, "setactiveall 'bool'", LevelObjects},
        {"setbackcolor", "v:i", "SETC", core::Set<&E::backColor>, "setbackcolor 'int'", LevelObjects},
        {"setblendtype", "v:s", "SETB", SetBlendTypeField<&E::blendType>, "setblendtype 'string'", LevelObjects},
        {"setrotation", "v:f", "SETR", core::Call<&E::SetRotationDegrees>, "setrotation 'float'", LevelObjects},
        {"rotate", "v:f", "ROTA", core::Call<&E::Rotate>, "rotate 'float'", LevelObjects},
        {"scale", "v:ff", "SCAL", core::Call<&E::Scale>, "scale 'float' 'float'", LevelObjects},
        {"setscale", "v:ff", "STSC", core::Call<&E::SetScale>, "setscale 'float' 'float'", LevelObjects},
        {"setpassivetex", "v:sffff", "STPT", cmds::SetPassiveTex,
         "setpassivetex 'string' 'float' 'float' 'float' 'float'", LevelObjects},
        {"setvisall", "v:b", "SVAL", core::Call<&E::SetVisibleAll>, "setvisall 'bool'", LevelObjects},
        {"setlabeltext", "v:s", "STLT", core::Set<&E::labelText, core::Text>, "setlabeltext 'string'", LevelObjects},
        {"setlabelpos", "v:ff", "STLP", core::Call<&E::SetLabelPos>, "setlabelpos 'float' 'float'", LevelObjects},
        {"setlabelfont", "v:s", "STLF", cmds::SetLabelFont, "setlabelfont 'string'", LevelObjects},
        {"setlabeldrawflags", "v:s", "STLD", SetDrawFlagsField<&E::labelDrawFlags>, "setlabeldrawflags 'string'",
         LevelObjects},
        {"setlabeltextvis", "v:b", "SLTV", core::Set<&E::labelVisible>, "setlabeltextvis 'bool'", LevelObjects},
        {"setlabeltextvisall", "v:b", "STVA", core::Call<&E::SetLabelVisibleAll>, "setlabeltextvisall 'bool'",
         LevelObjects},
        {"setlabelcolor", "v:i", "STLC", core::Set<&E::labelColor>, "setlabelcolor 'int'", LevelObjects},
        {"setzvalue", "v:i", "STZV", cmds::SetZValue, "setzvalue 'int'", LevelObjects},
        {"playtransanim", "v:sss", "PLTA", cmds::PlayTransAnim, "playtransanim 'container' 'playdir' 'repeattype'",
         LevelObjects},
        {"playcoloranim", "v:ssss", "PLCA", cmds::PlayColorAnim,
         "playcoloranim 'container' 'playdir' 'repeattype' 'colortype'", LevelObjects},
        {"setborder", "v:b", "STBO", core::Set<&E::border>, "setborder 'bool'", LevelObjects},
        {"setactive", "v:b", "SETA", core::Call<&E::SetActive>, "setactive 'bool'", LevelObjects},
        {"getlabeltext", "s:v", "GTLT", core::Get<&E::labelText, core::Text>, "getlabeltext", LevelObjects},
        {"getzvalue", "i:v", "GTZV", core::Get<&E::zValue>, "getzvalue", LevelObjects},
        {"getlabelwidth", "f:v", "GTLW", cmds::GetLabelWidth, "getlabelwidth", LevelObjects},
        {"getxpos", "f:v", "GTXP", core::Get<core::Part<&E::position, &math::Vec2::x>>, "getxpos", LevelObjects},
        {"getypos", "f:v", "GTYP", core::Get<core::Part<&E::position, &math::Vec2::y>>, "getypos", LevelObjects},
        {"getwidth", "f:v", "GTWD", core::Get<core::Part<&E::size, &math::Vec2::x>>, "getwidth", LevelObjects},
        {"getheight", "f:v", "GTHT", core::Get<core::Part<&E::size, &math::Vec2::y>>, "getheight", LevelObjects},
        {"setaddbool", "v:b", "STAB", core::Set<&E::addBool>, "setaddbool 'bool'", LevelObjects},
        {"getaddbool", "b:v", "GTAB", core::Get<&E::addBool>, "getaddbool", LevelObjects},
        {"setaddstring", "v:s", "STAS", core::Set<&E::addString>, "setaddstring 'string'", LevelObjects},
        {"getaddstring", "s:v", "GTAS", core::Get<&E::addString>, "getaddstring", LevelObjects},
        {"isclicked", "b:v", "GTIC", core::Get<&E::leftDown>, "isclicked", LevelObjects},
        {"isvisible", "b:v", "IVIS", core::Get<&E::visible>, "isvisible", LevelObjects},
    };
    return rows;
}

// Lists only what the interactive element adds, with the same row layout as
// CMenuElement::Commands.
core::CommandTable CMenuIElement::Commands() {
    namespace cmds = menuelement_cmds;
    using I = CMenuIElement;
    using enum core::Mark;
    // getlastkey and getlastkeycode read the same stored event in different ways: the first
    // prefers the character, the second gives the virtual key even where a character exists.
    static const core::CommandDef rows[] = {
        {"isactive", "b:v", "GETA", core::Get<&I::active>, "isactive", LevelObjects},
        {"takefocus", "v:v", "SETF", core::Call<&I::SetFocus>, "takefocus", LevelObjects},
        {"hasfocus", "b:v", "GETF", core::Get<&I::hasFocus>, "hasfocus", LevelObjects},
        {"setactivetex", "v:sffff", "STAT", SetTexRectField<&I::activeTexture>,
         "setactivetex 'string' 'float' 'float' 'float' 'float'", LevelObjects},
        {"setovertex", "v:sffff", "STOT", SetTexRectField<&I::overTexture>,
         "setovertex 'string' 'float' 'float' 'float' 'float'", LevelObjects},
        {"getlastkey", "s:v", "GTLK", cmds::GetLastKey, "getlastkey", LevelObjects},
        {"getlastkeycode", "i:v", "GTLC", core::Get<core::Part<&CMenuIElement::lastKey, &app::KeyEvent::virtualKey>>,
         "getlastkeycode", LevelObjects},
        {"setleftelement", "v:s", "STLE", cmds::SetNeighbour<NeighbourLeft>, "setleftelement 'string'", LevelObjects},
        {"setrightelement", "v:s", "STRE", cmds::SetNeighbour<NeighbourRight>, "setrightelement 'string'",
         LevelObjects},
        {"setupelement", "v:s", "STUE", cmds::SetNeighbour<NeighbourUp>, "setupelement 'string'", LevelObjects},
        {"setdownelement", "v:s", "STDE", cmds::SetNeighbour<NeighbourDown>, "setdownelement 'string'", LevelObjects},
        {"getkeynavigationelement", "s:s", "GTKE", cmds::GetKeyNavigationElement, "getkeynavigationelement 'string'",
         LevelObjects},
    };
    return rows;
}

} // namespace ui
