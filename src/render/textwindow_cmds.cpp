// The script commands of the three text-window classes "cbasewindow", "ctabwindow" and "ctextwindow".
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "render/renderdevice.h"
#include "render/textwindow.h"

namespace render {
namespace textwindow_cmds {

// Succeeds also when the texture cannot be loaded: the window is then drawn without one.
bool CmdSetBackTex(core::CBase* o, core::CCommandPrototype* p) {
    CRenderDevice* device = GetRenderDevice();
    // Without a render device the index is 0, which means no texture. SetBackTexture also resets
    // the texture rectangle to the whole texture, so a script that wants a part of it must send
    // setbacktexrect after setbacktex.
    core::Self<CBaseWindow>(o)->SetBackTexture(device ? device->Textures().LoadTexture(p->ArgString(0)) : 0);
    return true;
}

// Printed text is code-page text.
template <class Window> bool CmdPrint(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<Window>(o)->Print(p->ArgText(0));
    return true;
}

// The word must match exactly, in lower case. An unknown one fails the command before the
// assignment, so the old alignment stays.
bool CmdSetTextAlign(core::CBase* o, core::CCommandPrototype* p) {
    const std::string& word = p->ArgString(0);
    uint32_t align;
    if (word == "left")
        align = AlignLeft;
    else if (word == "right")
        align = AlignRight;
    else if (word == "center")
        align = AlignCentre;
    else
        return p->FailFor(o, "unkown argument!.");
    // Cells carry their own alignment, so this one counts for the prints that follow, not for
    // cells already written.
    core::Self<CTabWindow>(o)->textAlign = align;
    return true;
}

} // namespace textwindow_cmds

// The letters after the colon in a row's signature match the handler's parameters: "v:ffff" feeds
// the four floats of SetBackTextureRect. That one is a method call because texels have to be
// divided by the texture's size, while position, size and colour go straight into their fields.
core::CommandTable CBaseWindow::Commands() {
    using W = CBaseWindow;
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"show", "v:b", "SHOW", core::Set<&W::show>, "show [0|1]", LevelObjects},
        {"setbackcolor", "v:i", "SBCO", core::Set<&W::backColor>, "setbackcolor INT", LevelObjects},
        {"setbacktex", "v:s", "SBTX", textwindow_cmds::CmdSetBackTex, "setbacktex STRING", LevelObjects},
        {"setbacktexrect", "v:ffff", "SBTR", core::Call<&W::SetBackTextureRect>,
         "setbacktexrect FLOAT FLOAT FLOAT FLOAT", LevelObjects},
        {"setpos", "v:ii", "SPOS", core::SetAll<&W::x, &W::y>, "setpos INT INT", LevelObjects},
        {"setsize", "v:ii", "SSIZ", core::SetAll<&W::width, &W::height>, "setsize INT INT", LevelObjects},
    };
    return rows;
}

// The grid commands go through methods because these clamp their arguments: setgrid 100 5 gives 64
// rows and 5 columns. The colour and the grid switch need no check and are written directly.
core::CommandTable CTabWindow::Commands() {
    using W = CTabWindow;
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"print", "v:s", "PRNT", textwindow_cmds::CmdPrint<W>, "print STRING", LevelObjects},
        {"settextcolor", "v:i", "STCO", core::Set<&W::textColor>, "settextcolor INT", LevelObjects},
        {"settextalign", "v:s", "STAL", textwindow_cmds::CmdSetTextAlign, "settextalign [left|center|right]",
         LevelObjects},
        {"setgrid", "v:ii", "STGD", core::Call<&W::SetGrid>, "setgrid INT INT", LevelObjects},
        {"settab", "v:ii", "STAB", core::Call<&W::SetTab>, "settab INT INT", LevelObjects},
        {"tabprint", "v:sii", "TPRT", core::Call<&CTabWindow::TabPrint, core::Text>, "print STRING INT INT",
         LevelObjects},
        {"showgrid", "v:b", "SWGD", core::Set<&W::showGrid>, "showgrid [0|1]", LevelObjects},
    };
    return rows;
}

// setlines calls a method because a new count also empties the ring and moves the current line.
// The two times are plain fields; with their defaults a line shows for 3 + 1 = 4 seconds after its
// last text.
core::CommandTable CTextWindow::Commands() {
    using W = CTextWindow;
    using enum core::Mark;
    static const core::CommandDef rows[] = {
        {"print", "v:s", "PRNT", textwindow_cmds::CmdPrint<W>, "print STRING", LevelObjects},
        {"settextcolor", "v:i", "STCO", core::Set<&W::textColor>, "settextcolor INT", LevelObjects},
        {"setlines", "v:i", "SSTL", core::Call<&W::SetLineCount>, "setlines INT", LevelObjects},
        {"setfade", "v:f", "SFAD", core::Set<&W::fadeTime, core::Unbounded<>>, "setfade REAL", LevelObjects},
        {"setshow", "v:f", "SSHW", core::Set<&W::showTime, core::Unbounded<>>, "setshow REAL", LevelObjects},
    };
    return rows;
}

} // namespace render
