// Text: what string repeat, format and string map make, how long a search, trim or scan works, how many parts
// subst joins, the script eval and its kind join from their words, and where tcl_puts writes.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/scriptguard/call.h"

namespace core::scriptbounds::text {

// string repeat STRING COUNT
ScriptVerdict Repeat(BoundedCall& c) {
    uint64_t count = 0;
    if (c.objc != 3 || !CountOf(c.objv[2], count))
        return {};
    return c.Bytes(MulCapped(c.Size(c.objv[1]), count));
}

// format FORMAT ?ARG ...?: widths and precisions pad without bound.
ScriptVerdict Format(BoundedCall& c) {
    if (c.objc < 2)
        return {};
    const std::string_view format = c.Arg(1);
    uint64_t size = 0;
    int next = 2;
    const auto argument = [&](int index) -> Tcl_Obj* { return index >= 0 && index < c.objc ? c.objv[index] : nullptr; };
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            ++size;
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == '%') {
            ++size;
            continue;
        }
        // XPG position: digits followed by "$"
        size_t j = i;
        uint64_t number = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(format[j++] - '0'), 1ull << 40);
        if (j < format.size() && format[j] == '$' && j > i) {
            next = static_cast<int>(number) + 1;
            i = j + 1;
        }
        while (i < format.size() && std::strchr("-+ 0#", format[i]) != nullptr)
            ++i;
        uint64_t width = 0, precision = 0;
        const auto readNumber = [&](uint64_t& out) {
            if (i < format.size() && format[i] == '*') {
                uint64_t n = 0;
                if (Tcl_Obj* arg = argument(next++); arg != nullptr) {
                    Tcl_WideInt w = 0;
                    if (Tcl_GetWideIntFromObj(nullptr, arg, &w) == TCL_OK)
                        n = w < 0 ? static_cast<uint64_t>(-(w + 1)) + 1 : static_cast<uint64_t>(w);
                }
                out = n;
                ++i;
                return;
            }
            while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                out = std::min<uint64_t>(out * 10 + static_cast<uint64_t>(format[i++] - '0'), Unbounded / 16);
        };
        readNumber(width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            readNumber(precision);
        }
        while (i < format.size() && (format[i] == 'h' || format[i] == 'l' || format[i] == 'L' || format[i] == 'j' ||
                                     format[i] == 'q' || format[i] == 't' || format[i] == 'z'))
            ++i;
        uint64_t field = 0;
        if (Tcl_Obj* arg = argument(next++); arg != nullptr)
            field = c.Size(arg);
        // a number of any width printed in full, or a float's digits
        field = std::max<uint64_t>(field, 340);
        size = AddCapped(size, AddCapped(std::max(field, width), precision));
    }
    return c.Bytes(size);
}

// string map ?-nocase? MAPPING STRING: every place may become the longest replacement; every place is compared with
// every key, at a few steps a key besides its characters, three times as many where case is folded.
ScriptVerdict Map(BoundedCall& c) {
    if (c.objc < 3)
        return {};
    Tcl_Obj* mapping = c.objv[c.objc - 2];
    const uint64_t text = c.Size(c.objv[c.objc - 1]);
    int n = 0;
    Tcl_Obj** pairs = nullptr;
    if (Tcl_ListObjGetElements(nullptr, mapping, &n, &pairs) != TCL_OK)
        return {};
    uint64_t longestValue = 1, keys = 0;
    for (int i = 0; i + 1 < n; i += 2) {
        keys = AddCapped(keys, AddCapped(c.Size(pairs[i]), 4));
        longestValue = std::max(longestValue, c.Size(pairs[i + 1]));
    }
    const uint64_t folded = c.Is(1, "-nocase") ? 3 : 1;
    if (ScriptVerdict verdict = c.Search(MulCapped(MulCapped(text + 1, keys + 1), folded)); !verdict.Ok())
        return verdict;
    return c.Bytes(MulCapped(text, longestValue));
}

