// Matching: glob patterns (each "*" multiplies the work by the text's length), regular expressions (their counted
// repeats multiplied out, the square of the text where a repeat without end is followed by more to match, and no
// back-reference: matching one takes time that grows exponentially with the text) and the names a pattern is
// matched against, counted without running any script.
#include <algorithm>
#include <vector>

#include "core/scriptguard/allowlist.h"
#include "core/scriptguard/call.h"

namespace core::scriptbounds::matching {
namespace {

// The runs of "*" in a glob pattern (a backslash makes the next character plain).
uint32_t StarRuns(std::string_view pattern) {
    uint32_t stars = 0;
    bool inRun = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            ++i;
            inRun = false;
        } else if (pattern[i] == '*') {
            stars += inRun ? 0 : 1;
            inRun = true;
        } else {
            inRun = false;
        }
    }
    return stars;
}

// The steps of matching a glob pattern against a text of `length` characters: Tcl tries every place after each "*",
// so each further star multiplies the work by the text's length.
uint64_t GlobSteps(std::string_view pattern, uint64_t length) {
    const uint32_t stars = StarRuns(pattern);
    const uint64_t perPlace = pattern.size() + 1;
    return MulCapped(PowCapped(length + 1, std::max<uint32_t>(stars, 1)), perPlace);
}

// A regular expression written literally: "***=" before it, or the embedded option q.
bool Literal(std::string_view pattern) {
    if (pattern.substr(0, 4) == "***=")
        return true;
    if (pattern.substr(0, 4) == "***:")
        pattern.remove_prefix(4);
    if (pattern.substr(0, 2) != "(?")
        return false;
    const size_t close = pattern.find(')');
    return close != std::string_view::npos && pattern.substr(2, close - 2).find('q') != std::string_view::npos;
}

// A back-reference, \1 to \9 and beyond, in every syntax Tcl's matcher reads (advanced, extended and basic, chosen
// by embedded options): a backslash before a digit other than 0, wherever it stands.
bool HasBackReference(std::string_view pattern) {
    if (Literal(pattern))
        return false;
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '\\')
            continue;
        if (pattern[i + 1] >= '1' && pattern[i + 1] <= '9')
            return true;
        ++i;
    }
    return false;
}

// A counted repeat {M}, {M,} or {M,N} at `at` (the brace): the largest count, and `at` moved to the closing brace.
// False when the brace begins no count (then it is a plain character).
bool CountedRepeat(std::string_view pattern, size_t& at, uint64_t& times) {
    size_t j = at + 1;
    const auto number = [&](uint64_t& out) {
        bool any = false;
        out = 0;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
            out = std::min<uint64_t>(out * 10 + static_cast<uint64_t>(pattern[j++] - '0'), 1u << 20);
            any = true;
        }
        return any;
    };
    uint64_t low = 0, high = 0;
    if (!number(low))
        return false;
    high = low;
    if (j < pattern.size() && pattern[j] == ',') {
        ++j;
        if (!number(high))
            high = low + 1;
    }
    if (j >= pattern.size() || pattern[j] != '}')
        return false;
    at = j;
    times = std::max<uint64_t>({low, high, 1});
    return true;
}

// What matching a regular expression costs: its states with the counted repeats multiplied out (a{1,255} builds 255
// copies of a, and each nesting multiplies again), and whether a repeat without end (*, +, {M,}) is followed by more
// to match. Tcl's matcher tries a match at each place of the text in turn (and with -all again after each match);
// from each it reads on while the pattern may still match, which is at most the pattern's length, unless such a
// repeat keeps it going to the end of the text without the match growing: then the work grows with the square of
// the text. A repeat at the end, followed only by anchors and closing parentheses, stops where its match stops.
struct PatternCost {
    uint64_t states = 1;
    bool rescans = false;
};

bool IsAnchorEscape(char c) {
    return c == 'A' || c == 'Z' || c == 'm' || c == 'M' || c == 'y' || c == 'Y';
}

