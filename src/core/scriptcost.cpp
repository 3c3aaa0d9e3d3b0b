/*
 * Estimates, before a Tcl command runs, how large its result or how long its search could become,
 * and refuses it when a bound would be passed. Learn ties command procedures to rules; Command
 * then measures each argument, looks into those that may be scripts, and calls the rule found for
 * the procedure. The rules work with upper estimates in saturating 64-bit arithmetic, and
 * expressions are walked over Tcl's own parse tokens with a bit count for each operand. Learn has
 * to run first, since the type pointers and rule maps it fills are what the later checks compare
 * with.
 */
#include "core/scriptcost.h"

#include <tclTomMath.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace core {
namespace {

// Stands for "too large to count". The capped helpers stick at it, so an overflowing estimate
// compares as huge instead of wrapping round to a small number that would be let through.
constexpr uint64_t Unbounded = std::numeric_limits<uint64_t>::max();

// The test subtracts because a + b itself could wrap: with b = 10, an a above Unbounded - 10 gives
// Unbounded.
uint64_t AddCapped(uint64_t a, uint64_t b) {
    return a > Unbounded - b ? Unbounded : a + b;
}

// Dividing finds the overflow without performing it. The test of a guards that division, and a
// factor of 0 gives 0 even when the other one is Unbounded.
uint64_t MulCapped(uint64_t a, uint64_t b) {
    return a != 0 && b > Unbounded / a ? Unbounded : a * b;
}

// Saturation ends the loop, so with a base of 2 at most 64 rounds are made however large the
// exponent is. An exponent of 0 gives 1.
uint64_t PowCapped(uint64_t base, uint32_t exponent) {
    uint64_t result = 1;
    for (uint32_t i = 0; i < exponent && result != Unbounded; ++i)
        result = MulCapped(result, base);
    return result;
}

// Comparing directly keeps the answer independent of the locale and is valid for negative char
// values, which isspace does not accept.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The characters numbers are written with (digits of every radix, radix prefixes, point, exponent, sign).
bool IsNumberChar(char c) {
    // The exponent letter e comes in with the hexadecimal digits, and so does the b of the prefix
    // 0b.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X' ||
           c == 'o' || c == 'O' || c == '.' || c == '+' || c == '-';
}

// Whether Tcl could read the text as a number: blanks around characters numbers are written with, beginning
// like a number. Most texts fail at their first character.
bool NumberLike(const char* text, size_t length) {
    size_t i = 0;
    while (i < length && IsBlank(text[i]))
        ++i;
    // An empty or blank text is no number.
    if (i == length)
        return false;
    const char first = text[i];
    if (!((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.'))
        return false;
    size_t end = length;
    // Cuts trailing blanks. The loop stops after text[i] at the latest, because that character is
    // known not to be blank.
    while (end > i && IsBlank(text[end - 1]))
        --end;
    for (; i < end; ++i)
        if (!IsNumberChar(text[i]))
            return false;
    // Only the character set has been checked, so "1-2" and "12abc" pass as well: the answer errs
    // towards "number".
    return true;
}

// The longest run of characters numbers are written with: what a scan or a match could read out as a number.
size_t LongestNumberRun(const char* text, size_t length) {
    size_t longest = 0, run = 0;
    for (size_t i = 0; i < length; ++i) {
        // Any other character starts the run again. Ordinary words can count too, since a to f are
        // digits: "decade" is a run of 6.
        run = IsNumberChar(text[i]) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The view points into the object's own text, which Tcl creates here if there is none yet. It
// holds only as long as the object lives and keeps that text.
std::string_view TextOf(Tcl_Obj* value) {
    int length = 0;
    const char* text = Tcl_GetStringFromObj(value, &length);
    return {text, static_cast<size_t>(length)};
}

// The view points into the text that was parsed, not into the token, so it stays valid after
// Tcl_FreeParse as long as that text exists.
std::string_view TokenText(const Tcl_Token& token) {
    return {token.start, static_cast<size_t>(token.size)};
}

// A non-negative integer argument; false when it is none (the command then fails by itself).
bool CountOf(Tcl_Obj* value, uint64_t& count) {
    Tcl_WideInt n = 0;
    // With no interpreter given, a failed conversion leaves no error message behind for the script
    // to see.
    if (Tcl_GetWideIntFromObj(nullptr, value, &n) != TCL_OK)
        return false;
    // A negative count repeats nothing, so it is charged as 0 rather than cast to a huge unsigned
    // number.
    count = n < 0 ? 0 : static_cast<uint64_t>(n);
    return true;
}

// The runs of "*" in a glob pattern (a backslash makes the next character plain).
uint32_t StarRuns(std::string_view pattern) {
    uint32_t stars = 0;
    bool inRun = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            // Skips the escaped character and ends the run: "**" is one run, while "*\**" is two,
            // because the star in the middle is plain.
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

// The steps of matching a glob pattern against a text of `length` characters: Tcl tries every place after each
// "*", so each further star multiplies the work by the text's length.
uint64_t GlobSteps(std::string_view pattern, uint64_t length) {
    // For the pattern "*a*b" and a length of 99 this gives 2 stars, 100 * 100 places and 5 steps
    // at each, 50000 in all.
    const uint32_t stars = StarRuns(pattern);
    const uint64_t perPlace = pattern.size() + 1;
    // Without a star the text's length is still charged once, so the estimate never falls to the
    // pattern's size alone for a long text.
    return MulCapped(PowCapped(length + 1, std::max<uint32_t>(stars, 1)), perPlace);
}

// A counted repeat {M}, {M,} or {M,N} at `at` (the brace): the largest count, and `at` moved to the closing
// brace. False when the brace begins no count (then it is a plain character).
bool CountedRepeat(std::string_view pattern, size_t& at, uint64_t& times) {
    size_t j = at + 1;
    // Reads digits from j onwards and tells whether there were any; j is left on the first
    // character that is no digit.
    const auto number = [&](uint64_t& out) {
        bool any = false;
        out = 0;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
            // Held at 2^20 in each round, so a long row of digits cannot overflow the
            // multiplication by 10.
            out = std::min<uint64_t>(out * 10 + static_cast<uint64_t>(pattern[j++] - '0'), 1u << 20);
            any = true;
        }
        return any;
    };
    uint64_t low = 0, high = 0;
    if (!number(low))
        return false;
    high = low;
    // "{3,}" has no largest count and is charged as 4: the three required copies and one more that
    // loops.
    if (j < pattern.size() && pattern[j] == ',') {
        ++j;
        if (!number(high))
            high = low + 1;
    }
    // Neither at nor times has been changed up to here, so the caller can count the brace as a
    // plain character and go on right after it.
    if (j >= pattern.size() || pattern[j] != '}')
        return false;
    at = j;
    // At least 1 even for "{0}", because the caller subtracts 1 from it in unsigned arithmetic.
    times = std::max<uint64_t>({low, high, 1});
    return true;
}

// The states of a regular expression with its counted repeats multiplied out: a{1,255} builds 255 copies of a,
// and each nesting multiplies again.
uint64_t PatternStates(std::string_view pattern) {
    // After this prefix the rest is a literal string, so each character is one state and no repeat
    // is multiplied out.
    if (pattern.substr(0, 4) == "***=")
        return pattern.size();
    // This prefix only announces the syntax of what follows; left in place, its stars would be
    // counted as repeats.
    if (pattern.substr(0, 4) == "***:")
        pattern.remove_prefix(4);
    // The running counts of one nesting level. The first frame belongs to the pattern as a whole,
    // and a closing parenthesis pops only frames above it, so back() always finds one.
    struct Frame {
        uint64_t alternatives = 0; // the branches closed by "|"
        uint64_t branch = 0;       // the branch being read
        uint64_t lastAtom = 0;     // the last atom, which a repeat applies to
    };
    std::vector<Frame> frames(1);
    // Adds an item to the branch being read and remembers its size, so that a repeat directly
    // after it knows what to multiply.
    const auto atom = [&](uint64_t size) {
        frames.back().branch = AddCapped(frames.back().branch, size);
        frames.back().lastAtom = size;
    };
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        switch (c) {
        case '\\':
            // The escaped character is consumed with the backslash, so "\(" opens no group and
            // "\{" begins no count.
            ++i;
            atom(1);
            break;
        case '(':
            frames.push_back({});
            if (i + 1 < pattern.size() && pattern[i + 1] == '?') {
                // (?:...), (?=...), (?!...) or embedded options
                ++i;
                // Moves over the characters after "(?" so that they are not counted as atoms or
                // repeats. For "(?:ab)" reading goes on at a; for "(?i)" it stops before the
                // parenthesis, which then closes the new frame in the usual way.
                while (i + 1 < pattern.size() && pattern[i + 1] != ':' && pattern[i + 1] != '=' &&
                       pattern[i + 1] != '!' && pattern[i + 1] != ')')
                    ++i;
                if (i + 1 < pattern.size() && pattern[i + 1] != ')')
                    ++i;
            }
            break;
        case ')':
            // A closing parenthesis without an opening one is ignored here, which keeps the bottom
            // frame in place.
            if (frames.size() > 1) {
                const Frame inner = frames.back();
                frames.pop_back();
                // The finished group becomes one atom of the enclosing level, with the sizes of
                // all its branches added up. An empty group counts as 1, so that repeating it
                // still costs something.
                atom(std::max<uint64_t>(1, AddCapped(inner.alternatives, inner.branch)));
            }
            break;
        case '|':
            // A new branch begins with no atom, so a repeat written directly after the bar
            // multiplies nothing.
            frames.back().alternatives = AddCapped(frames.back().alternatives, frames.back().branch);
            frames.back().branch = 0;
            frames.back().lastAtom = 0;
            break;
        // A bracket expression is one atom however many characters it lists. When it is not
        // closed, j reaches the end of the pattern and the outer loop finishes.
        case '[': {
            size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '^')
                ++j;
            // A "]" directly after "[" or "[^" is a member of the set and does not end it.
            if (j < pattern.size() && pattern[j] == ']')
                ++j;
            while (j < pattern.size() && pattern[j] != ']')
                ++j;
            i = j;
            atom(1);
            break;
        }
        case '*':
        case '+':
        case '?':
            // These repeats loop over the same copy of the atom, so they add one state instead of
            // multiplying.
            frames.back().branch = AddCapped(frames.back().branch, 1);
            break;
        case '{': {
            uint64_t times = 1;
            // On success i has been moved to the closing brace, so the digits inside are not read
            // as atoms.
            if (!CountedRepeat(pattern, i, times)) {
                atom(1);
                break;
            }
            Frame& frame = frames.back();
            // The branch holds one copy already, hence times - 1. In "((ab|c){3}){10}" the inner
            // group is an atom of 3 and grows to 3 + 3 * 2 = 9; the outer group is then an atom of
            // 9 and ends at 9 + 9 * 9 = 90.
            frame.branch = AddCapped(frame.branch, MulCapped(frame.lastAtom, times - 1));
            frame.lastAtom = MulCapped(frame.lastAtom, times);
            break;
        }
        default:
            atom(1);
            break;
        }
    }
    uint64_t states = 0;
    // Groups that were never closed still have their frames on the stack, so their states are
    // added as well.
    for (const Frame& frame : frames)
        states = AddCapped(states, AddCapped(frame.alternatives, frame.branch));
    // At least 1, so that the product with a text's length is not 0 for an empty pattern.
    return std::max<uint64_t>(states, 1);
}

} // namespace

// ---- values ----

bool ScriptCost::IsPlainText(const Tcl_Obj* value) const {
    // A value without text, or one that Tcl already holds as a list, a number, bytes or compiled
    // code, is not looked at as a possible script.
    const Tcl_ObjType* type = value->typePtr;
    return value->bytes != nullptr && type != listType_ && type != dictType_ && type != intType_ &&
           type != doubleType_ && type != bignumType_ && type != byteArrayType_ && type != byteCodeType_;
}

// A result of 0 also stands for "not held as an integer": text that merely looks like a number is
// not parsed here. A value of the plain integer type is charged the full 64 bits, whatever its
// magnitude.
uint32_t ScriptCost::IntegerBits(Tcl_Obj* value) {
    if (value->typePtr == nullptr)
        return 0;
    if (value->typePtr == intType_)
        return 64;
    if (!IsBignum(value))
        return 0;
    mp_int big;
    if (Tcl_GetBignumFromObj(nullptr, value, &big) != TCL_OK)
        return 0;
    const int bits = mp_count_bits(&big);
    // Tcl_GetBignumFromObj hands out a copy of the digits that belongs to the caller and must be
    // released.
    mp_clear(&big);
    return bits > 0 ? static_cast<uint32_t>(bits) : 0;
}

// Starts a measurement at depth 0 with the full value bound. Only the verdict is of interest;
// callers that need the length use Measure directly.
ScriptVerdict ScriptCost::Value(Tcl_Obj* value) {
    uint64_t size = 0;
    return Measure(value, bounds_.valueBytes, 0, size);
}

// The length of the value as text, without making the text where it has none; nested lists and dictionaries are
// given their text from the inside out (what Tcl would do on first use), so that the quoting of each element is
// known exactly. Stops as soon as `limit` is passed.
ScriptVerdict ScriptCost::Measure(Tcl_Obj* value, uint64_t limit, uint32_t depth, uint64_t& size) {
    // Where text exists, its length is known without work. The slower look at the characters is
    // made only for texts longer than a number may be.
    if (value->bytes != nullptr) {
        size = static_cast<uint64_t>(value->length);
        if (size > limit)
            return {ScriptExcess::ValueBytes, size};
        if (size > NumberChars() && NumberLike(value->bytes, size))
            return {ScriptExcess::NumberDigits, size};
        return {};
    }
    if (IsList(value) || IsDict(value)) {
        // Tested before going deeper, so the recursion of Measure, and with it the use of the C
        // stack, is limited by bounds_.nesting.
        if (depth >= bounds_.nesting)
            return {ScriptExcess::Nesting, depth};
        uint64_t total = 0;
        // Charges one element to the total: its own measurement first, then its text if it is
        // nested, then the length it has once quoted.
        const auto add = [&](Tcl_Obj* element) -> ScriptVerdict {
            uint64_t inner = 0;
            // The element may use only what is left: with a limit of 100 and a total of 70 it gets
            // 30. The min keeps the unsigned subtraction from wrapping.
            ScriptVerdict verdict = Measure(element, limit - std::min(limit, total), depth + 1, inner);
            if (!verdict.Ok())
                return verdict;
            // The text of a nested list is made only now, after Measure has found that it stays
            // within the limit.
            if ((IsList(element) || IsDict(element)) && element->bytes == nullptr)
                Tcl_GetString(element);
            uint64_t quoted = inner;
            if (element->bytes != nullptr) {
                int flags = 0;
                // Quoting can lengthen an element: "a b" has 3 characters but takes 5 in a list,
                // as "{a b}". Tcl's own scan gives the room needed.
                quoted = static_cast<uint64_t>(Tcl_ScanCountedElement(element->bytes, element->length, &flags));
            }
            // The extra 1 is the blank between elements.
            total = AddCapped(total, quoted + 1);
            if (total > limit)
                return {ScriptExcess::ValueBytes, total};
            return {};
        };
        if (IsList(value)) {
            int count = 0;
            Tcl_Obj** elements = nullptr;
            if (Tcl_ListObjGetElements(nullptr, value, &count, &elements) != TCL_OK)
                return {};
            for (int i = 0; i < count; ++i)
                if (ScriptVerdict verdict = add(elements[i]); !verdict.Ok())
                    return verdict;
        } else {
            Tcl_DictSearch search;
            Tcl_Obj *key = nullptr, *entry = nullptr;
            int done = 0;
            if (Tcl_DictObjFirst(nullptr, value, &search, &key, &entry, &done) != TCL_OK)
                return {};
            for (; !done; Tcl_DictObjNext(&search, &key, &entry, &done)) {
                ScriptVerdict verdict = add(key);
                if (verdict.Ok())
                    verdict = add(entry);
                if (!verdict.Ok()) {
                    // A dictionary search that is left before its end has to be closed, or it
                    // keeps its hold on the dictionary. One that runs until done closes itself.
                    Tcl_DictObjDone(&search);
                    return verdict;
                }
            }
        }
        // Nested lists and dictionaries have been given their text by add, so the outermost value
        // is the one still without it.
        size = total;
        // A long one is read again with every command it is handed to: with its text that costs nothing.
        if (depth == 0 && total >= 4096)
            Tcl_GetString(value);
        return {};
    }
    if (IsBignum(value)) {
        const uint32_t bits = IntegerBits(value);
        if (bits > bounds_.integerBits)
            return {ScriptExcess::IntegerBits, bits};
        // Decimal digits are about 0.30103 per bit; 1 is added for rounding up and 1 for a sign.
        // 1000 bits give 301 + 2 = 303. The ull suffix makes the product 64 bits wide.
        size = bits * 30103ull / 100000 + 2;
        return {};
    }
    if (value->typePtr == byteArrayType_) {
        int length = 0;
        Tcl_GetByteArrayFromObj(value, &length);
        // As text each byte becomes a character, and those from 128 up take two bytes in UTF-8.
        size = 2ull * static_cast<uint64_t>(length);
    } else if (value->typePtr == stringType_) {
        // Counting characters avoids making the text; three bytes for each is the most UTF-8 needs
        // for a 16-bit character.
        size = 3ull * static_cast<uint64_t>(Tcl_GetCharLength(value));
    } else {
        size = 32; // a number, or a value of Tcl's own kinds that always has a short text
    }
    if (size > limit)
        return {ScriptExcess::ValueBytes, size};
    return {};
}

// ---- scripts ----

ScriptVerdict ScriptCost::Script(std::string_view text) {
    // A substitution takes at least two characters, as in "$a". With wordParts at 100, a text of
    // up to 200 characters cannot hold more than 100 of them and needs no parsing.
    const uint64_t shortest = 2ull * bounds_.wordParts;
    if (text.size() <= shortest)
        return {};
    // Bodies within bodies are read once each; a text nested deeper than any script is written is refused
    // rather than read over and over.
    uint64_t budget = AddCapped(MulCapped(text.size(), 64), 1u << 20);
    // A stack of views into the text. Bodies found on the way are pushed and read later instead of
    // by recursion, so deep nesting does not use up the C stack.
    std::vector<std::string_view> pending{text};
    while (!pending.empty()) {
        const std::string_view script = pending.back();
        pending.pop_back();
        // Each script taken from the stack is paid for by its length, from a budget of 64 times
        // the whole text plus 1 MiB. Testing before the subtraction keeps the budget from wrapping
        // below 0.
        if (script.size() > budget)
            return {ScriptExcess::SearchSteps, text.size()};
        budget -= script.size();
        const char* at = script.data();
        const char* end = at + script.size();
        while (at < end) {
            Tcl_Parse parse;
            // The 0 says that the command is not inside brackets, so a "]" does not end it. A
            // failed parse has released its tokens itself, so leaving here without Tcl_FreeParse
            // is right.
            if (Tcl_ParseCommand(nullptr, at, static_cast<int>(end - at), 0, &parse) != TCL_OK)
                break; // nothing past a syntax error runs
            ScriptVerdict verdict;
            for (int i = 0; i < parse.numTokens && verdict.Ok();) {
                const Tcl_Token& word = parse.tokenPtr[i];
                // Tokens lie flat in one array: a word is followed by all its components, nested
                // ones included, so the next word starts after that many entries.
                const int wordEnd = i + 1 + word.numComponents;
                if (word.type == TCL_TOKEN_SIMPLE_WORD) {
                    // A braced or quoted word: perhaps a body evaluated later. (A bare word holds no script.)
                    const Tcl_Token& inner = parse.tokenPtr[i + 1];
                    // In a bare word both tokens begin at the same character; an opening brace or
                    // quote puts the inner one a character further on.
                    if (inner.start != word.start && static_cast<uint64_t>(inner.size) > shortest)
                        pending.push_back(TokenText(inner));
                } else {
                    // Counted for each word alone, since the substitutions of one word are what
                    // gets joined.
                    uint64_t parts = 0;
                    for (int j = i + 1; j < wordEnd; ++j) {
                        const Tcl_Token& part = parse.tokenPtr[j];
                        // The variables of an array index are components of the word too, so
                        // "$a($b)" counts as 2.
                        if (part.type == TCL_TOKEN_VARIABLE)
                            ++parts;
                        if (part.type == TCL_TOKEN_COMMAND) {
                            ++parts;
                            // The token includes its two brackets. They are added to the threshold
                            // here and left out of the view that is pushed.
                            if (static_cast<uint64_t>(part.size) > shortest + 2)
                                pending.push_back({part.start + 1, static_cast<size_t>(part.size - 2)});
                        }
                    }
                    if (parts > bounds_.wordParts)
                        verdict = {ScriptExcess::WordParts, parts};
                }
                i = wordEnd;
            }
            // Points behind the command and its terminator, where the next command of the same
            // script begins.
            const char* next = parse.commandStart + parse.commandSize;
            Tcl_FreeParse(&parse);
            // Looked at only after Tcl_FreeParse, so a refusal releases the tokens as well.
            if (!verdict.Ok())
                return verdict;
            // Without progress the loop would parse the same place for ever.
            if (next <= at)
                break;
            at = next;
        }
    }
    return {};
}

ScriptVerdict ScriptCost::ScriptObject(Tcl_Obj* script) {
    // Short texts return before the cache is touched, so they do not push out the long scripts
    // whose check is expensive.
    if (!IsPlainText(script) || static_cast<uint64_t>(script->length) <= 2ull * bounds_.wordParts)
        return {};
    // The object's address picks one slot, and a later script that falls on it replaces the entry.
    // The low four bits are dropped because allocations are aligned and these bits hardly differ.
    CheckedScript& seen = checkedScripts_[(reinterpret_cast<uintptr_t>(script) >> 4) % std::size(checkedScripts_)];
    // The address alone does not identify a script, because Tcl reuses freed objects; the text's
    // address and length must match too.
    if (seen.object == script && seen.bytes == script->bytes && seen.length == script->length)
        return {};
    const ScriptVerdict verdict = Script({script->bytes, static_cast<size_t>(script->length)});
    // Only passed scripts are remembered. A refused one is parsed again at the next attempt and so
    // gets its verdict again.
    if (verdict.Ok())
        seen = {script, script->bytes, script->length};
    return verdict;
}

// Gives a verb phrase without a subject, to be built into the caller's message. Where a number
// appears it is the bound in force, not the amount that was measured.
std::string ScriptCost::Describe(const ScriptVerdict& verdict) const {
    auto n = [](uint64_t v) { return std::to_string(v); };
    switch (verdict.excess) {
    case ScriptExcess::None:
        return {};
    case ScriptExcess::ValueBytes:
        return "make no value of more than " + n(bounds_.valueBytes) + " bytes";
    case ScriptExcess::IntegerBits:
        return "keep no integer of more than " + n(bounds_.integerBits) + " bits";
    case ScriptExcess::NumberDigits:
        return "write no number with more than " + n(NumberChars()) + " characters";
    case ScriptExcess::Nesting:
        return "nest no lists deeper than " + n(bounds_.nesting);
    case ScriptExcess::ExpressionBits:
        return "compute no integer of more than " + n(bounds_.expressionBits) + " bits";
    case ScriptExcess::WordParts:
        return "join no more than " + n(bounds_.wordParts) + " substitutions into one word";
    case ScriptExcess::SearchSteps:
        return "do no search of more than " + n(bounds_.searchSteps) + " steps";
    case ScriptExcess::MatchSteps:
        return "do no match of more than " + n(bounds_.matchSteps) + " steps";
    case ScriptExcess::PatternStates:
        return "use no regular expression of more than " + n(bounds_.patternStates) + " states";
    case ScriptExcess::Wait:
        return "wait no longer than their time limit";
    case ScriptExcess::Limits:
        return "change no interpreter's limits";
    case ScriptExcess::Pipe:
        return "open no pipes, which could wait for ever";
    case ScriptExcess::Unpack:
        return "unpack no compressed data, whose size is not known before";
    case ScriptExcess::Memory:
        // Shifting right by 20 turns bytes into MB: 268435456 is shown as 256.
        return "grow the game's memory by no more than " + n(bounds_.memoryBytes >> 20) + " MB in one run";
    }
    return {};
}

// ---- the commands ----

struct ScriptCostRules {
    // What a rule gets to see of one command call. For a subcommand such as string repeat the
    // words begin with the subcommand's own word, so STRING is objv[1] and COUNT is objv[2].
    // followUp refers to the caller's variable, and a rule sets it to ask for something after the
    // command has run.
    struct Call {
        ScriptCost& cost;
        ScriptCost::Context& context;
        Tcl_Interp* interp;
        int objc;
        Tcl_Obj* const* objv;
        ScriptFollowUp& followUp;
        const ScriptBounds& bounds() const { return cost.bounds_; }
        std::string_view Arg(int i) const { return TextOf(objv[i]); }
        // An index past the last word is simply no match, so callers may ask for words that need
        // not be there.
        bool Is(int i, const char* word) const { return i < objc && Arg(i) == word; }
        // The length of a value as text; past the bound, more than any bound.
        uint64_t Size(Tcl_Obj* value) const {
            uint64_t size = 0;
            return cost.Measure(value, bounds().valueBytes, 0, size).Ok() ? size : Unbounded;
        }
        // Looks the variable up in the current scope and leaves no error message. One that is not
        // set counts as 0.
        uint64_t VariableSize(Tcl_Obj* name) const {
            Tcl_Obj* value = Tcl_ObjGetVar2(interp, name, nullptr, 0);
            return value != nullptr ? Size(value) : 0;
        }
        ScriptVerdict Bytes(uint64_t size) const {
            if (size > bounds().valueBytes)
                return {ScriptExcess::ValueBytes, size};
            return {};
        }
        ScriptVerdict Search(uint64_t steps) const {
            if (steps > bounds().searchSteps)
                return {ScriptExcess::SearchSteps, steps};
            return {};
        }
        ScriptVerdict Match(uint64_t steps) const {
            if (steps > bounds().matchSteps)
                return {ScriptExcess::MatchSteps, steps};
            return {};
        }
        ScriptVerdict Regexp(std::string_view pattern, uint64_t textLength) const {
            // The states are bounded by themselves first, as building them costs time and memory
            // even for an empty text. After that, 20 states on 999 characters make 20 * 1000 =
            // 20000 steps.
            const uint64_t states = PatternStates(pattern);
            if (states > bounds().patternStates)
                return {ScriptExcess::PatternStates, states};
            return Match(MulCapped(states, textLength + 1));
        }
        // A text a command reads numbers or matched parts out of.
        ScriptVerdict NumberRuns(Tcl_Obj* text) const {
            // Judges the longest run in the whole text, so it need not work out which part a
            // format or a match would pick.
            const std::string_view t = TextOf(text);
            const size_t run = LongestNumberRun(t.data(), t.size());
            if (run > cost.NumberChars())
                return {ScriptExcess::NumberDigits, run};
            return {};
        }
        // The elements of a list argument: their count and longest text.
        bool Elements(Tcl_Obj* list, uint64_t& count, uint64_t& longest) const {
            int n = 0;
            Tcl_Obj** elements = nullptr;
            // A text that is no proper list gives false; the rules then mostly let the command run
            // and report the error itself.
            if (Tcl_ListObjGetElements(nullptr, list, &n, &elements) != TCL_OK)
                return false;
            count = static_cast<uint64_t>(n);
            longest = 0;
            for (int i = 0; i < n; ++i)
                longest = std::max(longest, Size(elements[i]));
            return true;
        }
    };
    using Check = ScriptVerdict (*)(Call&);

    // string repeat STRING COUNT
    static ScriptVerdict Repeat(Call& c) {
        uint64_t count = 0;
        // With another number of words, or a count that is no integer, the command ends in an
        // error of its own, so there is nothing to estimate.
        if (c.objc != 3 || !CountOf(c.objv[2], count))
            return {};
        // 1000 bytes repeated 5000 times are charged as 5000000. The product saturates, so a huge
        // count cannot wrap to a small size.
        return c.Bytes(MulCapped(c.Size(c.objv[1]), count));
    }
    // lrepeat COUNT ?ELEMENT ...?
    static ScriptVerdict LRepeat(Call& c) {
        uint64_t count = 0;
        if (c.objc < 2 || !CountOf(c.objv[1], count))
            return {};
        uint64_t one = 0;
        // Twice the length leaves room for a backslash before every character, and 3 for braces
        // and the separating blank: an element of 10 bytes is charged 23.
        for (int i = 2; i < c.objc; ++i)
            one = AddCapped(one, AddCapped(MulCapped(c.Size(c.objv[i]), 2), 3));
        // Without elements each repetition is still charged 1 byte, so the count is bounded in
        // that case too.
        return c.Bytes(MulCapped(std::max<uint64_t>(one, 1), count));
    }
    // append VAR ?VALUE ...?: what the variable holds afterwards.
    static ScriptVerdict Append(Call& c) {
        if (c.objc < 2)
            return {};
        c.followUp = ScriptFollowUp::ResultKnown; // the variable's new value, bounded here
        // The text the variable holds counts with the new parts, so growth over many small calls
        // is caught as well.
        uint64_t size = c.VariableSize(c.objv[1]);
        for (int i = 2; i < c.objc; ++i)
            size = AddCapped(size, c.Size(c.objv[i]));
        if (ScriptVerdict verdict = c.Bytes(size); !verdict.Ok())
            return verdict;
        // A number grown digit by digit would be read again each time it is used.
        if (size > c.cost.NumberChars()) {
            Tcl_Obj* old = Tcl_ObjGetVar2(c.interp, c.objv[1], nullptr, 0);
            // With no old value the decision rests on the new parts. One part that does not look
            // like a number settles that the whole is none.
            bool digits = old == nullptr || NumberLike(TextOf(old).data(), TextOf(old).size());
            for (int i = 2; i < c.objc && digits; ++i)
                digits = NumberLike(TextOf(c.objv[i]).data(), TextOf(c.objv[i]).size());
            if (digits)
                return {ScriptExcess::NumberDigits, size};
        }
        return {};
    }
    // lappend VAR ?VALUE ...?; lset VAR ?INDEX ...? VALUE; dict set|append|lappend VAR KEY ... VALUE
    static ScriptVerdict GrowVariable(Call& c) {
        if (c.objc < 2)
            return {};
        c.followUp = ScriptFollowUp::ResultKnown; // the variable's new value, bounded here
        // Keys and indexes are charged like values, and an element that is replaced is not
        // deducted, so the sum is an upper estimate of the new text.
        uint64_t size = c.VariableSize(c.objv[1]);
        for (int i = 2; i < c.objc; ++i)
            size = AddCapped(size, AddCapped(MulCapped(c.Size(c.objv[i]), 2), 3));
        return c.Bytes(size);
    }
    // incr VAR ?AMOUNT?: the variable is read as a number.
    static ScriptVerdict Incr(Call& c) {
        if (c.objc < 2)
            return {};
        Tcl_Obj* value = Tcl_ObjGetVar2(c.interp, c.objv[1], nullptr, 0);
        // Checked before incr converts the text, so a digit string over the limit is refused
        // unread. A variable that is not set passes, as incr then creates it.
        return value != nullptr ? c.cost.Value(value) : ScriptVerdict{};
    }
    // format FORMAT ?ARG ...?: widths and precisions pad without bound.
    static ScriptVerdict Format(Call& c) {
        if (c.objc < 2)
            return {};
        const std::string_view format = c.Arg(1);
        uint64_t size = 0;
        // The word the next conversion takes. A "*" for width or precision takes one as well and
        // moves it on.
        int next = 2;
        const auto argument = [&](int index) -> Tcl_Obj* {
            return index >= 0 && index < c.objc ? c.objv[index] : nullptr;
        };
        for (size_t i = 0; i < format.size(); ++i) {
            if (format[i] != '%') {
                ++size;
                continue;
            }
            ++i;
            // "%%" prints a single percent sign and takes no argument.
            if (i < format.size() && format[i] == '%') {
                ++size;
                continue;
            }
            // XPG position: digits followed by "$"
            size_t j = i;
            uint64_t number = 0;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9')
                number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(format[j++] - '0'), 1ull << 40);
            // Digits count as a position only when a "$" follows. Otherwise i has not moved, and
            // the same digits are read again below as the width.
            if (j < format.size() && format[j] == '$' && j > i) {
                // FORMAT is objv[1], so "%2$s" takes its value from objv[3]: the position plus 1.
                next = static_cast<int>(number) + 1;
                i = j + 1;
            }
            while (i < format.size() && std::strchr("-+ 0#", format[i]) != nullptr)
                ++i;
            uint64_t width = 0, precision = 0;
            // Reads a width or a precision, either written out or, for "*", from an argument. A
            // missing or unreadable argument leaves it 0, as the command fails on it.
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
            // Size modifiers do not change the estimate and are skipped, which leaves i on the
            // conversion letter; the outer loop then steps over it.
            while (i < format.size() && (format[i] == 'h' || format[i] == 'l' || format[i] == 'L' || format[i] == 'j' ||
                                         format[i] == 'q' || format[i] == 't' || format[i] == 'z'))
                ++i;
            uint64_t field = 0;
            if (Tcl_Obj* arg = argument(next++); arg != nullptr)
                field = c.Size(arg);
            // a number of any width printed in full, or a float's digits
            field = std::max<uint64_t>(field, 340);
            // The field takes its content or its width, whichever is more, and the precision is
            // added on top: "%10.3f" with a short argument counts max(340, 10) + 3 = 343.
            size = AddCapped(size, AddCapped(std::max(field, width), precision));
        }
        return c.Bytes(size);
    }
    // binary format FORMAT ?ARG ...?: each field's count of bytes, bits, nibbles or numbers, or a position.
    static ScriptVerdict BinaryFormat(Call& c) {
        if (c.objc < 2)
            return {};
        const std::string_view format = c.Arg(1);
        // position is the cursor and size the furthest byte it has reached. They differ because
        // "X" and "@" can move the cursor back over bytes already written.
        uint64_t size = 0, position = 0;
        int next = 2;
        for (size_t i = 0; i < format.size(); ++i) {
            const char type = format[i];
            if (IsBlank(type))
                continue;
            uint64_t count = 1;
            bool all = false;
            // A count follows the type letter directly, as digits or as "*". Without one it is 1.
            if (i + 1 < format.size() && format[i + 1] == '*') {
                all = true;
                ++i;
            } else if (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9') {
                count = 0;
                while (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9')
                    count = std::min<uint64_t>(count * 10 + static_cast<uint64_t>(format[++i] - '0'), Unbounded / 16);
            }
            uint64_t unit = 0;
            switch (type) {
            case 'a':
            case 'A':
            case 'b':
            case 'B':
            case 'h':
            case 'H':
                // For b, B, h and H the count is in bits or half-bytes, so a whole byte for each
                // is more than they fill.
                unit = 1;
                break;
            case 'c':
                unit = 1;
                break;
            case 's':
            case 'S':
            case 't':
                unit = 2;
                break;
            case 'i':
            case 'I':
            case 'n':
            case 'f':
            case 'r':
            case 'R':
                unit = 4;
                break;
            case 'w':
            case 'W':
            case 'm':
            case 'd':
            case 'q':
            case 'Q':
                unit = 8;
                break;
            case 'x':
                // "x", "X" and "@" move the cursor without using an argument, so they continue
                // before the code below takes one.
                position = AddCapped(position, all ? 0 : count);
                size = std::max(size, position);
                continue;
            case 'X':
                // Moving back stops at the start of the data. Testing count against position keeps
                // the unsigned subtraction from wrapping.
                position = all || count > position ? 0 : position - count;
                continue;
            case '@':
                // "@*" goes to the end of what has been written so far; "@100" may lie beyond it
                // and then lengthens the result.
                position = all ? size : count;
                size = std::max(size, position);
                continue;
            default:
                continue;
            }
            Tcl_Obj* arg = next < c.objc ? c.objv[next++] : nullptr;
            // For numbers "*" means as many as the argument lists. Its text has at least one
            // character for each element, so the length serves as the count: "d*" with "1 2 3" is
            // charged 5 * 8 = 40 bytes for the 24 written.
            if (all)
                count = arg != nullptr ? c.Size(arg) : 0;
            position = AddCapped(position, MulCapped(count, unit));
            size = std::max(size, position);
        }
        return c.Bytes(size);
    }
    // binary scan DATA FORMAT ?VAR ...?: bits become one character each, bytes two, numbers up to twenty.
    static ScriptVerdict BinaryScan(Call& c) {
        if (c.objc < 3)
            return {};
        // Fields that copy bytes could hand out a long row of digits from the data, so its longest
        // run is looked at first.
        if (ScriptVerdict verdict = c.NumberRuns(c.objv[1]); !verdict.Ok())
            return verdict;
        const uint64_t data = c.Size(c.objv[1]);
        const std::string_view format = c.Arg(2);
        uint64_t size = 0;
        for (size_t i = 0; i < format.size(); ++i) {
            const char type = format[i];
            uint64_t count = 1;
            if (i + 1 < format.size() && format[i + 1] == '*') {
                // One character for each bit is the largest number of items the data can give.
                count = data * 8;
                ++i;
            } else if (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9') {
                count = 0;
                while (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9')
                    count = std::min<uint64_t>(count * 10 + static_cast<uint64_t>(format[++i] - '0'), Unbounded / 16);
            }
            // nothing is made beyond the data itself
            count = std::min(count, data * 8);
            // These four turn data into a row of binary or hexadecimal digits that a script could
            // go on to use as a number, so the count is held to the length of a number.
            const bool digitsOut = type == 'b' || type == 'B' || type == 'h' || type == 'H';
            if (digitsOut && count > c.cost.NumberChars())
                return {ScriptExcess::NumberDigits, count};
            // Twenty characters for a number and one for the blank after it.
            size = AddCapped(size, MulCapped(count, 21));
        }
        return c.Bytes(std::min(size, MulCapped(data, 8 * 21)));
    }
    // join LIST ?SEPARATOR?
    static ScriptVerdict Join(Call& c) {
        if (c.objc < 2 || c.objc > 3)
            return {};
        uint64_t count = 0, longest = 0;
        if (!c.Elements(c.objv[1], count, longest))
            return {};
        // Without a separator word, join puts one blank between the elements.
        const uint64_t separator = c.objc == 3 ? c.Size(c.objv[2]) : 1;
        // The list's own text stands for its elements, and one separator is charged for each:
        // three elements with a separator of 2 bytes add 6.
        return c.Bytes(AddCapped(c.Size(c.objv[1]), MulCapped(count, separator)));
    }
    // string map ?-nocase? MAPPING STRING: every place may become the longest replacement; every place is
    // compared with every key.
    static ScriptVerdict StringMap(Call& c) {
        if (c.objc < 3)
            return {};
        // Both words are taken from the end, so it does not matter whether -nocase stands before
        // them.
        Tcl_Obj* mapping = c.objv[c.objc - 2];
        const uint64_t text = c.Size(c.objv[c.objc - 1]);
        int n = 0;
        Tcl_Obj** pairs = nullptr;
        if (Tcl_ListObjGetElements(nullptr, mapping, &n, &pairs) != TCL_OK)
            return {};
        // Starts at 1 because a character that matches no key is copied as it is.
        uint64_t longestValue = 1, keys = 0;
        for (int i = 0; i + 1 < n; i += 2) {
            keys = AddCapped(keys, c.Size(pairs[i]));
            longestValue = std::max(longestValue, c.Size(pairs[i + 1]));
        }
        // The work is bounded apart from the result: 999 characters and keys of 49 characters
        // together make 1000 * 50 = 50000 steps, even if nothing is replaced.
        if (ScriptVerdict verdict = c.Search(MulCapped(text + 1, keys + 1)); !verdict.Ok())
            return verdict;
        return c.Bytes(MulCapped(text, longestValue));
    }
    // The index of regexp's or regsub's first word after its switches; `all` tells whether -all was among them.
    static int SkipSwitches(Call& c, bool* all) {
        int i = 1;
        for (; i < c.objc; ++i) {
            const std::string_view word = c.Arg(i);
            if (word.empty() || word[0] != '-')
                break;
            // Ends the switches, so the word after it is the expression even if it begins with
            // "-".
            if (word == "--")
                return i + 1;
            if (word == "-all" && all != nullptr)
                *all = true;
            // -start is followed by its index, which must not be taken for the expression. If the
            // index is missing, i ends beyond objc, and the callers' objc - i is then too small to
            // go on.
            if (word == "-start")
                ++i;
        }
        return i;
    }
    // regsub ?SWITCHES? EXP STRING SUBSPEC ?VAR?: each match becomes the substitution, "&" and "\N" the match.
    static ScriptVerdict Regsub(Call& c) {
        bool all = false;
        const int i = SkipSwitches(c, &all);
        if (c.objc - i < 3)
            return {};
        const std::string_view pattern = c.Arg(i);
        const uint64_t text = c.Size(c.objv[i + 1]);
        const std::string_view substitution = c.Arg(i + 2);
        // With a fourth word the result goes into a variable.
        if (c.objc - i == 4)
            if (ScriptVerdict verdict = c.NumberRuns(c.objv[i + 1]); !verdict.Ok())
                return verdict;
        if (ScriptVerdict verdict = c.Regexp(pattern, text); !verdict.Ok())
            return verdict;
        // Counts the places where the match, or a part of it, is inserted: "&" and "\0" to "\9".
        uint64_t copies = 0;
        for (size_t k = 0; k < substitution.size(); ++k)
            copies += substitution[k] == '&' || (substitution[k] == '\\' && k + 1 < substitution.size() &&
                                                 substitution[k + 1] >= '0' && substitution[k + 1] <= '9');
        // With -all an empty match is possible before every character and at the end, which makes
        // text + 1.
        const uint64_t matches = all ? text + 1 : 1;
        // Matches do not overlap, so all the copies one "&" makes add up to no more than the text.
        // For 1000 characters, -all and "<&>" the sum is 1000 + 1001 * 3 + 1000 = 5003.
        return c.Bytes(AddCapped(AddCapped(text, MulCapped(matches, substitution.size())), MulCapped(copies, text)));
    }
    // regexp ?SWITCHES? EXP STRING ?VAR ...?
    static ScriptVerdict Regexp(Call& c) {
        const int i = SkipSwitches(c, nullptr);
        if (c.objc - i < 2)
            return {};
        // Parts it stores in variables are read nowhere else before they are used.
        if (c.objc - i > 2)
            if (ScriptVerdict verdict = c.NumberRuns(c.objv[i + 1]); !verdict.Ok())
                return verdict;
        return c.Regexp(c.Arg(i), c.Size(c.objv[i + 1]));
    }
    // scan STRING FORMAT ?VAR ...?: the numbers it reads out.
    static ScriptVerdict Scan(Call& c) {
        if (c.objc < 3)
            return {};
        return c.NumberRuns(c.objv[1]);
    }
    // subst ?-nobackslashes? ?-nocommands? ?-novariables? STRING: the whole text is one word.
    static ScriptVerdict Subst(Call& c) {
        if (c.objc < 2)
            return {};
        bool commands = true, variables = true;
        // The last word is the text itself and is left out, so a text that reads like an option
        // switches nothing off.
        for (int i = 1; i + 1 < c.objc; ++i) {
            commands = commands && !c.Is(i, "-nocommands");
            variables = variables && !c.Is(i, "-novariables");
        }
        const std::string_view text = c.Arg(c.objc - 1);
        uint64_t parts = 0;
        // Goes by single characters without parsing, so the "$" signs inside a bracketed command
        // are counted too and the sum can exceed the substitutions of the outer word.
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
    // string match ?-nocase? PATTERN STRING
    static ScriptVerdict StringMatch(Call& c) {
        if (c.objc < 3)
            return {};
        return c.Match(GlobSteps(c.Arg(c.objc - 2), c.Size(c.objv[c.objc - 1])));
    }
    // lsearch ?OPTIONS? LIST PATTERN: glob unless told otherwise
    static ScriptVerdict LSearch(Call& c) {
        if (c.objc < 3)
            return {};
        bool glob = true, regexp = false;
        // The last two words are the list and the pattern; only those before them are options.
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
        // Exact and ordered searches compare each element directly, without trying places in it,
        // so they are not estimated.
        if ((!glob && !regexp) || !c.Elements(c.objv[c.objc - 2], count, longest))
            return {};
        const std::string_view pattern = c.Arg(c.objc - 1);
        if (regexp) {
            const uint64_t states = PatternStates(pattern);
            if (states > c.bounds().patternStates)
                return {ScriptExcess::PatternStates, states};
            return c.Match(MulCapped(MulCapped(states, longest + 1), count));
        }
        // Each element is charged like the longest: "*x" against elements of up to 9 characters
        // makes 10 * 3 = 30 steps, and 200 elements make 6000.
        return c.Match(MulCapped(GlobSteps(pattern, longest), count));
    }
    // switch ?OPTIONS? STRING PATTERN BODY ... or switch ?OPTIONS? STRING {PATTERN BODY ...}
    static ScriptVerdict Switch(Call& c) {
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
            // Both options are followed by a variable's name, which is skipped so that it is not
            // taken for the string.
            if (word == "-matchvar" || word == "-indexvar")
                ++i;
        }
        // Without -glob or -regexp the string is compared whole with each pattern, and no estimate
        // is needed.
        if ((!glob && !regexp) || c.objc - i < 2)
            return {};
        const uint64_t text = c.Size(c.objv[i]);
        std::vector<Tcl_Obj*> patterns;
        // A single word after the string holds all pairs as one list; otherwise the pairs are
        // separate words.
        if (c.objc - i == 2) {
            int n = 0;
            Tcl_Obj** words = nullptr;
            if (Tcl_ListObjGetElements(nullptr, c.objv[i + 1], &n, &words) != TCL_OK)
                return {};
            // Patterns and bodies alternate, so every second word is a pattern.
            for (int k = 0; k < n; k += 2)
                patterns.push_back(words[k]);
        } else {
            for (int k = i + 1; k < c.objc; k += 2)
                patterns.push_back(c.objv[k]);
        }
        if (regexp && c.objc - i >= 2)
            if (ScriptVerdict verdict = c.NumberRuns(c.objv[i]); !verdict.Ok())
                return verdict;
        // The patterns are tried in turn until one matches, so in the worst case their steps add
        // up.
        uint64_t steps = 0;
        for (Tcl_Obj* pattern : patterns) {
            if (regexp) {
                const uint64_t states = PatternStates(TextOf(pattern));
                if (states > c.bounds().patternStates)
                    return {ScriptExcess::PatternStates, states};
                steps = AddCapped(steps, MulCapped(states, text + 1));
            } else {
                steps = AddCapped(steps, GlobSteps(TextOf(pattern), text));
            }
        }
        return c.Match(steps);
    }
    // A glob pattern as the last argument, matched against the names the words list: array names|get|unset,
    // info commands|procs|vars|globals|locals|functions, namespace children.
    static ScriptVerdict PatternOver(Call& c, std::vector<Tcl_Obj*> words) {
        const std::string_view pattern = c.Arg(c.objc - 1);
        // One star at most: the work grows with the names' length alone.
        if (StarRuns(pattern) < 2)
            return {};
        // The words may be new objects that nobody holds yet, such as the name ArrayPattern makes.
        // A reference held over the call keeps them alive, and giving it back frees those no one
        // else holds.
        for (Tcl_Obj* word : words)
            Tcl_IncrRefCount(word);
        Tcl_Obj* names = c.context.Candidates(c.interp, static_cast<int>(words.size()), words.data());
        for (Tcl_Obj* word : words)
            Tcl_DecrRefCount(word);
        uint64_t count = 0, longest = 0;
        // The names are measured before the reference to their list is given back, because that
        // may free the elements.
        const bool listed = names != nullptr && c.Elements(names, count, longest);
        if (names != nullptr)
            Tcl_DecrRefCount(names);
        // When the names cannot be listed, nothing bounds the match, so it is refused rather than
        // let through.
        if (!listed)
            return {ScriptExcess::MatchSteps, Unbounded};
        return c.Match(MulCapped(GlobSteps(pattern, longest), count));
    }
    // array names|get|unset ARRAY ?MODE? PATTERN
    static ScriptVerdict ArrayPattern(Call& c) {
        if (c.objc < 3)
            return {};
        // All three array commands match the pattern against element names, so array names without
        // a pattern supplies the candidates for each of them.
        return PatternOver(c, {Tcl_NewStringObj("::tcl::array::names", -1), c.objv[1]});
    }
    // info commands|procs|vars|globals|locals|functions PATTERN
    static ScriptVerdict InfoPattern(Call& c) {
        // Two words mean that a pattern was given. The subcommand is then run by its own word
        // without it, which lists every name it would match against.
        if (c.objc != 2)
            return {};
        return PatternOver(c, {c.objv[0]});
    }
    // namespace children ?NAMESPACE? ?PATTERN?
    static ScriptVerdict NamespaceChildren(Call& c) {
        // The pattern can only follow a namespace, so with fewer words there is none.
        if (c.objc != 3)
            return {};
        return PatternOver(c, {c.objv[0], c.objv[1]});
    }
    // dict keys|values DICT ?PATTERN?
    static ScriptVerdict DictPattern(Call& c) {
        if (c.objc != 3)
            return {};
        uint64_t count = 0, longest = 0;
        Tcl_DictSearch search;
        Tcl_Obj *key = nullptr, *value = nullptr;
        int done = 0;
        if (Tcl_DictObjFirst(nullptr, c.objv[1], &search, &key, &value, &done) != TCL_OK)
            return {};
        // One rule serves dict keys and dict values, so the longer of key and value counts. The
        // loop runs to the end, where the search closes itself.
        for (; !done; Tcl_DictObjNext(&search, &key, &value, &done)) {
            ++count;
            longest = std::max({longest, c.Size(key), c.Size(value)});
        }
        return c.Match(MulCapped(GlobSteps(c.Arg(2), longest), count));
    }
    // string first|last NEEDLE HAYSTACK ?START?
    static ScriptVerdict Search(Call& c) {
        if (c.objc < 3)
            return {};
        // In the worst case the needle is compared at every place: 10 characters in 1000 make 11 *
        // 1001 = 11011 steps.
        return c.Search(MulCapped(c.Size(c.objv[1]) + 1, c.Size(c.objv[2]) + 1));
    }
    // split STRING ?CHARS?
    static ScriptVerdict Split(Call& c) {
        if (c.objc != 3)
            return {};
        // Each character is compared with each splitting character. Without CHARS the set is fixed
        // and small, which is why the two-word form returns above.
        return c.Search(MulCapped(c.Size(c.objv[1]) + 1, c.Size(c.objv[2]) + 1));
    }
    // string trim|trimleft|trimright STRING ?CHARS?
    static ScriptVerdict Trim(Call& c) {
        if (c.objc != 3)
            return {};
        // Counted as if the whole string were trimmed away, each character being compared with the
        // whole set.
        return c.Search(MulCapped(c.Size(c.objv[1]) + 1, c.Size(c.objv[2]) + 1));
    }
    // after MS: waits in one command, where no time limit is looked at.
    static ScriptVerdict After(Call& c) {
        uint64_t ms = 0;
        // With a script after the time, the command only schedules it and returns at once; the
        // form with two words is the one that waits.
        if (c.objc != 2 || !CountOf(c.objv[1], ms))
            return {};
        if (ms > c.context.RemainingMs(c.interp))
            return {ScriptExcess::Wait, ms};
        return {};
    }
    // interp: a child's limits stay as the engine sets them; a child made is followed up.
    static ScriptVerdict Interp(Call& c) {
        if (c.Is(1, "create"))
            c.followUp = ScriptFollowUp::ChildInterpreters;
        // Reading limits takes at most five words, "interp limit PATH TYPE OPTION". A sixth is a
        // value to be set.
        if (c.Is(1, "limit") && c.objc > 5)
            return {ScriptExcess::Limits, 0};
        return {};
    }
    // CHILD limit TYPE ?OPTION VALUE ...?
    static ScriptVerdict ChildCommand(Call& c) {
        // One word less than with interp limit, because the child's own command takes the place of
        // "interp" and the path.
        if (c.Is(1, "limit") && c.objc > 4)
            return {ScriptExcess::Limits, 0};
        return {};
    }
    static ScriptVerdict Pipe(Call&) { return {ScriptExcess::Pipe, 0}; }
    // zlib: what decompression gives back is known only once it ran.
    static ScriptVerdict Zlib(Call& c) {
        if (c.objc < 2)
            return {};
        // "push" is refused whatever mode follows it, since the transformation works later, as the
        // channel is used, and not in this call.
        for (const char* unpacking : {"decompress", "inflate", "gunzip", "push"})
            if (c.Is(1, unpacking))
                return {ScriptExcess::Unpack, 0};
        if (c.Is(1, "stream"))
            for (const char* unpacking : {"decompress", "inflate", "gunzip"})
                if (c.Is(2, unpacking))
                    return {ScriptExcess::Unpack, 0};
        return {};
    }

    // ---- expressions ----

    // What is known of an operand: the most bits it may have, whether it is a floating-point number, and its
    // value when known exactly.
    struct Operand {
        // Counts the magnitude without the sign, as an upper bound. Floating-point operands carry
        // 1024, since the largest double lies just below 2^1024.
        uint64_t bits = 0;
        bool real = false;
        bool exact = false;
        // Has a meaning only while exact is true.
        Tcl_WideInt value = 0;
    };

    // Walks the flat tokens of one parsed expression by recursion and gives each operand a size.
    // verdict keeps the first excess, after which Sub reads nothing further. The tokens belong to
    // the parse, so this object must not be used after they are freed.
    struct Expression {
        Call& call;
        const Tcl_Token* tokens;
        int count;
        // In a loop's condition every variable may hold another value the next time round.
        bool loop;
        ScriptVerdict verdict;
        // Whether the operand being read must be known exactly: an exponent or a shift's count. Any other
        // operand is bounded by what every value is held to.
        bool wantValue = false;

        // An operand that is not looked into is taken to be as wide as any integer may be.
        uint64_t Unknown() const { return call.bounds().integerBits; }

        // Values whose type is already known are answered first, without parsing text. The
        // conversions after that go from the narrowest kind to the widest, and each is tried only
        // when the one before has failed.
        Operand OfValue(Tcl_Obj* value) {
            Operand o;
            if (ScriptVerdict v = call.cost.Value(value); !v.Ok()) {
                verdict = v;
                return o;
            }
            if (value->typePtr == call.cost.doubleType_) {
                o.real = true;
                o.bits = 1024;
                return o;
            }
            if (call.cost.IsBignum(value)) {
                o.bits = call.cost.IntegerBits(value);
                return o;
            }
            Tcl_WideInt w = 0;
            if (Tcl_GetWideIntFromObj(nullptr, value, &w) == TCL_OK) {
                o.exact = true;
                o.value = w;
                // Computed without negating the smallest integer, which would overflow. For -8 the
                // magnitude is 8, which is 4 bits; 0 has none.
                uint64_t magnitude = w < 0 ? static_cast<uint64_t>(-(w + 1)) + 1 : static_cast<uint64_t>(w);
                while (magnitude != 0) {
                    ++o.bits;
                    magnitude >>= 1;
                }
                return o;
            }
            // An integer past 64 bits written out (its digits are bounded, so reading it is cheap).
            mp_int big;
            // Fails for text with a fraction or an exponent, which then goes on to the
            // floating-point test.
            if (Tcl_GetBignumFromObj(nullptr, value, &big) == TCL_OK) {
                const int bits = mp_count_bits(&big);
                mp_clear(&big);
                o.bits = bits > 0 ? static_cast<uint64_t>(bits) : 0;
                return o;
            }
            double d = 0;
            if (Tcl_GetDoubleFromObj(nullptr, value, &d) == TCL_OK) {
                o.real = true;
                o.bits = 1024;
                return o;
            }
            return o; // text that is no number
        }

        Operand Primary(int first, int end) {
            if (end - first == 1 && tokens[first].type == TCL_TOKEN_TEXT) {
                const std::string_view text = TokenText(tokens[first]);
                // The length is tested before an object is made, because OfValue would already
                // convert the digits.
                if (text.size() > call.cost.NumberChars() && NumberLike(text.data(), text.size())) {
                    verdict = {ScriptExcess::NumberDigits, text.size()};
                    return {};
                }
                Tcl_Obj* literal = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
                // The reference keeps the temporary object alive through the conversions, and
                // giving it back frees it.
                Tcl_IncrRefCount(literal);
                Operand o = OfValue(literal);
                Tcl_DecrRefCount(literal);
                return o;
            }
            Operand unknown;
            unknown.bits = Unknown();
            // The operand is one variable and nothing else when its components end where the
            // operand ends. Its value is fetched only for an exponent or a shift count.
            if (tokens[first].type == TCL_TOKEN_VARIABLE && first + 1 + tokens[first].numComponents == end)
                return wantValue ? Variable(first) : unknown;
            // A quoted operand joined from parts: read as one number, its digits add up.
            uint64_t length = 0;
            bool digits = true;
            for (int i = first; i < end; ++i) {
                const Tcl_Token& part = tokens[i];
                if (part.type == TCL_TOKEN_TEXT) {
                    length += static_cast<uint64_t>(part.size);
                    digits = digits && NumberLike(part.start, static_cast<size_t>(part.size));
                } else if (part.type == TCL_TOKEN_VARIABLE && !loop && part.numComponents == 1) {
                    // A plain variable outside a loop can be looked at now, so its real length is
                    // added. The token after it is its name.
                    const std::string name(TokenText(tokens[i + 1]));
                    Tcl_Obj* value = Tcl_GetVar2Ex(call.interp, name.c_str(), nullptr, 0);
                    const std::string_view text = value != nullptr ? TextOf(value) : std::string_view();
                    length += text.size();
                    digits = digits && NumberLike(text.data(), text.size());
                    // Steps over the variable's components, or its name would be counted as text
                    // of the operand.
                    i += part.numComponents;
                } else if (part.type == TCL_TOKEN_COMMAND || part.type == TCL_TOKEN_VARIABLE) {
                    // What a command or an array element gives is not known here, so it is charged
                    // as the longest number allowed.
                    length += call.cost.NumberChars();
                    if (part.type == TCL_TOKEN_VARIABLE)
                        i += part.numComponents;
                }
            }
            // If a number could have 1000 characters, two variables of 600 digits in one pair of
            // quotes would make 1200 and be refused. One part that is not like a number rules this
            // out.
            if (end - first > 1 && digits && length > call.cost.NumberChars())
                verdict = {ScriptExcess::NumberDigits, length};
            return unknown;
        }

        Operand Variable(int at) {
            Operand unknown;
            unknown.bits = Unknown();
            const Tcl_Token& variable = tokens[at];
            // The condition is checked once, before the loop starts, so the value of now says
            // nothing about later rounds.
            if (loop || variable.numComponents < 1)
                return unknown;
            const std::string name(TokenText(tokens[at + 1]));
            std::string index;
            for (int i = at + 2; i <= at + variable.numComponents; ++i) {
                // An index with a substitution in it would have to be evaluated to find the
                // element, so the value stays unknown.
                if (tokens[i].type != TCL_TOKEN_TEXT)
                    return unknown;
                index.append(TokenText(tokens[i]));
            }
            const bool element = variable.numComponents > 1;
            // A variable whose reading runs a script may hold something else when the expression reads it.
            if (call.context.ReadRunsScripts(call.interp, name) ||
                (element && call.context.ReadRunsScripts(call.interp, name + "(" + index + ")")))
                return unknown;
            Tcl_Obj* value = Tcl_GetVar2Ex(call.interp, name.c_str(), element ? index.c_str() : nullptr, 0);
            // A variable that is not set makes the expression fail by itself.
            if (value == nullptr)
                return {};
            return OfValue(value);
        }

        // Applied to each intermediate result, so an expression is refused for a huge inner value
        // even if the final one is small. Floating-point results have a fixed size, and an excess
        // found earlier is kept.
        Operand Limit(Operand o) {
            if (!o.real && o.bits > call.bounds().expressionBits && verdict.Ok())
                verdict = {ScriptExcess::ExpressionBits, o.bits};
            return o;
        }

        // The subexpression starting at token `at`; `at` moves past it.
        Operand Sub(int& at) {
            const Tcl_Token& sub = tokens[at];
            const int end = at + 1 + sub.numComponents;
            const int first = at + 1;
            // Moved on before any return, so the loop over the operands makes progress even when
            // this one is skipped.
            at = end;
            if (!verdict.Ok() || sub.type != TCL_TOKEN_SUB_EXPR)
                return {};
            if (first >= end || tokens[first].type != TCL_TOKEN_OPERATOR)
                return Primary(first, end);
            // Tcl's parser gives a function's name as an operator token too, so "max" or "isqrt"
            // arrives here in the same way as "+".
            const std::string_view op = TokenText(tokens[first]);
            const bool counted = op == "**" || op == "<<";
            std::vector<Operand> operands;
            for (int i = first + 1; i < end && verdict.Ok();) {
                const bool outer = wantValue;
                // In "2 ** ($n - 1)" the second operand needs its exact value, and with it
                // everything inside, so $n is looked up. The old setting is put back afterwards,
                // because the operands that follow may not need it.
                wantValue = outer || (counted && operands.size() == 1);
                operands.push_back(Sub(i));
                wantValue = outer;
            }
            if (!verdict.Ok())
                return {};
            return Limit(Apply(op, operands));
        }

        Operand Apply(std::string_view op, const std::vector<Operand>& a) {
            Operand r;
            const auto largest = [&] {
                uint64_t bits = 0;
                for (const Operand& o : a)
                    bits = std::max(bits, o.bits);
                return bits;
            };
            const auto anyReal = [&] {
                return std::any_of(a.begin(), a.end(), [](const Operand& o) { return o.real; });
            };
            if (a.size() == 2 && (op == "**" || op == "<<")) {
                const Operand& base = a[0];
                const Operand& exponent = a[1];
                // With a floating-point operand the result is a double, whose size does not grow
                // with the exponent.
                if (op == "**" && (base.real || exponent.real)) {
                    r.real = true;
                    r.bits = 1024;
                    return r;
                }
                // Powers of -1, 0 and 1 keep a magnitude of at most 1, so even an unknown exponent
                // is harmless here.
                if (op == "**" && base.exact && base.value >= -1 && base.value <= 1) {
                    r.bits = 1;
                    return r;
                }
                if (!exponent.exact) {
                    // any exponent up to the largest integer: no bound on the result
                    r.bits = Unbounded;
                    return r;
                }
                // An integer raised to a negative power gives 0, 1 or -1, and a shift by a
                // negative count is an error.
                if (exponent.value < 0) {
                    r.bits = 1;
                    return r;
                }
                const uint64_t times = static_cast<uint64_t>(exponent.value);
                // A power multiplies the bits and a shift adds them. 10 has 4 bits, so "10 ** 100"
                // is charged 400 where 333 are needed; "1 << 40" is charged exactly 41.
                r.bits = op == "**" ? MulCapped(std::max<uint64_t>(base.bits, 1), times) : AddCapped(base.bits, times);
                return r;
            }
            // Exact values stay exact through small sums and products: an exponent written as ($n - 1).
            const bool exact = !a.empty() && std::all_of(a.begin(), a.end(), [](const Operand& o) { return o.exact; });
            // Keeps the value only when all operands were exact and the result fits into 64 bits.
            // Otherwise the operand counts as unknown, and used as an exponent it makes the power
            // unbounded.
            const auto withExact = [&](Operand o, bool fits, Tcl_WideInt value) {
                if (exact && fits) {
                    o.exact = true;
                    o.value = value;
                }
                return o;
            };
            if (a.size() == 2 && op == "*") {
                r.real = anyReal();
                r.bits = r.real ? 1024 : AddCapped(a[0].bits, a[1].bits);
                Tcl_WideInt product = 0;
                return withExact(r, !__builtin_mul_overflow(a[0].value, a[1].value, &product), product);
            }
            if (op == "+" || op == "-" || op == "abs" || op == "~") {
                r.real = anyReal();
                // A sum or difference can carry into one more bit than its larger operand has.
                r.bits = r.real ? 1024 : AddCapped(largest(), 1);
                Tcl_WideInt value = 0;
                // Stays false for abs and ~, whose size is bounded but whose value is not
                // followed. Negation is computed as 0 - x, so that the smallest integer, which has
                // no positive counterpart, is noticed.
                bool fits = false;
                if (a.size() == 2 && op == "+")
                    fits = !__builtin_add_overflow(a[0].value, a[1].value, &value);
                else if (a.size() == 2 && op == "-")
                    fits = !__builtin_sub_overflow(a[0].value, a[1].value, &value);
                else if (a.size() == 1 && op == "-")
                    fits = !__builtin_sub_overflow(Tcl_WideInt{0}, a[0].value, &value);
                else if (a.size() == 1 && op == "+")
                    fits = true, value = a[0].value;
                return withExact(r, fits, value);
            }
            // None of these yields more bits than the largest operand. For "?" the condition is
            // counted among the operands, which can only raise the estimate.
            if (op == ">>" || op == "/" || op == "%" || op == "&" || op == "|" || op == "^" || op == "?" ||
                op == "max" || op == "min") {
                r.real = anyReal();
                r.bits = r.real ? 1024 : largest();
                return r;
            }
            if (op == "isqrt") {
                // A square root has half the bits of its argument: 100 bits give 51, with 1 for
                // rounding.
                r.bits = largest() / 2 + 1;
                return r;
            }
            if (op == "int" || op == "wide") {
                r.bits = 64;
                return r;
            }
            if (op == "entier" || op == "round" || op == "ceil" || op == "floor") {
                r.bits = std::min<uint64_t>(std::max<uint64_t>(largest(), 1), 1025);
                return r;
            }
            if (op == "double" || op == "sqrt" || op == "exp" || op == "log" || op == "log10" || op == "pow" ||
                op == "fmod" || op == "hypot" || op == "atan2" || op == "sin" || op == "cos" || op == "tan" ||
                op == "asin" || op == "acos" || op == "atan" || op == "sinh" || op == "cosh" || op == "tanh" ||
                op == "rand" || op == "srand") {
                r.real = true;
                r.bits = 1024;
                return r;
            }
            static constexpr std::string_view Truths[] = {"!",  "==", "!=", "<",  ">",  "<=", ">=", "eq", "ne",
                                                          "lt", "gt", "le", "ge", "in", "ni", "&&", "||", "bool"};
            // These give 0 or 1 whatever the size of their operands.
            if (std::find(std::begin(Truths), std::end(Truths), op) != std::end(Truths)) {
                r.bits = 1;
                return r;
            }
            // a function of the script's own: a command, whose result is checked
            r.bits = Unknown();
            return r;
        }
    };

    static ScriptVerdict Analyse(Call& c, std::string_view text, bool loop) {
        Tcl_Parse parse;
        if (Tcl_ParseExpr(nullptr, text.data(), static_cast<int>(text.size()), &parse) != TCL_OK)
            return {}; // the command fails on it by itself
        Expression expression{c, parse.tokenPtr, parse.numTokens, loop, {}};
        int at = 0;
        if (parse.numTokens > 0)
            expression.Sub(at);
        // The tokens are released only after the walk. The verdict is held in the expression
        // itself and does not point into them.
        Tcl_FreeParse(&parse);
        return expression.verdict;
    }

    // Goes from cheap to expensive: a scan for long numbers, a search for operators that let a
    // value grow, the cache, and the parse last. object is the word the text comes from and serves
    // as the key of the cache; a text put together from several words has none.
    static ScriptVerdict CheckExpression(Call& c, std::string_view text, bool loop, Tcl_Obj* object = nullptr) {
        // A number written out in the expression is read each time it is evaluated.
        if (const size_t run = LongestNumberRun(text.data(), text.size()); run > c.cost.NumberChars())
            return {ScriptExcess::NumberDigits, run};
        // Without products, powers, shifts or quoted parts nothing grows past the largest operand.
        if (text.find_first_of("*<\"") == std::string_view::npos)
            return {};
        // Without powers, shifts or quoted parts the bound follows from the text alone: found once per text.
        const bool byText = text.find("**") == std::string_view::npos && text.find("<<") == std::string_view::npos &&
                            text.find('"') == std::string_view::npos;
        ScriptCost::CheckedScript* seen = nullptr;
        if (byText && object != nullptr) {
            seen = &c.cost.checkedExpressions_[(reinterpret_cast<uintptr_t>(object) >> 4) %
                                               std::size(c.cost.checkedExpressions_)];
            // loop need not be part of the key: it matters only for quoted parts, exponents and
            // shift counts, and byText excludes all of these.
            if (seen->object == object && seen->bytes == object->bytes && seen->length == object->length)
                return {};
        }
        const ScriptVerdict verdict = Analyse(c, text, loop);
        // With powers, shifts or quoted parts seen is null, as the verdict then depends on what
        // the variables hold at the moment and has to be found again each time.
        if (verdict.Ok() && seen != nullptr)
            *seen = {object, object->bytes, object->length};
        return verdict;
    }

    // expr ARG ?ARG ...?: the words joined by blanks.
    static ScriptVerdict Expr(Call& c) {
        if (c.objc < 2)
            return {};
        if (c.objc == 2)
            return CheckExpression(c, c.Arg(1), false, c.objv[1]);
        std::string text;
        for (int i = 1; i < c.objc; ++i) {
            if (i > 1)
                text += ' ';
            text.append(c.Arg(i));
        }
        // The joined text exists only during this call, so no object is passed and nothing is
        // remembered.
        return CheckExpression(c, text, false);
    }
    // if EXPR ?then? BODY ?elseif EXPR ?then? BODY ...? ?else? ?BODY?
    static ScriptVerdict If(Call& c) {
        for (int i = 1; i < c.objc;) {
            // Conditions are checked before if runs at all, including those behind a branch that
            // turns out to be taken.
            if (ScriptVerdict verdict = CheckExpression(c, c.Arg(i), false, c.objv[i]); !verdict.Ok())
                return verdict;
            ++i;
            if (c.Is(i, "then"))
                ++i;
            // May go past the last word when the body is missing; Is answers false there and the
            // walk ends.
            ++i; // the body
            if (!c.Is(i, "elseif"))
                break;
            ++i;
        }
        return {};
    }
    // while TEST BODY
    static ScriptVerdict While(Call& c) {
        // The test is passed as a loop's condition, because the body may change its variables
        // after this single check.
        return c.objc == 3 ? CheckExpression(c, c.Arg(1), true, c.objv[1]) : ScriptVerdict{};
    }
    // for START TEST NEXT BODY
    static ScriptVerdict For(Call& c) {
        // As with while, and START also runs before the first test, so the present values would
        // not even hold for that one.
        return c.objc == 5 ? CheckExpression(c, c.Arg(2), true, c.objv[2]) : ScriptVerdict{};
    }
    // ::tcl::mathop::** and <<, ::tcl::mathop::* with the values themselves.
    static ScriptVerdict MathOp(Call& c, std::string_view op) {
        // There is no expression text here, so the tokens are null. Only OfValue, Apply and Limit
        // may be used on this object, as they do not read tokens.
        Expression expression{c, nullptr, 0, false, {}};
        std::vector<Operand> operands;
        for (int i = 1; i < c.objc && expression.verdict.Ok(); ++i)
            operands.push_back(expression.OfValue(c.objv[i]));
        if (!expression.verdict.Ok())
            return expression.verdict;
        // One operand alone has nothing to be combined with.
        if (operands.size() < 2)
            return {};
        // ** is right-associative, << and * left: either way the bound adds up pair by pair.
        Operand result = operands[0];
        if (op == "**") {
            result = operands.back();
            // Runs from the next to last operand down to the first. Testing i before the decrement
            // lets the unsigned index end at 0 without wrapping.
            for (size_t i = operands.size() - 1; i-- > 0;)
                result = expression.Limit(expression.Apply(op, {operands[i], result}));
        } else {
            for (size_t i = 1; i < operands.size(); ++i)
                result = expression.Limit(expression.Apply(op, {result, operands[i]}));
        }
        return expression.verdict;
    }
    // A rule is a plain function pointer that receives the call alone, so each operator needs its
    // own function to name itself.
    static ScriptVerdict Power(Call& c) { return MathOp(c, "**"); }
    static ScriptVerdict Shift(Call& c) { return MathOp(c, "<<"); }
    static ScriptVerdict Product(Call& c) { return MathOp(c, "*"); }
};

// One entry of the rule table. The name in command is used by Learn to find the procedure;
// afterwards calls are recognised by that procedure, so a renamed command keeps its rule.
struct ScriptCost::Rule {
    const char* command; // the command whose procedure is learned
    const char* name;    // what a refusal calls it
    ScriptCostRules::Check check;
};

namespace {

using R = ScriptCostRules;

// The names beginning with "::tcl::" are the procedures behind subcommands. An entry whose command
// an interpreter lacks is passed over in Learn. The maps point at these entries, which is possible
// because the table lives as long as the program.
const ScriptCost::Rule CommandRules[] = {
    {"::tcl::string::repeat", "string repeat", R::Repeat},
    {"lrepeat", "lrepeat", R::LRepeat},
    {"append", "append", R::Append},
    {"lappend", "lappend", R::GrowVariable},
    {"lset", "lset", R::GrowVariable},
    {"::tcl::dict::set", "dict set", R::GrowVariable},
    {"::tcl::dict::append", "dict append", R::GrowVariable},
    {"::tcl::dict::lappend", "dict lappend", R::GrowVariable},
    {"incr", "incr", R::Incr},
    {"format", "format", R::Format},
    {"::tcl::binary::format", "binary format", R::BinaryFormat},
    {"::tcl::binary::scan", "binary scan", R::BinaryScan},
    {"join", "join", R::Join},
    {"::tcl::string::map", "string map", R::StringMap},
    {"regsub", "regsub", R::Regsub},
    {"regexp", "regexp", R::Regexp},
    {"scan", "scan", R::Scan},
    {"subst", "subst", R::Subst},
    {"expr", "expr", R::Expr},
    {"if", "if", R::If},
    {"while", "while", R::While},
    {"for", "for", R::For},
    {"::tcl::mathop::**", "**", R::Power},
    {"::tcl::mathop::<<", "<<", R::Shift},
    {"::tcl::mathop::*", "*", R::Product},
    {"::tcl::string::match", "string match", R::StringMatch},
    {"lsearch", "lsearch", R::LSearch},
    {"switch", "switch", R::Switch},
    {"::tcl::array::names", "array names", R::ArrayPattern},
    {"::tcl::array::get", "array get", R::ArrayPattern},
    {"::tcl::array::unset", "array unset", R::ArrayPattern},
    {"::tcl::info::commands", "info commands", R::InfoPattern},
    {"::tcl::info::procs", "info procs", R::InfoPattern},
    {"::tcl::info::vars", "info vars", R::InfoPattern},
    {"::tcl::info::globals", "info globals", R::InfoPattern},
    {"::tcl::info::locals", "info locals", R::InfoPattern},
    {"::tcl::info::functions", "info functions", R::InfoPattern},
    {"::tcl::namespace::children", "namespace children", R::NamespaceChildren},
    {"::tcl::dict::keys", "dict keys", R::DictPattern},
    {"::tcl::dict::values", "dict values", R::DictPattern},
    {"::tcl::string::first", "string first", R::Search},
    {"::tcl::string::last", "string last", R::Search},
    {"split", "split", R::Split},
    {"::tcl::string::trim", "string trim", R::Trim},
    {"::tcl::string::trimleft", "string trimleft", R::Trim},
    {"::tcl::string::trimright", "string trimright", R::Trim},
    {"after", "after", R::After},
    {"interp", "interp", R::Interp},
    {"::tcl::chan::pipe", "chan pipe", R::Pipe},
    {"zlib", "zlib", R::Zlib},
};

// The empty command marks that there is no fixed name, so a refusal shows the word the script
// used.
const ScriptCost::Rule ChildCommandRule{"", "a child interpreter's command", R::ChildCommand};

} // namespace

// Can be called for several interpreters. The types and the two one-time parts are shared by them,
// while the loop over the rules adds the procedures each interpreter has.
void ScriptCost::Learn(Tcl_Interp* interp) {
    listType_ = Tcl_GetObjType("list");
    dictType_ = Tcl_GetObjType("dict");
    intType_ = Tcl_GetObjType("int");
    doubleType_ = Tcl_GetObjType("double");
    byteArrayType_ = Tcl_GetObjType("bytearray");
    stringType_ = Tcl_GetObjType("string");
    byteCodeType_ = Tcl_GetObjType("bytecode");
    if (bignumType_ == nullptr) {
        // Tcl does not register its type of big integers by name: a value of it shows it.
        mp_int big;
        if (mp_init(&big) == MP_OKAY) {
            mp_set_ull(&big, 1);
            // 2^100 does not fit into 64 bits, so Tcl has to hold the value in its type for big
            // integers.
            if (mp_mul_2d(&big, 100, &big) == MP_OKAY) {
                Tcl_Obj* value = Tcl_NewBignumObj(&big);
                // The type has to be read before the object is released. Tcl_NewBignumObj has
                // taken over the digits of big, which is why mp_clear is called only where no
                // object was made.
                bignumType_ = value->typePtr;
                Tcl_DecrRefCount(value);
            } else {
                mp_clear(&big);
            }
        }
    }
    for (const Rule& rule : CommandRules) {
        Tcl_Command command = Tcl_FindCommand(interp, rule.command, nullptr, TCL_GLOBAL_ONLY);
        Tcl_CmdInfo info;
        // The key joins the procedure with its client data, so commands that share a procedure can
        // still have different rules. For a pair that is already present, emplace keeps the first
        // rule.
        if (command != nullptr && Tcl_GetCommandInfoFromToken(command, &info) != 0 && info.objProc != nullptr)
            rules_.emplace(Key{info.objProc, info.objClientData}, &rule);
    }
    if (rulesAnyData_.empty()) {
        // Each child interpreter has a command of its name; all of them share one procedure.
        Tcl_Interp* scratch = Tcl_CreateInterp();
        Tcl_CmdInfo info;
        // The client data differs from child to child, so this map goes by the procedure alone.
        // The child made here is only a sample to read the procedure from.
        if (scratch != nullptr && Tcl_Eval(scratch, "interp create child") == TCL_OK &&
            Tcl_GetCommandInfo(scratch, "child", &info) != 0 && info.objProc != nullptr)
            rulesAnyData_.emplace(info.objProc, &ChildCommandRule);
        // Deletes the sample child together with its parent.
        if (scratch != nullptr)
            Tcl_DeleteInterp(scratch);
    }
}

// Checks the arguments before the rule, so that a rule can read numbers, lists and texts that are
// already known to be within bounds. An empty verdict lets the command run; name is set only when
// it is refused.
ScriptVerdict ScriptCost::Command(Context& context, Tcl_Interp* interp, Tcl_Command command, int objc,
                                  Tcl_Obj* const objv[], std::string& name, ScriptFollowUp& followUp) {
    // Reset on every call, so a request from an earlier command does not carry over.
    followUp = ScriptFollowUp::None;
    const Rule* rule = nullptr;
    Tcl_CmdInfo info;
    if (command != nullptr && Tcl_GetCommandInfoFromToken(command, &info) != 0) {
        // The exact pair of procedure and client data is tried first, and the procedure alone only
        // when that finds nothing.
        if (auto it = rules_.find(Key{info.objProc, info.objClientData}); it != rules_.end())
            rule = it->second;
        else if (auto any = rulesAnyData_.find(info.objProc); any != rulesAnyData_.end())
            rule = any->second;
    }
    // Called only on a refusal, so the usual case spends nothing on the name.
    const auto named = [&] {
        if (rule != nullptr && rule->command[0] != '\0') {
            name = rule->name;
        } else {
            const std::string_view word = objc > 0 ? TextOf(objv[0]) : std::string_view();
            // Cut to 60 bytes, since the word comes from the script and may be of any length.
            name.assign(word.substr(0, 60));
        }
    };
    for (int i = 1; i < objc; ++i) {
        // The size comes first: reading a value as a script takes time that grows with its length,
        // which this check has bounded.
        ScriptVerdict verdict = Value(objv[i]);
        if (verdict.Ok())
            verdict = ScriptObject(objv[i]); // perhaps a script the command evaluates
        if (!verdict.Ok()) {
            named();
            return verdict;
        }
    }
    // A command without a rule, such as a script's own procedure, is judged by its arguments
    // alone.
    if (rule == nullptr)
        return {};
    ScriptCostRules::Call call{*this, context, interp, objc, objv, followUp};
    ScriptVerdict verdict = rule->check(call);
    if (!verdict.Ok())
        named();
    return verdict;
}

} // namespace core
