// The script commands of "cmenutextfield".
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "render/bitmapfont.h"
#include "render/rendermode.h"
#include "ui/menumgr2.h"
#include "ui/menutextfield.h"
#include "ui/services.h"

namespace ui {

namespace menutextfield_cmds {

CMenuTextField* T(core::CBase* o) {
    return static_cast<CMenuTextField*>(o);
}

bool SetMultiline(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->multiline = p->ArgBool(0);
    return true;
}
bool SetLineSelect(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->lineSelect = p->ArgBool(0);
    return true;
}
bool SetEditable(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->editable = p->ArgBool(0);
    return true;
}
bool SetTextCmd(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->SetText(p->ArgText(0));
    return true;
}
bool GetTextCmd(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultText(0, T(o)->GetText());
    return true;
}
bool AddLine(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->AddText(p->ArgText(0));
    return true;
}
bool SetLineTextCmd(core::CBase* o, core::CCommandPrototype* p) {
    if (!T(o)->SetLineText(p->ArgInt(0), p->ArgText(1)))
        return p->FailFor(o, "line number out of range!");
    return true;
}
bool GetLineText(core::CBase* o, core::CCommandPrototype* p) {
    const int32_t line = p->ArgInt(0);
    const auto& lines = T(o)->lines;
    p->SetResultText(0, line >= 0 && static_cast<size_t>(line) < lines.size() ? lines[static_cast<size_t>(line)]
                                                                              : std::string());
    return true;
}
bool SetAreaPos(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->areaPos = {p->ArgFloat(0), p->ArgFloat(1)};
    return true;
}
bool SetAreaSize(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->areaSize = {p->ArgFloat(0), p->ArgFloat(1)};
    return true;
}
bool SetOffset(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->textOffset = {p->ArgFloat(0), p->ArgFloat(1)};
    return true;
}
bool SetOffsetX(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->textOffset.x = p->ArgFloat(0);
    return true;
}
bool SetOffsetY(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->textOffset.y = p->ArgFloat(0);
    return true;
}
bool SetLegalChars(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->SetLegalChars(p->ArgText(0));
    return true;
}
bool SetSelectedLine(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->selectedLine = p->ArgInt(0);
    return true;
}
bool GetSelectedLine(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, T(o)->selectedLine);
    return true;
}
bool SetTextFont(core::CBase* o, core::CCommandPrototype* p) {
    if (CMenuMgr2* manager = GetMenuMgr())
        if (render::CBitmapFont* font = manager->GetFont(p->ArgString(0))) {
            T(o)->textFont = font;
            font->blendType = 5;
        }
    T(o)->OnTextChange();
    return true;
}
bool SetTextDrawFlags(core::CBase* o, core::CCommandPrototype* p) {
    DrawFlagsFromWord(p->ArgString(0), T(o)->textDrawFlags);
    return true;
}
bool SetTextBlendType(core::CBase* o, core::CCommandPrototype* p) {
    if (!render::BlendTypeFromWord(p->ArgString(0), T(o)->textBlendType))
        return p->FailFor(o, "unknown blend type!");
    return true;
}
bool SetTextColor(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->textColor = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}
bool SetCaretColor(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->caretColor = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}
bool SetCaretBlendType(core::CBase* o, core::CCommandPrototype* p) {
    if (!render::BlendTypeFromWord(p->ArgString(0), T(o)->caretBlendType))
        return p->FailFor(o, "unknown blend type!");
    return true;
}
bool SetCaretPos(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->SetCaret(p->ArgInt(0), p->ArgInt(1));
    return true;
}
bool SetOverColor(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->overLineColor = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}
bool SetSelectedColor(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->selectedLineColor = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}
bool GetSliderMaxX(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, T(o)->SliderMaxX());
    return true;
}
bool GetSliderMaxY(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, T(o)->SliderMaxY());
    return true;
}
bool ClearTextCmd(core::CBase* o, core::CCommandPrototype*) {
    T(o)->ClearText();
    return true;
}
bool GetLineNumber(core::CBase* o, core::CCommandPrototype* p) {
    const auto& lines = T(o)->lines;
    const std::string wanted = p->ArgText(0);
    int32_t found = -1;
    for (size_t i = 0; i < lines.size() && found < 0; ++i)
        if (lines[i] == wanted)
            found = static_cast<int32_t>(i);
    p->SetResultInt(0, found);
    return true;
}
bool SetMaxCharCount(core::CBase* o, core::CCommandPrototype* p) {
    T(o)->maxCharCount = p->ArgInt(0);
    return true;
}
bool GetCaretX(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, T(o)->caretColumn);
    return true;
}
bool GetCaretY(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultInt(0, T(o)->caretLine);
    return true;
}
bool IsMultiline(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, T(o)->multiline);
    return true;
}

