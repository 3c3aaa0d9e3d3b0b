/*
 * Turns parsed animation files into template objects under one root and drives the controller
 * instances those templates have on scene objects. Loading parses the bytes completely before it
 * touches the object tree, then builds the set and its templates. The per-object operations go
 * from an id through FindSet to a walk that resolves each template's target path relative to the
 * given object. Play, stop and the queries act on instances that already exist, so AttachAnim has
 * to come first. Objects are remembered by handle rather than by pointer, because scripts may
 * delete them between calls.
 */
#include "sim/objanimmgr.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "core/tclobjref.h"
#include "files/filemgr.h"
#include "sim/qanfile.h"
#include "world/obj.h"
#include "world/services.h"

namespace sim {

namespace {

constexpr const char* RootPath = "/oa";

// Whether the object is still in its parent's child list: a parent that is being destroyed has taken its
// children out and destroys them itself.
bool IsLinkedToParent(const core::CBase* object) {
    // An object whose parent has already dropped it from the child list still reports that parent
    // here, so GetParent alone cannot tell the two cases apart.
    const core::CBase* parent = object->GetParent();
    if (parent == nullptr)
        return false;
    const auto& children = parent->GetChildren();
    return std::find(children.begin(), children.end(), object) != children.end();
}

} // namespace

// Creating the root last is only a head start: without a kernel AnimRoot returns null here, and
// later calls to it try again.
CObjAnimManager2::CObjAnimManager2() {
    HoldForEngine();
    objAnimManagerSlot.Attach(this);
    world::objectAnimationsSlot.Attach(this);
    AnimRoot();
}

CObjAnimManager2::~CObjAnimManager2() {
    // Out of reach first: the templates' "exit" scripts, run as they detach, find no manager.
    world::objectAnimationsSlot.Detach(this);
    objAnimManagerSlot.Detach(this);
    states_.clear();
    core::CObjManager* kernel = core::GetObjManager();
    // The root is looked up by handle and not through AnimRoot, which would create a new one if a
    // script had deleted it. Releasing it while its parent is already destroying it would delete
    // it twice, hence the link test.
    core::CBase* root = kernel != nullptr ? kernel->GetObjectByHandle(rootHandle_) : nullptr;
    if (root != nullptr && IsLinkedToParent(root))
        kernel->ReleaseObject(root);
}

// Returns false in every case, so a caller can record the text and leave with one return
// statement.
bool CObjAnimManager2::Fail(std::string text) {
    lastError_ = std::move(text);
    return false;
}

core::CBase* CObjAnimManager2::AnimRoot() {
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr)
        return nullptr;
    core::CBase* root = kernel->GetObjectByHandle(rootHandle_);
    // The remembered handle counts only while its object still hangs directly under the kernel's
    // root. An object moved elsewhere is ignored, and the path is looked up, or the object
    // created, anew.
    if (root != nullptr && root->GetParent() == kernel->GetRoot())
        return root;
    root = kernel->Lookup(RootPath);
    if (root == nullptr)
        root = kernel->CreateByClassName("cbase", RootPath);
    // A failed creation stores 0, so the next call starts again from the path lookup.
    rootHandle_ = root != nullptr ? root->GetHandle() : 0;
    return root;
}

// --- loading --------------------------------------------------------------------------------------------------

bool CObjAnimManager2::LoadQAN(const std::string& name, bool splines) {
    const core::ResourceLoad loading; // a level's resource: its load's own limit counts it
    core::CBase* root = AnimRoot();
    // Compares the file's name with the names of existing sets, which saves the read when both are
    // the same. A file whose inner set name differs gets past this and is caught in BuildSet,
    // after being read and parsed.
    if (root != nullptr && root->FindChild(name) != nullptr)
        return true;
    files::CFileManager* files = files::GetFileManager();
    std::string bytes;
    // The file manager confines the name to the working folder, the data folder and the open pack.
    if (root == nullptr || files == nullptr || !files->ReadWholeFile(pathPrefix_ + name + ".qan", bytes))
        return Fail("ERROR: CObjAnimManager2::LoadQAN(): Could not open " + name + "!");
    // The span only views the string's memory, so bytes must stay alive and unchanged until the
    // call returns. The log line below has to come before Fail, which overwrites the reader's text
    // in lastError_.
    if (!LoadQANFromStream(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), splines)) {
        // The reader's own text says what was wrong; scripts are told which file failed.
        core::LogPrintf(core::LogLevel::Error, "%s (%s.qan)", lastError_.c_str(), name.c_str());
        return Fail("ERROR: CObjAnimManager2::LoadQAN(): LoadQANFromStream failed!");
    }
    return true;
}

