// Numbers and expressions: the integers an expression computes on its way (powers, shifts and products grow them
// past any size a value may have within one command) and the numbers it reads written out.
#include <tclTomMath.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/scriptguard/call.h"

namespace core::scriptbounds::numbers {
namespace {

// What is known of an operand: the most bits it may have, whether it is a floating-point number, and its
// value when known exactly.
struct Operand {
    uint64_t bits = 0;
    bool real = false;
    bool exact = false;
    Tcl_WideInt value = 0;
};

struct Expression {
    BoundedCall& call;
    const Tcl_Token* tokens;
    int count;
    // In a loop's condition every variable may hold another value the next time round.
    bool loop;
    ScriptVerdict verdict;
    // Whether the operand being read must be known exactly: an exponent or a shift's count. Any other
    // operand is bounded by what every value is held to.
    bool wantValue = false;

    uint64_t Unknown() const { return call.bounds().integerBits; }

    Operand OfValue(Tcl_Obj* value) {
        Operand o;
        if (ScriptVerdict v = call.meter.Value(value); !v.Ok()) {
            verdict = v;
            return o;
        }
        if (call.meter.IsDouble(value)) {
            o.real = true;
            o.bits = 1024;
            return o;
        }
        if (call.meter.IsBignum(value)) {
            o.bits = call.meter.IntegerBits(value);
            return o;
        }
        Tcl_WideInt w = 0;
        if (Tcl_GetWideIntFromObj(nullptr, value, &w) == TCL_OK) {
            o.exact = true;
            o.value = w;
            uint64_t magnitude = w < 0 ? static_cast<uint64_t>(-(w + 1)) + 1 : static_cast<uint64_t>(w);
            while (magnitude != 0) {
                ++o.bits;
                magnitude >>= 1;
            }
            return o;
        }
        // An integer past 64 bits written out (its digits are bounded, so reading it is cheap).
        mp_int big;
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
            if (text.size() > call.meter.NumberChars() && NumberLike(text.data(), text.size())) {
                verdict = {ScriptExcess::NumberDigits, text.size()};
                return {};
            }
            Tcl_Obj* literal = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
            Tcl_IncrRefCount(literal);
            Operand o = OfValue(literal);
            Tcl_DecrRefCount(literal);
            return o;
        }
        Operand unknown;
        unknown.bits = Unknown();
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
            } else if (part.type == TCL_TOKEN_VARIABLE && !loop && part.numComponents == 1 &&
                       !call.lookups.ReadRunsScripts(call.interp, TokenText(tokens[i + 1]))) {
                const std::string name(TokenText(tokens[i + 1]));
                Tcl_Obj* value = Tcl_GetVar2Ex(call.interp, name.c_str(), nullptr, 0);
                const std::string_view text = value != nullptr ? TextOf(value) : std::string_view();
                length += text.size();
                digits = digits && NumberLike(text.data(), text.size());
                i += part.numComponents;
            } else if (part.type == TCL_TOKEN_COMMAND || part.type == TCL_TOKEN_VARIABLE) {
                length += call.meter.NumberChars();
                if (part.type == TCL_TOKEN_VARIABLE)
                    i += part.numComponents;
            }
        }
        if (end - first > 1 && digits && length > call.meter.NumberChars())
            verdict = {ScriptExcess::NumberDigits, length};
        return unknown;
    }

    Operand Variable(int at) {
        Operand unknown;
        unknown.bits = Unknown();
        const Tcl_Token& variable = tokens[at];
        if (loop || variable.numComponents < 1)
            return unknown;
        const std::string name(TokenText(tokens[at + 1]));
        std::string index;
        for (int i = at + 2; i <= at + variable.numComponents; ++i) {
            if (tokens[i].type != TCL_TOKEN_TEXT)
                return unknown;
            index.append(TokenText(tokens[i]));
        }
        const bool element = variable.numComponents > 1;
        // A variable whose reading runs a script may hold something else when the expression reads it.
        if (call.lookups.ReadRunsScripts(call.interp, name) ||
            (element && call.lookups.ReadRunsScripts(call.interp, name + "(" + index + ")")))
            return unknown;
        Tcl_Obj* value = Tcl_GetVar2Ex(call.interp, name.c_str(), element ? index.c_str() : nullptr, 0);
        if (value == nullptr)
            return {};
        return OfValue(value);
    }

    Operand Limit(Operand o) {
        if (!o.real && o.bits > call.bounds().expressionBits && verdict.Ok())
            verdict = {ScriptExcess::ExpressionBits, o.bits};
        return o;
    }

    // The subexpression starting at token `at`; `at` moves past it. Operators are read from the inside out with a
    // stack of their own: an expression may nest as deep as its text is long.
    Operand Sub(int& at) {
        struct Open {
            int next; // the token of its next operand
            int end;
            std::string_view op;
            bool counted; // ** or <<: its second operand is an exponent or a count
            bool outer;   // whether the operator's own value must be known exactly
            std::vector<Operand> operands;
        };
        std::vector<Open> open;
        // A subexpression begins: an operator is opened, anything else is read at once into `value`.
        Operand value;
        const auto begin = [&](int index, bool exact) -> bool {
            const Tcl_Token& sub = tokens[index];
            const int end = index + 1 + sub.numComponents;
            const int first = index + 1;
            if (!verdict.Ok() || sub.type != TCL_TOKEN_SUB_EXPR) {
                value = {};
                return false;
            }
            if (first >= end || tokens[first].type != TCL_TOKEN_OPERATOR) {
                wantValue = exact;
                value = Primary(first, end);
                wantValue = false;
                return false;
            }
            const std::string_view op = TokenText(tokens[first]);
            open.push_back({first + 1, end, op, op == "**" || op == "<<", exact, {}});
            return true;
        };
        const int rootEnd = at + 1 + tokens[at].numComponents;
        const bool rootExact = wantValue;
        if (!begin(at, rootExact)) {
            at = rootEnd;
            return value;
        }
        while (!open.empty()) {
            if (!verdict.Ok()) {
                at = rootEnd;
                return {};
            }
            Open& top = open.back();
            if (top.next < top.end) {
                const int child = top.next;
                top.next = child + 1 + tokens[child].numComponents;
                const bool exact = top.outer || (top.counted && top.operands.size() == 1);
                if (!begin(child, exact))
                    open.back().operands.push_back(value);
                continue;
            }
            Operand result = Limit(Apply(top.op, top.operands));
            open.pop_back();
            if (open.empty()) {
                at = rootEnd;
                return verdict.Ok() ? result : Operand{};
            }
            open.back().operands.push_back(result);
        }
        at = rootEnd;
        return {};
    }

    Operand Apply(std::string_view op, const std::vector<Operand>& a) {
        Operand r;
        const auto largest = [&] {
            uint64_t bits = 0;
            for (const Operand& o : a)
                bits = std::max(bits, o.bits);
            return bits;
        };
        const auto anyReal = [&] { return std::any_of(a.begin(), a.end(), [](const Operand& o) { return o.real; }); };
        if (a.size() == 2 && (op == "**" || op == "<<")) {
            const Operand& base = a[0];
            const Operand& exponent = a[1];
            if (op == "**" && (base.real || exponent.real)) {
                r.real = true;
                r.bits = 1024;
                return r;
            }
            if (op == "**" && base.exact && base.value >= -1 && base.value <= 1) {
                r.bits = 1;
                return r;
            }
            if (!exponent.exact) {
                // any exponent up to the largest integer: no bound on the result
                r.bits = Unbounded;
                return r;
            }
            if (exponent.value < 0) {
                r.bits = 1;
                return r;
            }
            const uint64_t times = static_cast<uint64_t>(exponent.value);
            r.bits = op == "**" ? MulCapped(std::max<uint64_t>(base.bits, 1), times) : AddCapped(base.bits, times);
            return r;
        }
        // Exact values stay exact through small sums and products: an exponent written as ($n - 1).
        const bool exact = !a.empty() && std::all_of(a.begin(), a.end(), [](const Operand& o) { return o.exact; });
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
            r.bits = r.real ? 1024 : AddCapped(largest(), 1);
            Tcl_WideInt value = 0;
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
        if (op == ">>" || op == "/" || op == "%" || op == "&" || op == "|" || op == "^" || op == "?" || op == "max" ||
            op == "min") {
            r.real = anyReal();
            r.bits = r.real ? 1024 : largest();
            return r;
        }
        if (op == "isqrt") {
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
        if (std::find(std::begin(Truths), std::end(Truths), op) != std::end(Truths)) {
            r.bits = 1;
            return r;
        }
        // a function of the script's own: a command, whose result is checked
        r.bits = Unknown();
        return r;
    }
};

