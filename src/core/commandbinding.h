#pragma once
// Command handlers made from a member of the class instead of written out: a row of a command table names the
// command as always and gives, in place of a hand-written handler,
//
//     core::Set<&CCorona::theta>                  the first argument into a field
//     core::Set<&CGun::roundCount, core::Clamp<1, 50>>   the same through a rule
//     core::Set<&CPhysicsCtrl2::quadraticDrag, core::Finite<Negated>>   refused when the result is no number
//     core::Set<&CTextWindow::showTime, core::Unbounded<>>   an infinity kept: a time that never comes
//     core::Set<&CAICtrl2::hoverHeightMax, core::UnboundedAbove<>>   only the infinity above: a height none passes
//     core::SetAll<&CCorona::sizeX, &CCorona::sizeY>     one argument into each field
//     core::Get<&CCorona::theta>                  a field as the first result
//     core::Call<&CCorona::SetColor>              a method called with the arguments, its value the result
//     core::Call<&CLevelMgr::ShowMessageBox, core::Text, core::Text>   the same with a rule per parameter
//     core::CallText<&CMenuTextField::GetText>    the same, the text it returns handed back as UTF-8
//     core::Try<&CLevelMap::Load>                 the same, the bool it returns the command's success
//
// A field may also be an element of an array member, `core::Item<&CObjEmitter::attractorForce, 1>`, or a member
// of a member, `core::Part<&CMenuElement::size, &math::Vec2::x>`; in SetAll a field may carry its own rule,
// `core::Via<&CViewer::watchInTime, MsToSeconds>`. A rule of Call may be `core::Fixed<V>`: the parameter is V
// (value-initialised for `Fixed<>`) and reads no argument, for commands that differ only by a constant.
//
// By default the command acts on the object it was called on, taken as the class that owns the member (the
// command is registered on that class or one of its parents, so the object is one). `core::On<Target>` makes
// the same handlers for another target: a function `X* Target(CBase*, CCommandPrototype*)` that finds what the
// command acts on (a controller's current instance, a part of the object), and returns null only after
// failing the command.
//
// A value that is no finite number after its rule (an infinity a script gave, or one a conversion made) is refused
// with "value out of range." and changes nothing, by every handler made here; a rule may decide otherwise with an
// Accepts of its own (core::Unbounded keeps infinities, core::UnboundedAbove the one above, core::Finite refuses
// them, and a rule may refuse finite values whose later use overflows). Before that, the dispatcher refuses an
// argument that is no finite number, as for every command (Numbers in commandprototype.h), unless a rule of the
// handler takes every number (`static constexpr bool takesAnyNumber = true`, as core::Clamp, core::AtLeast,
// core::FloatRange, core::Unbounded and core::UnboundedAbove have): such a command takes an infinity as its rule
// says, and the rule's result is still refused when the rule does not accept it (a NaN, which no rule makes a number
// of).
//
// Values are taken as the signature's letters give them: b, i, f and o arguments convert to any number, bool
// or enum type, s to a string, 3 (or three f in a row) to a vector, two f to a math::Vec2, four f to a
// math::Vec4 or math::Quat (x, y, z, w) and N f to a std::array<float, N>; results go out the same way. Every
// handler made here records what it reads and writes, and registration refuses a row whose signature does not
// fit its handler, so a binding that reads a float where the signature gives a string stops the first run
// rather than a later command.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/base.h"
#include "core/commandprototype.h"
#include "math/constants.h"
#include "math/types.h"
#include "math/vector.h"
#include "math/wholenumber.h"