PatternCost CostOf(std::string_view pattern) {
    if (Literal(pattern))
        return {std::max<uint64_t>(pattern.size(), 1), false};
    if (pattern.substr(0, 4) == "***:")
        pattern.remove_prefix(4);
    struct Frame {
        uint64_t alternatives = 0; // the branches closed by "|"
        uint64_t branch = 0;       // the branch being read
        uint64_t lastAtom = 0;     // the last atom, which a repeat applies to
        bool open = false;         // the branch so far ends in a repeat without end
        bool anyOpen = false;      // a closed branch did
    };
    std::vector<Frame> frames(1);
    bool rescans = false;
    const auto atom = [&](uint64_t size, bool open) {
        Frame& frame = frames.back();
        rescans = rescans || frame.open;
        frame.branch = AddCapped(frame.branch, size);
        frame.lastAtom = size;
        frame.open = open;
    };
    for (size_t i = 0; i < pattern.size(); ++i) {
        switch (pattern[i]) {
        case '\\':
            ++i;
            if (i < pattern.size() && IsAnchorEscape(pattern[i]))
                break;
            atom(1, false);
            break;
        case '^':
        case '$':
            break;
        case '(':
            frames.push_back({});
            if (i + 1 < pattern.size() && pattern[i + 1] == '?') {
                // (?:...), (?=...), (?!...) or embedded options
                ++i;
                while (i + 1 < pattern.size() && pattern[i + 1] != ':' && pattern[i + 1] != '=' &&
                       pattern[i + 1] != '!' && pattern[i + 1] != ')')
                    ++i;
                if (i + 1 < pattern.size() && pattern[i + 1] != ')')
                    ++i;
            }
            break;
        case ')':
            if (frames.size() > 1) {
                const Frame inner = frames.back();
                frames.pop_back();
                atom(std::max<uint64_t>(1, AddCapped(inner.alternatives, inner.branch)), inner.open || inner.anyOpen);
            }
            break;
        case '|':
            frames.back().alternatives = AddCapped(frames.back().alternatives, frames.back().branch);
            frames.back().anyOpen = frames.back().anyOpen || frames.back().open;
            frames.back().branch = 0;
            frames.back().lastAtom = 0;
            frames.back().open = false;
            break;
        case '[': {
            size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '^')
                ++j;
            if (j < pattern.size() && pattern[j] == ']')
                ++j;
            while (j < pattern.size() && pattern[j] != ']')
                ++j;
            i = j;
            atom(1, false);
            break;
        }
        case '*':
        case '+':
            frames.back().branch = AddCapped(frames.back().branch, 1);
            frames.back().open = true;
            if (i + 1 < pattern.size() && pattern[i + 1] == '?') // not greedy
                ++i;
            break;
        case '?':
            frames.back().branch = AddCapped(frames.back().branch, 1);
            break;
        case '{': {
            uint64_t times = 1;
            if (!CountedRepeat(pattern, i, times)) {
                atom(1, false);
                break;
            }
            Frame& frame = frames.back();
            frame.branch = AddCapped(frame.branch, MulCapped(frame.lastAtom, times - 1));
            frame.lastAtom = MulCapped(frame.lastAtom, times);
            // {M,} has no end
            frame.open = frame.open || pattern[i - 1] == ',';
            if (i + 1 < pattern.size() && pattern[i + 1] == '?')
                ++i;
            break;
        }
        default:
            atom(1, false);
            break;
        }
    }
    uint64_t states = 0;
    for (const Frame& frame : frames)
        states = AddCapped(states, AddCapped(frame.alternatives, frame.branch));
    return {std::max<uint64_t>(states, 1), rescans};
}

// The steps of matching one text of `length` characters: from each place, what the matcher reads on (above), for
// every state it may be in. A match without -all stops at its first match, but may still try every place; -all
// goes on after each.
uint64_t MatchSteps(const PatternCost& cost, uint64_t length, bool all) {
    const uint64_t readOn = cost.rescans ? length + 1 : (all ? cost.states + 1 : 1);
    return MulCapped(MulCapped(cost.states, length + 1), readOn);
}

