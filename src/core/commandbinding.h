#pragma once
// Command handlers made from a member of the class instead of written out: a row of a command table names the
// command as always and gives, in place of a hand-written handler,
//
//     core::Set<&CCorona::theta>                  the first argument into a field
//     core::Set<&CGun::roundCount, core::Clamp<1, 50>>   the same through a rule
//     core::SetAll<&CCorona::sizeX, &CCorona::sizeY>     one argument into each field
//     core::Get<&CCorona::theta>                  a field as the first result
//     core::Call<&CCorona::SetColor>              a method called with the arguments, its value the result
//
// By default the command acts on the object it was called on, taken as the class that owns the member (the
// command is registered on that class or one of its parents, so the object is one). `core::On<Target>` makes
// the same handlers for another target: a function `X* Target(CBase*, CCommandPrototype*)` that finds what the
// command acts on (a controller's current instance, a part of the object), and returns null only after
// failing the command.
//
// Values are taken as the signature's letters give them: b, i, f and o arguments convert to any number, bool
// or enum type, s to a string, 3 (or three f in a row) to a vector. Every handler made here records what it
// reads and writes, and registration refuses a row whose signature does not fit its handler, so a binding
// that reads a float where the signature gives a string stops the first run rather than a later command.
#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "core/base.h"
#include "core/commandprototype.h"
#include "math/types.h"