namespace core {

namespace binding {

// Whether the rule makes a number of every number it is given (it clamps): then the dispatcher lets infinities
// through to it.
template <class Rule> constexpr bool RuleTakesAnyNumber() {
    if constexpr (requires { Rule::takesAnyNumber; })
        return Rule::takesAnyNumber;
    else
        return false;
}

} // namespace binding

// ---- rules applied to a value on its way in (Set) or out (Get) --------------------------------------------

// The value as given.
struct AsIs {
    template <class V> static V Apply(V value) { return value; }
};

// Clamped to [Low, High]; an infinity gives the nearer end.
template <int Low, int High> struct Clamp {
    static constexpr bool takesAnyNumber = true;
    template <class V> static V Apply(V value) { return std::clamp(value, static_cast<V>(Low), static_cast<V>(High)); }
};

// Not below Low; a number past the top of the float range (an infinity) is held at the largest float, so "as large
// as you like" stays a number the game can keep.
template <int Low> struct AtLeast {
    static constexpr bool takesAnyNumber = true;
    template <class V> static V Apply(V value) {
        if constexpr (std::is_floating_point_v<V>) {
            if (value > std::numeric_limits<V>::max())
                return std::numeric_limits<V>::max();
        }
        return std::max(value, static_cast<V>(Low));
    }
};

// Held within the float range: an infinity (or a value past the range, which its conversion to float made one) gives
// the largest float of its sign. For a value that keeps its meaning at any size (a range that reaches everywhere, a
// script's own variable); what is no number at all stays none and is refused.
struct FloatRange {
    static constexpr bool takesAnyNumber = true;
    static float Apply(float value) {
        constexpr float largest = std::numeric_limits<float>::max();
        return value > largest ? largest : value < -largest ? -largest : value;
    }
    static math::Vec3 Apply(const math::Vec3& v) { return {Apply(v.x), Apply(v.y), Apply(v.z)}; }
};

// Unit conversions that several command tables apply on the way in.
struct DegreesToRadians {
    static float Apply(float degrees) { return degrees * math::DegreesToRadians; }
};
// A cone's full angle in degrees kept as its half-angle in radians.
struct HalfDegreesToRadians {
    static float Apply(float degrees) { return degrees * (math::DegreesToRadians * 0.5f); }
};
struct MsToSeconds {
    static float Apply(float ms) { return ms * 0.001f; }
};

// The value through Rule with its infinities kept, for a number that means what it says at any size: a range that
// reaches everywhere, a time that never comes, a threshold nothing crosses. The code that reads it copes with an
// infinity; what is no number at all is still refused.
template <class Rule = AsIs> struct Unbounded {
    static constexpr bool takesAnyNumber = true;
    template <class V> static auto Apply(V value) { return Rule::Apply(value); }
    static bool Accepts(float value) { return !std::isnan(value); }
    static bool Accepts(const math::Vec3& v) { return !std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z); }
};

// The same for a number whose use copes with an infinity above only: a threshold that only a larger number crosses
// (nothing crosses +inf), a share of a cycle left empty (all of it at +inf). An infinity below would turn that use
// into no number and is refused, as is what is no number at all.
template <class Rule = AsIs> struct UnboundedAbove {
    static constexpr bool takesAnyNumber = true;
    template <class V> static auto Apply(V value) { return Rule::Apply(value); }
    static bool Accepts(float value) { return value > -std::numeric_limits<float>::infinity(); }
};

// The value through Rule, and the command refused ("value out of range.") when the result is no finite number:
// one infinity in a body's constants or forces turns everything it touches into numbers that never come back.
template <class Rule = AsIs> struct Finite {
    static constexpr bool takesAnyNumber = binding::RuleTakesAnyNumber<Rule>();
    template <class V> static auto Apply(V value) { return Rule::Apply(value); }
    template <class V> static bool Accepts(const V& value) {
        if constexpr (std::is_floating_point_v<V>)
            return std::isfinite(value);
        else
            return math::IsFinite(value);
    }
};

// Text for the screen: a string argument is stored in the game's code page, a stored text is handed back as
// UTF-8 (see CCommandPrototype::ArgText).
struct Text {};

// For a parameter of Call: the value V converted to the parameter's type, or the parameter's empty value for
// `Fixed<>`; it reads no argument.
template <auto V = nullptr> struct Fixed {
    template <class D> static D Value() {
        if constexpr (std::is_null_pointer_v<decltype(V)>)
            return D{};
        else
            return static_cast<D>(V);
    }
};

// ---- where a value goes: a member, an element of an array member, a member of a member -------------------

