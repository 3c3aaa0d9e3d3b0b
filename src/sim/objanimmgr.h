#pragma once
// CObjAnimManager2 ("cobjanimmgr", the one object "/sys/objanimmgr"): reads QAN files into animation sets and
// plays them. A set is a plain object under the animation root "/oa", named by the file's set name, holding one
// template per anim block: an object animation template ("cobjanimctrl2", named "c" and a number counted over
// the manager's life) that keeps the block's target path, or, for spline files, a spline template
// ("csplineanimctrl2") named by the block's path. Scripts address a set by its animation id (its object
// handle) and, through the scene object's commands, attach it to the objects its target paths name relative to
// the object it is used for, and play, stop, reset, turn, speed up and query all of its instances at once.
//
// The manager also keeps the playback states that "savedata" stores and "loaddata" restores, keyed by the
// animated object's name and the template's name, for its whole life.
//
// Sets live until the manager goes: its destructor deletes "/oa" with every set and template (each template
// detaching its live instances first). Its constructor makes it the process-wide manager (GetObjAnimManager)
// and the world's object animations (world::GetObjectAnimations). Game thread only. Failures are results; the
// text of the last one is kept in GetLastError.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "core/base.h"
#include "core/commandprototype.h"
#include "sim/objanimctrl2.h"
#include "sim/services.h"
#include "world/interfaces.h"

namespace sim {

struct QanFile;

class CObjAnimManager2 final : public core::CBase, public world::IObjectAnimations {
public:
    CObjAnimManager2();
    ~CObjAnimManager2() override;

    // Reads path prefix + name + ".qan" through the file manager into a set under "/oa" (spline templates when
    // splines). A set of that name that exists already answers true at once. A file that cannot be read whole
    // or is refused leaves nothing behind.
    bool LoadQAN(const std::string& name, bool splines);
    // Makes the set from a file's bytes; false, with nothing left in the tree, when the bytes are refused or a
    // template cannot be made. A set of the file's set name that exists already is left as it is (true).
    bool LoadQANFromStream(std::span<const uint8_t> bytes, bool splines);

    // world::IObjectAnimations
    uint32_t GetAnimId(std::string_view name) override;
    bool AttachAnim(core::CBase* object, uint32_t id) override;
    bool DetachAnim(core::CBase* object, uint32_t id) override;
    bool PlayAnim(core::CBase* object, uint32_t id) override;
    bool StopAnim(core::CBase* object, uint32_t id) override;
    bool ResetAnim(core::CBase* object, uint32_t id) override;
    bool SetAnimRepeatType(core::CBase* object, uint32_t id, int32_t repeatType) override;
    bool SetAnimRepeatTypeToNone(core::CBase* object, uint32_t id) override;
    bool SetAnimPlayDir(core::CBase* object, uint32_t id, bool backward) override;
    bool SetAnimTimeScale(core::CBase* object, uint32_t id, float timeScale) override;
    bool FadeAnimRepeatType(core::CBase* object, uint32_t id, float fadeTime, float target) override;
    int32_t GetAnimRepeatType(core::CBase* object, uint32_t id) override;
    float GetCurrentAnimTime(core::CBase* object, uint32_t id) override;
    bool IsAnimActive(core::CBase* object, uint32_t id) override;
    float GetAnimLength(uint32_t id) override;

    // The playback states of "savedata" and "loaddata".
    void SaveState(const CObjAnimCtrl2Instance& instance);
    void LoadState(CObjAnimCtrl2Instance& instance) const;
    void ClearStates() { states_.clear(); }
    size_t StateCount() const { return states_.size(); }

    // "/oa", found or made again when a script deleted it; null without a kernel.
    core::CBase* AnimRoot();
    void SetPath(std::string prefix) { pathPrefix_ = std::move(prefix); }
    const std::string& GetPath() const { return pathPrefix_; }
    const std::string& GetLastError() const { return lastError_; }
    uint32_t TemplateCounter() const { return templateCounter_; }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    bool Fail(std::string text);
    bool BuildSet(QanFile& file, bool splines);
    // The set with that id: a child of "/oa"; null otherwise.
    core::CBase* FindSet(uint32_t id);
    // Runs fn(template, target) for every template of the set whose target path names a scene object from the
    // object. fn may run scripts, so the templates, the set and the object are looked up again by handle before
    // each call; the walk ends when the object has gone.
    template <class Fn> void ForEachTarget(core::CBase* set, core::CBase* object, Fn fn);
    // Runs fn(instance) for every instance of the set's templates on their targets; false, with the text of the
    // operation ("ERROR: CObjAnimManager2::<operation>() animation not found!"), when the set is missing.
    template <class Fn> bool ForEachInstance(uint32_t id, core::CBase* object, const char* operation, Fn fn);

    uint32_t templateCounter_ = 0;
    uint32_t rootHandle_ = 0;
    std::string pathPrefix_;
    std::string lastError_;
    std::map<std::string, AnimStateRecord, std::less<>> states_;
};

} // namespace sim