const core::CommandDef TextFieldCommands[] = {
    {"setmultiline", "v:b", "STML", SetMultiline, "setmultiline 'bool'"},
    {"setlineselect", "v:b", "STLS", SetLineSelect, "setlineselect 'bool'"},
    {"seteditable", "v:b", "STED", SetEditable, "seteditable 'bool'"},
    {"settext", "v:s", "STXT", SetTextCmd, "settext 'string'"},
    {"gettext", "s:v", "GTXT", GetTextCmd, "gettext"},
    {"addline", "v:s", "SALI", AddLine, "addline 'string'"},
    {"setlinetext", "v:is", "STLI", SetLineTextCmd, "setlinetext 'linenumber:int' 'text:string'"},
    {"getlinetext", "s:i", "GLXT", GetLineText, "getlinetext 'linenumber:int'"},
    {"settextareapos", "v:ff", "STAP", SetAreaPos, "settextareapos 'float' 'float'"},
    {"settextareasize", "v:ff", "STAS", SetAreaSize, "settextareasize 'float' 'float'"},
    {"settextoffset", "v:ff", "STOB", SetOffset, "settextoffset 'float' 'float'"},
    {"settextoffsetx", "v:f", "STOX", SetOffsetX, "settextoffsetx 'float'"},
    {"settextoffsety", "v:f", "STOY", SetOffsetY, "settextoffsety 'float'"},
    {"setlegalchars", "v:s", "STLC", SetLegalChars, "setlegalchars 'string'"},
    {"setselectedline", "v:i", "STSL", SetSelectedLine, "setselectedline 'int'"},
    {"getselectedline", "i:v", "GTSL", GetSelectedLine, "getselectedline"},
    {"settextfont", "v:s", "STTF", SetTextFont, "settextfont 'string'"},
    {"settextdrawflags", "v:s", "STDF", SetTextDrawFlags, "settextdrawflags 'string'"},
    {"settextblendtype", "v:s", "STBT", SetTextBlendType, "settextblendtype 'string'"},
    {"settextcolor", "v:i", "STXC", SetTextColor, "settextcolor 'int'"},
    {"setcaretcolor", "v:i", "STCC", SetCaretColor, "setcaretcolor 'int'"},
    {"setcaretblendtype", "v:s", "STCB", SetCaretBlendType, "setcaretblendtype 'string'"},
    {"setcaretpos", "v:ii", "STCP", SetCaretPos, "setcaretpos 'int' 'int'"},
    {"setlsovercolor", "v:i", "SLSO", SetOverColor, "setlsovercolor 'int'"},
    {"setlsselectedcolor", "v:i", "SLSC", SetSelectedColor, "setlsselectedcolor 'int'"},
    {"getslidermaxx", "i:v", "GSMX", GetSliderMaxX, "getslidermaxx"},
    {"getslidermaxy", "i:v", "GSMY", GetSliderMaxY, "getslidermaxy"},
    {"cleartext", "v:v", "CLTX", ClearTextCmd, "cleartext"},
    {"getlinenumber", "i:s", "GTLN", GetLineNumber, "getlinenumber 'string'"},
    {"setmaxcharcount", "v:i", "STMC", SetMaxCharCount, "setmaxcharcount 'int'"},
    {"getcaretposx", "i:v", "GCPX", GetCaretX, "getcaretposx"},
    {"getcaretposy", "i:v", "GCPY", GetCaretY, "getcaretposy"},
    {"ismultiline", "b:v", "ISML", IsMultiline, "ismultiline"},
};

} // namespace menutextfield_cmds

core::CommandTable CMenuTextField::Commands() {
    return menutextfield_cmds::TextFieldCommands;
}

} // namespace ui