template <auto Member, std::size_t Index> struct ItemPlace {};
template <auto Member, auto Inner> struct PartPlace {};
template <auto Place, class Rule> struct RuledPlace {};

// Element Index of the array member.
template <auto Member, std::size_t Index> inline constexpr ItemPlace<Member, Index> Item{};
// The member Inner of the member field (which may itself be an Item).
template <auto Member, auto Inner> inline constexpr PartPlace<Member, Inner> Part{};
// A field of SetAll through its own rule.
template <auto Place, class Rule> inline constexpr RuledPlace<Place, Rule> Via{};

// ---- what a binding reads and writes, checked against the row's signature at registration -----------------

namespace binding {

template <class V> inline constexpr std::size_t floatCount = 0;
template <std::size_t N> inline constexpr std::size_t floatCount<std::array<float, N>> = N;
template <class V> inline constexpr bool isFloatRow = floatCount<V> != 0;

// The letters a value of type V can come from or go to: 'n' any of b i f o, 's' a string, 'v' a vector (3 or
// three f), '2' two f, '4' four f, and a digit N as many f for a std::array<float, N>.
template <class V> constexpr char KindOf() {
    using D = std::remove_cvref_t<V>;
    if constexpr (isFloatRow<D>) {
        static_assert(floatCount<D> <= 9, "a row of at most nine floats");
        return static_cast<char>('0' + floatCount<D>);
    } else if constexpr (std::is_same_v<D, math::Vec3>)
        return 'v';
    else if constexpr (std::is_same_v<D, math::Vec2>)
        return '2';
    else if constexpr (std::is_same_v<D, math::Vec4> || std::is_same_v<D, math::Quat>)
        return '4';
    else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ||
                       std::is_same_v<D, const char*>)
        return 's';
    else {
        static_assert(std::is_arithmetic_v<D> || std::is_enum_v<D>, "a command value is a number, text or vector");
        return 'n';
    }
}

// True when a signature ("out:in") can feed `inputs` and take `outputs`, each a string of KindOf letters.
bool SignatureFits(std::string_view signature, std::string_view inputs, std::string_view outputs);

// Records a handler's kinds so RegisterCommandTable can check rows that use it, and whether a rule of it takes
// every number (Numbers::Any).
bool Describe(CommandHandler handler, const char* inputs, const char* outputs, bool anyNumber);
// The kinds recorded for a handler, or false for a hand-written one.
bool DescriptionOf(CommandHandler handler, std::string_view& inputs, std::string_view& outputs);
// Whether a bound handler has a rule that takes every number; false for a hand-written one.
bool TakesAnyNumber(CommandHandler handler);

template <char... Kinds> struct Letters {
    static constexpr char text[] = {Kinds..., '\0'};
};

// Reads the arguments in order; a vector may come from one '3' or three 'f' values.
class Reader {
public:
    explicit Reader(const CCommandPrototype* p) : p_(p) {}

    // The next argument as text for the screen.
    std::string ReadText() { return p_->ArgText(next_++); }

    template <class P> std::remove_cvref_t<P> Read() {
        using D = std::remove_cvref_t<P>;
        const TypedValue& a = p_->args[next_];
        if constexpr (isFloatRow<D>) {
            D v{};
            for (float& f : v)
                f = p_->args[next_++].f;
            return v;
        } else if constexpr (KindOf<D>() == '2') {
            const D v{p_->args[next_].f, p_->args[next_ + 1].f};
            next_ += 2;
            return v;
        } else if constexpr (KindOf<D>() == '4') {
            const D v{p_->args[next_].f, p_->args[next_ + 1].f, p_->args[next_ + 2].f, p_->args[next_ + 3].f};
            next_ += 4;
            return v;
        } else if constexpr (KindOf<D>() == 'v') {
            if (a.type == ValueType::Vector) {
                ++next_;
                return math::Vec3{a.v[0], a.v[1], a.v[2]};
            }
            const math::Vec3 v{p_->args[next_].f, p_->args[next_ + 1].f, p_->args[next_ + 2].f};
            next_ += 3;
            return v;
        } else if constexpr (KindOf<D>() == 's') {
            ++next_;
            return D(a.s);
        } else {
            ++next_;
            switch (a.type) {
            case ValueType::Bool:
                return static_cast<D>(a.b != 0);
            case ValueType::Int:
                return static_cast<D>(a.i);
            case ValueType::Float:
                if constexpr (std::is_enum_v<D>)
                    return static_cast<D>(static_cast<int32_t>(a.f));
                else
                    return static_cast<D>(a.f);
            default:
                return static_cast<D>(a.o);
            }
        }
    }

private:
    const CCommandPrototype* p_;
    int next_ = 0;
};

