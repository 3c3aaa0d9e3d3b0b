// The script commands of "cmenuelement" and "cmenuielement".
#include <string>

#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "render/bitmapfont.h"
#include "render/rendermode.h"
#include "ui/menuanim.h"
#include "ui/menuelement.h"
#include "ui/menumgr2.h"
#include "ui/services.h"

namespace ui {

bool DrawFlagsFromWord(const std::string& word, int32_t& out) {
    struct Flag {
        const char* word;
        int32_t value;
    };
    static const Flag Flags[] = {{"xcentred", 2}, {"ycentred", 4}, {"fullcentred", 6},
                                 {"left", 0},     {"right", 1},    {"truncated", 8}};
    for (const Flag& f : Flags)
        if (word == f.word) {
            out = f.value;
            return true;
        }
    return false;
}

namespace {

CMenuElement* E(core::CBase* o) {
    return static_cast<CMenuElement*>(o);
}
CMenuIElement* I(core::CBase* o) {
    return static_cast<CMenuIElement*>(o);
}

int32_t ColorChannelFromWord(const std::string& word) {
    static const char* const Words[] = {"back", "label", "text", "caret", "lsover", "lsselect"};
    for (int32_t i = 0; i < 6; ++i)
        if (word == Words[i])
            return i;
    // An unknown word addresses the back colour.
    return ChannelBack;
}

bool Reverse(const std::string& word) {
    return word == "rv" || word == "reverse";
}

math::Vec2 Pair(core::CCommandPrototype* p) {
    return {p->ArgFloat(0), p->ArgFloat(1)};
}

bool SetPos(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->position = Pair(p);
    return true;
}
bool SetSize(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->size = Pair(p);
    E(o)->UpdateLabelPos();
    return true;
}
bool SetPivot(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->pivot = Pair(p);
    return true;
}
bool SetVisibleCmd(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->SetVisible(p->ArgBool(0));
    return true;
}
bool SetActiveAllCmd(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->SetActiveAll(p->ArgBool(0));
    return true;
}
bool SetBackColor(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->backColor = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}
bool SetBlendType(core::CBase* o, core::CCommandPrototype* p) {
    int32_t blend = 0;
    if (!render::BlendTypeFromWord(p->ArgString(0), blend))
        return p->FailFor(o, "unknown blend type!");
    E(o)->blendType = blend;
    return true;
}
bool SetRotation(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->SetRotationDegrees(p->ArgFloat(0));
    return true;
}
bool RotateCmd(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->Rotate(p->ArgFloat(0));
    return true;
}
bool ScaleCmd(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->Scale(p->ArgFloat(0), p->ArgFloat(1));
    return true;
}
bool SetScaleCmd(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->SetScale(p->ArgFloat(0), p->ArgFloat(1));
    return true;
}
TexRect TexArgs(core::CCommandPrototype* p) {
    return CMenuElement::LoadTexRect(p->ArgString(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3), p->ArgFloat(4));
}
bool SetPassiveTex(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->SetPassiveTexture(TexArgs(p));
    return true;
}
bool SetVisAll(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->SetVisibleAll(p->ArgBool(0));
    return true;
}
bool SetLabelText(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->labelText = p->ArgText(0);
    return true;
}
bool SetLabelPosCmd(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->SetLabelPos(p->ArgFloat(0), p->ArgFloat(1));
    return true;
}
bool SetLabelFont(core::CBase* o, core::CCommandPrototype* p) {
    if (CMenuMgr2* manager = GetMenuMgr())
        if (render::CBitmapFont* font = manager->GetFont(p->ArgString(0))) {
            E(o)->labelFont = font;
            font->blendType = 5;
        }
    return true;
}
bool SetLabelDrawFlags(core::CBase* o, core::CCommandPrototype* p) {
    DrawFlagsFromWord(p->ArgString(0), E(o)->labelDrawFlags);
    return true;
}
bool SetLabelTextVis(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->labelVisible = p->ArgBool(0);
    return true;
}
bool SetLabelTextVisAll(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->SetLabelVisibleAll(p->ArgBool(0));
    return true;
}
bool SetLabelColor(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->labelColor = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}
bool SetZValue(core::CBase* o, core::CCommandPrototype* p) {
    if (p->ArgInt(0) >= 0)
        E(o)->zValue = p->ArgInt(0);
    return true;
}
bool PlayTransAnimCmd(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->PlayTransAnim(p->ArgString(0), Reverse(p->ArgString(1)), RepeatTypeFromWord(p->ArgString(2)));
    return true;
}
bool PlayColorAnimCmd(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->PlayColorAnim(p->ArgString(0), Reverse(p->ArgString(1)), RepeatTypeFromWord(p->ArgString(2)),
                        ColorChannelFromWord(p->ArgString(3)));
    return true;
}
bool SetBorder(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->border = p->ArgBool(0);
    return true;
}
bool SetActiveCmd(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->SetActive(p->ArgBool(0));
    return true;
}
bool GetLabelText(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultText(0, E(o)->labelText);
    return true;
}
bool GetZValue(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, E(o)->zValue);
    return true;
}
bool GetLabelWidth(core::CBase* o, core::CCommandPrototype* p) {
    float width = 0, height = 0;
    render::CBitmapFont* font = E(o)->LabelFont();
    if (!E(o)->labelText.empty() && font != nullptr)
        font->MeasureText(E(o)->labelText, width, height, true);
    p->SetResultFloat(0, width);
    return true;
}
bool GetXPos(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, E(o)->position.x);
    return true;
}
bool GetYPos(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, E(o)->position.y);
    return true;
}
bool GetWidth(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, E(o)->size.x);
    return true;
}
bool GetHeight(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultFloat(0, E(o)->size.y);
    return true;
}
bool SetAddBool(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->addBool = p->ArgBool(0);
    return true;
}
bool GetAddBool(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, E(o)->addBool);
    return true;
}
bool SetAddString(core::CBase* o, core::CCommandPrototype* p) {
    E(o)->addString = p->ArgString(0);
    return true;
}
bool GetAddString(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultString(0, E(o)->addString);
    return true;
}
bool IsClicked(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, E(o)->leftDown);
    return true;
}
bool IsVisible(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, E(o)->visible);
    return true;
}

