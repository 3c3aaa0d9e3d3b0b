#pragma once
// The localized message tables: English, German and French texts by message number 0..54, in Windows-1252
// with "\n" as the line break. Number 0 is the empty text (a box with message 0 shows its own argument).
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
