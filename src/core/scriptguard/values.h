#pragma once
// ValueMeter: the size of a value a command of a script from another machine takes or gives back, reckoned without
// making its text: strings by the memory their text or characters take, lists by their length as text (nested lists
// and dictionaries from the inside out), integers by their bits. Every text such a command takes or gives back is
// read once, in one pass, before anything parses it (ShapeOf): how deep its brackets, braces and parentheses nest,
// how many commands it would hold as a script and its longest run of digits (Tcl reads a number in time that grows
// with the square of its digits, and the guard's own look-ups read them too). A script is then read for words joined
// from many substitutions, which Tcl builds in full before the command that takes them can be looked at, and for
// literals that would collide in Tcl's tables. No reader here recurses once per level of nesting. Game thread only.
#include <tcl.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/scriptguard/bounds.h"

namespace core::scriptbounds {

constexpr uint64_t Unbounded = std::numeric_limits<uint64_t>::max();

inline uint64_t AddCapped(uint64_t a, uint64_t b) {
    return a > Unbounded - b ? Unbounded : a + b;
}
inline uint64_t MulCapped(uint64_t a, uint64_t b) {
    return a != 0 && b > Unbounded / a ? Unbounded : a * b;
}
uint64_t PowCapped(uint64_t base, uint32_t exponent);

bool IsBlank(char c);
// Whether Tcl could read the text as a number: blanks around characters numbers are written with, beginning like
// a number. Most texts fail at their first character.
bool NumberLike(const char* text, size_t length);
// The longest run of hexadecimal digits and points: what a scan or a match could read out as a number anywhere in
// the text.
size_t LongestNumberRun(const char* text, size_t length);

// What one pass over a text finds. A backslash escape counts as the character it stands for: a list's element, a
// script's word or a switch's body holds that character once Tcl decoded it.
struct TextShape {
    // The deepest nesting of brackets, of braces or of parentheses (each counted apart; a closing one with none
    // open is passed over).
    uint32_t depth = 0;
    // Command ends and brackets: the commands the text would hold as a script, give or take one.
    uint64_t commands = 0;
    // The longest run Tcl's number reader would take as one number: decimal digits with at most one point between
    // them, or the digits after a 0x, 0b or 0o.
    uint64_t digits = 0;
};
TextShape ShapeOf(std::string_view text);

// The work of filling a Tcl hash table with keys, one after the other: Tcl 8.6 hashes a key's bytes as h = 9h + c,
// so keys made of blocks such as "AJ" and "BA" (9 * 'A' + 'J' == 9 * 'B' + 'A') all share one hash, and each key is
// compared with every key of its hash already there (keys of equal length byte by byte). Exact for any keys and
// linear but for the sort of their hashes; an honest table of a million numbered keys stays below a twentieth of
// the bound.
class KeyCollisions {
public:
    void Add(std::string_view key);
    // Copies the key first: for keys made on the way.
    void AddCopy(std::string key);
    size_t Count() const { return keys_.size(); }
    // The steps, in bytes compared; counted with the bytes as Tcl's arrays read them (signed) and as its
    // dictionaries and literals do (unsigned), whichever costs more.
    uint64_t Steps() const;

private:
    struct Key {
        uint32_t hash;
        uint32_t signedHash;
        std::string_view text;
    };
    std::vector<Key> keys_;
    std::deque<std::string> copies_;
    size_t longest_ = 0;
};
std::string_view TextOf(Tcl_Obj* value);
inline std::string_view TokenText(const Tcl_Token& token) {
    return {token.start, static_cast<size_t>(token.size)};
}
// A non-negative integer argument; false when it is none (the command then fails by itself).
bool CountOf(Tcl_Obj* value, uint64_t& count);

class ValueMeter {
public:
    // The bounds are read where they are kept, so that a change reaches a meter made before.
    explicit ValueMeter(const ScriptBounds& bounds) : bounds_(bounds) {}
    const ScriptBounds& Bounds() const { return bounds_; }

    // Finds Tcl's value types.
    void Learn();

