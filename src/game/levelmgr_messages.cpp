// The level manager's three screen messages and its message box.
#include <cmath>

#include "app/interfaces.h"
#include "app/services.h"
#include "core/codepage.h"
#include "core/tclmanager.h"
#include "game/levelmgr.h"

namespace game {
namespace {

constexpr float CharactersPerSecond = 20.0f;
constexpr int TickerSound = 3;

bool ValidSlot(int slot) {
    return slot >= 0 && slot < CLevelMgr::MessageSlots;
}

} // namespace

void CLevelMgr::ShowMessage(std::string_view text, float x, float y, float seconds, int slot, int32_t drawFlags) {
    if (!ValidSlot(slot))
        return;
    ScreenMessage& message = messages[static_cast<size_t>(slot)];
    message.text.assign(text);
    message.holdTime = seconds;
    message.x = x;
    message.y = y;
    message.drawFlags = drawFlags;
    message.timeLeft = seconds + static_cast<float>(text.size()) / CharactersPerSecond;
    message.lastTick = message.timeLeft;
}

void CLevelMgr::SetMessageColor(uint32_t colour, int slot) {
    if (ValidSlot(slot))
        messages[static_cast<size_t>(slot)].colour = colour;
}

void CLevelMgr::SetMessageScale(float x, float y, int slot) {
    if (!ValidSlot(slot))
        return;
    messages[static_cast<size_t>(slot)].scaleX = x;
    messages[static_cast<size_t>(slot)].scaleY = y;
}

void CLevelMgr::DrawMessages(float dt) {
    // The messages run on real time. With a time scale of 0 the scaled time says nothing about it: the frame's
    // own real time stands in.
    const float scale = FrameTimeScale();
    DrawMessagesRealTime(scale != 0.0f ? dt / scale : frameRealTime_);
}

void CLevelMgr::DrawMessagesRealTime(float real) {
    ILevelRenderer* renderer = GetLevelRenderer();
    bool tickerDue = false;
    for (ScreenMessage& message : messages) {
        if (message.timeLeft <= 0.0f)
            continue;
        message.timeLeft -= real;
        if (message.timeLeft > message.holdTime && message.lastTick - message.timeLeft > 1.0f / CharactersPerSecond) {
            message.lastTick = message.timeLeft;
            tickerDue = true;
        }
        if (renderer == nullptr)
            continue;
        const float length = static_cast<float>(message.text.size());
        // One character at once, then 20 more a second.
        const float shown = std::floor(
            (length / CharactersPerSecond + message.holdTime - message.timeLeft) * CharactersPerSecond + 1.0f);
        ScreenText text;
        text.text = message.text;
        text.x = message.x;
        text.y = message.y;
        text.colour = message.colour;
        text.drawFlags = message.drawFlags;
        text.scaleX = message.scaleX;
        text.scaleY = message.scaleY;
        text.characterLimit = shown <= 0.0f ? 0u : shown >= length ? 0xFFFFFFFFu : static_cast<uint32_t>(shown);
        renderer->DrawScreenText(text);
    }
    if (tickerDue)
        if (app::ISoundManager* sound = app::GetSoundManager())
            sound->PlaySystemSound(TickerSound, 0.0f, false);
}

void CLevelMgr::ShowMessageBox(std::string_view text, std::string_view caption, bool pause, float seconds) {
    // A box that pauses the level waits for the player's answer: code from another machine makes no player wait. The
    // box's text is in the game's code page; the log's is UTF-8.
    if (core::CTclManager* tcl = core::GetTclManager();
        pause && !text.empty() && tcl != nullptr &&
        !tcl->MayWaitForPlayer("message box: " + core::Windows1252ToUtf8(text)))
        return;
    messageBox.reset();
    messageBoxTime = 0;
    if (text.empty())
        return;
    messageBox = std::make_unique<app::CMessageBox>();
    const std::string body(text);
    const std::string title(caption);
    messageBox->Setup(0, body.c_str(), title.c_str(), pause ? 1 : 0);
    messageBox->translucent = true;
    if (pause)
        SetPause(true);
    else
        messageBoxTime = seconds;
}

void CLevelMgr::UpdateMessageBox(ILevelRenderer* renderer, float dt) {
    if (!messageBox)
        return;
    if (renderer != nullptr)
        renderer->DrawMessageBox(*messageBox);
    // A time of 0 means "until answered"; a countdown that lands on 0 exactly has run out too, or a box without
    // buttons would stay for good.
    bool runOut = false;
    if (messageBoxTime != 0.0f) {
        messageBoxTime -= dt;
        runOut = messageBoxTime <= 0.0f;
    }
    int answer = 0;
    if (app::IInputManager* input = app::GetInputManager())
        answer = messageBox->UpdateInput(input->CurrentActions(), input->PreviousActions());
    if (answer != 0 || runOut) {
        messageBox.reset();
        messageBoxTime = 0;
        SetPause(false);
    }
}

} // namespace game
