#pragma once
// The system's message box: what the game shows before its own renderer exists (the start-up checks) or when
// it fails. The window system shows it (WindowSystem::ShowMessageBox); this header holds the box types, the
// answers and the rules both backends share.
#include <string>
#include <string_view>

namespace platform {

// The game's box types keep their numbers. A box without buttons cannot be shown by the system, so it gets
// an OK button there.
enum class MessageBoxType : int { NoButtons = 0, Ok = 1, OkCancel = 2, YesNo = 3 };

enum class MessageBoxAnswer { Ok, Cancel, Yes, No };

// The first button of the box: what a box that nobody can see (a run without a screen) is answered with.
MessageBoxAnswer DefaultAnswer(MessageBoxType type);

// The answer of a box that the user closed without pressing a button: the second button where there is one.
MessageBoxAnswer DismissedAnswer(MessageBoxType type);

// OK and Yes are the positive answers; the game goes on with those.
inline bool IsPositive(MessageBoxAnswer answer) {
    return answer == MessageBoxAnswer::Ok || answer == MessageBoxAnswer::Yes;
}

const char* AnswerName(MessageBoxAnswer answer);

// The log line for a box that no one saw: caption, text (line breaks kept) and the answer it was given.
std::string UnseenMessageBoxLine(std::string_view caption, std::string_view text, MessageBoxAnswer answer);

} // namespace platform
