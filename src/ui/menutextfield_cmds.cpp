// The script commands of "cmenutextfield".
#include <string>

#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "render/bitmapfont.h"
#include "ui/menucommands.h"
#include "ui/menutextfield.h"

namespace ui {
namespace menutextfield_cmds {

// The usage text names the bound; it must say the number the field keeps to.
static_assert(CMenuTextField::MaxLineGap == 4096);
// The field does the range check itself, so the command only turns its false into a script error.
bool SetLineText(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::Self<CMenuTextField>(o)->SetLineText(p->ArgInt(0), p->ArgText(1)))
        return p->FailFor(o, "line number out of range (at most 4096 lines past the last one)!");
    return true;
}
// A line outside the text reads as empty.
bool GetLineText(core::CBase* o, core::CCommandPrototype* p) {
    const int32_t line = p->ArgInt(0);
    const auto& lines = core::Self<CMenuTextField>(o)->lines;
    // The sign test comes before the cast to size_t, where a negative number would turn into a
    // huge one. With 3 lines the numbers 0 to 2 give a line, while -1 and 3 both give the empty
    // string and still succeed, so a script cannot tell a missing line from an empty one by this
    // command.
    p->SetResultText(0, line >= 0 && static_cast<size_t>(line) < lines.size() ? lines[static_cast<size_t>(line)]
                                                                              : std::string());
    return true;
}
// The layout follows the font, whether or not it changed.
bool SetTextFont(core::CBase* o, core::CCommandPrototype* p) {
    CMenuTextField* field = core::Self<CMenuTextField>(o);
    // A name that finds no font leaves textFont as it was, and the command still reports success.
    if (render::CBitmapFont* font = MenuFontByName(p->ArgString(0)))
        field->textFont = font;
    // textFont is a plain public member, so assigning it runs no code of the field; this call is
    // what lets the field react.
    field->OnTextChange();
    return true;
}
// The first line equal to the text, or -1.
bool GetLineNumber(core::CBase* o, core::CCommandPrototype* p) {
    const auto& lines = core::Self<CMenuTextField>(o)->lines;
    const std::string wanted = p->ArgText(0);
    int32_t found = -1;
    // The found < 0 condition ends the search at the first match: with the lines a, b, b the text
    // b gives 1. The comparison is exact, case and spaces included, and a field without lines
    // skips the loop and gives -1.
    for (size_t i = 0; i < lines.size() && found < 0; ++i)
        if (lines[i] == wanted)
            found = static_cast<int32_t>(i);
    p->SetResultInt(0, found);
    return true;
}

} // namespace menutextfield_cmds

