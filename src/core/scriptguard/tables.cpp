// Hash tables: an array or a dictionary made from a text, a list or several of them, and the literals of a script
// (values.cpp) are filled key by key, each compared with the keys of its hash already there. The keys are read as
// the command would read them, without making the text a list or a dictionary first.
#include <tcl.h>

#include "core/scriptguard/call.h"

namespace core::scriptbounds::tables {
namespace {

// The keys of a value as the command makes it a dictionary (every other element of a list, a dictionary's keys) or
// the elements of a list; false when it is no list (the command then fails by itself). `split` holds a text's
// elements while `keys` reads them: freed by the caller with Tcl_Free.
bool AddKeys(BoundedCall& c, Tcl_Obj* value, bool everyOther, KeyCollisions& keys, std::vector<const char**>& split) {
    if (c.meter.IsDict(value)) {
        Tcl_DictSearch search;
        Tcl_Obj *key = nullptr, *entry = nullptr;
        int done = 0;
        if (Tcl_DictObjFirst(nullptr, value, &search, &key, &entry, &done) != TCL_OK)
            return false;
        for (; !done; Tcl_DictObjNext(&search, &key, &entry, &done)) {
            keys.Add(TextOf(key));
            if (!everyOther)
                keys.Add(TextOf(entry));
        }
        return true;
    }
    const int step = everyOther ? 2 : 1;
    if (c.meter.IsList(value) || value->bytes == nullptr) {
        int count = 0;
        Tcl_Obj** elements = nullptr;
        if (Tcl_ListObjGetElements(nullptr, value, &count, &elements) != TCL_OK)
            return false;
        for (int i = 0; i < count; i += step)
            keys.Add(TextOf(elements[i]));
        return true;
    }
    int count = 0;
    const char** elements = nullptr;
    if (Tcl_SplitList(nullptr, value->bytes, &count, &elements) != TCL_OK)
        return false;
    split.push_back(elements);
    for (int i = 0; i < count; i += step)
        keys.Add(elements[i]);
    return true;
}

// Counts the keys, with the texts split on the way freed afterwards.
struct Table {
    BoundedCall& c;
    KeyCollisions keys;
    std::vector<const char**> split;
    explicit Table(BoundedCall& call) : c(call) {}
    ~Table() {
        for (const char** elements : split)
            Tcl_Free(reinterpret_cast<char*>(elements));
    }
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    bool Add(Tcl_Obj* value, bool everyOther = true) { return AddKeys(c, value, everyOther, keys, split); }
    void AddWord(Tcl_Obj* key) { keys.Add(TextOf(key)); }
    ScriptVerdict Verdict() const { return c.meter.Keys(keys); }
};

// An existing array's names join the table when many keys come: Tcl's own "array names" lists them (an array with
// traces of its own, which that would fire, is left out).
constexpr size_t ManyKeys = 256;

// A value a dictionary command makes a dictionary of, unless it is one.
ScriptVerdict TextAsDict(BoundedCall& c, Tcl_Obj* value) {
    if (c.meter.IsDict(value))
        return {}; // its table is made
    Table table(c);
    if (!table.Add(value))
        return {};
    return table.Verdict();
}

} // namespace

// array set ARRAY LIST
ScriptVerdict ArraySet(BoundedCall& c) {
    if (c.objc != 3)
        return {};
    Table table(c);
    if (!table.Add(c.objv[2]))
        return {};
    if (table.keys.Count() >= ManyKeys && !c.lookups.HasTraces(c.interp, c.Arg(1))) {
        Tcl_Obj* words[2] = {Tcl_NewStringObj("::tcl::array::names", -1), c.objv[1]};
        Tcl_IncrRefCount(words[0]);
        Tcl_Obj* names = Lookups::Call(c.lookups.ArrayNames(), c.interp, 2, words);
        Tcl_DecrRefCount(words[0]);
        if (names != nullptr) {
            table.Add(names, false);
            const ScriptVerdict verdict = table.Verdict();
            Tcl_DecrRefCount(names); // the keys read its elements until here
            return verdict;
        }
    }
    return table.Verdict();
}

// dict create ?KEY VALUE ...?
ScriptVerdict DictCreate(BoundedCall& c) {
    Table table(c);
    for (int i = 1; i + 1 < c.objc; i += 2)
        table.AddWord(c.objv[i]);
    return table.Verdict();
}

// dict merge ?DICT ...?: the first one copied, the others' keys put in.
ScriptVerdict DictMerge(BoundedCall& c) {
    Table table(c);
    for (int i = 1; i < c.objc; ++i)
        if (!table.Add(c.objv[i]))
            return {};
    return table.Verdict();
}

// dict replace DICT ?KEY VALUE ...?
ScriptVerdict DictReplace(BoundedCall& c) {
    if (c.objc < 2)
        return {};
    Table table(c);
    if (!table.Add(c.objv[1]))
        return {};
    for (int i = 2; i + 1 < c.objc; i += 2)
        table.AddWord(c.objv[i]);
    return table.Verdict();
}

// dict get|exists|size|info|remove|keys|values|filter DICT ...
ScriptVerdict DictValue(BoundedCall& c) {
    return c.objc >= 2 ? TextAsDict(c, c.objv[1]) : ScriptVerdict{};
}

// dict for|map {KEY VALUE} DICT BODY
ScriptVerdict DictLoop(BoundedCall& c) {
    return c.objc == 4 ? TextAsDict(c, c.objv[2]) : ScriptVerdict{};
}

// dict set|unset|append|lappend|incr|with|update VAR ...: the variable's value, read without running a script
// (what a read trace leaves there was held to the bounds where it was made).
ScriptVerdict DictVariable(BoundedCall& c) {
    if (c.objc < 2 || c.lookups.ReadRunsScripts(c.interp, c.Arg(1)))
        return {};
    Tcl_Obj* value = Tcl_ObjGetVar2(c.interp, c.objv[1], nullptr, 0);
    return value != nullptr ? TextAsDict(c, value) : ScriptVerdict{};
}

// dict set|append|lappend VAR KEY ...: the variable grows in place too.
ScriptVerdict DictGrow(BoundedCall& c) {
    if (ScriptVerdict verdict = DictVariable(c); !verdict.Ok())
        return verdict;
    return variables::Grow(c);
}

} // namespace core::scriptbounds::tables
