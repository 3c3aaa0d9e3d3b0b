// The script commands of the three text-window classes "cbasewindow", "ctabwindow" and "ctextwindow".
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/commandprototype.h"
#include "render/renderdevice.h"
#include "render/textwindow.h"

namespace render {
namespace {

template <class T> T* Self(core::CBase* o) {
    return static_cast<T*>(o);
}

// ---- cbasewindow ----

bool CmdShow(core::CBase* o, core::CCommandPrototype* p) {
    Self<CBaseWindow>(o)->show = p->ArgBool(0);
    return true;
}

bool CmdSetBackColor(core::CBase* o, core::CCommandPrototype* p) {
    Self<CBaseWindow>(o)->backColor = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}

// Succeeds also when the texture cannot be loaded: the window is then drawn without one.
bool CmdSetBackTex(core::CBase* o, core::CCommandPrototype* p) {
    CRenderDevice* device = GetRenderDevice();
    Self<CBaseWindow>(o)->SetBackTexture(device ? device->Textures().LoadTexture(p->ArgString(0)) : 0);
    return true;
}

bool CmdSetBackTexRect(core::CBase* o, core::CCommandPrototype* p) {
    Self<CBaseWindow>(o)->SetBackTextureRect(p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), p->ArgFloat(3));
    return true;
}

bool CmdSetPos(core::CBase* o, core::CCommandPrototype* p) {
    Self<CBaseWindow>(o)->x = p->ArgInt(0);
    Self<CBaseWindow>(o)->y = p->ArgInt(1);
    return true;
}

bool CmdSetSize(core::CBase* o, core::CCommandPrototype* p) {
    Self<CBaseWindow>(o)->width = p->ArgInt(0);
    Self<CBaseWindow>(o)->height = p->ArgInt(1);
    return true;
}

const core::CommandDef BaseWindowCommands[] = {
    {"show", "v:b", "SHOW", CmdShow, "show [0|1]"},
    {"setbackcolor", "v:i", "SBCO", CmdSetBackColor, "setbackcolor INT"},
    {"setbacktex", "v:s", "SBTX", CmdSetBackTex, "setbacktex STRING"},
    {"setbacktexrect", "v:ffff", "SBTR", CmdSetBackTexRect, "setbacktexrect FLOAT FLOAT FLOAT FLOAT"},
    {"setpos", "v:ii", "SPOS", CmdSetPos, "setpos INT INT"},
    {"setsize", "v:ii", "SSIZ", CmdSetSize, "setsize INT INT"},
};

// ---- ctabwindow ----

bool CmdTabPrint(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTabWindow>(o)->Print(p->ArgText(0));
    return true;
}

bool CmdTabSetTextColor(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTabWindow>(o)->textColor = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}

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
    Self<CTabWindow>(o)->textAlign = align;
    return true;
}

bool CmdSetGrid(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTabWindow>(o)->SetGrid(p->ArgInt(0), p->ArgInt(1));
    return true;
}

bool CmdSetTab(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTabWindow>(o)->SetTab(p->ArgInt(0), p->ArgInt(1));
    return true;
}

bool CmdTabPrintAt(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTabWindow>(o)->TabPrint(p->ArgText(0), p->ArgInt(1), p->ArgInt(2));
    return true;
}

bool CmdShowGrid(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTabWindow>(o)->showGrid = p->ArgBool(0);
    return true;
}

const core::CommandDef TabWindowCommands[] = {
    {"print", "v:s", "PRNT", CmdTabPrint, "print STRING"},
    {"settextcolor", "v:i", "STCO", CmdTabSetTextColor, "settextcolor INT"},
    {"settextalign", "v:s", "STAL", CmdSetTextAlign, "settextalign [left|center|right]"},
    {"setgrid", "v:ii", "STGD", CmdSetGrid, "setgrid INT INT"},
    {"settab", "v:ii", "STAB", CmdSetTab, "settab INT INT"},
    {"tabprint", "v:sii", "TPRT", CmdTabPrintAt, "print STRING INT INT"},
    {"showgrid", "v:b", "SWGD", CmdShowGrid, "showgrid [0|1]"},
};

// ---- ctextwindow ----

bool CmdTextPrint(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTextWindow>(o)->Print(p->ArgText(0));
    return true;
}

bool CmdTextSetTextColor(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTextWindow>(o)->textColor = static_cast<uint32_t>(p->ArgInt(0));
    return true;
}

bool CmdSetLines(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTextWindow>(o)->SetLineCount(p->ArgInt(0));
    return true;
}

bool CmdSetFade(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTextWindow>(o)->fadeTime = p->ArgFloat(0);
    return true;
}

bool CmdSetShow(core::CBase* o, core::CCommandPrototype* p) {
    Self<CTextWindow>(o)->showTime = p->ArgFloat(0);
    return true;
}

const core::CommandDef TextWindowCommands[] = {
    {"print", "v:s", "PRNT", CmdTextPrint, "print STRING"},
    {"settextcolor", "v:i", "STCO", CmdTextSetTextColor, "settextcolor INT"},
    {"setlines", "v:i", "SSTL", CmdSetLines, "setlines INT"},
    {"setfade", "v:f", "SFAD", CmdSetFade, "setfade REAL"},
    {"setshow", "v:f", "SSHW", CmdSetShow, "setshow REAL"},
};

} // namespace

core::CommandTable CBaseWindow::Commands() {
    return BaseWindowCommands;
}

core::CommandTable CTabWindow::Commands() {
    return TabWindowCommands;
}

core::CommandTable CTextWindow::Commands() {
    return TextWindowCommands;
}

} // namespace render
