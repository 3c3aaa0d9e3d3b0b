#include "mesh/qodmgr.h"

#include <cstring>
#include <utility>

#include "core/classlist.h"
#include "core/log.h"
#include "core/tclobjref.h"
#include "files/filemgr.h"
#include "mesh/meshshaders.h"
#include "mesh/qodreader.h"
#include "mesh/shapes.h"
#include "render/renderdevice.h"

namespace mesh {

namespace {

// The registry index of a material's texture, loaded through the device's current texture path (and so through
// the file manager's confinement); 0 (none) for a name that does not load.
int LoadMaterialTexture(render::CRenderDevice& device, const std::string& name) {
    const int index = device.Textures().LoadTexture(name);
    return index > 0 ? index : 0;
}

} // namespace

CQODManager::CQODManager() {
    HoldForEngine();
}

CQODManager::~CQODManager() {
    meshList_.clear();
    sphere_ = cylinder_ = nullptr;
    // A device that went first took its shaders with it.
    if (device_ != nullptr && device_ == render::GetRenderDevice()) {
        for (uint32_t& handle : declarations_)
            if (handle != 0)
                device_->Shaders().DeleteVertexShader(std::exchange(handle, 0));
        for (uint32_t& handle : shaders_)
            if (handle != 0)
                device_->Shaders().DeleteVertexShader(std::exchange(handle, 0));
    }
}

bool CQODManager::Fail(std::string text) {
    errorText_ = std::move(text);
    core::LogPrintf(core::LogLevel::Error, "%s", errorText_.c_str());
    return false;
}

bool CQODManager::Init() {
    core::CBase::Init();
    return Init(render::GetRenderDevice());
}

bool CQODManager::Init(render::CRenderDevice* device) {
    if (device == nullptr || !device->IsReady() || device->Gfx() == nullptr)
        return Fail("CQODManager::Init() failed (renderdevice not initialized)!");
    if (device_ != device) {
        // Shaders of another device mean nothing to this one.
        for (uint32_t& handle : declarations_)
            handle = 0;
        for (uint32_t& handle : shaders_)
            handle = 0;
    }
    device_ = device;
    for (int i = 0; i < 4; ++i) {
        const uint32_t fvf = kMeshShaderFormats[i];
        if (declarations_[i] == 0)
            declarations_[i] = device->Shaders().CreateVertexShader(FixedMeshDeclaration(fvf), nullptr);
        if (shaders_[i] == 0)
            shaders_[i] = device->Shaders().CreateVertexShader(ProgrammableMeshDeclaration(fvf), MeshShaderSource(fvf));
    }
    // Records made before this device keep their handles: pick the new ones by their format.
    for (const std::unique_ptr<CQOD>& record : meshList_) {
        if (const int index = MeshShaderIndex(record->fvf); index >= 0 && !record->builtinShape) {
            record->fixedShader = declarations_[index];
            record->vertexShader = shaders_[index];
        }
    }
    return true;
}

bool CQODManager::LoadQOD(const std::string& fileName) {
    const core::ResourceLoad loading; // a level's resource: its load's own limit counts it
    if (loadedFiles_.contains(fileName))
        return true;
    files::CFileManager* files = files::GetFileManager();
    std::string bytes;
    // The reader's own text of a bad file goes to the log; the caller is told which file failed.
    if (files == nullptr || !files->ReadWholeFile(path_ + fileName, bytes) ||
        !LoadQODFromStream(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())))
        return Fail("CQODManager: " + fileName + " loading failed !");
    loadedFiles_.insert(fileName);
    return true;
}

bool CQODManager::LoadQODFromStream(std::span<const uint8_t> bytes) {
    QodFile file;
    std::string error;
    const bool whole = ParseQod(bytes, file, error);
    if (!file.meshes.empty() && device_ == nullptr)
        return Fail("CQODManager::Init() failed (renderdevice not initialized)!");
    // Each block is registered as it is made: a block that fails, in the file or in the making, leaves the blocks
    // before it registered.
    for (QodMesh& parsed : file.meshes) {
        if (parsed.version < kQodVersion302) {
            if (CQOD* existing = GetMesh(parsed.name)) {
                // A library mesh of that name stays as it is; only its materials follow the later block.
                std::unique_ptr<CQOD> scratch = MakeRecord(parsed);
                if (!scratch)
                    return false;
                existing->materials = std::move(scratch->materials);
                continue;
            }
        }
        std::unique_ptr<CQOD> record = MakeRecord(parsed);
        if (!record)
            return false;
        meshList_.push_back(std::move(record));
    }
    if (!whole)
        return Fail(std::move(error));
    return true;
}

