/*
 * Binds a script command's signature to typed argument and result slots, and moves values between
 * those slots and Tcl objects. The constructor parses the signature into types; GetInputArgs then
 * fills args from the command's words, and SetOutputArgs turns results into the interpreter's
 * result. Between the two, code reads args, writes results, and reports trouble through Fail or
 * FailFor, which leave a message in errorText. The slots belong to the prototype, not to a call,
 * so a nested use of the same prototype needs SaveFrame and RestoreFrame around it. A separate
 * table describes marks and is indexed by enumeration value.
 */
#include "core/commandprototype.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "core/base.h"
#include "core/codepage.h"
#include "core/vectortype.h"

namespace core {

namespace {

// The third field is null for Open and LevelObjects, so code that prints it must test it first.
// Unmarked has to stay at index 0, because RowOf falls back to that row.
constexpr MarkRow Rows[] = {
    {Mark::Unmarked, "unmarked", "its row does not say that it may"},
    {Mark::Open, "open", nullptr},
    {Mark::LevelObjects, "level", nullptr},
    {Mark::PlayersFiles, "files", "nothing puts back what it does to the player's files"},
    {Mark::PlayersSettings, "settings", "nothing puts back what it does to the player's settings"},
    {Mark::PlayersProfile, "profile", "nothing puts back what it does to the player's options and profiles"},
    {Mark::PlayersProgress, "progress", "nothing puts back what it does to the player's progress"},
    {Mark::DisplayDevice, "display", "nothing puts back what it does to the display mode and device"},
    {Mark::InputDevices, "input", "nothing puts back what it does to the input devices"},
    {Mark::PlayersName, "name", "nothing puts back what it does to the player's name"},
    {Mark::NetworkRole, "role",
     "nothing puts back what it does to this machine's part in the game (hosting, joining, ending it)"},
    {Mark::OtherMachines, "peers",
     "nothing puts back what it does to machines outside the match (connecting, sending for this machine)"},
};

// A mark finds its row by its number.
constexpr bool InMarkOrder() {
    for (size_t i = 0; i < std::size(Rows); ++i)
        if (static_cast<size_t>(Rows[i].mark) != i)
            return false;
    return true;
}
// Swapping two rows stops the build here, since RowOf indexes without searching. Only rows that
// exist are compared, so a mark appended to the enumeration without a row still compiles and gets
// the Unmarked row from RowOf.
static_assert(InMarkOrder(), "the rows of the marks stand in the order of the enumeration");

} // namespace

// The span views a constant table with static storage, so it stays valid for the whole run.
std::span<const MarkRow> MarkRows() {
    return Rows;
}

const MarkRow& RowOf(Mark mark) {
    const size_t index = static_cast<size_t>(mark);
    return index < std::size(Rows) ? Rows[index] : Rows[0];
}

// Inverse of LetterType: a letter added to one must be added to the other. The return after the
// switch covers a number outside the enumeration.
char ValueTypeLetter(ValueType type) {
    switch (type) {
    case ValueType::Bool:
        return 'b';
    case ValueType::Int:
        return 'i';
    case ValueType::Float:
        return 'f';
    case ValueType::Object:
        return 'o';
    case ValueType::String:
        return 's';
    case ValueType::Vector:
        return '3';
    case ValueType::None:
        return 'v';
    }
    return 'v';
}

namespace {

bool LetterType(char letter, ValueType& type) {
    switch (letter) {
    case 'b':
        type = ValueType::Bool;
        return true;
    case 'i':
        type = ValueType::Int;
        return true;
    case 'f':
        type = ValueType::Float;
        return true;
    case 'o':
        type = ValueType::Object;
        return true;
    case 's':
        type = ValueType::String;
        return true;
    case '3':
        type = ValueType::Vector;
        return true;
    case 'v':
        type = ValueType::None;
        return true;
    default:
        return false;
    }
}

// Adds the values of one side of the signature; false on a bad letter or too many values.
bool ParseSide(std::string_view letters, TypedValue* values, int max, int& count) {
    for (char letter : letters) {
        ValueType type;
        if (!LetterType(letter, type))
            return false;
        // Tested before the limit, so 'v' takes no slot even when the side is full; "v:v" declares
        // no arguments and no results.
        if (type == ValueType::None)
            continue;
        if (count == max)
            return false;
        values[count++].SetType(type);
    }
    return true;
}

// The Tcl_New calls return objects with no references, so the caller must hand the object to an
// owner, such as the interpreter's result or a list.
Tcl_Obj* ValueToObj(const TypedValue& value) {
    switch (value.type) {
    case ValueType::Bool:
        return Tcl_NewBooleanObj(value.b != 0);
    case ValueType::Int:
        return Tcl_NewIntObj(value.i);
    case ValueType::Object:
        return Tcl_NewWideIntObj(value.o);
    case ValueType::Float:
        return Tcl_NewDoubleObj(static_cast<double>(value.f));
    case ValueType::String:
        return Tcl_NewStringObj(value.s.data(), static_cast<int>(value.s.size()));
    case ValueType::Vector:
        return NewVectorObj(value.v[0], value.v[1], value.v[2]);
    case ValueType::None:
        break;
    }
    return Tcl_NewObj();
}

} // namespace

// Results stand before the colon and arguments after it: "f:oi" gives one Float result and two
// arguments, Object then Int. Bad argument letters stop the parse before the results are read.
CCommandPrototype::CCommandPrototype(std::string_view name_, std::string_view signature_, uint32_t code_,
                                     CommandHandler handler_)
    : code(code_), name(name_), signature(signature_), handler(handler_) {
    size_t colon = signature_.find(':');
    if (colon == std::string_view::npos)
        return;
    // Arguments first, then results, as values are laid out.
    valid_ = ParseSide(signature_.substr(colon + 1), args.data(), MaxArgs, argCount) &&
             ParseSide(signature_.substr(0, colon), results.data(), MaxResults, resultCount);
}

// Returns false only for a wrong word count or a vector that can't be read. Other words that don't
// convert still give true, and are reported only through unconverted when the caller passes it.
bool CCommandPrototype::GetInputArgs(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[],
                                     std::vector<int>* unconverted) {
    // objv[0] is the command word, so two declared arguments need objc to be 3.
    if (objc != argCount + 1)
        return false;
    for (int k = 0; k < argCount; ++k) {
        TypedValue& value = args[k];
        Tcl_Obj* word = objv[k + 1];
        bool converted = true;
        switch (value.type) {
        case ValueType::Bool: {
            int b;
            // With a null interpreter Tcl leaves no error message. Reading into a local means a
            // failed conversion keeps the slot's earlier value, which may come from a previous
            // call.
            converted = Tcl_GetBooleanFromObj(nullptr, word, &b) == TCL_OK;
            if (converted)
                value.b = b ? 1 : 0;
            break;
        }
        case ValueType::Int:
        case ValueType::Object: {
            int n;
            converted = Tcl_GetIntFromObj(nullptr, word, &n) == TCL_OK;
            if (converted)
                value.i = n;
            break;
        }
        case ValueType::Float: {
            double d;
            converted = Tcl_GetDoubleFromObj(nullptr, word, &d) == TCL_OK;
            if (converted)
                value.f = static_cast<float>(d);
            break;
        }
        case ValueType::String: {
            int length;
            const char* text = Tcl_GetStringFromObj(word, &length);
            // The length counts bytes, so embedded nulls survive, and the copy outlives Tcl's own
            // buffer.
            value.s.assign(text, static_cast<size_t>(length));
            break;
        }
        case ValueType::Vector:
            if (!GetVectorFromObj(interp, word, value.v))
                return false;
            break;
        case ValueType::None:
            break;
        }
        // Indexes count arguments from 0, without the command word: k = 0 stands for objv[1].
        if (!converted && unconverted != nullptr)
            unconverted->push_back(k);
    }
    return true;
}

// A single result is set directly and may be a vector; several become a list, in which a vector is
// refused. With no results, the interpreter's result is left untouched.
bool CCommandPrototype::SetOutputArgs(Tcl_Interp* interp) {
    if (resultCount == 0)
        return true;
    if (resultCount == 1) {
        Tcl_SetObjResult(interp, ValueToObj(results[0]));
        return true;
    }
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    for (int k = 0; k < resultCount; ++k) {
        if (results[k].type == ValueType::Vector) {
            // The list was never given an owner, so this drop frees it together with the elements
            // already appended.
            Tcl_DecrRefCount(list);
            return false;
        }
        Tcl_ListObjAppendElement(nullptr, list, ValueToObj(results[k]));
    }
    Tcl_SetObjResult(interp, list);
    return true;
}

// Slots hold UTF-8 as Tcl delivers it; this and SetResultText convert at the border to code that
// works in Windows-1252.
std::string CCommandPrototype::ArgText(int i) const {
    return Utf8ToWindows1252(args[i].s);
}

void CCommandPrototype::SetResultText(int i, std::string_view codePageText) {
    results[i].s = Windows1252ToUtf8(codePageText);
}

// Always returns false, so a handler can fail and return in one statement. The arguments must not
// point into errorText, which is overwritten before the second formatting pass.
bool CCommandPrototype::Fail(const char* format, ...) {
    va_list args1;
    va_start(args1, format);
    va_list args2;
    // The measuring pass uses up args1, so the writing pass needs its own copy.
    va_copy(args2, args1);
    int n = std::vsnprintf(nullptr, 0, format, args1);
    va_end(args1);
    if (n >= 0) {
        // One extra byte makes room for the terminator vsnprintf writes, and the later resize
        // drops it: "bad %d" with 42 measures 6, allocates 7 and ends at 6.
        errorText.assign(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(errorText.data(), errorText.size(), format, args2);
        errorText.resize(static_cast<size_t>(n));
    }
    va_end(args2);
    return false;
}

// For an object named "door" and a command "open", the message reads "door.open - " followed by
// what. The object must not be null.
bool CCommandPrototype::FailFor(const CBase* object, std::string_view what) {
    errorText.clear();
    errorText.append(object->GetName()).append(".").append(name).append(" - ").append(what);
    return false;
}

// Looks only at Float and Vector slots and stops at the first infinity or NaN, with the message
// already set by FailFor.
bool CCommandPrototype::ArgsFinite(const CBase* object) {
    for (int i = 0; i < argCount; ++i) {
        const TypedValue& a = args[i];
        const bool finite = a.type == ValueType::Float ? std::isfinite(a.f)
                            : a.type == ValueType::Vector
                                ? std::isfinite(a.v[0]) && std::isfinite(a.v[1]) && std::isfinite(a.v[2])
                                : true;
        if (!finite)
            return FailFor(object, "value out of range.");
    }
    return true;
}

// Copies just what a call changes; the counts, signature and handler are set at construction and
// need no saving.
CCommandPrototype::Frame CCommandPrototype::SaveFrame() const {
    return Frame{args, results, errorText};
}

// Moves the contents out, so a frame can be restored only once.
void CCommandPrototype::RestoreFrame(Frame&& frame) {
    args = std::move(frame.args);
    results = std::move(frame.results);
    errorText = std::move(frame.errorText);
}

} // namespace core