// A number as an integer result: a float beyond the integer range answers the nearest end of it (and no number
// 0) instead of whatever the conversion's undefined result would be.
template <class V> int32_t ToResultInt(const V& value) {
    if constexpr (std::is_floating_point_v<V>)
        return math::TruncatedToInt32(static_cast<double>(value));
    else
        return static_cast<int32_t>(value);
}

// Writes a value as result i, in the type the signature gives it.
template <class V> void WriteResult(CCommandPrototype* p, int i, const V& value) {
    using D = std::remove_cvref_t<V>;
    TypedValue& r = p->results[i];
    if constexpr (isFloatRow<D>) {
        for (std::size_t k = 0; k < value.size(); ++k)
            p->SetResultFloat(i + static_cast<int>(k), value[k]);
    } else if constexpr (KindOf<D>() == 'v') {
        if (r.type == ValueType::Vector) {
            p->SetResultVector(i, value.x, value.y, value.z);
        } else {
            p->SetResultFloat(i, value.x);
            p->SetResultFloat(i + 1, value.y);
            p->SetResultFloat(i + 2, value.z);
        }
    } else if constexpr (KindOf<D>() == '2') {
        p->SetResultFloat(i, value.x);
        p->SetResultFloat(i + 1, value.y);
    } else if constexpr (KindOf<D>() == '4') {
        p->SetResultFloat(i, value.x);
        p->SetResultFloat(i + 1, value.y);
        p->SetResultFloat(i + 2, value.z);
        p->SetResultFloat(i + 3, value.w);
    } else if constexpr (KindOf<D>() == 's') {
        p->SetResultString(i, value);
    } else {
        switch (r.type) {
        case ValueType::Bool:
            p->SetResultBool(i, static_cast<bool>(value));
            break;
        case ValueType::Int:
            p->SetResultInt(i, ToResultInt(value));
            break;
        case ValueType::Float:
            p->SetResultFloat(i, static_cast<float>(value));
            break;
        default:
            p->SetResultObject(i, static_cast<uint32_t>(value));
            break;
        }
    }
}

template <class M> struct MemberTraits;
template <class C, class V> struct MemberTraits<V C::*> {
    using Class = C;
    using Value = V;
};

template <class F> struct MethodTraits;
template <class C, class R, class... A> struct MethodTraits<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class C, class R, class... A> struct MethodTraits<R (C::*)(A...) const> : MethodTraits<R (C::*)(A...)> {};
template <class C, class R, class... A> struct MethodTraits<R (C::*)(A...) noexcept> : MethodTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const noexcept> : MethodTraits<R (C::*)(A...)> {};

