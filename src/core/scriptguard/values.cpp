#include "core/scriptguard/values.h"

#include <tclTomMath.h>

#include <algorithm>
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
        run = IsNumberChar(text[i]) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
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

bool ValueMeter::IsPlainText(const Tcl_Obj* value) const {
    const Tcl_ObjType* type = value->typePtr;
    return value->bytes != nullptr && type != listType_ && type != dictType_ && type != intType_ &&
           type != doubleType_ && type != bignumType_ && type != byteArrayType_ && type != byteCodeType_;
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

ScriptVerdict ValueMeter::Value(Tcl_Obj* value) {
    uint64_t size = 0;
    return Measure(value, bounds_.valueBytes, 0, size);
}

uint64_t ValueMeter::Size(Tcl_Obj* value) {
    uint64_t size = 0;
    return Measure(value, bounds_.valueBytes, 0, size).Ok() ? size : Unbounded;
}

// Nested lists and dictionaries are given their text from the inside out (what Tcl would do on first use), so that
// the quoting of each element is known exactly.
ScriptVerdict ValueMeter::Measure(Tcl_Obj* value, uint64_t limit, uint32_t depth, uint64_t& size) {
    if (value->bytes != nullptr) {
        size = static_cast<uint64_t>(value->length);
        if (size > limit)
            return {ScriptExcess::ValueBytes, size};
        if (size > NumberChars() && NumberLike(value->bytes, size))
            return {ScriptExcess::NumberDigits, size};
        return {};
    }
    if (IsList(value) || IsDict(value)) {
        if (depth >= bounds_.nesting)
            return {ScriptExcess::Nesting, depth};
        uint64_t total = 0;
        const auto add = [&](Tcl_Obj* element) -> ScriptVerdict {
            uint64_t inner = 0;
            ScriptVerdict verdict = Measure(element, limit - std::min(limit, total), depth + 1, inner);
            if (!verdict.Ok())
                return verdict;
            if ((IsList(element) || IsDict(element)) && element->bytes == nullptr)
                Tcl_GetString(element);
            uint64_t quoted = inner;
            if (element->bytes != nullptr) {
                int flags = 0;
                quoted = static_cast<uint64_t>(Tcl_ScanCountedElement(element->bytes, element->length, &flags));
            }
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
                    Tcl_DictObjDone(&search);
                    return verdict;
                }
            }
        }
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
        size = bits * 30103ull / 100000 + 2;
        return {};
    }
    if (value->typePtr == byteArrayType_) {
        int length = 0;
        Tcl_GetByteArrayFromObj(value, &length);
        size = 2ull * static_cast<uint64_t>(length);
    } else if (value->typePtr == stringType_) {
        size = 3ull * static_cast<uint64_t>(Tcl_GetCharLength(value));
    } else {
        size = 32; // a number, or a value of Tcl's own kinds that always has a short text
    }
    if (size > limit)
        return {ScriptExcess::ValueBytes, size};
    return {};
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

ScriptVerdict ValueMeter::Script(std::string_view text) {
    const uint64_t shortest = 2ull * bounds_.wordParts;
    if (text.size() <= shortest)
        return {};
    // Bodies within bodies are read once each; a text nested deeper than any script is written is refused rather
    // than read over and over.
    uint64_t budget = AddCapped(MulCapped(text.size(), 64), 1u << 20);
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
    return {};
}

ScriptVerdict ValueMeter::ScriptObject(Tcl_Obj* script) {
    if (!IsPlainText(script) || static_cast<uint64_t>(script->length) <= 2ull * bounds_.wordParts)
        return {};
    if (checkedScripts_.Contains(script))
        return {};
    const ScriptVerdict verdict = Script({script->bytes, static_cast<size_t>(script->length)});
    if (verdict.Ok())
        checkedScripts_.Add(script);
    return verdict;
}

ValueMeter::Checked& ValueMeter::CheckedSet::SlotOf(const Tcl_Obj* object) const {
    return slots_[(reinterpret_cast<uintptr_t>(object) >> 4) % std::size(slots_)];
}

bool ValueMeter::CheckedSet::Contains(const Tcl_Obj* object) const {
    const Checked& seen = SlotOf(object);
    return seen.object == object && seen.bytes == object->bytes && seen.length == object->length;
}

void ValueMeter::CheckedSet::Add(const Tcl_Obj* object) {
    SlotOf(object) = {object, object->bytes, object->length};
}

} // namespace core::scriptbounds