// Binds the script names to the class. In the second entry of a row the letters before the colon
// give the result and those after it the arguments, with v for none: "i:s" for getlinenumber takes
// a string and returns an int, and "v:ff" takes two floats and returns nothing. The signature has
// to agree with the handler beside it. No two rows share a name or a four-letter code.
core::CommandTable CMenuTextField::Commands() {
    using T = CMenuTextField;
    namespace cmds = menutextfield_cmds;
    using enum core::Mark;
    // The rows are static, so they are made once and outlive the call. Set and Get rows name a
    // data member, so no method of the field runs for them; a command that needs the field to
    // check or react goes through core::Call or a function above, as the font does.
    static const core::CommandDef rows[] = {
        {"setmultiline", "v:b", "STML", core::Set<&T::multiline>, "setmultiline 'bool'", LevelObjects},
        {"setlineselect", "v:b", "STLS", core::Set<&T::lineSelect>, "setlineselect 'bool'", LevelObjects},
        {"seteditable", "v:b", "STED", core::Set<&T::editable>, "seteditable 'bool'", LevelObjects},
        {"settext", "v:s", "STXT", core::Call<&T::SetText, core::Text>, "settext 'string'", LevelObjects},
        {"gettext", "s:v", "GTXT", core::CallText<&CMenuTextField::GetText>, "gettext", LevelObjects},
        {"addline", "v:s", "SALI", core::Call<&T::AddText, core::Text>, "addline 'string'", LevelObjects},
        {"setlinetext", "v:is", "STLI", cmds::SetLineText,
         "setlinetext 'linenumber:int' 'text:string' - the line may lie at most 4096 lines past the last one, since "
         "every empty line up to it is made",
         LevelObjects},
        {"getlinetext", "s:i", "GLXT", cmds::GetLineText, "getlinetext 'linenumber:int'", LevelObjects},
        {"settextareapos", "v:ff", "STAP", core::Set<&T::areaPos>, "settextareapos 'float' 'float'", LevelObjects},
        {"settextareasize", "v:ff", "STAS", core::Set<&T::areaSize>, "settextareasize 'float' 'float'", LevelObjects},
        {"settextoffset", "v:ff", "STOB", core::Set<&T::textOffset>, "settextoffset 'float' 'float'", LevelObjects},
        {"settextoffsetx", "v:f", "STOX", core::Set<core::Part<&T::textOffset, &math::Vec2::x>>,
         "settextoffsetx 'float'", LevelObjects},
        {"settextoffsety", "v:f", "STOY", core::Set<core::Part<&T::textOffset, &math::Vec2::y>>,
         "settextoffsety 'float'", LevelObjects},
        {"setlegalchars", "v:s", "STLC", core::Call<&T::SetLegalChars, core::Text>, "setlegalchars 'string'",
         LevelObjects},
        {"setselectedline", "v:i", "STSL", core::Set<&T::selectedLine>, "setselectedline 'int'", LevelObjects},
        {"getselectedline", "i:v", "GTSL", core::Get<&T::selectedLine>, "getselectedline", LevelObjects},
        {"settextfont", "v:s", "STTF", cmds::SetTextFont, "settextfont 'string'", LevelObjects},
        {"settextdrawflags", "v:s", "STDF", SetDrawFlagsField<&T::textDrawFlags>, "settextdrawflags 'string'",
         LevelObjects},
        {"settextblendtype", "v:s", "STBT", SetBlendTypeField<&T::textBlendType>, "settextblendtype 'string'",
         LevelObjects},
        {"settextcolor", "v:i", "STXC", core::Set<&T::textColor>, "settextcolor 'int'", LevelObjects},
        {"setcaretcolor", "v:i", "STCC", core::Set<&T::caretColor>, "setcaretcolor 'int'", LevelObjects},
        {"setcaretblendtype", "v:s", "STCB", SetBlendTypeField<&T::caretBlendType>, "setcaretblendtype 'string'",
         LevelObjects},
        {"setcaretpos", "v:ii", "STCP", core::Call<&T::SetCaret>, "setcaretpos 'int' 'int'", LevelObjects},
        {"setlsovercolor", "v:i", "SLSO", core::Set<&T::overLineColor>, "setlsovercolor 'int'", LevelObjects},
        {"setlsselectedcolor", "v:i", "SLSC", core::Set<&T::selectedLineColor>, "setlsselectedcolor 'int'",
         LevelObjects},
        {"getslidermaxx", "i:v", "GSMX", core::Call<&T::SliderMaxX>, "getslidermaxx", LevelObjects},
        {"getslidermaxy", "i:v", "GSMY", core::Call<&T::SliderMaxY>, "getslidermaxy", LevelObjects},
        {"cleartext", "v:v", "CLTX", core::Call<&T::ClearText>, "cleartext", LevelObjects},
        {"getlinenumber", "i:s", "GTLN", cmds::GetLineNumber, "getlinenumber 'string'", LevelObjects},
        {"setmaxcharcount", "v:i", "STMC", core::Set<&T::maxCharCount>, "setmaxcharcount 'int'", LevelObjects},
        {"getcaretposx", "i:v", "GCPX", core::Get<&T::caretColumn>, "getcaretposx", LevelObjects},
        {"getcaretposy", "i:v", "GCPY", core::Get<&T::caretLine>, "getcaretposy", LevelObjects},
        {"ismultiline", "b:v", "ISML", core::Get<&T::multiline>, "ismultiline", LevelObjects},
    };
    return rows;
}

} // namespace ui