// The work of one regular expression over `texts` texts of at most `length` characters each.
ScriptVerdict RegexpWork(BoundedCall& c, std::string_view pattern, uint64_t length, uint64_t texts = 1,
                         bool all = false) {
    if (HasBackReference(pattern))
        return {ScriptExcess::BackReference, 0};
    const PatternCost cost = CostOf(pattern);
    if (cost.states > c.bounds().patternStates)
        return {ScriptExcess::PatternStates, cost.states};
    return c.Match(MulCapped(MatchSteps(cost, length, all), texts));
}

// The index of regexp's or regsub's first word after its switches; `all` tells whether -all was among them.
int SkipSwitches(BoundedCall& c, bool* all) {
    int i = 1;
    for (; i < c.objc; ++i) {
        const std::string_view word = c.Arg(i);
        if (word.empty() || word[0] != '-')
            break;
        if (word == "--")
            return i + 1;
        if (word == "-all" && all != nullptr)
            *all = true;
        if (word == "-start")
            ++i;
    }
    return i;
}

// A glob pattern over names listed by `listing` (with one reference), which the caller made without running any
// script; null (nothing could be listed) counts as past every bound.
ScriptVerdict GlobOverNames(BoundedCall& c, std::string_view pattern, Tcl_Obj* listing) {
    uint64_t count = 0, longest = 0;
    const bool listed = listing != nullptr && c.Elements(listing, count, longest);
    if (listing != nullptr)
        Tcl_DecrRefCount(listing);
    if (!listed)
        return {ScriptExcess::MatchSteps, Unbounded};
    return c.Match(MulCapped(GlobSteps(pattern, longest), count));
}

// The command's own implementation called with these words, which list names without a pattern.
Tcl_Obj* ListWithout(BoundedCall& c, std::vector<Tcl_Obj*> words) {
    for (Tcl_Obj* word : words)
        Tcl_IncrRefCount(word);
    Tcl_Obj* names = Lookups::Call(c.self, c.interp, static_cast<int>(words.size()), words.data());
    for (Tcl_Obj* word : words)
        Tcl_DecrRefCount(word);
    return names;
}

} // namespace

// regexp ?SWITCHES? EXP STRING ?VAR ...?
ScriptVerdict Regexp(BoundedCall& c) {
    bool all = false;
    const int i = SkipSwitches(c, &all);
    if (c.objc - i < 2)
        return {};
    // Parts it stores in variables are read nowhere else before they are used.
    if (c.objc - i > 2)
        if (ScriptVerdict verdict = c.NumberRuns(c.objv[i + 1]); !verdict.Ok())
            return verdict;
    return RegexpWork(c, c.Arg(i), c.Size(c.objv[i + 1]), 1, all);
}

// regsub ?SWITCHES? EXP STRING SUBSPEC ?VAR?: each match becomes the substitution, "&" and "\N" the match.
ScriptVerdict Regsub(BoundedCall& c) {
    bool all = false;
    const int i = SkipSwitches(c, &all);
    if (c.objc - i < 3)
        return {};
    const uint64_t text = c.Size(c.objv[i + 1]);
    const std::string_view substitution = c.Arg(i + 2);
    if (c.objc - i == 4) {
        if (ScriptVerdict verdict = c.NumberRuns(c.objv[i + 1]); !verdict.Ok())
            return verdict;
        // The text it makes goes to the variable, not to its result: the variable is looked at once it ran.
        c.followUp = FollowUp::SetsVariable;
        c.variableWord = i + 3;
    }
    if (ScriptVerdict verdict = RegexpWork(c, c.Arg(i), text, 1, all); !verdict.Ok())
        return verdict;
    uint64_t copies = 0;
    for (size_t k = 0; k < substitution.size(); ++k)
        copies += substitution[k] == '&' || (substitution[k] == '\\' && k + 1 < substitution.size() &&
                                             substitution[k + 1] >= '0' && substitution[k + 1] <= '9');
    const uint64_t matches = all ? text + 1 : 1;
    return c.Bytes(AddCapped(AddCapped(text, MulCapped(matches, substitution.size())), MulCapped(copies, text)));
}

