#pragma once
// ValueMeter: the size of a value a command of a script from another machine takes or gives back, reckoned without
// making its text: strings and lists by their length as text (nested lists and dictionaries from the inside out),
// integers by their bits, numbers written as text by their digits (reading one costs time that grows with the
// square of its digits). It also reads a script about to be evaluated for words joined from many substitutions,
// which Tcl builds in full before the command that takes them can be looked at. Game thread only.
#include <tcl.h>

#include <cstdint>
#include <limits>
#include <string_view>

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
// The longest run of characters numbers are written with: what a scan or a match could read out as a number.
size_t LongestNumberRun(const char* text, size_t length);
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

    // A value a command takes or gives back. A long list or dictionary that passes gets its text made, so that the
    // next check reads its length at once.
    ScriptVerdict Value(Tcl_Obj* value);
    // The length of the value as text, stopping once `limit` is passed.
    ScriptVerdict Measure(Tcl_Obj* value, uint64_t limit, uint32_t depth, uint64_t& size);
    // The length of a value as text; past the bound of one value, more than any bound.
    uint64_t Size(Tcl_Obj* value);
    // The words of a command after its name: each a value within its bound, perhaps a script within the bound of
    // joined words, and all of them together within the bound of a command's arguments.
    ScriptVerdict Arguments(int objc, Tcl_Obj* const objv[]);
    // A script about to be evaluated: no word may join more substitutions than the bound.
    ScriptVerdict Script(std::string_view text);
    // The same for a script object; one seen before with the same text is not read again.
    ScriptVerdict ScriptObject(Tcl_Obj* script);

    // The most characters of a number written as text.
    uint64_t NumberChars() const { return bounds_.integerBits / 3; }
    // The bits of an integer value, without reading text into a number; 0 for anything else.
    uint32_t IntegerBits(Tcl_Obj* value);
    bool IsBignum(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == bignumType_; }
    bool IsDouble(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == doubleType_; }

    // Texts already found within a bound, by their object: a body or an expression run again is not read again.
    struct Checked {
        const Tcl_Obj* object = nullptr;
        const char* bytes = nullptr;
        int length = -1;
    };
    class CheckedSet {
    public:
        bool Contains(const Tcl_Obj* object) const;
        void Add(const Tcl_Obj* object);

    private:
        Checked& SlotOf(const Tcl_Obj* object) const;
        mutable Checked slots_[64];
    };
    CheckedSet& CheckedExpressions() { return checkedExpressions_; }

private:
    bool IsList(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == listType_; }
    bool IsDict(const Tcl_Obj* value) const { return value->typePtr != nullptr && value->typePtr == dictType_; }
    bool IsPlainText(const Tcl_Obj* value) const;

    const ScriptBounds& bounds_;
    const Tcl_ObjType* listType_ = nullptr;
    const Tcl_ObjType* dictType_ = nullptr;
    const Tcl_ObjType* bignumType_ = nullptr;
    const Tcl_ObjType* intType_ = nullptr;
    const Tcl_ObjType* doubleType_ = nullptr;
    const Tcl_ObjType* byteArrayType_ = nullptr;
    const Tcl_ObjType* stringType_ = nullptr;
    const Tcl_ObjType* byteCodeType_ = nullptr;
    CheckedSet checkedScripts_;
    CheckedSet checkedExpressions_;
};

} // namespace core::scriptbounds