// string first|last NEEDLE HAYSTACK ?START?
ScriptVerdict Search(BoundedCall& c) {
    if (c.objc < 3)
        return {};
    return c.Search(MulCapped(c.Size(c.objv[1]) + 1, c.Size(c.objv[2]) + 1));
}

// string trim|trimleft|trimright STRING ?CHARS?: each character trimmed is decoded and compared with the set's,
// decoded again each time (ten steps each).
ScriptVerdict Trim(BoundedCall& c) {
    if (c.objc != 3)
        return {};
    return c.Search(MulCapped(MulCapped(c.Size(c.objv[1]) + 1, c.Size(c.objv[2]) + 1), 10));
}

// scan STRING FORMAT ?VAR ...?: the numbers it reads out.
ScriptVerdict Scan(BoundedCall& c) {
    if (c.objc < 3)
        return {};
    return c.NumberRuns(c.objv[1]);
}

// subst ?-nobackslashes? ?-nocommands? ?-novariables? STRING: the whole text is one word.
ScriptVerdict Subst(BoundedCall& c) {
    if (c.objc < 2)
        return {};
    bool commands = true, variables = true;
    for (int i = 1; i + 1 < c.objc; ++i) {
        commands = commands && !c.Is(i, "-nocommands");
        variables = variables && !c.Is(i, "-novariables");
    }
    const std::string_view text = c.Arg(c.objc - 1);
    uint64_t parts = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if ((text[i] == '$' && variables) || (text[i] == '[' && commands))
            ++parts;
    }
    if (parts > c.bounds().wordParts)
        return {ScriptExcess::WordParts, parts};
    return {};
}

namespace {

// The words from `first` on, joined by blanks into the script Tcl evaluates: a value of its own, whose shape, words
// and literals are those of no one word (two texts that each nest 40 deep nest 80 deep one after the other).
ScriptVerdict Joined(BoundedCall& c, int first) {
    if (c.objc - first < 2)
        return {}; // one word is evaluated as it is, and was read as an argument
    uint64_t size = 0;
    for (int i = first; i < c.objc; ++i)
        size = AddCapped(size, c.Size(c.objv[i]) + 1);
    if (ScriptVerdict verdict = c.Bytes(size); !verdict.Ok())
        return verdict;
    std::string text;
    text.reserve(static_cast<size_t>(size));
    for (int i = first; i < c.objc; ++i) {
        if (i > first)
            text += ' ';
        text.append(c.Arg(i));
    }
    if (ScriptVerdict verdict = c.meter.Shape(text); !verdict.Ok())
        return verdict;
    return c.meter.Script(text);
}

} // namespace

// eval ARG ?ARG ...?
ScriptVerdict Eval(BoundedCall& c) {
    return Joined(c, 1);
}

// uplevel ?LEVEL? ARG ?ARG ...?: a first word of digits or "#" and digits is the level.
ScriptVerdict Uplevel(BoundedCall& c) {
    int first = 1;
    if (c.objc > 2) {
        const std::string_view word = c.Arg(1);
        const std::string_view digits = word.starts_with('#') ? word.substr(1) : word;
        if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos)
            first = 2;
    }
    return Joined(c, first);
}

// namespace eval NAMESPACE ARG ?ARG ...?
ScriptVerdict NamespaceEval(BoundedCall& c) {
    return Joined(c, 2);
}

// tcl_puts ?-nonewline? ?CHANNEL? STRING: the process's own output streams only.
ScriptVerdict Puts(BoundedCall& c) {
    int i = 1;
    if (c.Is(i, "-nonewline"))
        ++i;
    if (c.objc - i <= 1)
        return {};
    if (c.objc - i == 2 && (c.Is(i, "stdout") || c.Is(i, "stderr")))
        return {};
    return {ScriptExcess::Absent, 0};
}

} // namespace core::scriptbounds::text