// string match ?-nocase? PATTERN STRING
ScriptVerdict StringMatch(BoundedCall& c) {
    if (c.objc < 3)
        return {};
    return c.Match(GlobSteps(c.Arg(c.objc - 2), c.Size(c.objv[c.objc - 1])));
}

// lsearch ?OPTIONS? LIST PATTERN: glob unless told otherwise
ScriptVerdict LSearch(BoundedCall& c) {
    if (c.objc < 3)
        return {};
    bool glob = true, regexp = false;
    for (int i = 1; i < c.objc - 2; ++i) {
        const std::string_view word = c.Arg(i);
        if (word == "-exact" || word == "-sorted" || word == "-integer" || word == "-real")
            glob = false;
        if (word == "-regexp") {
            glob = false;
            regexp = true;
        }
        if (word == "-glob")
            glob = true;
    }
    uint64_t count = 0, longest = 0;
    if ((!glob && !regexp) || !c.Elements(c.objv[c.objc - 2], count, longest))
        return {};
    const std::string_view pattern = c.Arg(c.objc - 1);
    if (regexp)
        return RegexpWork(c, pattern, longest, count);
    return c.Match(MulCapped(GlobSteps(pattern, longest), count));
}

// switch ?OPTIONS? STRING PATTERN BODY ... or switch ?OPTIONS? STRING {PATTERN BODY ...}
ScriptVerdict Switch(BoundedCall& c) {
    int i = 1;
    bool glob = false, regexp = false;
    for (; i < c.objc; ++i) {
        const std::string_view word = c.Arg(i);
        if (word.empty() || word[0] != '-')
            break;
        if (word == "--") {
            ++i;
            break;
        }
        glob = glob || word == "-glob";
        regexp = regexp || word == "-regexp";
        if (word == "-matchvar" || word == "-indexvar")
            ++i;
    }
    if ((!glob && !regexp) || c.objc - i < 2)
        return {};
    const uint64_t text = c.Size(c.objv[i]);
    std::vector<Tcl_Obj*> patterns;
    if (c.objc - i == 2) {
        int n = 0;
        Tcl_Obj** words = nullptr;
        if (Tcl_ListObjGetElements(nullptr, c.objv[i + 1], &n, &words) != TCL_OK)
            return {};
        for (int k = 0; k < n; k += 2)
            patterns.push_back(words[k]);
    } else {
        for (int k = i + 1; k < c.objc; k += 2)
            patterns.push_back(c.objv[k]);
    }
    if (regexp) {
        for (Tcl_Obj* pattern : patterns)
            if (HasBackReference(TextOf(pattern)))
                return {ScriptExcess::BackReference, 0};
        if (ScriptVerdict verdict = c.NumberRuns(c.objv[i]); !verdict.Ok())
            return verdict;
    }
    uint64_t steps = 0;
    for (Tcl_Obj* pattern : patterns) {
        if (regexp) {
            const PatternCost cost = CostOf(TextOf(pattern));
            if (cost.states > c.bounds().patternStates)
                return {ScriptExcess::PatternStates, cost.states};
            steps = AddCapped(steps, MatchSteps(cost, text, false));
        } else {
            steps = AddCapped(steps, GlobSteps(TextOf(pattern), text));
        }
    }
    return c.Match(steps);
}