// Where a binding's value lives, given a member pointer or one of the places above: the class that owns it,
// the value's type, the rule the place carries, and the value itself in an object.
template <class PlaceType, auto P> struct PlaceTraits {
    using Class = typename MemberTraits<PlaceType>::Class;
    using Value = typename MemberTraits<PlaceType>::Value;
    using Rule = AsIs;
    static Value& In(Class* t) { return t->*P; }
};
template <auto Member, std::size_t Index, auto P> struct PlaceTraits<ItemPlace<Member, Index>, P> {
    using Outer = PlaceTraits<decltype(Member), Member>;
    using Class = typename Outer::Class;
    using Value = std::remove_reference_t<decltype(std::declval<typename Outer::Value&>()[Index])>;
    using Rule = AsIs;
    static_assert(!std::is_array_v<typename Outer::Value> || Index < std::extent_v<typename Outer::Value>,
                  "the element is outside the array");
    static Value& In(Class* t) { return (t->*Member)[Index]; }
};
template <auto Member, auto Inner, auto P> struct PlaceTraits<PartPlace<Member, Inner>, P> {
    using Outer = PlaceTraits<std::remove_cv_t<decltype(Member)>, Member>;
    using Class = typename Outer::Class;
    using Value = typename MemberTraits<decltype(Inner)>::Value;
    using Rule = AsIs;
    static Value& In(Class* t) { return Outer::In(t).*Inner; }
};
template <auto Place, class PlaceRule, auto P> struct PlaceTraits<RuledPlace<Place, PlaceRule>, P> {
    using Inner = PlaceTraits<decltype(Place), Place>;
    using Class = typename Inner::Class;
    using Value = typename Inner::Value;
    using Rule = PlaceRule;
    static Value& In(Class* t) { return Inner::In(t); }
};
template <auto P> using PlaceOf = PlaceTraits<std::remove_cv_t<decltype(P)>, P>;

template <auto First, auto...> inline constexpr auto firstOf = First;

// The rule a handler applies: the one it names, else the one its place carries.
template <class Rule, class Place>
using RuleFor = std::conditional_t<std::is_same_v<Rule, AsIs>, typename Place::Rule, Rule>;

// The next argument as a value of type D, through Rule.
template <class D, class Rule> D ReadThrough(Reader& reader) {
    if constexpr (std::is_same_v<Rule, Text>)
        return reader.ReadText();
    else
        return static_cast<D>(Rule::Apply(reader.template Read<D>()));
}

// Whether a value is a finite number throughout: a float, or every float of a vector, quaternion or row of them;
// any other value counts as finite.
template <class V> bool AllFinite(const V& value) {
    using D = std::remove_cvref_t<V>;
    if constexpr (std::is_floating_point_v<D>)
        return std::isfinite(value);
    else if constexpr (isFloatRow<D>) {
        for (float f : value)
            if (!std::isfinite(f))
                return false;
        return true;
    } else if constexpr (std::is_same_v<D, math::Vec3>)
        return math::IsFinite(value);
    else if constexpr (std::is_same_v<D, math::Vec2>)
        return std::isfinite(value.x) && std::isfinite(value.y);
    else if constexpr (std::is_same_v<D, math::Vec4> || std::is_same_v<D, math::Quat>)
        return std::isfinite(value.x) && std::isfinite(value.y) && std::isfinite(value.z) && std::isfinite(value.w);
    else
        return true;
}

// Whether Rule takes the value it made: a rule with an Accepts of its own decides; any other takes every value
// that is a finite number (a clamping rule makes one of an infinity) and refuses the others, since one infinity
// in what an object keeps turns everything it touches into numbers that never come back.
template <class Rule, class V> bool Accepted(const V& value) {
    if constexpr (requires { Rule::Accepts(value); })
        return Rule::Accepts(value);
    else
        return AllFinite(value);
}

// A value through Rule as result 0.
template <class Rule, class V> void WriteThrough(CCommandPrototype* p, const V& value) {
    if constexpr (std::is_same_v<Rule, Text>)
        p->SetResultText(0, value);
    else
        WriteResult(p, 0, Rule::Apply(static_cast<V>(value)));
}

// The object the command was called on, as C.
template <class C> C* SelfAs(CBase* o, CCommandPrototype*) {
    return static_cast<C*>(o);
}

template <auto Target, class C> C* TargetOf(CBase* o, CCommandPrototype* p) {
    if constexpr (std::is_null_pointer_v<decltype(Target)>)
        return SelfAs<C>(o, p);
    else
        return Target(o, p);
}

template <class... P> struct KindsOf {
    static constexpr char text[] = {KindOf<P>()..., '\0'};
};

template <class Rule> inline constexpr bool isFixed = false;
template <auto V> inline constexpr bool isFixed<Fixed<V>> = true;

