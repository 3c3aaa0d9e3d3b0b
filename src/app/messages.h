#pragma once
// The localized message tables, one each for English, German and French, indexed by message number (0..54).
// Texts are Windows-1252 and break lines with "\n". Entry 0 is deliberately empty: asking for it means "show
// the caller's own text".
#include <string>
#include <string_view>

namespace app {

enum class MessageLanguage { English, German, French };

// The text of a number in a language; empty for a number without text.
std::string_view LocalizedMessage(int number, MessageLanguage language);

// The text language: the configuration's CFG_GAM_TEXTLANGUAGE ("ger", "fre", anything else English) when the
// configuration exists, else the installation's "language" value ("ger" or "fre" anywhere in it), else English.
MessageLanguage CurrentMessageLanguage();

// LocalizedMessage in the current language.
std::string_view GetLocalizedMessage(int number);

} // namespace app
