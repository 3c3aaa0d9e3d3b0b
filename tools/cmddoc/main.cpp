// cmddoc <out.md> | cmddoc --check <committed.md>: the script command reference, written from the engine's own
// command tables. The classes are installed as the game installs them and registered in a kernel, so the page
// lists exactly what a script can call; --check fails when the committed page no longer matches.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/builtins.h"
#include "core/classlist.h"
#include "core/commandprototype.h"
#include "core/kernel.h"
#include "everyclass.h"

namespace {

// Takes the code apart from its highest byte down, so 0x41424344 gives "ABCD". The result has four
// characters whatever the code holds, because a zero byte is kept as a character too.
std::string CodeText(uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

// Markdown table cells: a bar would end the cell.
std::string Cell(const std::string& text) {
    // "a|b" comes out as "a\|b"; every other character is copied as it is, and empty text stays
    // empty.
    std::string out;
    for (char c : text) {
        if (c == '|')
            out += "\\|";
        else
            out += c;
    }
    return out;
}

// The name is used unchanged, so the link in the class index carries the same text as the "## "
// heading that Reference writes for the class.
std::string Anchor(const std::string& className) {
    return "#" + className;
}

// The closing marks' words with their reasons, as the table of marks gives them.
std::string ClosingWords() {
    std::string text;
    for (const core::MarkRow& row : core::MarkRows()) {
        // Marks that leave a command open to remote scripts are skipped here, since the page's
        // introduction describes those in its own words.
        if (!core::Closes(row.mark))
            continue;
        // The separator goes in front of every entry but the first, so two closing marks read
        // "*a*: x; *b*: y" with nothing left over at either end.
        text += text.empty() ? "" : "; ";
        text += std::string("*") + row.word + "*: " + row.reason;
    }
    return text;
}

// Builds the whole page in memory, so that main can either save it or compare it with a saved one.
// The comparison is byte for byte, so nothing that differs from run to run, such as a date, may
// enter the text.
std::string Reference(core::CObjManager& objects) {
    std::ostringstream out;
    // Apart from the closing words, this introduction is fixed text: a change to the rules it
    // describes has to be made here by hand. Any edit to it also makes the committed page differ
    // until that is written again.
    out << "# Script commands\n\n"
           "Every class a script can create or meet, in the order the engine registers them, with its parent, and "
           "every command of its own by name, with its usage text where the class gives one. A class also answers "
           "its ancestors' commands. This page is written by "
           "`tools/cmddoc` from the engine's command tables; the test `Docs.CommandReferenceIsCurrent` fails "
           "when it differs from them. To rewrite it after changing a table: "
           "`cmake --preset dev && cmake --build --preset dev --target commands-doc`.\n\n"
           "A signature is `OUT:IN`, one letter per value: `b` boolean, `i` integer, `f` float, `o` object (its "
           "handle, an integer: a path is not converted), `s` string, `3` three floats, `v` none. An argument "
           "for `b`, `i`, `f` or `o` that does not convert, a path for `o` among them, leaves the value the "
           "command's previous call had (0 at first), and the log says so. The code is the command's "
           "four-character code.\n\n"
           "The engine keeps one object of a class marked *one only*, at the place the mark names: scripts cannot "
           "make one anywhere else, nor a second, nor rename or delete it.\n\n"
           "The column *Remote* says whether scripts that came from another machine (a host's remote Tcl, every "
           "script of a level downloaded from a host, and what they leave with the engine) may run the command: they "
           "may run what a level's own scripts may run, under the same limits, and what they change of what outlasts "
           "their level is put back as they found it when the match ends, however it ends, or when the level they "
           "ran in ends. A script file they name is run only from the level's own pack, and a won mission they "
           "declare records nothing in the player's progress. *open*: on any object (it reads, does nothing, or "
           "changes what is put back). *level*: only on an object of their level (what the level made, the managers "
           "made anew for each level, what such scripts made themselves), as it changes the object it runs on. Every "
           "other word closes the command to them and says why: "
        << ClosingWords() << ".\n\n";
    out << "The engine's own commands, which belong to no class (*level*: on the object the first argument "
           "names):\n\n| Command | Remote | Usage |\n|---|---|---|\n";
    for (const core::BuiltinCommand& command : core::BuiltinCommands()) {
        out << "| `" << Cell(command.name) << "` | " << core::RowOf(command.mark).word << " | `" << Cell(command.usage)
            << "` |\n";
    }
    out << "\n| Class | Parent | Commands |\n|---|---|---|\n";
    size_t total = 0;
    for (const core::ClassEntry& entry : core::ClassList) {
        // A class without a descriptor or without a command table still gets its row, with a count
        // of 0.
        core::CClassDescriptor* d = objects.GetClass(entry.name);
        size_t count = d && d->CommandsByName() ? d->CommandsByName()->size() : 0;
        total += count;
        // The root class has a null parent, and streaming a null character pointer is undefined.
        // Each piece of the cell therefore tests for it, which leaves the root's cell empty,
        // without stray backticks.
        out << "| [" << entry.name << "](" << Anchor(entry.name) << ") | " << (entry.parent ? "`" : "")
            << (entry.parent ? entry.parent : "") << (entry.parent ? "`" : "") << " | " << count << " |\n";
    }
    out << "\n" << core::ClassList.size() << " classes, " << total << " commands of their own.\n";
    // The second pass walks the same list, so the sections come in the order of the index rows
    // above.
    for (const core::ClassEntry& entry : core::ClassList) {
        core::CClassDescriptor* d = objects.GetClass(entry.name);
        out << "\n## " << entry.name << "\n\n";
        if (entry.parent != nullptr)
            out << "Parent: `" << entry.parent << "`.";
        else
            out << "The root class.";
        if (entry.abstract)
            out << " Abstract: scripts cannot create it.";
        if (d != nullptr && d->EngineKeepsOne())
            out << " *One only*, at `" << d->EnginePlace() << "`.";
        out << "\n\n";
        // The three cases that counted as 0 in the index end here, so the loop below can use the
        // descriptor and its table without testing them again.
        if (d == nullptr || d->CommandsByName() == nullptr || d->CommandsByName()->empty()) {
            out << "No commands of its own.\n";
            continue;
        }
        out << "| Command | Signature | Code | Remote | Usage |\n|---|---|---|---|---|\n";
        // Rows come in the table's own iteration order. That order must be the same in every run,
        // or --check would report a difference where no command has changed.
        for (const auto& [name, proto] : *d->CommandsByName()) {
            out << "| `" << Cell(name) << "` | `" << proto->signature << "` | `" << Cell(CodeText(proto->code))
                << "` | " << core::RowOf(proto->mark).word << " | ";
            // A command without usage text leaves the cell blank instead of showing an empty pair
            // of backticks.
            if (!proto->usage.empty())
                out << '`' << Cell(proto->usage) << '`';
            out << " |\n";
        }
    }
    return out.str();
}

} // namespace

// Returns 0 when the page was written or matches, 1 when the kernel, the comparison or the writing
// fails, and 2 for wrong arguments.
int main(int argc, char** argv) {
    bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (!(argc == 2 || check)) {
        std::cerr << "usage: cmddoc OUT.md | cmddoc --check COMMITTED.md\n";
        return 2;
    }
    // Reference looks up each class's descriptor through this kernel, so the classes are installed
    // before it is made.
    varno::InstallEveryClass();
    core::Kernel kernel;
    if (!kernel.Ok()) {
        std::cerr << "cmddoc: the kernel did not start: " << kernel.Error() << "\n";
        return 1;
    }
    // The page is complete before the output file is opened, so a kernel that fails to start
    // leaves an earlier page untouched.
    std::string page = Reference(kernel.Objects());
    // The file is the last argument in both forms: argv[1] when writing, argv[2] after --check.
    const char* path = argv[argc - 1];
    if (check) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream committed;
        committed << in.rdbuf();
        // A file that could not be opened leaves the stream failed and is reported like one whose
        // text differs. Binary mode above keeps line endings as they are, so they count in the
        // comparison.
        if (!in || committed.str() != page) {
            std::cerr << "cmddoc: " << path << " does not match the engine's command tables; rewrite it with "
                      << "`cmake --preset dev && cmake --build --preset dev --target commands-doc` and commit it.\n";
            return 1;
        }
        return 0;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << page;
    // Buffered text may reach the disk only on closing, so the stream is closed before it is
    // tested; testing earlier could miss a full disk.
    out.close();
    if (!out) {
        std::cerr << "cmddoc: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