bool CObjAnimManager2::LoadQANFromStream(std::span<const uint8_t> bytes, bool splines) {
    QanFile file;
    std::string error;
    // Nothing has been created at this point, so a refused file needs no cleanup.
    if (!ParseQan(bytes, splines, file, error))
        return Fail(std::move(error));
    return BuildSet(file, splines);
}

// Consumes the file: the key lists are moved out of its blocks, so the caller must not use them
// afterwards. Both pushes of the current object are matched by pops on every path out, including
// the early one when the set cannot be made.
bool CObjAnimManager2::BuildSet(QanFile& file, bool splines) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CBase* root = AnimRoot();
    if (root == nullptr)
        return Fail("ERROR: CObjAnimManager2::LoadQANFromStream(): no animation root!");
    // A set name that differs from its file's name meets its own set when the file is loaded again (a level
    // that starts once more): the set is there, and is left as it is.
    if (root->FindChild(file.setName) != nullptr) {
        core::LogPrintf(core::LogLevel::Info, "CObjAnimManager2: the set %s is loaded already", file.setName.c_str());
        return true;
    }
    // The set lands under "/oa" and its templates under the set; nothing made here runs a script.
    kernel->PushCurrent(root);
    core::CBase* set = kernel->CreateByClassName("cbase", file.setName);
    if (set == nullptr) {
        kernel->PopCurrent();
        return Fail("ERROR: CObjAnimManager2::LoadQANFromStream(): cannot make the set " + file.setName + "!");
    }
    // With the set as current object, the relative template names below land inside it.
    kernel->PushCurrent(set);
    core::CClassDescriptor* templateClass = kernel->GetClass(splines ? "csplineanimctrl2" : "cobjanimctrl2");
    // Counting on a copy means a failed load uses up no numbers. With the counter at 5, three
    // blocks become c5, c6 and c7 and 8 is stored at the end; if the second one fails, 5 stays and
    // the next load starts at c5 again.
    uint32_t counter = templateCounter_;
    bool ok = true;
    for (QanBlock& block : file.blocks) {
        const std::string name = splines ? block.target : "c" + std::to_string(counter++);
        CObjAnimCtrl2* t = CObjAnimCtrl2::Cast(kernel->CreateObject(templateClass, name));
        if (t == nullptr) {
            ok = false;
            break;
        }
        t->SetList(CObjAnimCtrl2Instance::Position, std::move(block.position));
        t->SetList(CObjAnimCtrl2Instance::Rotation, std::move(block.rotation));
        t->SetList(CObjAnimCtrl2Instance::Scale, std::move(block.scale));
        t->SetList(CObjAnimCtrl2Instance::Visibility, std::move(block.visibility));
        // Spline templates get no target path here, since the path already served as their name.
        // ForEachTarget passes over templates with an empty path, so the set operations do not
        // reach them.
        if (!splines)
            t->targetPath = block.target;
    }
    // The first pop takes off the set, the second the root. Both happen before a failed set is
    // released, so the kernel is not left with a deleted object as its current one.
    kernel->PopCurrent();
    kernel->PopCurrent();
    if (!ok) {
        // Half a set would answer the next load of its name as loaded already.
        kernel->ReleaseObject(set);
        return Fail("ERROR: CObjAnimManager2::LoadAnimBlockFromStream(): cannot make the template!");
    }
    templateCounter_ = counter;
    return true;
}

// --- sets and their targets -----------------------------------------------------------------------------------

uint32_t CObjAnimManager2::GetAnimId(std::string_view name) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CBase* root = AnimRoot();
    if (root == nullptr)
        return 0;
    // The root is made current so that a plain set name is looked up beneath it.
    kernel->PushCurrent(root);
    core::CBase* found = kernel->Lookup(name);
    kernel->PopCurrent();
    // A lookup can also find objects that are not sets, for example through an absolute path such
    // as "/sys/objanimmgr". Only direct children of the root qualify; anything else answers 0,
    // which FindSet treats as no set.
    return found != nullptr && found->GetParent() == root ? found->GetHandle() : 0;
}

// Ids come from callers and may be stale or belong to some unrelated object. The parent test
// rejects both, so callers may treat the result as a set without further checks.
core::CBase* CObjAnimManager2::FindSet(uint32_t id) {
    core::CObjManager* kernel = core::GetObjManager();
    core::CBase* root = AnimRoot();
    core::CBase* set = kernel != nullptr && id != 0 ? kernel->GetObjectByHandle(id) : nullptr;
    return set != nullptr && root != nullptr && set->GetParent() == root ? set : nullptr;
}