const core::CommandDef ElementCommands[] = {
    {"setpos", "v:ff", "SETP", SetPos, "setpos 'float' 'float'"},
    {"setsize", "v:ff", "SETS", SetSize, "setsize 'float' 'float'"},
    {"setpivot", "v:ff", "SETX", SetPivot, "setpivot 'float' 'float'"},
    {"setvisible", "v:b", "SETV", SetVisibleCmd, "setvisible 'bool'"},
    {"setactiveall", "v:b", "SETL", SetActiveAllCmd, "setactiveall 'bool'"},
    {"setbackcolor", "v:i", "SETC", SetBackColor, "setbackcolor 'int'"},
    {"setblendtype", "v:s", "SETB", SetBlendType, "setblendtype 'string'"},
    {"setrotation", "v:f", "SETR", SetRotation, "setrotation 'float'"},
    {"rotate", "v:f", "ROTA", RotateCmd, "rotate 'float'"},
    {"scale", "v:ff", "SCAL", ScaleCmd, "scale 'float' 'float'"},
    {"setscale", "v:ff", "STSC", SetScaleCmd, "setscale 'float' 'float'"},
    {"setpassivetex", "v:sffff", "STPT", SetPassiveTex, "setpassivetex 'string' 'float' 'float' 'float' 'float'"},
    {"setvisall", "v:b", "SVAL", SetVisAll, "setvisall 'bool'"},
    {"setlabeltext", "v:s", "STLT", SetLabelText, "setlabeltext 'string'"},
    {"setlabelpos", "v:ff", "STLP", SetLabelPosCmd, "setlabelpos 'float' 'float'"},
    {"setlabelfont", "v:s", "STLF", SetLabelFont, "setlabelfont 'string'"},
    {"setlabeldrawflags", "v:s", "STLD", SetLabelDrawFlags, "setlabeldrawflags 'string'"},
    {"setlabeltextvis", "v:b", "SLTV", SetLabelTextVis, "setlabeltextvis 'bool'"},
    {"setlabeltextvisall", "v:b", "STVA", SetLabelTextVisAll, "setlabeltextvisall 'bool'"},
    {"setlabelcolor", "v:i", "STLC", SetLabelColor, "setlabelcolor 'int'"},
    {"setzvalue", "v:i", "STZV", SetZValue, "setzvalue 'int'"},
    {"playtransanim", "v:sss", "PLTA", PlayTransAnimCmd, "playtransanim 'container' 'playdir' 'repeattype'"},
    {"playcoloranim", "v:ssss", "PLCA", PlayColorAnimCmd,
     "playcoloranim 'container' 'playdir' 'repeattype' 'colortype'"},
    {"setborder", "v:b", "STBO", SetBorder, "setborder 'bool'"},
    {"setactive", "v:b", "SETA", SetActiveCmd, "setactive 'bool'"},
    {"getlabeltext", "s:v", "GTLT", GetLabelText, "getlabeltext"},
    {"getzvalue", "i:v", "GTZV", GetZValue, "getzvalue"},
    {"getlabelwidth", "f:v", "GTLW", GetLabelWidth, "getlabelwidth"},
    {"getxpos", "f:v", "GTXP", GetXPos, "getxpos"},
    {"getypos", "f:v", "GTYP", GetYPos, "getypos"},
    {"getwidth", "f:v", "GTWD", GetWidth, "getwidth"},
    {"getheight", "f:v", "GTHT", GetHeight, "getheight"},
    {"setaddbool", "v:b", "STAB", SetAddBool, "setaddbool 'bool'"},
    {"getaddbool", "b:v", "GTAB", GetAddBool, "getaddbool"},
    {"setaddstring", "v:s", "STAS", SetAddString, "setaddstring 'string'"},
    {"getaddstring", "s:v", "GTAS", GetAddString, "getaddstring"},
    {"isclicked", "b:v", "GTIC", IsClicked, "isclicked"},
    {"isvisible", "b:v", "IVIS", IsVisible, "isvisible"},
};

