#pragma once
// The localized message tables, one each for English, German and French, indexed by message number (0..54, and 60 on
// for texts of this system's own). Texts are Windows-1252 and break lines with "\n". Entry 0 is deliberately empty:
// asking for it means "show the caller's own text".
#include <initializer_list>
#include <string>
#include <string_view>

namespace app {

enum class MessageLanguage { English, German, French };

// The text of a number in a language; empty for a number without text.
std::string_view LocalizedMessage(int number, MessageLanguage language);

// The text language: the configuration's CFG_GAM_TEXTLANGUAGE ("ger", "fre", anything else English) when the
// configuration exists, else the installation's "language" value ("ger" or "fre" anywhere in it), else English.
MessageLanguage CurrentMessageLanguage();

// The setting an installation's "language" value becomes when a first start writes it into the configuration:
// "ger" or "fre" where the value names them anywhere ("german"), else the value itself. The settings are compared
// whole, so the game goes on in the language it began in once the configuration exists.
std::string LanguageSetting(std::string_view installationLanguage);

// LocalizedMessage in the current language.
std::string_view GetLocalizedMessage(int number);

// GetLocalizedMessage with its "@" marks replaced by the arguments in turn.
std::string FormatLocalizedMessage(int number, std::initializer_list<std::string> arguments);
// The same in a language of the caller's choice (English for the log, say).
std::string FormatMessageIn(int number, MessageLanguage language, std::initializer_list<std::string> arguments);

// The message a client shows when it leaves a match whose host's scripts kept it busy: "@" is the host.
inline constexpr int HostScriptsMessage = 65;
// The message a level shows as it ends because its scripts, which came from another machine, cost this game more than
// a player bears (its frames, a run of its code, its memory) outside a match this game joined (a downloaded pack played
// here or hosted).
inline constexpr int SpentLevelScriptsMessage = 74;
// The message a client shows when the host ended the match it was in: the host closed the link, or its code restarted
// the level, which a client cannot play on its own.
inline constexpr int HostEndedMatchMessage = 75;

} // namespace app