std::unique_ptr<CQOD> CQODManager::MakeRecord(QodMesh& parsed) {
    render::CRenderDevice& device = *device_;
    auto record = std::make_unique<CQOD>();
    record->name = parsed.name;
    record->libraryMesh = parsed.version < kQodVersion302;
    record->fvf = parsed.fvf;
    record->stride = parsed.stride;
    record->vertexCount = parsed.vertexCount;
    // Library meshes of the four formats take the programs too, so that they fade at the far plane as the
    // others do.
    if (const int index = MeshShaderIndex(parsed.fvf); index >= 0) {
        record->fixedShader = declarations_[index];
        record->vertexShader = shaders_[index];
    }
    const bool v302 = !record->libraryMesh;
    if (parsed.vertexCount > 0) {
        record->vertexBuffer = std::make_unique<render::CStaticVB>();
        void* to = nullptr;
        if (!record->vertexBuffer->Create(&device, static_cast<uint32_t>(parsed.vertices.size()), parsed.fvf, 0) ||
            (to = record->vertexBuffer->Lock(0)) == nullptr) {
            Fail(v302 ? "ERROR CQODManager::CreateMeshFromStreamV302() vertexbuffer create failed!"
                      : "CQODManager::CreateMesh(): LockVertexBuffer() failed!");
            return nullptr;
        }
        std::memcpy(to, parsed.vertices.data(), parsed.vertices.size());
        record->vertexBuffer->Unlock();
    }
    if (!parsed.indices.empty()) {
        record->indexBuffer = std::make_unique<render::CStaticIB>();
        uint16_t* to = nullptr;
        if (!record->indexBuffer->Create(&device, static_cast<uint32_t>(parsed.indices.size()), 0) ||
            (to = record->indexBuffer->Lock(0)) == nullptr) {
            Fail(v302 ? "ERROR CQODManager::CreateMeshFromStreamV302() indexbuffer create failed!"
                      : "CQODManager::CreateMesh(): LockIndexBuffer() failed!");
            return nullptr;
        }
        std::memcpy(to, parsed.indices.data(), parsed.indices.size() * sizeof(uint16_t));
        record->indexBuffer->Unlock();
        uint32_t largest = 0;
        for (uint16_t index : parsed.indices)
            largest = std::max<uint32_t>(largest, index);
        record->vertexCount = largest + 1;
    }
    record->attributeRanges = parsed.attributeRanges;
    for (const QodMaterial& m : parsed.materials) {
        MeshMaterial material;
        material.renderMode = m.renderMode;
        material.preset = static_cast<int>(m.preset);
        if (!m.texture0.empty())
            material.texture0 = LoadMaterialTexture(device, m.texture0);
        if (!m.texture1.empty())
            material.texture1 = LoadMaterialTexture(device, m.texture1);
        if (v302 && m.HasScroll()) {
            material.animSlot = device.Textures().AddTextureAnimSlot();
            if (render::TextureAnimSlot* slot = device.Textures().GetTextureAnimSlot(material.animSlot)) {
                slot->uShift = m.uShift;
                slot->vShift = m.vShift;
                slot->period = m.scrollPeriod;
            } else {
                material.animSlot = -1;
            }
        }
        record->materials.push_back(material);
    }
    // A tree over the collision mesh refers to its arrays; moving the vectors keeps their storage in place.
    BuildCollisionTree(parsed);
    record->collisionTree = std::move(parsed.collisionTree);
    record->collisionVertices = std::move(parsed.collisionVertices);
    record->collisionIndices = std::move(parsed.collisionIndices);
    record->boundingSphere = parsed.boundingSphere;
    record->boxMin = parsed.boxMin;
    record->boxMax = parsed.boxMax;
    return record;
}

CQOD* CQODManager::GetMesh(std::string_view name) const {
    for (const std::unique_ptr<CQOD>& record : meshList_)
        if (record->name == name)
            return record.get();
    return nullptr;
}

CQOD* CQODManager::MakeShape(const QodMesh& shape) {
    if (CQOD* existing = GetMesh(shape.name))
        return existing;
    if (device_ == nullptr)
        return nullptr;
    QodMesh copy;
    copy.name = shape.name;
    copy.fvf = shape.fvf;
    copy.stride = shape.stride;
    copy.vertexCount = shape.vertexCount;
    copy.vertices = shape.vertices;
    copy.indices = shape.indices;
    copy.attributeRanges = shape.attributeRanges;
    copy.boundingSphere = shape.boundingSphere;
    copy.boxMin = shape.boxMin;
    copy.boxMax = shape.boxMax;
    std::unique_ptr<CQOD> record = MakeRecord(copy);
    if (!record)
        return nullptr;
    record->libraryMesh = true;
    record->builtinShape = true;
    record->fixedShader = record->vertexShader = 0;
    meshList_.push_back(std::move(record));
    return meshList_.back().get();
}

CQOD* CQODManager::GetSphere() {
    if (sphere_ == nullptr) {
        QodMesh shape;
        CreateDefaultSphereMesh(shape);
        sphere_ = MakeShape(shape);
    }
    return sphere_;
}

CQOD* CQODManager::GetCylinder() {
    if (cylinder_ == nullptr) {
        QodMesh shape;
        CreateDefaultCylinderMesh(shape);
        cylinder_ = MakeShape(shape);
    }
    return cylinder_;
}

} // namespace mesh