// The rule of parameter I: the one given for it, or AsIs past the end of the list.
template <std::size_t I, class... Rules> struct RuleAt { using Type = AsIs; };
template <std::size_t I, class... Rules>
requires(I < sizeof...(Rules)) struct RuleAt<I, Rules...> {
    using Type = std::tuple_element_t<I, std::tuple<Rules...>>;
};

// The kinds of the parameters that read an argument (a Fixed one reads none).
template <class Args, class Indices, class... Rules> struct CallArgKinds;
template <class... A, std::size_t... I, class... Rules>
struct CallArgKinds<std::tuple<A...>, std::index_sequence<I...>, Rules...> {
    static constexpr std::array<char, sizeof...(A) + 1> Make() {
        std::array<char, sizeof...(A) + 1> out{};
        std::size_t n = 0;
        ((isFixed<typename RuleAt<I, Rules...>::Type> ? void() : void(out[n++] = KindOf<A>())), ...);
        return out;
    }
    static constexpr std::array<char, sizeof...(A) + 1> kinds = Make();
    static constexpr const char* text = kinds.data();
};
template <class R> struct ResultKinds : KindsOf<R> {};
template <> struct ResultKinds<void> : KindsOf<> {};

// How a parameter's value is kept until the call: text as its own string (a std::string_view parameter would
// otherwise see a converted text that is gone), everything else as the parameter's type.
template <class A> using StoredAs = std::conditional_t<KindOf<A>() == 's', std::string, std::remove_cvref_t<A>>;

// The parameters' values, each read through its rule or fixed by it.
template <class Args, class Indices, class... Rules> struct Reading;
template <class... A, std::size_t... I, class... Rules>
struct Reading<std::tuple<A...>, std::index_sequence<I...>, Rules...> {
    template <class D, class Rule> static D One(Reader& reader) {
        if constexpr (isFixed<Rule>)
            return Rule::template Value<D>();
        else
            return ReadThrough<D, Rule>(reader);
    }
    // Braced initialisation reads the arguments left to right.
    static std::tuple<StoredAs<A>...> From(Reader& reader) {
        return std::tuple<StoredAs<A>...>{One<StoredAs<A>, typename RuleAt<I, Rules...>::Type>(reader)...};
    }
    // Whether every parameter's rule takes the value it made.
    static bool AllAccepted(const std::tuple<StoredAs<A>...>& values) {
        return (Accepted<typename RuleAt<I, Rules...>::Type>(std::get<I>(values)) && ...);
    }
};

} // namespace binding

// ---- the handlers ----------------------------------------------------------------------------------------

// For hand-written handlers: the object the command was called on, as the class that registered the command
// (commands are found on the object's class or its parents, so the object is one).
template <class T> T* Self(CBase* o) {
    return static_cast<T*>(o);
}

