#pragma once
// TypedValue: a value of one of the script signature types. Command arguments and results and script
// variables are TypedValues; the value owns its text and its vector.
#include <array>
#include <cstdint>
#include <string>

namespace core {

enum class ValueType : int32_t { Bool = 0, Int = 1, Float = 2, Object = 3, String = 4, Vector = 5, None = 6 };

// The signature letter of a type: b i f o s 3 v.
char ValueTypeLetter(ValueType type);

struct TypedValue {
    ValueType type = ValueType::None;
    union {
        uint8_t b;
        int32_t i;
        float f;
        uint32_t o; // an object's handle
    };
    std::string s;
    std::array<float, 3> v{};

    TypedValue() : i(0) {}

    // Sets the type; a vector gets three zero floats.
    void SetType(ValueType t) {
        type = t;
        if (t == ValueType::Vector)
            v = {0, 0, 0};
    }
};

} // namespace core