template <class Fn> void CObjAnimManager2::ForEachTarget(core::CBase* set, core::CBase* object, Fn fn) {
    core::CObjManager* kernel = core::GetObjManager();
    const uint32_t setHandle = set->GetHandle();
    const uint32_t objectHandle = object->GetHandle();
    // The child list is copied as handles because fn may change it during the walk. Templates
    // added meanwhile are not visited.
    std::vector<uint32_t> templates;
    for (const core::CBase* child : set->GetChildren())
        templates.push_back(child->GetHandle());
    for (const uint32_t handle : templates) {
        object = kernel->GetObjectByHandle(objectHandle);
        set = kernel->GetObjectByHandle(setHandle);
        if (object == nullptr || set == nullptr)
            return;
        CObjAnimCtrl2* t = CObjAnimCtrl2::Cast(kernel->GetObjectByHandle(handle));
        // Passes over a template that was deleted or moved to another parent since the copy was
        // taken, and one without a target path.
        if (t == nullptr || t->GetParent() != set || t->targetPath.empty())
            continue;
        // Target paths are relative to the given object. It is popped again before fn runs, so
        // that scripts started by fn see the caller's current object and not this one.
        kernel->PushCurrent(object);
        world::CObj* target = world::AsObj(core::LookupArgument(t->targetPath));
        kernel->PopCurrent();
        // Paths come from files (another machine's, for a downloaded level: checked as a command's argument): only
        // scene objects carry controllers.
        if (target != nullptr)
            fn(*t, *target);
    }
}

template <class Fn>
bool CObjAnimManager2::ForEachInstance(uint32_t id, core::CBase* object, const char* operation, Fn fn) {
    core::CBase* set = FindSet(id);
    if (set == nullptr || object == nullptr)
        return Fail(std::string("ERROR: CObjAnimManager2::") + operation + "() animation not found!");
    ForEachTarget(set, object, [&fn](CObjAnimCtrl2& t, world::CObj& target) {
        // A target to which the template was never attached has no instance, and the cast of a
        // null pointer stays null, so it is skipped quietly. The operation therefore returns true
        // even if it changed nothing.
        if (auto* i = dynamic_cast<CObjAnimCtrl2Instance*>(target.FindControllerInstance(&t)))
            fn(*i);
    });
    return true;
}

// True means that the set exists and an object was given, not that a controller was attached:
// paths that name nothing are skipped without an error.
bool CObjAnimManager2::AttachAnim(core::CBase* object, uint32_t id) {
    core::CBase* set = FindSet(id);
    if (set == nullptr || object == nullptr)
        return Fail("ERROR: CObjAnimManager2::AttachAnim() animation not found!");
    // A refused or already attached template is passed over.
    ForEachTarget(set, object, [](CObjAnimCtrl2& t, world::CObj& target) { target.AttachController(&t); });
    return true;
}

bool CObjAnimManager2::DetachAnim(core::CBase* object, uint32_t id) {
    core::CBase* set = FindSet(id);
    if (set == nullptr || object == nullptr)
        return Fail("ERROR: CObjAnimManager2::DetachAnim() animation not found!");
    // Goes through the same target paths as attaching does, so a target that was renamed or moved
    // since then is not found and keeps its controller.
    ForEachTarget(set, object, [](CObjAnimCtrl2& t, world::CObj& target) { target.DetachController(&t); });
    return true;
}

bool CObjAnimManager2::PlayAnim(core::CBase* object, uint32_t id) {
    return ForEachInstance(id, object, "PlayAnim", [](CObjAnimCtrl2Instance& i) { i.SetActive(true); });
}

bool CObjAnimManager2::StopAnim(core::CBase* object, uint32_t id) {
    return ForEachInstance(id, object, "StopAnim", [](CObjAnimCtrl2Instance& i) { i.SetActive(false); });
}

bool CObjAnimManager2::ResetAnim(core::CBase* object, uint32_t id) {
    return ForEachInstance(id, object, "ResetAnim", [](CObjAnimCtrl2Instance& i) { i.ResetAndApply(); });
}

bool CObjAnimManager2::SetAnimRepeatType(core::CBase* object, uint32_t id, int32_t repeatType) {
    const auto type = static_cast<RepeatType>(repeatType);
    return ForEachInstance(id, object, "SetAnimRepeatType",
                           [type](CObjAnimCtrl2Instance& i) { i.SetRepeatType(type); });
}