template <auto Target = nullptr> struct On {
    // The first argument through Rule into the field (a member, or a place: Item, Part).
    template <auto Member, class Rule = AsIs> static bool Set(CBase* o, CCommandPrototype* p) {
        using Place = binding::PlaceOf<Member>;
        using V = typename Place::Value;
        using Applied = binding::RuleFor<Rule, Place>;
        (void)described<Set<Member, Rule>, binding::KindsOf<V>, binding::KindsOf<>,
                        binding::RuleTakesAnyNumber<Applied>()>;
        auto* target = binding::TargetOf<Target, typename Place::Class>(o, p);
        if (target == nullptr)
            return false;
        binding::Reader reader(p);
        const auto value = binding::ReadThrough<std::remove_cv_t<V>, Applied>(reader);
        if (!binding::Accepted<Applied>(value))
            return FailOutOfRange(o, p);
        Place::In(target) = value;
        return true;
    }

    // One argument into each field, in order; a field given as `Via<field, Rule>` takes its argument through
    // Rule.
    template <auto... Members> static bool SetAll(CBase* o, CCommandPrototype* p) {
        using First = binding::PlaceOf<binding::firstOf<Members...>>;
        (void)described<SetAll<Members...>, binding::KindsOf<typename binding::PlaceOf<Members>::Value...>,
                        binding::KindsOf<>,
                        (binding::RuleTakesAnyNumber<typename binding::PlaceOf<Members>::Rule>() || ...)>;
        auto* target = binding::TargetOf<Target, typename First::Class>(o, p);
        if (target == nullptr)
            return false;
        binding::Reader reader(p);
        // All or nothing: one value its rule refuses leaves every field as it was. Braced initialisation reads
        // the arguments left to right.
        const std::tuple<std::remove_cv_t<typename binding::PlaceOf<Members>::Value>...> values{
            binding::ReadThrough<std::remove_cv_t<typename binding::PlaceOf<Members>::Value>,
                                 typename binding::PlaceOf<Members>::Rule>(reader)...};
        if (!AllTaken<Members...>(values, std::index_sequence_for<decltype(Members)...>{}))
            return FailOutOfRange(o, p);
        AssignAll<Members...>(target, values, std::index_sequence_for<decltype(Members)...>{});
        return true;
    }

    // The field through Rule as the first result (several for a vector the signature gives as floats).
    template <auto Member, class Rule = AsIs> static bool Get(CBase* o, CCommandPrototype* p) {
        using Place = binding::PlaceOf<Member>;
        using V = std::remove_cv_t<typename Place::Value>;
        (void)described<Get<Member, Rule>, binding::KindsOf<>, binding::KindsOf<V>>;
        auto* target = binding::TargetOf<Target, typename Place::Class>(o, p);
        if (target == nullptr)
            return false;
        binding::WriteThrough<binding::RuleFor<Rule, Place>, V>(p, Place::In(target));
        return true;
    }

    // The method called with the arguments in order, parameter i read through Rules[i] (AsIs past the list; a
    // Fixed rule gives its value and reads no argument); a value it returns becomes the first result, unless
    // the signature has none.
    template <auto Method, class... Rules> static bool Call(CBase* o, CCommandPrototype* p) {
        using Traits = binding::MethodTraits<decltype(Method)>;
        using R = typename Traits::Result;
        (void)described<Call<Method, Rules...>, ArgKindsOf<Method, Rules...>, binding::ResultKinds<R>,
                        (binding::RuleTakesAnyNumber<Rules>() || ...)>;
        auto* target = binding::TargetOf<Target, typename Traits::Class>(o, p);
        if (target == nullptr)
            return false;
        auto args = ReadArgs<Method, Rules...>(p);
        if (!ArgsAccepted<Method, Rules...>(args))
            return FailOutOfRange(o, p);
        if constexpr (std::is_void_v<R>) {
            Invoke<Method>(target, std::move(args));
        } else {
            R value = Invoke<Method>(target, std::move(args));
            if (p->resultCount > 0)
                binding::WriteResult(p, 0, value);
        }
        return true;
    }

    // As Call, for a method that returns text for the screen: the text, kept in the game's code page, goes out
    // as UTF-8 (see Text).
    template <auto Method, class... Rules> static bool CallText(CBase* o, CCommandPrototype* p) {
        using Traits = binding::MethodTraits<decltype(Method)>;
        static_assert(binding::KindOf<typename Traits::Result>() == 's', "CallText is for a method that returns text");
        (void)described<CallText<Method, Rules...>, ArgKindsOf<Method, Rules...>, binding::KindsOf<std::string>,
                        (binding::RuleTakesAnyNumber<Rules>() || ...)>;
        auto* target = binding::TargetOf<Target, typename Traits::Class>(o, p);
        if (target == nullptr)
            return false;
        auto args = ReadArgs<Method, Rules...>(p);
        if (!ArgsAccepted<Method, Rules...>(args))
            return FailOutOfRange(o, p);
        const std::string text(Invoke<Method>(target, std::move(args)));
        if (p->resultCount > 0)
            p->SetResultText(0, text);
        return true;
    }

    // As Call, for a method whose bool tells whether it did what was asked: false fails the command, with the
    // error text the method may have set; the command gives no result.
    template <auto Method, class... Rules> static bool Try(CBase* o, CCommandPrototype* p) {
        using Traits = binding::MethodTraits<decltype(Method)>;
        static_assert(std::is_same_v<typename Traits::Result, bool>, "Try is for a method that returns bool");
        (void)described<Try<Method, Rules...>, ArgKindsOf<Method, Rules...>, binding::KindsOf<>,
                        (binding::RuleTakesAnyNumber<Rules>() || ...)>;
        auto* target = binding::TargetOf<Target, typename Traits::Class>(o, p);
        if (target == nullptr)
            return false;
        auto args = ReadArgs<Method, Rules...>(p);
        if (!ArgsAccepted<Method, Rules...>(args))
            return FailOutOfRange(o, p);
        return Invoke<Method>(target, std::move(args));
    }

private:
    // A value a rule refuses (core::Finite's, say) fails the command and changes nothing.
    static bool FailOutOfRange(CBase* o, CCommandPrototype* p) { return p->FailFor(o, "value out of range."); }

    template <auto... Members, class Values, std::size_t... I>
    static bool AllTaken(const Values& values, std::index_sequence<I...>) {
        return (binding::Accepted<typename binding::PlaceOf<Members>::Rule>(std::get<I>(values)) && ...);
    }
    template <auto... Members, class Object, class Values, std::size_t... I>
    static void AssignAll(Object* target, const Values& values, std::index_sequence<I...>) {
        ((binding::PlaceOf<Members>::In(target) = std::get<I>(values)), ...);
    }

    // One per handler, made before main: what the handler reads and writes (the `text` of Inputs and Outputs),
    // for the registration's check, and whether a rule of it clamps (Numbers::Any).
    template <CommandHandler Handler, class Inputs, class Outputs, bool AnyNumber = false>
    static inline const bool described = binding::Describe(Handler, Inputs::text, Outputs::text, AnyNumber);

    // What the method's parameters read, for Call, CallText and Try.
    template <auto Method, class... Rules>
    using ArgKindsOf = binding::CallArgKinds<
        typename binding::MethodTraits<decltype(Method)>::Args,
        std::make_index_sequence<std::tuple_size_v<typename binding::MethodTraits<decltype(Method)>::Args>>, Rules...>;

    template <auto Method, class... Rules>
    using ReadingOf = binding::Reading<
        typename binding::MethodTraits<decltype(Method)>::Args,
        std::make_index_sequence<std::tuple_size_v<typename binding::MethodTraits<decltype(Method)>::Args>>, Rules...>;

    // The method's parameters read through Rules (or fixed by them).
    template <auto Method, class... Rules> static auto ReadArgs(CCommandPrototype* p) {
        using Args = typename binding::MethodTraits<decltype(Method)>::Args;
        static_assert(sizeof...(Rules) <= std::tuple_size_v<Args>, "more rules than the method has parameters");
        binding::Reader reader(p);
        return ReadingOf<Method, Rules...>::From(reader);
    }
    template <auto Method, class... Rules, class Values> static bool ArgsAccepted(const Values& values) {
        return ReadingOf<Method, Rules...>::AllAccepted(values);
    }

    // The method called on target with the values; its value as it returns it.
    template <auto Method, class C, class Values>
    static typename binding::MethodTraits<decltype(Method)>::Result Invoke(C* target, Values&& args) {
        return std::apply(
            [&](auto&&... a) -> decltype(auto) { return (target->*Method)(std::forward<decltype(a)>(a)...); },
            std::move(args));
    }
};

// The same handlers acting on the object the command was called on.
template <auto Member, class Rule = AsIs> constexpr CommandHandler Set = &On<>::template Set<Member, Rule>;
template <auto... Members> constexpr CommandHandler SetAll = &On<>::template SetAll<Members...>;
template <auto Member, class Rule = AsIs> constexpr CommandHandler Get = &On<>::template Get<Member, Rule>;
template <auto Method, class... Rules> constexpr CommandHandler Call = &On<>::template Call<Method, Rules...>;
template <auto Method, class... Rules> constexpr CommandHandler CallText = &On<>::template CallText<Method, Rules...>;
template <auto Method, class... Rules> constexpr CommandHandler Try = &On<>::template Try<Method, Rules...>;

} // namespace core
