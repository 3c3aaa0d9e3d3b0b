// Binary: what binary format makes (its counts and positions) and binary scan reads out.
#include <algorithm>

#include "core/scriptguard/call.h"

namespace core::scriptbounds::binary {

// binary format FORMAT ?ARG ...?: each field's count of bytes, bits, nibbles or numbers, or a position.
ScriptVerdict Format(BoundedCall& c) {
    if (c.objc < 2)
        return {};
    const std::string_view format = c.Arg(1);
    // position is where the next field is written and size the furthest point reached, kept apart
    // because X and @ can move back over bytes already made. For "a3 X* s", position goes 3, 0, 2
    // while size stays 3.
    uint64_t size = 0, position = 0;
    int next = 2;
    for (size_t i = 0; i < format.size(); ++i) {
        const char type = format[i];
        if (IsBlank(type))
            continue;
        uint64_t count = 1;
        bool all = false;
        if (i + 1 < format.size() && format[i + 1] == '*') {
            all = true;
            ++i;
        } else if (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9') {
            count = 0;
            // Each digit is taken with ++i, so the outer loop resumes at the next type letter.
            // Capping at every digit keeps count * 10 from wrapping round 64 bits to a small
            // number, however long the run.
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
        case 'c':
            // Bits and nibbles are charged a whole byte each, so b16, which makes two bytes,
            // counts as 16; the estimate errs high.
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
            position = AddCapped(position, all ? 0 : count);
            size = std::max(size, position);
            continue;
        case 'X':
            // Stops at the start: a count past position, or a star, gives 0 where the unsigned
            // subtraction would wrap.
            position = all || count > position ? 0 : position - count;
            continue;
        case '@':
            position = all ? size : count;
            size = std::max(size, position);
            continue;
        default:
            continue;
        }
        // Only fields that write a value get this far; x, X, @ and unknown letters have continued,
        // so they use up no argument. With the arguments run out, a star counts 0 but a written
        // count still stands.
        Tcl_Obj* arg = next < c.objc ? c.objv[next++] : nullptr;
        if (all)
            count = arg != nullptr ? c.Size(arg) : 0;
        position = AddCapped(position, MulCapped(count, unit));
        size = std::max(size, position);
    }
    return c.Bytes(size);
}

// binary scan DATA FORMAT ?VAR ...?: bits become one character each, bytes two, numbers up to twenty.
ScriptVerdict Scan(BoundedCall& c) {
    if (c.objc < 3)
        return {};
    if (ScriptVerdict verdict = c.NumberRuns(c.objv[1]); !verdict.Ok())
        return verdict;
    const uint64_t data = c.Size(c.objv[1]);
    const std::string_view format = c.Arg(2);
    uint64_t size = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char type = format[i];
        uint64_t count = 1;
        if (i + 1 < format.size() && format[i + 1] == '*') {
            // A star stands for every bit of the data, the most fields that any type could read
            // from it: 16 for two bytes.
            count = MulCapped(data, 8);
            ++i;
        } else if (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9') {
            count = 0;
            while (i + 1 < format.size() && format[i + 1] >= '0' && format[i + 1] <= '9')
                count = std::min<uint64_t>(count * 10 + static_cast<uint64_t>(format[++i] - '0'), Unbounded / 16);
        }
        // nothing is made beyond the data itself
        count = std::min(count, MulCapped(data, 8));
        const bool digitsOut = type == 'b' || type == 'B' || type == 'h' || type == 'H';
        // These types yield one run of digits, which is held to the limit on digits as well as to
        // the size in bytes.
        if (digitsOut && count > c.meter.NumberChars())
            return {ScriptExcess::NumberDigits, count};
        size = AddCapped(size, MulCapped(count, 21));
    }
    // The sum over the fields is held to 168 characters for each byte of data, so two bytes count
    // for at most 336 however many fields the format lists.
    return c.Bytes(std::min(size, MulCapped(data, 8 * 21)));
}

} // namespace core::scriptbounds::binary