bool CObjAnimManager2::SetAnimRepeatTypeToNone(core::CBase* object, uint32_t id) {
    return ForEachInstance(id, object, "SetAnimRepeatTypeToNone",
                           [](CObjAnimCtrl2Instance& i) { i.SetRepeatTypeNone(); });
}

bool CObjAnimManager2::SetAnimPlayDir(core::CBase* object, uint32_t id, bool backward) {
    return ForEachInstance(id, object, "SetAnimPlayDir",
                           [backward](CObjAnimCtrl2Instance& i) { i.SetPlayDir(backward); });
}

bool CObjAnimManager2::SetAnimTimeScale(core::CBase* object, uint32_t id, float timeScale) {
    return ForEachInstance(id, object, "SetAnimRepeatType",
                           [timeScale](CObjAnimCtrl2Instance& i) { i.SetTimeScale(timeScale); });
}

bool CObjAnimManager2::FadeAnimRepeatType(core::CBase* object, uint32_t id, float fadeTime, float target) {
    return ForEachInstance(id, object, "FadeAnimRepeatType",
                           [fadeTime, target](CObjAnimCtrl2Instance& i) { i.FadeTimeScale(fadeTime, target); });
}

// When several instances exist, the last one visited decides, unlike the two queries below, which
// take the first. Without an instance the answer is 0.
int32_t CObjAnimManager2::GetAnimRepeatType(core::CBase* object, uint32_t id) {
    int32_t type = 0;
    ForEachInstance(id, object, "SetAnimRepeatType",
                    [&type](CObjAnimCtrl2Instance& i) { type = static_cast<int32_t>(i.GetRepeatType()); });
    return type;
}

float CObjAnimManager2::GetCurrentAnimTime(core::CBase* object, uint32_t id) {
    bool found = false;
    float seconds = 0;
    // A query must not disturb the error that a script may still want to read, so the text is put
    // back after the walk, even if the set was not found.
    const std::string error = lastError_;
    ForEachInstance(id, object, "GetCurrentAnimTime", [&](CObjAnimCtrl2Instance& i) {
        // The exchange is false only on the first visit, so the time comes from the first instance
        // in template order.
        if (!std::exchange(found, true))
            seconds = i.GetCurrentTime();
    });
    lastError_ = error;
    return seconds;
}

bool CObjAnimManager2::IsAnimActive(core::CBase* object, uint32_t id) {
    bool found = false;
    bool active = false;
    const std::string error = lastError_;
    ForEachInstance(id, object, "IsAnimActive", [&](CObjAnimCtrl2Instance& i) {
        if (!std::exchange(found, true))
            active = i.IsActive();
    });
    lastError_ = error;
    return active;
}

// Reads the set's first template only and needs neither an object nor an attached instance. An
// unknown or empty set gives 0 and leaves the last error as it was.
float CObjAnimManager2::GetAnimLength(uint32_t id) {
    core::CBase* set = FindSet(id);
    if (set == nullptr || set->GetChildren().empty())
        return 0.0f;
    const CObjAnimCtrl2* first = CObjAnimCtrl2::Cast(set->GetChildren().front());
    return first != nullptr ? first->GetAnimLength() : 0.0f;
}

// --- saved states ---------------------------------------------------------------------------------------------

namespace {

// The animated object's name, "_", the template's name; empty when the instance has either no longer.
std::string StateKey(const CObjAnimCtrl2Instance& instance) {
    const world::CObj* object = instance.GetObject();
    const world::CCtrl2* t = instance.GetTemplate();
    if (object == nullptr || t == nullptr)
        return {};
    return object->GetName() + "_" + t->GetName();
}

} // namespace

// The key is built from names, for example "door" and "c5" to "door_c5", so a record outlives its
// object and serves a later one of the same name. A second save under the same key replaces the
// first.
void CObjAnimManager2::SaveState(const CObjAnimCtrl2Instance& instance) {
    const std::string key = StateKey(instance);
    if (key.empty())
        return;
    AnimStateRecord record;
    instance.StoreState(record);
    states_[key] = record;
}

void CObjAnimManager2::LoadState(CObjAnimCtrl2Instance& instance) const {
    const std::string key = StateKey(instance);
    if (key.empty())
        return;
    // An instance without a saved record keeps the state it has.
    if (auto it = states_.find(key); it != states_.end())
        instance.RestoreState(it->second);
}

} // namespace sim