ScriptVerdict Analyse(BoundedCall& c, std::string_view text, bool loop) {
    Tcl_Parse parse;
    if (Tcl_ParseExpr(nullptr, text.data(), static_cast<int>(text.size()), &parse) != TCL_OK)
        return {}; // the command fails on it by itself
    Expression expression{c, parse.tokenPtr, parse.numTokens, loop, {}};
    int at = 0;
    if (parse.numTokens > 0)
        expression.Sub(at);
    Tcl_FreeParse(&parse);
    return expression.verdict;
}

// The text's shape (its digits among them: a number written out is read each time the expression is evaluated) was
// looked at with the command's arguments, or with the words joined.
ScriptVerdict CheckExpression(BoundedCall& c, std::string_view text, bool loop, Tcl_Obj* object = nullptr) {
    // Without products, powers, shifts or quoted parts nothing grows past the largest operand.
    if (text.find_first_of("*<\"") == std::string_view::npos)
        return {};
    // Without powers, shifts or quoted parts the bound follows from the text alone: found once per text.
    const bool byText = text.find("**") == std::string_view::npos && text.find("<<") == std::string_view::npos &&
                        text.find('"') == std::string_view::npos;
    ValueMeter::CheckedSet& seen = c.meter.CheckedExpressions();
    const bool remember = byText && object != nullptr;
    if (remember && seen.Contains(object))
        return {};
    const ScriptVerdict verdict = Analyse(c, text, loop);
    if (verdict.Ok() && remember)
        seen.Add(object);
    return verdict;
}