// array names|get|unset ARRAY ?MODE? ?PATTERN?: the array's names are listed by Tcl's own "array names", which
// fires the array's traces; an array with traces of its own is taken as past the bound.
ScriptVerdict ArrayNames(BoundedCall& c) {
    if (c.objc < 3)
        return {};
    const std::string_view pattern = c.Arg(c.objc - 1);
    const std::string_view mode = c.objc >= 4 ? c.Arg(2) : "-glob";
    if (mode == "-exact" || (mode == "-glob" && StarRuns(pattern) < 2))
        return {};
    if (c.lookups.HasTraces(c.interp, c.Arg(1)))
        return {ScriptExcess::MatchSteps, Unbounded};
    Tcl_Obj* words[2] = {Tcl_NewStringObj("::tcl::array::names", -1), c.objv[1]};
    Tcl_IncrRefCount(words[0]);
    Tcl_Obj* names = Lookups::Call(c.lookups.ArrayNames(), c.interp, 2, words);
    Tcl_DecrRefCount(words[0]);
    if (mode == "-regexp") {
        uint64_t count = 0, longest = 0;
        const bool listed = names != nullptr && c.Elements(names, count, longest);
        if (names != nullptr)
            Tcl_DecrRefCount(names);
        if (!listed)
            return {ScriptExcess::MatchSteps, Unbounded};
        return RegexpWork(c, pattern, longest, count);
    }
    return GlobOverNames(c, pattern, names);
}

// info globals|locals|functions PATTERN
ScriptVerdict ListedNames(BoundedCall& c) {
    if (c.objc != 2 || StarRuns(c.Arg(1)) < 2)
        return {};
    return GlobOverNames(c, c.Arg(1), ListWithout(c, {c.objv[0]}));
}

// info commands|procs|vars PATTERN: a pattern's namespace is no pattern; its names are those listed there.
ScriptVerdict ListedQualifiedNames(BoundedCall& c) {
    if (c.objc != 2 || StarRuns(c.Arg(1)) < 2)
        return {};
    const std::string_view pattern = c.Arg(1);
    const size_t last = pattern.rfind("::");
    std::string all =
        last == std::string_view::npos ? std::string("*") : std::string(pattern.substr(0, last + 2)) + "*";
    return GlobOverNames(c, pattern, ListWithout(c, {c.objv[0], Tcl_NewStringObj(all.c_str(), -1)}));
}

// namespace children ?NAMESPACE? ?PATTERN?
ScriptVerdict NamespaceChildren(BoundedCall& c) {
    if (c.objc != 3 || StarRuns(c.Arg(2)) < 2)
        return {};
    return GlobOverNames(c, c.Arg(2), ListWithout(c, {c.objv[0], c.objv[1]}));
}

namespace {

// The entries of a dictionary and the longest of its keys and values; false when the value is no dictionary (the
// command then fails by itself).
bool DictShape(BoundedCall& c, Tcl_Obj* dict, uint64_t& count, uint64_t& longest) {
    count = longest = 0;
    Tcl_DictSearch search;
    Tcl_Obj *key = nullptr, *value = nullptr;
    int done = 0;
    if (Tcl_DictObjFirst(nullptr, dict, &search, &key, &value, &done) != TCL_OK)
        return false;
    for (; !done; Tcl_DictObjNext(&search, &key, &value, &done)) {
        ++count;
        longest = std::max({longest, c.Size(key), c.Size(value)});
    }
    return true;
}

} // namespace

// dict keys|values DICT ?PATTERN?
ScriptVerdict DictKeys(BoundedCall& c) {
    if (ScriptVerdict verdict = tables::DictValue(c); !verdict.Ok())
        return verdict;
    uint64_t count = 0, longest = 0;
    if (c.objc != 3 || !DictShape(c, c.objv[1], count, longest))
        return {};
    return c.Match(MulCapped(GlobSteps(c.Arg(2), longest), count));
}

// dict filter DICT key|value ?PATTERN ...?
ScriptVerdict DictFilter(BoundedCall& c) {
    if (ScriptVerdict verdict = tables::DictValue(c); !verdict.Ok())
        return verdict;
    if (c.objc < 4 || (!c.Is(2, "key") && !c.Is(2, "value")))
        return {};
    uint64_t count = 0, longest = 0;
    if (!DictShape(c, c.objv[1], count, longest))
        return {};
    uint64_t steps = 0;
    for (int i = 3; i < c.objc; ++i)
        steps = AddCapped(steps, MulCapped(GlobSteps(c.Arg(i), longest), count));
    return c.Match(steps);
}

} // namespace core::scriptbounds::matching