// ---- cmenuielement ----

bool IsActive(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, I(o)->active);
    return true;
}
bool TakeFocus(core::CBase* o, core::CCommandPrototype*) {
    I(o)->SetFocus();
    return true;
}
bool HasFocus(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, I(o)->hasFocus);
    return true;
}
bool SetActiveTex(core::CBase* o, core::CCommandPrototype* p) {
    I(o)->activeTexture = TexArgs(p);
    return true;
}
bool SetOverTex(core::CBase* o, core::CCommandPrototype* p) {
    I(o)->overTexture = TexArgs(p);
    return true;
}
bool GetLastKey(core::CBase* o, core::CCommandPrototype* p) {
    const app::KeyEvent& key = I(o)->lastKey;
    const uint8_t c = key.character != 0 ? key.character : key.virtualKey;
    p->SetResultText(0, c != 0 ? std::string(1, static_cast<char>(c)) : std::string());
    return true;
}
bool GetLastKeyCode(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, I(o)->lastKey.virtualKey);
    return true;
}
template <int Direction> bool SetNeighbourCmd(core::CBase* o, core::CCommandPrototype* p) {
    I(o)->SetNeighbour(p->ArgString(0), Direction);
    return true;
}
bool GetKeyNavigationElement(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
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
    CMenuIElement* neighbour = I(o)->GetNeighbour(direction);
    p->SetResultString(0, neighbour != nullptr ? neighbour->GetName() : std::string("not set"));
    return true;
}

const core::CommandDef InteractiveCommands[] = {
    {"isactive", "b:v", "GETA", IsActive, "isactive"},
    {"takefocus", "v:v", "SETF", TakeFocus, "takefocus"},
    {"hasfocus", "b:v", "GETF", HasFocus, "hasfocus"},
    {"setactivetex", "v:sffff", "STAT", SetActiveTex, "setactivetex 'string' 'float' 'float' 'float' 'float'"},
    {"setovertex", "v:sffff", "STOT", SetOverTex, "setovertex 'string' 'float' 'float' 'float' 'float'"},
    {"getlastkey", "s:v", "GTLK", GetLastKey, "getlastkey"},
    {"getlastkeycode", "i:v", "GTLC", GetLastKeyCode, "getlastkeycode"},
    {"setleftelement", "v:s", "STLE", SetNeighbourCmd<NeighbourLeft>, "setleftelement 'string'"},
    {"setrightelement", "v:s", "STRE", SetNeighbourCmd<NeighbourRight>, "setrightelement 'string'"},
    {"setupelement", "v:s", "STUE", SetNeighbourCmd<NeighbourUp>, "setupelement 'string'"},
    {"setdownelement", "v:s", "STDE", SetNeighbourCmd<NeighbourDown>, "setdownelement 'string'"},
    {"getkeynavigationelement", "s:s", "GTKE", GetKeyNavigationElement, "getkeynavigationelement 'string'"},
};

} // namespace

core::CommandTable CMenuElement::Commands() {
    return ElementCommands;
}

core::CommandTable CMenuIElement::Commands() {
    return InteractiveCommands;
}

} // namespace ui
