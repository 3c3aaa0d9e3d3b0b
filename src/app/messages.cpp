/*
 * Looks up a numbered text in a constant table and picks its English, German or French column. The
 * language is worked out afresh at each lookup, from the configuration once that exists and before
 * that from the registry, so a changed setting shows at the next call. Plain lookups hand out
 * views of string literals and copy nothing. Formatted lookups copy the text first and fill its
 * "@" marks from left to right. A number without a row gives empty text through either path, not
 * an error.
 */
#include "app/messages.h"

#include <array>

#include "app/configinfo.h"
#include "platform/os/registry.h"

namespace app {
namespace {

// One message in its three languages. Arguments are matched to "@" marks by position alone, so the
// three texts of a row must carry the same marks in the same order: row 68 names the missing item
// first and the data folder second in each language.
struct MessageRow {
    // The key that FindRow compares. Rows need not be sorted or without gaps, but a number used
    // twice would only ever show its first row.
    int number;
    // Also the text for any language that is neither German nor French. No column may be null,
    // because LocalizedMessage turns the pointer into a string_view, which reads up to the
    // terminating zero.
    const char* english;
    const char* german;
    // Accented letters are written as hex escapes, and the literal is broken after them. A hex
    // escape takes in every hex digit that follows, so an "e" straight after "\xE9" would be read
    // as part of the number; the break ends the escape, and the compiler joins the pieces again.
    const char* french;
};

// Numbers without a row have no text.
const MessageRow Rows[] = {
    {0, "", "", ""},
    {15, "Do you really want to restart the mission?\nYou will lose all current progress!",
     "Wollen Sie die Mission wirklich neu starten?\nIhr aktueller Fortschritt geht verloren!",
     "Voulez-vous vraiment recommencer la mission ?\nVous perdrez toute votre progression actuelle !"},
    {16, "Do you really want to leave the mission?\nYou will lose all current progress!",
     "Wollen Sie die Mission wirklich verlassen?\nIhr aktueller Fortschritt geht verloren!",
     "Voulez-vous vraiment quitter la mission ?\nVous perdrez toute votre progression actuelle !"},
    {17, " Yes ", " Ja ", " Oui "},
    {18, " No ", "Nein", " Non "},
    {19, " OK ", " Ok ", " OK "},
    {20, "Cancel", "Cancel", "Annuler"},
    {23, "PAUSE", "PAUSE", "PAUSE"},
    {24, "Continue Mission", "Mission weiterspielen", "Continuer mission"},
    {25, "Leave Mission", "Mission verlassen", "Quitter mission"},
    {26, "Restart Mission", "Mission neu starten", "Recommencer mission"},
    {27, "Controller Settings", "Controller Belegung",
     "R\xE9"
     "glage de la manette"},
    {28, "Loading...",
     "L\xE4"
     "dt...",
     "Chargement..."},
    {31, "MISSION FAILED", "MISSION GESCHEITERT", "ECHEC DE LA MISSION"},
    {32, "Press ENTER to continue mission.",
     "Dr\xFC"
     "cken Sie ENTER um die Mission weiterzuspielen",
     "Appuyez sur la touche ENTER pour continuer la mission."},
    {33, "Press ESC to return to the menu.",
     "Dr\xFC"
     "cken Sie ESC um ins Men\xFC"
     " zur\xFC"
     "ckzukehren",
     "Appuyez sur la touche ESC pour revenir au menu."},
    {35, "Do you really want to leave the ship database?", "Wollen Sie die Schiffsdatenbank wirklich verlassen?",
     "Voulez-vous vraiment quitter\nla base de donn\xE9"
     "es du vaisseau ?"},
    {39, "This Game is already running !", "Dieses Spiel wurde schon gestartet !",
     "Le jeu a d\xE9"
     "j\xE0"
     " \xE9"
     "t\xE9"
     " lanc\xE9"
     " !"},
    {40, "This Game cannot start if WINDOWS is running in SAFE-mode !",
     "Dieses Spiel kann nicht gestartet werden, wenn WINDOWS im abgesicherten Modus gestartet wurde !",
     "Ce jeu ne peut d\xE9"
     "marrer si WINDOWS est en 'SAFE mode' !"},
    {41,
     "This Game cannot start if WINDOWS is running in 16 color mode !\nPlease change color resolution to 256 colors or "
     "more !",
     "Dieses Spiel kann nicht gestartet werden, wenn WINDOWS im 16-Farben Modus (4 Bit) gestartet wurde !\nBitte "
     "erh\xF6"
     "hen sie die Farbaufl\xF6"
     "sung auf 16 oder 32 Bit !",
     "Ce jeu ne peut pas d\xE9"
     "marrer si WINDOWS est en mode Couleurs (16 bits) !\nChoisir une autre r\xE9"
     "solution : 256 couleurs ou sup\xE9"
     "rieure !"},
    {42, "This Game needs DirectX 9.0 or higher installed !",
     "Dieses Spiel ben\xF6"
     "tigt ein installiertes DirectX Version 9.0 oder besser !",
     "Ce jeu n\xE9"
     "cessite que DirectX 9.0 ou ult\xE9"
     "rieur soit install\xE9"
     " !"},
    {43,
     "Not enough free memory to run this game.\nVirtual memory is turned OFF on your pc, enable it and then start the "
     "game again!",
     "Nicht genug freier Speicher, um dieses Spiel zu starten.\nVirtueller Speicher ist auf diesem System deaktiviert, "
     "aktivieren Sie ihn und starten sie das Spiel erneut !",
     "M\xE9"
     "moire insuffisante pour lancer ce jeu.\nLa m\xE9"
     "moire virtuelle est d\xE9"
     "sactiv\xE9"
     "e sur votre PC. Activez-la, puis lancez le jeu de nouveau !"},
    {44,
     "Virtual memory is turned OFF on your pc.\nBut you still have more than 256 MB memory available.\nRun the game "
     "anyway ?",
     "Virtueller Speicher ist auf diesem System deaktiviert.\nAber sie haben mehr als 256 MB freien Speicher zur "
     "Verf\xFC"
     "gung.\nSoll das Spiel trotzdem gestartet werden ?",
     "La m\xE9"
     "moire virtuelle est d\xE9"
     "sactiv\xE9"
     "e sur votre PC.\nMais plus de 256 Mo de m\xE9"
     "moire sont disponibles.\nLancer le jeu ?"},
    {46, "The installed graphics card does not support 'transform and lighting' (TnL) in hardware!",
     "Die installierte Grafikkarte unterst\xFC"
     "tzt kein 'transform and lighting' (TnL) in Hardware!",
     "La carte graphique install\xE9"
     "e ne prend pas en charge le Transform & Lighting mat\xE9"
     "riel !"},
    {47, "TCP Error - unable to connect to server!", "TCP Fehler - kann nicht zum Server verbinden!",
     "Erreur TCP - impossible de se connecter au serveur !"},
    {48, "Level name has not been sent within 5 seconds!", "Levelname wurde innerhalb 5 Sekunden nicht gesendet!",
     "Le nom du niveau n'a pas \xE9"
     "t\xE9"
     " envoy\xE9"
     " dans les 5 secondes !"},
    {49, "Level not found on client!\nTry to download from server?",
     "Level auf dem Client nicht gefunden!\nDownload vom Server versuchen?",
     "Le niveau n'a pas \xE9"
     "t\xE9"
     " trouv\xE9"
     " sur le client !\nEssayer de le t\xE9"
     "l\xE9"
     "charger du serveur ?"},
    {50, "Level version differs between server and client!", "Levelversionen auf Client und Server sind verschieden!",
     "Version du niveau diff\xE9"
     "rente entre le serveur et le client !"},
    {51, "Connection to server lost!", "Verbindung zum Server verloren!", "Connexion au serveur perdue !"},
    {52, "No more players allowed on this server!", "Keine weiteren Mitspieler auf dem Server erlaubt!",
     "Aucun joueur suppl\xE9"
     "mentaire autoris\xE9"
     " sur ce serveur !"},
    {53, "Do you really want to leave the match?", "Wollen Sie das Match wirklich beenden?",
     "Vraiment quitter le match ?"},
    // Texts of this system's own, in the same three languages.
    {60, "The screen mode @ cannot be shown on this display.\nThe game uses @ instead.",
     "Der Bildschirmmodus @ kann auf diesem Bildschirm nicht angezeigt werden.\nDas Spiel benutzt stattdessen @.",
     "Le mode d'affichage @ ne peut pas \xEA"
     "tre affich\xE9"
     " sur cet \xE9"
     "cran.\nLe jeu utilise @ \xE0"
     " la place."},
    {61, "The graphics device cannot be started:\n@",
     "Das Grafikger\xE4"
     "t kann nicht gestartet werden:\n@",
     "Le p\xE9"
     "riph\xE9"
     "rique graphique ne peut pas d\xE9"
     "marrer :\n@"},
    {62, "full screen", "Vollbild",
     "plein \xE9"
     "cran"},
    {63, "window", "Fenster",
     "fen\xEA"
     "tre"},
    {64, "This server's game cannot be joined:\nit numbers its objects beyond what this game can follow.",
     "Dem Spiel dieses Servers kann nicht beigetreten werden:\nEs nummeriert seine Objekte weiter, als dieses Spiel "
     "folgen kann.",
     "Impossible de rejoindre la partie de ce serveur :\nelle num\xE9"
     "rote ses objets au-del\xE0"
     " de ce que ce jeu peut suivre."},
    {65, "The host @ kept this game busy with its scripts.\nThe game leaves the match.",
     "Der Host @ hat dieses Spiel mit seinen Skripten aufgehalten.\nDas Spiel verl\xE4"
     "sst das Match.",
     "L'h\xF4"
     "te @ a occup\xE9"
     " ce jeu avec ses scripts.\nLe jeu quitte le match."},
    {66, "The menu cannot start: @.",
     "Das Men\xFC"
     " kann nicht starten: @.",
     "Le menu ne peut pas d\xE9"
     "marrer : @."},
    {67, "This server's game cannot be joined:\nthis game holds more objects than the server's level leaves room for.",
     "Dem Spiel dieses Servers kann nicht beigetreten werden:\nDieses Spiel h\xE4"
     "lt mehr Objekte, als das Level des Servers Platz l\xE4"
     "sst.",
     "Impossible de rejoindre la partie de ce serveur :\nce jeu contient plus d'objets que le niveau du serveur n'en "
     "pr\xE9"
     "voit."},
    // Why the menu cannot start, for message 66.
    {68, "'@' is not in the data folder '@'", "'@' ist nicht im Datenordner '@'",
     "'@' n'est pas dans le dossier de donn\xE9"
     "es '@'"},
    {69, "the data folder '@' is missing", "der Datenordner '@' fehlt",
     "le dossier de donn\xE9"
     "es '@' est absent"},
    {70, "the pack '@' cannot be read", "das Paket '@' kann nicht gelesen werden",
     "le paquet '@' ne peut pas \xEA"
     "tre lu"},
    {71, "its manager could not be made", "sein Verwalter konnte nicht angelegt werden",
     "son gestionnaire n'a pas pu \xEA"
     "tre cr\xE9"
     "\xE9"},
    {72, "its script failed or made no menu element",
     "sein Skript ist fehlgeschlagen oder hat kein Men\xFC"
     "element angelegt",
     "son script a \xE9"
     "chou\xE9"
     " ou n'a cr\xE9"
     "\xE9"
     " aucun \xE9"
     "l\xE9"
     "ment de menu"},
    {73, "its script starts a level that cannot be loaded",
     "sein Skript startet ein Level, das nicht geladen werden kann",
     "son script lance un niveau qui ne peut pas \xEA"
     "tre charg\xE9"},
    {74, "The level's scripts came from another machine and kept this game busy.\nThe level ends.",
     "Die Skripte des Levels kamen von einem anderen Rechner und haben dieses Spiel aufgehalten.\nDas Level endet.",
     "Les scripts du niveau venaient d'une autre machine et ont occup\xE9"
     " ce jeu.\nLe niveau se termine."},
    {75, "The host ended the match.", "Der Host hat das Match beendet.",
     "L'h\xF4"
     "te a mis fin au match."},
};

// Walks the table from the top and returns the first row with this number. The pointer leads into
// the constant table, so it stays valid and the caller frees nothing.
const MessageRow* FindRow(int number) {
    for (const MessageRow& row : Rows)
        if (row.number == number)
            return &row;
    // Reached for the gaps in the numbering, such as 21 or 34, and for negative numbers; callers
    // have to test for null.
    return nullptr;
}

} // namespace

// The view points at a string literal, or at nothing for an unknown number, so it may be kept for
// as long as the program runs.
std::string_view LocalizedMessage(int number, MessageLanguage language) {
    const MessageRow* row = FindRow(number);
    // Row 0 holds empty strings and an unknown number has no row, yet both come back as an empty
    // view, so a caller can't tell them apart by length.
    if (row == nullptr)
        return {};
    switch (language) {
    case MessageLanguage::German:
        return row->german;
    case MessageLanguage::French:
        return row->french;
    // English leaves the switch and shares the return below, which also serves any value outside
    // the enumeration.
    case MessageLanguage::English:
        break;
    }
    return row->english;
}

MessageLanguage CurrentMessageLanguage() {
    // An existing configuration decides alone: whatever it holds, the registry is not asked.
    if (CConfigInfo* config = GetConfigInfo()) {
        const std::string& language = config->GetString(CFG_GAM_TEXTLANGUAGE);
        // Compared whole and with case, so "ger" selects German while "german" or "GER" ends in
        // English.
        if (language == "ger")
            return MessageLanguage::German;
        if (language == "fre")
            return MessageLanguage::French;
        return MessageLanguage::English;
    }
    // Without a configuration, as in messages shown before it is made, the installation's registry
    // value has to serve.
    std::optional<platform::RegistryKey> key = platform::OpenRegistryKey();
    std::string language;
    // The key is tested first because ReadString may only be called on a key that was opened. A
    // failure of either step means English.
    if (!key || !key->ReadString("language", language))
        return MessageLanguage::English;
    // Goes through the same reduction that the configuration's value gets, so "german" becomes
    // "ger" here and passes the whole comparison below.
    const std::string setting = LanguageSetting(language);
    if (setting == "ger")
        return MessageLanguage::German;
    if (setting == "fre")
        return MessageLanguage::French;
    return MessageLanguage::English;
}

// The search respects case and takes "ger" before "fre": "french" gives "fre", a value with both
// gives "ger", and "German" comes back unchanged because its capital G does not match.
std::string LanguageSetting(std::string_view installationLanguage) {
    if (installationLanguage.find("ger") != std::string_view::npos)
        return "ger";
    if (installationLanguage.find("fre") != std::string_view::npos)
        return "fre";
    // Other values, an empty one included, are kept as they are; CurrentMessageLanguage then
    // treats them as English.
    return std::string(installationLanguage);
}

// Any "@" marks stay in the text. The view remains valid if the language changes later, but it
// keeps showing the old language.
std::string_view GetLocalizedMessage(int number) {
    return LocalizedMessage(number, CurrentMessageLanguage());
}

std::string FormatLocalizedMessage(int number, std::initializer_list<std::string> arguments) {
    return FormatMessageIn(number, CurrentMessageLanguage(), arguments);
}

// Arguments go in byte for byte, so they have to be in Windows-1252 like the table's texts. An
// unknown number gives an empty string whatever the arguments are.
std::string FormatMessageIn(int number, MessageLanguage language, std::initializer_list<std::string> arguments) {
    // A copy of its own, since the table's literals cannot be changed.
    std::string text(LocalizedMessage(number, language));
    size_t at = 0;
    for (const std::string& argument : arguments) {
        at = text.find('@', at);
        // More arguments than marks: the rest are dropped. With fewer arguments than marks the
        // loop simply ends, and the remaining "@" stay visible.
        if (at == std::string::npos)
            break;
        text.replace(at, 1, argument);
        // Steps past the inserted text, so an "@" inside an argument is not taken for the next
        // mark. In English message 68 the first mark is at 1; the argument "a@b" fills 1 to 3 and
        // the search goes on at 4, finding the folder's mark.
        at += argument.size();
    }
    return text;
}

} // namespace app