// ::tcl::mathop::** and <<, ::tcl::mathop::* with the values themselves.
ScriptVerdict MathOp(BoundedCall& c, std::string_view op) {
    Expression expression{c, nullptr, 0, false, {}};
    std::vector<Operand> operands;
    for (int i = 1; i < c.objc && expression.verdict.Ok(); ++i)
        operands.push_back(expression.OfValue(c.objv[i]));
    if (!expression.verdict.Ok())
        return expression.verdict;
    if (operands.size() < 2)
        return {};
    // ** is right-associative, << and * left: either way the bound adds up pair by pair.
    Operand result = operands[0];
    if (op == "**") {
        result = operands.back();
        for (size_t i = operands.size() - 1; i-- > 0;)
            result = expression.Limit(expression.Apply(op, {operands[i], result}));
    } else {
        for (size_t i = 1; i < operands.size(); ++i)
            result = expression.Limit(expression.Apply(op, {result, operands[i]}));
    }
    return expression.verdict;
}
} // namespace

// expr ARG ?ARG ...?: the words joined by blanks.
ScriptVerdict Expr(BoundedCall& c) {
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
    if (ScriptVerdict verdict = c.meter.Shape(text); !verdict.Ok())
        return verdict;
    return CheckExpression(c, text, false);
}
// if EXPR ?then? BODY ?elseif EXPR ?then? BODY ...? ?else? ?BODY?
ScriptVerdict If(BoundedCall& c) {
    for (int i = 1; i < c.objc;) {
        if (ScriptVerdict verdict = CheckExpression(c, c.Arg(i), false, c.objv[i]); !verdict.Ok())
            return verdict;
        ++i;
        if (c.Is(i, "then"))
            ++i;
        ++i; // the body
        if (!c.Is(i, "elseif"))
            break;
        ++i;
    }
    return {};
}
// while TEST BODY
ScriptVerdict While(BoundedCall& c) {
    return c.objc == 3 ? CheckExpression(c, c.Arg(1), true, c.objv[1]) : ScriptVerdict{};
}
// for START TEST NEXT BODY
ScriptVerdict For(BoundedCall& c) {
    return c.objc == 5 ? CheckExpression(c, c.Arg(2), true, c.objv[2]) : ScriptVerdict{};
}
ScriptVerdict Power(BoundedCall& c) {
    return MathOp(c, "**");
}
ScriptVerdict Shift(BoundedCall& c) {
    return MathOp(c, "<<");
}
ScriptVerdict Product(BoundedCall& c) {
    return MathOp(c, "*");
}
} // namespace core::scriptbounds::numbers
