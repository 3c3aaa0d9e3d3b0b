#include "core/scriptguard/keptglobals.h"

#include "core/scriptguard/call.h"

namespace core {
namespace {

// The names of an array's elements (none for a scalar or no variable), through Tcl's own "array names", which reads
// no element and runs no script.
std::vector<std::string> ElementNames(Tcl_Interp* interp, const scriptbounds::Lookups& lookups,
                                      const std::string& name) {
    std::vector<std::string> names;
    Tcl_Obj* words[2] = {Tcl_NewStringObj("::tcl::array::names", -1), Tcl_NewStringObj(name.c_str(), -1)};
    Tcl_IncrRefCount(words[0]);
    Tcl_IncrRefCount(words[1]);
    if (Tcl_Obj* list = scriptbounds::Lookups::Call(lookups.ArrayNames(), interp, 2, words)) {
        names = scriptbounds::ListWords(list);
        Tcl_DecrRefCount(list);
    }
    Tcl_DecrRefCount(words[0]);
    Tcl_DecrRefCount(words[1]);
    return names;
}

} // namespace

std::string KeptGlobals::Qualified(std::string_view space, std::string_view name) {
    if (name.starts_with("::"))
        return std::string(name);
    std::string qualified(space.empty() ? "::" : space);
    if (qualified != "::")
        qualified += "::";
    qualified += name;
    return qualified;
}

void KeptGlobals::Touch(Tcl_Interp* interp, std::string_view name) {
    interp_ = interp;
    std::string_view element;
    bool isElement = false;
    if (const size_t open = name.find('('); open != std::string_view::npos && name.back() == ')') {
        element = name.substr(open + 1, name.size() - open - 2);
        name = name.substr(0, open);
        isElement = true;
    }
    const std::string_view space = Tcl_GetCurrentNamespace(interp)->fullName;
    TouchQualified(Qualified(space, name), element, isElement);
    // Outside a procedure Tcl finds a name without a namespace among the globals when the namespace lacks it.
    if (!name.starts_with("::") && space != "::")
        TouchQualified(Qualified("::", name), element, isElement);
}

void KeptGlobals::TouchIn(Tcl_Interp* interp, std::string_view space, std::string_view name) {
    const std::string qualifiedSpace = Qualified(Tcl_GetCurrentNamespace(interp)->fullName, space);
    Touch(interp, Qualified(qualifiedSpace, name));
}

void KeptGlobals::TouchNamespace(Tcl_Interp* interp, std::string_view name) {
    interp_ = interp;
    const std::string qualified = Qualified(Tcl_GetCurrentNamespace(interp)->fullName, name);
    // Each namespace along the name that is not there yet is one this command makes.
    for (size_t at = 2; at <= qualified.size();) {
        const size_t end = std::min(qualified.find("::", at), qualified.size());
        if (end > at) {
            const std::string prefix = qualified.substr(0, end);
            if (!namespaces_.contains(prefix) && Tcl_FindNamespace(interp, prefix.c_str(), nullptr, 0) == nullptr)
                namespaces_.insert(prefix);
        }
        at = end + 2;
    }
}

Tcl_Obj* KeptGlobals::Read(const Record& record) const {
    return scriptbounds::Lookups::ReadUntraced(interp_, record.name.c_str(),
                                               record.isElement ? record.element.c_str() : nullptr);
}

void KeptGlobals::TouchArray(const std::string& name) {
    for (const std::string& element : ElementNames(interp_, lookups_, name))
        TouchQualified(name, element, true);
}

void KeptGlobals::TouchQualified(std::string name, std::string_view element, bool isElement) {
    std::string key = name;
    if (isElement) {
        key += '(';
        key.append(element);
        key += ')';
    }
    auto it = records_.find(key);
    if (it == records_.end()) {
        // An array named whole: each element is kept, and the array was there; but one this machine's scripts trace as
        // an array is theirs to watch (listing its elements would run that trace where the guard looks).
        const bool array = !isElement && scriptbounds::Lookups::IsArray(interp_, name.c_str());
        if (array && !lookups_.HasTraces(interp_, name)) {
            arrays_.emplace(name, true);
            TouchArray(name);
            return;
        }
        Record record;
        record.name = std::move(name);
        record.element.assign(element);
        record.isElement = isElement;
        // A variable this machine's scripts trace is kept as any other: it is read as it is held, and its traces run
        // only when the match's end puts it back, as this machine's code.
        const std::string_view plain = std::string_view(record.name).substr(2);
        record.leftAlone = array || (plain.find("::") == std::string_view::npos && leftAlone_ && leftAlone_(plain));
        if (!record.leftAlone) {
            record.found.Reset(Read(record));
            if (isElement && !arrays_.contains(record.name))
                arrays_.emplace(record.name, scriptbounds::Lookups::IsArray(interp_, record.name.c_str()) ||
                                                 scriptbounds::Lookups::ReadUntraced(interp_, record.name.c_str(),
                                                                                     nullptr) != nullptr);
        }
        it = records_.emplace(std::move(key), std::move(record)).first;
    } else if (!it->second.leftAlone && !it->second.inRun && it->second.leftKnown) {
        // Written by this machine's scripts since such code last left it: what they wrote is what is found now.
        Tcl_Obj* now = Read(it->second);
        if (now != it->second.left.Get())
            it->second.found.Reset(now);
    }
    Record& record = it->second;
    if (record.leftAlone || record.inRun)
        return;
    record.inRun = true;
    inRun_.push_back(&record);
}

void KeptGlobals::RunEnds() {
    for (Record* record : inRun_) {
        record->left.Reset(Read(*record));
        record->leftKnown = true;
        record->inRun = false;
    }
    inRun_.clear();
}

void KeptGlobals::PutBack(Tcl_Interp* interp) {
    RunEnds();
    interp_ = interp;
    for (auto& [key, record] : records_) {
        if (record.leftAlone || !record.leftKnown || Read(record) != record.left.Get())
            continue; // never written by such code, or this machine's scripts wrote it since
        const char* element = record.isElement ? record.element.c_str() : nullptr;
        if (!record.found) {
            // A variable named without an element that is an array now was made so by this machine's scripts.
            if (record.isElement || ElementNames(interp, lookups_, record.name).empty())
                Tcl_UnsetVar2(interp, record.name.c_str(), element, TCL_GLOBAL_ONLY);
            continue;
        }
        if (Tcl_SetVar2Ex(interp, record.name.c_str(), element, record.found.Get(), TCL_GLOBAL_ONLY) == nullptr) {
            // A scalar where an array was, or the other way round.
            Tcl_UnsetVar2(interp, record.name.c_str(), nullptr, TCL_GLOBAL_ONLY);
            Tcl_SetVar2Ex(interp, record.name.c_str(), element, record.found.Get(), TCL_GLOBAL_ONLY);
        }
    }
    // An array such code made and that holds nothing of this machine's scripts now goes too.
    for (const auto& [name, existed] : arrays_)
        if (!existed && scriptbounds::Lookups::ReadUntraced(interp, name.c_str(), nullptr) == nullptr &&
            ElementNames(interp, lookups_, name).empty())
            Tcl_UnsetVar2(interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
    // The outer ones first: an inner one goes with its outer one.
    for (const std::string& name : namespaces_)
        if (Tcl_Namespace* space = Tcl_FindNamespace(interp, name.c_str(), nullptr, 0))
            Tcl_DeleteNamespace(space);
    Clear();
}

void KeptGlobals::Clear() {
    inRun_.clear();
    records_.clear();
    arrays_.clear();
    namespaces_.clear();
}

} // namespace core
