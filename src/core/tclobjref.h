#pragma once
// CTclObjRef: owns one counted reference to a Tcl object, for event scripts, cached scripts and fetched results.
// A copy takes a reference of its own on the same object, so it stays valid after the original is gone.
//
// A script kept for later carries where it came from: one made while code from another machine runs (an event or
// timed script such code set, a state's script) is that code's, and evaluating it later, from wherever, runs it as
// such (CTclManager::InNetworkScript). Copies keep the mark.
#include <tcl.h>

#include <string_view>

namespace core {

// Whether code that came from another machine is running now (CTclManager::InNetworkScript of the process's Tcl
// manager); false without one.
bool NetworkScriptRunning();

class CTclObjRef {
public:
    CTclObjRef() = default;
    explicit CTclObjRef(Tcl_Obj* obj) : fromNetwork_(NetworkScriptRunning()) { Reset(obj); }
    // A new string object holding the text.
    static CTclObjRef FromText(std::string_view text);

    CTclObjRef(const CTclObjRef& other) : fromNetwork_(other.fromNetwork_) { Reset(other.obj_); }
    CTclObjRef(CTclObjRef&& other) noexcept : obj_(other.obj_), fromNetwork_(other.fromNetwork_) {
        other.obj_ = nullptr;
    }
    CTclObjRef& operator=(const CTclObjRef& other) {
        if (this != &other) {
            Reset(other.obj_);
            fromNetwork_ = other.fromNetwork_;
        }
        return *this;
    }
    CTclObjRef& operator=(CTclObjRef&& other) noexcept {
        if (this != &other) {
            Release();
            obj_ = other.obj_;
            fromNetwork_ = other.fromNetwork_;
            other.obj_ = nullptr;
        }
        return *this;
    }
    ~CTclObjRef() { Release(); }

    // Holds `obj` (adding a reference) in place of what was held.
    void Reset(Tcl_Obj* obj) {
        if (obj != nullptr)
            Tcl_IncrRefCount(obj);
        Release();
        obj_ = obj;
    }

    // Drops the reference and empties the holder.
    void Release() {
        if (obj_ != nullptr) {
            Tcl_Obj* obj = obj_;
            obj_ = nullptr;
            Tcl_DecrRefCount(obj);
        }
    }

    Tcl_Obj* Get() const { return obj_; }
    explicit operator bool() const { return obj_ != nullptr; }

    // Whether the script came from another machine.
    bool FromNetwork() const { return fromNetwork_; }
    void SetFromNetwork(bool on) { fromNetwork_ = on; }

private:
    Tcl_Obj* obj_ = nullptr;
    bool fromNetwork_ = false;
};

inline CTclObjRef CTclObjRef::FromText(std::string_view text) {
    return CTclObjRef(Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
}

} // namespace core
