#pragma once
// CQODManager ("cqodmgr", the one object "/sys/qodmgr"): the mesh manager. It reads QOD files through the file
// manager into mesh records (CQOD), keeps every record for the whole run under its registered name (the file's
// base name, "_" and the mesh's name), makes the two built-in shapes on first request, and owns the eight vertex
// shaders the records draw with (a declaration-only and a programmable one for each static-buffer format).
// Mesh objects only look records up by name; records outlive every object that points at them.
//
// One manager exists at a time; GetQODManager() reaches it from its constructor to its destructor. Game thread only.
//
// Errors: operations that fail return false or null and leave their message in GetErrorText().
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base.h"
#include "core/commandprototype.h"
#include "mesh/qod.h"
#include "mesh/qodmesh.h"
#include "mesh/services.h"

namespace render {
class CRenderDevice;
}

namespace mesh {

class CQODManager final : public core::CBase {
public:
    CQODManager();
    // Deletes every record and the shaders, through the device that made them while it still exists.
    ~CQODManager() override;

    // With the process-wide render device.
    bool Init() override;
    // Keeps the device and makes the shaders that do not exist yet; false when the device is not ready.
    bool Init(render::CRenderDevice* device);

    // Loads path + name through the file manager; a file that loaded once answers true at once. A file that is
    // missing, unreadable or damaged leaves "CQODManager: <name> loading failed !" (the reader's own text of a
    // damaged block goes to the log); the meshes of a damaged file's blocks before the bad one stay registered,
    // and the file is read again by a later call.
    bool LoadQOD(const std::string& fileName);
    // Registers the meshes of the file's bytes in file order up to the first block that is damaged or cannot be
    // made; false with that block's text when there is one.
    bool LoadQODFromStream(std::span<const uint8_t> bytes);

    // The first record of that exact name, or null.
    CQOD* GetMesh(std::string_view name) const;
    // The built-in shapes "q_sphere" and "q_cylinder", made on the first call.
    CQOD* GetSphere();
    CQOD* GetCylinder();

    void SetPath(std::string path) { path_ = std::move(path); }
    const std::string& GetPath() const { return path_; }
    const std::string& GetErrorText() const { return errorText_; }
    size_t GetMeshCount() const { return meshList_.size(); }
    const std::vector<std::unique_ptr<CQOD>>& Meshes() const { return meshList_; }
    render::CRenderDevice* GetRenderDevice() const { return device_; }
    // The shaders of the format's index in kMeshShaderFormats (0 before Init).
    uint32_t FixedShader(int index) const { return declarations_[index]; }
    uint32_t ProgrammableShader(int index) const { return shaders_[index]; }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    bool Fail(std::string text);
    // Turns a parsed mesh into a record with buffers, textures and animation slots; null when a buffer cannot be
    // made (the error text says which).
    std::unique_ptr<CQOD> MakeRecord(QodMesh& parsed);
    CQOD* MakeShape(const QodMesh& shape);

    std::vector<std::unique_ptr<CQOD>> meshList_;
    std::set<std::string> loadedFiles_;
    std::string path_;
    render::CRenderDevice* device_ = nullptr;
    std::string errorText_;
    CQOD* sphere_ = nullptr;
    CQOD* cylinder_ = nullptr;
    uint32_t declarations_[4] = {};
    uint32_t shaders_[4] = {};

    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<CQODManager> attached_{qodManagerSlot, this};
};

} // namespace mesh
