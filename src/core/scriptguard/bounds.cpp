/*
 * Turns a verdict into the words that end a refusal, with one phrase for each reason. The phrases
 * start with a verb and have no subject or full stop, so the caller supplies the rest of the
 * sentence. The figures come from the bounds passed in and not from the verdict's amount, so the
 * text is true only if these are the bounds the check was made against. It keeps no state.
 */
#include "core/scriptguard/bounds.h"

namespace core {

std::string DescribeExcess(const ScriptBounds& bounds, const ScriptVerdict& verdict) {
    auto n = [](uint64_t v) { return std::to_string(v); };
    // There is no default: a reason added to ScriptExcess without a case here drops out of the
    // switch and gives an empty string, the same as None.
    switch (verdict.excess) {
    case ScriptExcess::None:
        return {};
    case ScriptExcess::ValueBytes:
        return "make no value of more than " + n(bounds.valueBytes) + " bytes";
    case ScriptExcess::ArgumentBytes:
        return "hand no command more than " + n(bounds.argumentBytes) + " bytes of arguments";
    case ScriptExcess::IntegerBits:
        return "keep no integer of more than " + n(bounds.integerBits) + " bits";
    case ScriptExcess::NumberDigits:
        return "write no number with more than " + n(bounds.numberDigits) + " digits";
    case ScriptExcess::Nesting:
        return "nest no brackets, braces, parentheses or lists deeper than " + n(bounds.nesting);
    case ScriptExcess::ExpressionBits:
        return "compute no integer of more than " + n(bounds.expressionBits) + " bits";
    case ScriptExcess::WordParts:
        return "join no more than " + n(bounds.wordParts) + " substitutions into one word";
    case ScriptExcess::SearchSteps:
        return "do no search of more than " + n(bounds.searchSteps) + " steps";
    case ScriptExcess::MatchSteps:
        return "do no match of more than " + n(bounds.matchSteps) + " steps";
    case ScriptExcess::HashSteps:
        return "fill no table with keys that collide for more than " + n(bounds.hashSteps) + " steps";
    case ScriptExcess::ScriptCommands:
        return "write no text of more than " + n(bounds.scriptCommands) + " commands";
    case ScriptExcess::PatternStates:
        return "use no regular expression of more than " + n(bounds.patternStates) + " states";
    case ScriptExcess::BackReference:
        return "use no back-reference in a regular expression";
    case ScriptExcess::Wait:
        // One wait is quoted as half of commandMs, 1000 ms at the default of 2000, so a change to
        // commandMs changes this text too.
        return "wait no longer than their time limit, nor than " + n(bounds.commandMs / 2) + " ms at once";
    case ScriptExcess::Absent:
        return "do not have this command in this form";
    case ScriptExcess::NotAProcedure:
        return "rename, delete or replace no command but a procedure";
    case ScriptExcess::ThisMachinesCode:
        return "make, replace, delete or rename no procedure, alias or trace that this machine's code made";
    case ScriptExcess::ThisMachinesNamespace:
        return "make no command in a namespace that this machine's code made";
    case ScriptExcess::ObjectWord:
        return "make no command under the name of an object's command";
    case ScriptExcess::ThisMachinesVariable:
        return "write or unset no variable that this machine's code made outside the level";
    case ScriptExcess::Memory:
        // The shift turns bytes into whole megabytes, 256 at the default; a remainder is dropped,
        // so a bound under one megabyte would read as 0.
        return "grow the game's memory by no more than " + n(bounds.memoryBytes >> 20) + " MB in one run";
    }
    return {};
}

} // namespace core