    // A value a command takes or gives back: its size, and the shape of its text. A long list or dictionary that
    // passes gets its text made, so that the next check reads its length at once.
    ScriptVerdict Value(Tcl_Obj* value);
    // The length of the value as text, stopping once `limit` is passed.
    ScriptVerdict Measure(Tcl_Obj* value, uint64_t limit, uint32_t depth, uint64_t& size);
    // The length of a value as text; past the bound of one value, more than any bound.
    uint64_t Size(Tcl_Obj* value);
    // The words of a command after its name: each a value within its bound, its text within the bounds of its shape
    // and perhaps a script within the bounds of joined words and of literals, and all of them together within the
    // bound of a command's arguments.
    ScriptVerdict Arguments(int objc, Tcl_Obj* const objv[]);
    // A text's shape within its bounds.
    ScriptVerdict Shape(std::string_view text) const;
    ScriptVerdict Shape(const TextShape& shape) const;
    // A script's words and literals, once its shape passed: no word may join more substitutions than the bound, and
    // its literals may not fill Tcl's table of literals past the bound of colliding keys.
    ScriptVerdict Script(std::string_view text);
    // The shape of a value's text, and its words and literals as a script; a value seen before with the same text
    // is not read again.
    ScriptVerdict ScriptObject(Tcl_Obj* script);
    // Keys that fill one table.
    ScriptVerdict Keys(const KeyCollisions& keys) const;

    // The most digits of a number written as text.
    uint64_t NumberChars() const { return bounds_.numberDigits; }
    // The bits of an integer value, without reading text into a number; 0 for anything else.
    uint32_t IntegerBits(Tcl_Obj* value);
    bool IsBignum(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == bignumType_; }
    bool IsDouble(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == doubleType_; }

    // Texts already found within a bound: a body or an expression run again is not read again. The set holds a
    // reference to each object it knows, so no other object can be made where a known one was; and Tcl changes
    // the text of an object (its buffer and length, which the set compares) only where no one else holds it. It
    // keeps at most Slots objects and MostHeldBytes of their text, and a text longer than that not at all.
    class CheckedSet {
    public:
        static constexpr size_t Slots = 64;
        static constexpr uint64_t MostHeldBytes = 8u << 20;

        CheckedSet() = default;
        ~CheckedSet() { Clear(); }
        CheckedSet(const CheckedSet&) = delete;
        CheckedSet& operator=(const CheckedSet&) = delete;

        bool Contains(const Tcl_Obj* object, bool asScript = false) const;
        void Add(Tcl_Obj* object, bool asScript = false);
        // Lets go of every object.
        void Clear();
        uint64_t HeldBytes() const { return heldBytes_; }

    private:
        struct Checked {
            Tcl_Obj* object = nullptr; // held
            const char* bytes = nullptr;
            int length = -1;
            bool asScript = false; // read as a script too, not only for its shape
        };
        size_t SlotOf(const Tcl_Obj* object) const;
        void Release(Checked& slot);

        Checked slots_[Slots];
        uint64_t heldBytes_ = 0;
    };
    CheckedSet& CheckedExpressions() { return checkedExpressions_; }
    // Lets go of the objects of both sets (before the interpreter goes).
    void Forget() {
        checkedTexts_.Clear();
        checkedExpressions_.Clear();
    }

    bool IsList(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == listType_; }
    bool IsDict(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == dictType_; }

private:
    // Whether the value's text could be evaluated as a script: any text but that of a number, a byte array or a
    // compiled script (which was read when it was compiled).
    bool MayBeScript(const Tcl_Obj* value) const;
    // The size of a value that is no list or dictionary without a text.
    ScriptVerdict Leaf(Tcl_Obj* value, uint64_t limit, uint64_t& size);
    // Texts no longer than this cannot pass a bound of their shape.
    uint64_t ShortestShaped() const;
    // Whether the value has a text long enough to be read for its shape (made now for characters or bytes that
    // have none yet).
    bool HasText(Tcl_Obj* value);

    const ScriptBounds& bounds_;
    const Tcl_ObjType* listType_ = nullptr;
    const Tcl_ObjType* dictType_ = nullptr;
    const Tcl_ObjType* bignumType_ = nullptr;
    const Tcl_ObjType* intType_ = nullptr;
    const Tcl_ObjType* doubleType_ = nullptr;
    const Tcl_ObjType* byteArrayType_ = nullptr;
    const Tcl_ObjType* stringType_ = nullptr;
    const Tcl_ObjType* byteCodeType_ = nullptr;
    CheckedSet checkedTexts_;
    CheckedSet checkedExpressions_;
};

} // namespace core::scriptbounds
