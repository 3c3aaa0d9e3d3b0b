#include "core/scriptguard/values.h"

#include <tclTomMath.h>

#include <algorithm>
#include <string>
#include <vector>

namespace core::scriptbounds {

uint64_t PowCapped(uint64_t base, uint32_t exponent) {
    uint64_t result = 1;
    for (uint32_t i = 0; i < exponent && result != Unbounded; ++i)
        result = MulCapped(result, base);
    return result;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

namespace {

// The characters numbers are written with (digits of every radix, radix prefixes, point, exponent, sign).
bool IsNumberChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == 'x' || c == 'X' ||
           c == 'o' || c == 'O' || c == '.' || c == '+' || c == '-';
}

} // namespace

bool NumberLike(const char* text, size_t length) {
    size_t i = 0;
    while (i < length && IsBlank(text[i]))
        ++i;
    if (i == length)
        return false;
    const char first = text[i];
    if (!((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.'))
        return false;
    size_t end = length;
    while (end > i && IsBlank(text[end - 1]))
        --end;
    for (; i < end; ++i)
        if (!IsNumberChar(text[i]))
            return false;
    return true;
}

size_t LongestNumberRun(const char* text, size_t length) {
    size_t longest = 0, run = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.';
        run = digit ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The character a backslash escape at `at` stands for, as far as a shape can tell (a character past ASCII is a
// plain one), and where the escape ends. As Tcl reads them: \xHH, \uHHHH, \UHHHHHHHH, \ooo, the letters of control
// characters, a backslash before a line end as a blank, and any other character as itself.
char Unescaped(std::string_view text, size_t& at) {
    const size_t start = at + 1;
    if (start >= text.size()) {
        at = start;
        return '\\';
    }
    const char kind = text[start];
    const auto digits = [&](size_t from, size_t most, int radix) {
        uint32_t value = 0;
        size_t i = from;
        for (; i < text.size() && i - from < most; ++i) {
            const int d = radix == 8 ? (text[i] >= '0' && text[i] <= '7' ? text[i] - '0' : -1) : HexValue(text[i]);
            if (d < 0)
                break;
            value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
        }
        at = i;
        if (i == from) // no digits: the letter stands for itself
            return kind;
        return value < 0x80 ? static_cast<char>(value) : 'A';
    };
    switch (kind) {
    case 'x':
        return digits(start + 1, 2, 16);
    case 'u':
        return digits(start + 1, 4, 16);
    case 'U':
        return digits(start + 1, 8, 16);
    case 'n':
        at = start + 1;
        return '\n';
    case '\n':
        at = start + 1;
        return ' ';
    default:
        if (kind >= '0' && kind <= '7')
            return digits(start, 3, 8);
        at = start + 1;
        return kind;
    }
}

} // namespace

TextShape ShapeOf(std::string_view text) {
    TextShape shape;
    uint32_t brackets = 0, braces = 0, parentheses = 0;
    // The number being read: its digits so far, whether a point was passed, whether it follows a radix prefix
    // (then hexadecimal letters are digits too), and whether it is a lone 0 that a prefix may follow.
    uint64_t run = 0;
    bool point = false, radix = false, zero = false;
    const auto end = [&] {
        shape.digits = std::max(shape.digits, run);
        run = 0;
        point = radix = zero = false;
    };
    for (size_t at = 0; at < text.size();) {
        char c = text[at];
        if (c == '\\') {
            c = Unescaped(text, at);
        } else {
            ++at;
        }
        const bool decimal = c >= '0' && c <= '9';
        if (decimal || (radix && HexValue(c) >= 0)) {
            zero = run == 0 && !point && c == '0';
            ++run;
            continue;
        }
        if (c == '.' && !point && !radix) {
            point = true;
            zero = false;
            continue;
        }
        if (zero && (c == 'x' || c == 'X' || c == 'b' || c == 'B' || c == 'o' || c == 'O')) {
            radix = true;
            zero = false;
            continue;
        }
        end();
        switch (c) {
        case '[':
            ++shape.commands;
            shape.depth = std::max(shape.depth, ++brackets);
            break;
        case '{':
            shape.depth = std::max(shape.depth, ++braces);
            break;
        case '(':
            shape.depth = std::max(shape.depth, ++parentheses);
            break;
        case ']':
            brackets -= brackets > 0;
            break;
        case '}':
            braces -= braces > 0;
            break;
        case ')':
            parentheses -= parentheses > 0;
            break;
        case ';':
        case '\n':
            ++shape.commands;
            break;
        default:
            break;
        }
    }
    end();
    return shape;
}

namespace {

uint32_t StringHash(std::string_view key) {
    uint32_t h = 0;
    for (const char c : key)
        h += (h << 3) + static_cast<unsigned char>(c);
    return h;
}

// The hash of an array's key: the same over bytes read as signed characters.
uint32_t SignedStringHash(std::string_view key) {
    uint32_t h = 0;
    for (const char c : key)
        h += (h << 3) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    return h;
}

} // namespace

void KeyCollisions::Add(std::string_view key) {
    keys_.push_back({StringHash(key), SignedStringHash(key), key});
    longest_ = std::max(longest_, key.size());
}

void KeyCollisions::AddCopy(std::string key) {
    Add(copies_.emplace_back(std::move(key)));
}

uint64_t KeyCollisions::Steps() const {
    const uint64_t n = keys_.size();
    // Every key compared with every other one, at full length: most tables stop here.
    const uint64_t most = MulCapped(n * (n > 0 ? n - 1 : 0) / 2, 16 + longest_);
    if (most <= (1u << 20))
        return most;
    uint64_t worst = 0;
    std::vector<uint32_t> order(keys_.size());
    for (const bool asSigned : {false, true}) {
        const auto hash = [&](uint32_t i) { return asSigned ? keys_[i].signedHash : keys_[i].hash; };
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            if (hash(a) != hash(b))
                return hash(a) < hash(b);
            if (keys_[a].text.size() != keys_[b].text.size())
                return keys_[a].text.size() < keys_[b].text.size();
            return keys_[a].text < keys_[b].text;
        });
        uint64_t steps = 0;
        for (size_t first = 0; first < order.size();) {
            size_t last = first + 1;
            uint64_t distinct = 1;
            size_t longest = keys_[order[first]].text.size();
            for (; last < order.size() && hash(order[last]) == hash(order[first]); ++last) {
                distinct += keys_[order[last]].text != keys_[order[last - 1]].text;
                longest = std::max(longest, keys_[order[last]].text.size());
            }
            // Each of the keys put in (a key given again is looked up the same way) passes half the distinct ones
            // of its hash on average.
            const uint64_t inserted = last - first;
            steps = AddCapped(steps, MulCapped(inserted * (distinct - 1) / 2, 16 + longest));
            first = last;
        }
        worst = std::max(worst, steps);
        const bool anyHigh =
            std::any_of(keys_.begin(), keys_.end(), [](const Key& k) { return k.hash != k.signedHash; });
        if (!anyHigh)
            break;
    }
    return worst;
}

std::string_view TextOf(Tcl_Obj* value) {
    int length = 0;
    const char* text = Tcl_GetStringFromObj(value, &length);
    return {text, static_cast<size_t>(length)};
}

bool CountOf(Tcl_Obj* value, uint64_t& count) {
    Tcl_WideInt n = 0;
    if (Tcl_GetWideIntFromObj(nullptr, value, &n) != TCL_OK)
        return false;
    count = n < 0 ? 0 : static_cast<uint64_t>(n);
    return true;
}

void ValueMeter::Learn() {
    listType_ = Tcl_GetObjType("list");
    dictType_ = Tcl_GetObjType("dict");
    intType_ = Tcl_GetObjType("int");
    doubleType_ = Tcl_GetObjType("double");
    byteArrayType_ = Tcl_GetObjType("bytearray");
    stringType_ = Tcl_GetObjType("string");
    byteCodeType_ = Tcl_GetObjType("bytecode");
    if (bignumType_ != nullptr)
        return;
    // Tcl does not register its type of big integers by name: a value of it shows it.
    mp_int big;
    if (mp_init(&big) != MP_OKAY)
        return;
    mp_set_ull(&big, 1);
    if (mp_mul_2d(&big, 100, &big) != MP_OKAY) {
        mp_clear(&big);
        return;
    }
    Tcl_Obj* value = Tcl_NewBignumObj(&big);
    bignumType_ = value->typePtr;
    Tcl_DecrRefCount(value);
}

bool ValueMeter::MayBeScript(const Tcl_Obj* value) const {
    const Tcl_ObjType* type = value->typePtr;
    return value->bytes != nullptr && type != intType_ && type != doubleType_ && type != bignumType_ &&
           type != byteArrayType_ && type != byteCodeType_;
}

uint32_t ValueMeter::IntegerBits(Tcl_Obj* value) {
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
    mp_clear(&big);
    return bits > 0 ? static_cast<uint32_t>(bits) : 0;
}

bool ValueMeter::HasText(Tcl_Obj* value) {
    if (value->bytes == nullptr) {
        // Characters or bytes without a text yet: Tcl makes their text whenever a command reads it (as a number,
        // say), so it is made here to be read first.
        int length = 0;
        if (value->typePtr == stringType_)
            length = Tcl_GetCharLength(value);
        else if (value->typePtr == byteArrayType_)
            Tcl_GetByteArrayFromObj(value, &length);
        if (static_cast<uint64_t>(length) <= ShortestShaped())
            return false;
        Tcl_GetString(value);
    }
    return static_cast<uint64_t>(value->length) > ShortestShaped();
}

ScriptVerdict ValueMeter::Value(Tcl_Obj* value) {
    uint64_t size = 0;
    if (ScriptVerdict verdict = Measure(value, bounds_.valueBytes, 0, size); !verdict.Ok())
        return verdict;
    if (!HasText(value) || checkedTexts_.Contains(value, false))
        return {};
    const ScriptVerdict verdict = Shape({value->bytes, static_cast<size_t>(value->length)});
    if (verdict.Ok())
        checkedTexts_.Add(value, false);
    return verdict;
}

uint64_t ValueMeter::Size(Tcl_Obj* value) {
    uint64_t size = 0;
    return Measure(value, bounds_.valueBytes, 0, size).Ok() ? size : Unbounded;
}

ScriptVerdict ValueMeter::Leaf(Tcl_Obj* value, uint64_t limit, uint64_t& size) {
    if (value->bytes != nullptr) {
        size = static_cast<uint64_t>(value->length);
    } else if (IsBignum(value)) {
        const uint32_t bits = IntegerBits(value);
        if (bits > bounds_.integerBits)
            return {ScriptExcess::IntegerBits, bits};
        size = bits * 30103ull / 100000 + 2;
    } else if (value->typePtr == byteArrayType_) {
        int length = 0;
        Tcl_GetByteArrayFromObj(value, &length);
        size = 2ull * static_cast<uint64_t>(length);
    } else if (value->typePtr == stringType_) {
        // Characters without a text: what they take as Tcl holds them (its text, made later, takes at most half
        // as much again).
        size = sizeof(Tcl_UniChar) * static_cast<uint64_t>(Tcl_GetCharLength(value));
    } else if (value->typePtr == intType_) {
        // An integer's text, exactly: a list of numbers a script computed is as long as it will be written.
        Tcl_WideInt n = 0;
        Tcl_GetWideIntFromObj(nullptr, value, &n);
        uint64_t magnitude = n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n);
        size = n < 0 ? 2 : 1;
        while (magnitude >= 10) {
            magnitude /= 10;
            ++size;
        }
    } else if (value->typePtr == doubleType_) {
        size = 24; // the most a double's text takes
    } else {
        size = 32; // a value of Tcl's own kinds that always has a short text
    }
    if (size > limit)
        return {ScriptExcess::ValueBytes, size};
    return {};
}

// Nested lists and dictionaries are given their text from the inside out (what Tcl would do on first use), so that
// the quoting of each element is known exactly; a stack of the lists being read stands for recursion.
ScriptVerdict ValueMeter::Measure(Tcl_Obj* value, uint64_t limit, uint32_t depth, uint64_t& size) {
    const auto nested = [&](const Tcl_Obj* v) { return v->bytes == nullptr && (IsList(v) || IsDict(v)); };
    if (!nested(value))
        return Leaf(value, limit, size);
    struct Frame {
        Tcl_Obj* value;
        uint64_t limit;
        std::vector<Tcl_Obj*> items; // a dictionary's keys and values, in order
        Tcl_Obj** elements = nullptr;
        int count = 0;
        int next = 0;
        uint64_t total = 0;
    };
    std::vector<Frame> open;
    const auto enter = [&](Tcl_Obj* v, uint64_t room) -> ScriptVerdict {
        const uint32_t level = depth + static_cast<uint32_t>(open.size());
        if (level >= bounds_.nesting)
            return {ScriptExcess::Nesting, level};
        Frame& f = open.emplace_back(Frame{v, room, {}});
        if (IsList(v)) {
            if (Tcl_ListObjGetElements(nullptr, v, &f.count, &f.elements) != TCL_OK)
                f.count = 0;
            return {};
        }
        Tcl_DictSearch search;
        Tcl_Obj *key = nullptr, *entry = nullptr;
        int done = 0;
        if (Tcl_DictObjFirst(nullptr, v, &search, &key, &entry, &done) != TCL_OK)
            return {};
        for (; !done; Tcl_DictObjNext(&search, &key, &entry, &done)) {
            f.items.push_back(key);
            f.items.push_back(entry);
        }
        f.elements = f.items.data();
        f.count = static_cast<int>(f.items.size());
        return {};
    };
    // An element measured: its length as the list quotes it, and the separator.
    const auto add = [&](Frame& f, Tcl_Obj* element, uint64_t inner) -> ScriptVerdict {
        uint64_t quoted = inner;
        if (element->bytes != nullptr) {
            int flags = 0;
            quoted = static_cast<uint64_t>(Tcl_ScanCountedElement(element->bytes, element->length, &flags));
        }
        f.total = AddCapped(f.total, quoted + 1);
        if (f.total > f.limit)
            return {ScriptExcess::ValueBytes, f.total};
        return {};
    };
    if (ScriptVerdict verdict = enter(value, limit); !verdict.Ok())
        return verdict;
    while (true) {
        Frame& f = open.back();
        if (f.next == f.count) {
            Tcl_Obj* done = f.value;
            const uint64_t total = f.total;
            open.pop_back();
            if (open.empty()) {
                size = total;
                // A long one is read again with every command it is handed to: with its text that costs nothing.
                if (depth == 0 && total >= 4096)
                    Tcl_GetString(done);
                return {};
            }
            Tcl_GetString(done);
            if (ScriptVerdict verdict = add(open.back(), done, total); !verdict.Ok())
                return verdict;
            continue;
        }
        Tcl_Obj* element = f.elements[f.next++];
        const uint64_t room = f.limit - std::min(f.limit, f.total);
        // An element held as characters only is quoted by its text in the list's: made now, as Tcl would.
        if (element->bytes == nullptr && element->typePtr == stringType_)
            Tcl_GetString(element);
        if (nested(element)) {
            if (ScriptVerdict verdict = enter(element, room); !verdict.Ok())
                return verdict;
            continue;
        }
        uint64_t inner = 0;
        ScriptVerdict verdict = Leaf(element, room, inner);
        if (verdict.Ok())
            verdict = add(f, element, inner);
        if (!verdict.Ok())
            return verdict;
    }
}

ScriptVerdict ValueMeter::Arguments(int objc, Tcl_Obj* const objv[]) {
    uint64_t total = 0;
    for (int i = 1; i < objc; ++i) {
        uint64_t size = 0;
        ScriptVerdict verdict = Measure(objv[i], bounds_.valueBytes, 0, size);
        if (verdict.Ok())
            verdict = ScriptObject(objv[i]); // perhaps a script the command evaluates
        if (!verdict.Ok())
            return verdict;
        total = AddCapped(total, size);
        if (total > bounds_.argumentBytes)
            return {ScriptExcess::ArgumentBytes, total};
    }
    return {};
}

uint64_t ValueMeter::ShortestShaped() const {
    return std::min<uint64_t>({bounds_.nesting, bounds_.numberDigits, bounds_.scriptCommands});
}

ScriptVerdict ValueMeter::Shape(const TextShape& shape) const {
    if (shape.depth > bounds_.nesting)
        return {ScriptExcess::Nesting, shape.depth};
    if (shape.digits > bounds_.numberDigits)
        return {ScriptExcess::NumberDigits, shape.digits};
    if (shape.commands > bounds_.scriptCommands)
        return {ScriptExcess::ScriptCommands, shape.commands};
    return {};
}

ScriptVerdict ValueMeter::Shape(std::string_view text) const {
    return Shape(ShapeOf(text));
}

ScriptVerdict ValueMeter::Keys(const KeyCollisions& keys) const {
    const uint64_t steps = keys.Steps();
    if (steps > bounds_.hashSteps)
        return {ScriptExcess::HashSteps, steps};
    return {};
}

namespace {

// The literals of one parsed command, as Tcl's compiler makes them: each run of plain text and backslash escapes
// between substitutions, each variable's name.
void CollectLiterals(const Tcl_Parse& parse, KeyCollisions& literals) {
    std::string run;
    const Tcl_Token* single = nullptr; // the run's one text token, taken as it stands
    bool inRun = false;
    const auto flush = [&] {
        if (single != nullptr)
            literals.Add(TokenText(*single));
        else if (inRun)
            literals.AddCopy(std::move(run));
        run.clear();
        single = nullptr;
        inRun = false;
    };
    for (int i = 0; i < parse.numTokens; ++i) {
        const Tcl_Token& token = parse.tokenPtr[i];
        if (token.type == TCL_TOKEN_TEXT || token.type == TCL_TOKEN_BS) {
            if (single != nullptr) {
                run.assign(TokenText(*single));
                single = nullptr;
            }
            if (token.type == TCL_TOKEN_BS) {
                char decoded[TCL_UTF_MAX + 1];
                int read = 0;
                const int n = Tcl_UtfBackslash(token.start, &read, decoded);
                run.append(decoded, static_cast<size_t>(n));
            } else if (!inRun) {
                single = &token;
            } else {
                run.append(TokenText(token));
            }
            inRun = true;
            continue;
        }
        flush();
        if (token.type == TCL_TOKEN_VARIABLE && i + 1 < parse.numTokens &&
            parse.tokenPtr[i + 1].type == TCL_TOKEN_TEXT) {
            literals.Add(TokenText(parse.tokenPtr[i + 1]));
            ++i;
        }
    }
    flush();
}

} // namespace

ScriptVerdict ValueMeter::Script(std::string_view text) {
    const uint64_t shortest = 2ull * bounds_.wordParts;
    if (text.size() <= shortest)
        return {};
    // Bodies within bodies are read once each; a text nested deeper than any script is written is refused rather
    // than read over and over.
    uint64_t budget = AddCapped(MulCapped(text.size(), 64), 1u << 20);
    KeyCollisions literals;
    std::vector<std::string_view> pending{text};
    while (!pending.empty()) {
        const std::string_view script = pending.back();
        pending.pop_back();
        if (script.size() > budget)
            return {ScriptExcess::SearchSteps, text.size()};
        budget -= script.size();
        const char* at = script.data();
        const char* end = at + script.size();
        while (at < end) {
            Tcl_Parse parse;
            if (Tcl_ParseCommand(nullptr, at, static_cast<int>(end - at), 0, &parse) != TCL_OK)
                break; // nothing past a syntax error runs
            CollectLiterals(parse, literals);
            ScriptVerdict verdict;
            for (int i = 0; i < parse.numTokens && verdict.Ok();) {
                const Tcl_Token& word = parse.tokenPtr[i];
                const int wordEnd = i + 1 + word.numComponents;
                if (word.type == TCL_TOKEN_SIMPLE_WORD) {
                    // A braced or quoted word: perhaps a body evaluated later. (A bare word holds no script.)
                    const Tcl_Token& inner = parse.tokenPtr[i + 1];
                    if (inner.start != word.start && static_cast<uint64_t>(inner.size) > shortest)
                        pending.push_back(TokenText(inner));
                } else {
                    uint64_t parts = 0;
                    for (int j = i + 1; j < wordEnd; ++j) {
                        const Tcl_Token& part = parse.tokenPtr[j];
                        if (part.type == TCL_TOKEN_VARIABLE)
                            ++parts;
                        if (part.type == TCL_TOKEN_COMMAND) {
                            ++parts;
                            if (static_cast<uint64_t>(part.size) > shortest + 2)
                                pending.push_back({part.start + 1, static_cast<size_t>(part.size - 2)});
                        }
                    }
                    if (parts > bounds_.wordParts)
                        verdict = {ScriptExcess::WordParts, parts};
                }
                i = wordEnd;
            }
            const char* next = parse.commandStart + parse.commandSize;
            Tcl_FreeParse(&parse);
            if (!verdict.Ok())
                return verdict;
            if (next <= at)
                break;
            at = next;
        }
    }
    // Tcl's compiler puts every literal into the interpreter's table of literals.
    return Keys(literals);
}

ScriptVerdict ValueMeter::ScriptObject(Tcl_Obj* script) {
    if (!HasText(script) || checkedTexts_.Contains(script, true))
        return {};
    const std::string_view text(script->bytes, static_cast<size_t>(script->length));
    // The shape first: Tcl's parser (and the guard's reading of a script) recurses into each bracket.
    if (!checkedTexts_.Contains(script, false))
        if (ScriptVerdict verdict = Shape(text); !verdict.Ok())
            return verdict;
    if (MayBeScript(script))
        if (ScriptVerdict verdict = Script(text); !verdict.Ok())
            return verdict;
    checkedTexts_.Add(script, true);
    return {};
}

size_t ValueMeter::CheckedSet::SlotOf(const Tcl_Obj* object) const {
    return (reinterpret_cast<uintptr_t>(object) >> 4) % Slots;
}

bool ValueMeter::CheckedSet::Contains(const Tcl_Obj* object, bool asScript) const {
    const Checked& seen = slots_[SlotOf(object)];
    return seen.object == object && seen.bytes == object->bytes && seen.length == object->length &&
           (seen.asScript || !asScript);
}

void ValueMeter::CheckedSet::Release(Checked& slot) {
    if (slot.object != nullptr) {
        heldBytes_ -= static_cast<uint64_t>(slot.length);
        Tcl_DecrRefCount(slot.object);
    }
    slot = {};
}

void ValueMeter::CheckedSet::Add(Tcl_Obj* object, bool asScript) {
    const uint64_t length = static_cast<uint64_t>(std::max(object->length, 0));
    if (length > MostHeldBytes)
        return; // read again whenever it comes back
    Checked& slot = slots_[SlotOf(object)];
    // Held first: the slot may hold the object already.
    Tcl_IncrRefCount(object);
    Release(slot);
    // The largest go first, until the text fits beside those kept.
    while (heldBytes_ + length > MostHeldBytes)
        Release(*std::max_element(std::begin(slots_), std::end(slots_),
                                  [](const Checked& a, const Checked& b) { return a.length < b.length; }));
    slot = {object, object->bytes, object->length, asScript};
    heldBytes_ += length;
}

void ValueMeter::CheckedSet::Clear() {
    for (Checked& slot : slots_)
        Release(slot);
}

} // namespace core::scriptbounds