namespace core {

// ---- rules applied to a value on its way in (Set) or out (Get) --------------------------------------------

// The value as given.
struct AsIs {
    template <class V> static V Apply(V value) { return value; }
};

// Clamped to [Low, High].
template <int Low, int High> struct Clamp {
    template <class V> static V Apply(V value) {
        return std::clamp(value, static_cast<V>(Low), static_cast<V>(High));
    }
};

// Not below Low.
template <int Low> struct AtLeast {
    template <class V> static V Apply(V value) { return std::max(value, static_cast<V>(Low)); }
};

// Text for the screen: a string argument is stored in the game's code page, a stored text is handed back as
// UTF-8 (see CCommandPrototype::ArgText).
struct Text {};

// ---- what a binding reads and writes, checked against the row's signature at registration -----------------

namespace binding {

// The letters a value of type V can come from or go to: 'n' any of b i f o, 's' a string, 'v' a vector.
template <class V> constexpr char KindOf() {
    using D = std::remove_cvref_t<V>;
    if constexpr (std::is_same_v<D, math::Vec3>)
        return 'v';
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

// Records a handler's kinds so RegisterCommandTable can check rows that use it.
bool Describe(CommandHandler handler, const char* inputs, const char* outputs);
// The kinds recorded for a handler, or false for a hand-written one.
bool DescriptionOf(CommandHandler handler, std::string_view& inputs, std::string_view& outputs);

template <char... Kinds> struct Letters {
    static constexpr char text[] = {Kinds..., '\0'};
};

// Reads the arguments in order; a vector may come from one '3' or three 'f' values.
class Reader {
public:
    explicit Reader(const CCommandPrototype* p) : p_(p) {}

    template <class P> std::remove_cvref_t<P> Read() {
        using D = std::remove_cvref_t<P>;
        const TypedValue& a = p_->args[next_];
        if constexpr (KindOf<D>() == 'v') {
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

// Writes a value as result i, in the type the signature gives it.
template <class V> void WriteResult(CCommandPrototype* p, int i, const V& value) {
    using D = std::remove_cvref_t<V>;
    TypedValue& r = p->results[i];
    if constexpr (KindOf<D>() == 'v') {
        p->SetResultVector(i, value.x, value.y, value.z);
    } else if constexpr (KindOf<D>() == 's') {
        p->SetResultString(i, value);
    } else {
        switch (r.type) {
        case ValueType::Bool:
            p->SetResultBool(i, static_cast<bool>(value));
            break;
        case ValueType::Int:
            p->SetResultInt(i, static_cast<int32_t>(value));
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
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) noexcept> : MethodTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const noexcept> : MethodTraits<R (C::*)(A...)> {};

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

template <class Tuple> struct ArgKinds;
template <class... A> struct ArgKinds<std::tuple<A...>> : KindsOf<A...> {};
template <class R> struct ResultKinds : KindsOf<R> {};
template <> struct ResultKinds<void> : KindsOf<> {};

template <class Tuple> struct Reading;
template <class... A> struct Reading<std::tuple<A...>> {
    // Braced initialisation reads the arguments left to right.
    static std::tuple<std::remove_cvref_t<A>...> From(Reader& reader) {
        return std::tuple<std::remove_cvref_t<A>...>{reader.template Read<A>()...};
    }
};

inline constexpr char noKinds[] = "";

} // namespace binding

// ---- the handlers ----------------------------------------------------------------------------------------

// For hand-written handlers: the object the command was called on, as the class that registered the command
// (commands are found on the object's class or its parents, so the object is one).
template <class T> T* Self(CBase* o) {
    return static_cast<T*>(o);
}

template <auto Target = nullptr> struct On {
    // The first argument through Rule into the field.
    template <auto Member, class Rule = AsIs> static bool Set(CBase* o, CCommandPrototype* p) {
        using Traits = binding::MemberTraits<decltype(Member)>;
        using V = typename Traits::Value;
        (void)described<Set<Member, Rule>, binding::KindsOf<V>::text, binding::noKinds>;
        auto* target = binding::TargetOf<Target, typename Traits::Class>(o, p);
        if (target == nullptr)
            return false;
        if constexpr (std::is_same_v<Rule, Text>)
            target->*Member = p->ArgText(0);
        else
            target->*Member = Rule::Apply(binding::Reader(p).template Read<V>());
        return true;
    }

    // One argument into each field, in order.
    template <auto... Members> static bool SetAll(CBase* o, CCommandPrototype* p) {
        using First = binding::MemberTraits<std::tuple_element_t<0, std::tuple<decltype(Members)...>>>;
        (void)described<SetAll<Members...>,
                        binding::KindsOf<typename binding::MemberTraits<decltype(Members)>::Value...>::text,
                        binding::noKinds>;
        auto* target = binding::TargetOf<Target, typename First::Class>(o, p);
        if (target == nullptr)
            return false;
        binding::Reader reader(p);
        ((target->*Members =
              reader.template Read<typename binding::MemberTraits<decltype(Members)>::Value>()),
         ...);
        return true;
    }

    // The field through Rule as the first result.
    template <auto Member, class Rule = AsIs> static bool Get(CBase* o, CCommandPrototype* p) {
        using Traits = binding::MemberTraits<decltype(Member)>;
        using V = typename Traits::Value;
        (void)described<Get<Member, Rule>, binding::noKinds, binding::KindsOf<V>::text>;
        auto* target = binding::TargetOf<Target, typename Traits::Class>(o, p);
        if (target == nullptr)
            return false;
        if constexpr (std::is_same_v<Rule, Text>)
            p->SetResultText(0, target->*Member);
        else
            binding::WriteResult(p, 0, Rule::Apply(static_cast<V>(target->*Member)));
        return true;
    }

    // The method called with the arguments in order; a value it returns becomes the first result, unless the
    // signature has none.
    template <auto Method> static bool Call(CBase* o, CCommandPrototype* p) {
        using Traits = binding::MethodTraits<decltype(Method)>;
        using R = typename Traits::Result;
        (void)described<Call<Method>, binding::ArgKinds<typename Traits::Args>::text, binding::ResultKinds<R>::text>;
        auto* target = binding::TargetOf<Target, typename Traits::Class>(o, p);
        if (target == nullptr)
            return false;
        binding::Reader reader(p);
        auto args = binding::Reading<typename Traits::Args>::From(reader);
        if constexpr (std::is_void_v<R>) {
            std::apply([&](auto&&... a) { (target->*Method)(std::forward<decltype(a)>(a)...); }, std::move(args));
        } else {
            R value = std::apply([&](auto&&... a) { return (target->*Method)(std::forward<decltype(a)>(a)...); },
                                 std::move(args));
            if (p->resultCount > 0)
                binding::WriteResult(p, 0, value);
        }
        return true;
    }

private:
    // One per handler, made before main: what the handler reads and writes, for the registration's check.
    template <CommandHandler Handler, const char* Inputs, const char* Outputs>
    static inline const bool described = binding::Describe(Handler, Inputs, Outputs);
};

// The same handlers acting on the object the command was called on.
template <auto Member, class Rule = AsIs> constexpr CommandHandler Set = &On<>::template Set<Member, Rule>;
template <auto... Members> constexpr CommandHandler SetAll = &On<>::template SetAll<Members...>;
template <auto Member, class Rule = AsIs> constexpr CommandHandler Get = &On<>::template Get<Member, Rule>;
template <auto Method> constexpr CommandHandler Call = &On<>::template Call<Method>;

} // namespace core
