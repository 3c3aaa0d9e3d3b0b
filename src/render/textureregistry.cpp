/*
 * Holds the renderer's textures in a table whose positions are the indices handed to callers, with
 * position 0 kept empty to mean no texture. Loading looks a lower-cased name up first, then reads
 * the file under the current search path and stores the result in the first free slot; unloading
 * empties a slot without moving the others, so held indices stay good until Clear. Textures are
 * taken off the device's stages before they are destroyed. Changes made while the running origin
 * is OtherMachine are preceded by a snapshot, which PutBack later uses to undo them. A separate
 * list of animation slots is advanced by frame time.
 */
#include "render/textureregistry.h"

#include <algorithm>

#include "app/configinfo.h"
#include "app/constants.h"
#include "core/lastingchanges.h"
#include "core/log.h"
#include "core/tclobjref.h"
#include "files/filemgr.h"
#include "math/periodic.h"
#include "platform/common/asciistring.h"
#include "platform/common/bytereader.h"
#include "platform/gfx/ddsreader.h"
#include "platform/gfx/imageloader.h"
#include "render/keptstate.h"
#include "render/renderdevice.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

// The cube-map bit (0x200) of a DDS header's second caps word plus its six face bits (0x400 to
// 0x8000). It is compared for equality, so a file with some faces missing is not taken for a cube.
constexpr uint32_t CubeAllFaces = 0xFE00;
// Both sides must be above this before a texture is shrunk. The smallest side that qualifies, 33,
// still gives 4 at the largest shift of 3, so a side never reaches 0.
constexpr uint32_t ShrinkMinimumSide = 32;
// Has static lifetime because GetTextureName returns a reference to it.
const std::string NoName;

// Reads a whole file through the file manager. Opened is set when the name was found, whether or not the read
// then succeeded.
bool ReadTextureFile(const std::string& name, std::string& out, bool& opened) {
    opened = false;
    files::CFileManager* fm = files::GetFileManager();
    if (fm == nullptr)
        return false;
    files::FileHandle handle = fm->Open(name);
    if (!handle.IsOpen())
        return false;
    opened = true;
    out.resize(fm->GetFileSize(handle));
    // An empty file counts as read without a call to Read; the decoder then has to refuse it.
    bool ok = out.empty() || fm->Read(handle, out.data(), static_cast<uint32_t>(out.size()));
    fm->Close(handle);
    return ok;
}

} // namespace

CTextureRegistry::CTextureRegistry(RenderCore& core) : core_(core) {
    // Slot 0 is a placeholder, which is why the searches below start at 1.
    textures_.emplace_back();
}

// A slot is free when it holds no texture. The table's size as the answer means there is none, and
// RegisterTexture then grows the table by one.
size_t CTextureRegistry::FreeTextureSlot() const {
    for (size_t i = 1; i < textures_.size(); ++i)
        if (!textures_[i].texture)
            return i;
    return textures_.size();
}

int CTextureRegistry::RegisterTexture(size_t slot, std::unique_ptr<gfx::Texture> texture, const std::string& name,
                                      int path) {
    // The snapshot must come before the table grows, since it records the table's length. The name
    // is noted with the slot so that PutBack can tell whether the slot has been given to something
    // else since.
    if (core::RunningOrigin() == core::Origin::OtherMachine) {
        KeepAsFound();
        foreignTextures_.emplace_back(slot, name);
    }
    // Growing may move the entries, so no reference to a TextureEntry may be held across this
    // call.
    if (slot >= textures_.size())
        textures_.resize(slot + 1);
    textures_[slot] = TextureEntry{std::move(texture), name, path};
    return static_cast<int>(slot);
}

void CTextureRegistry::KeepAsFound() {
    // Asked first: the names are copied only for the first change.
    if (!core::KeepsAsFound("the texture registry"))
        return;
    // A count is enough for the search paths, because between two clears they are only appended
    // to. The clear counter tells PutBack whether the recorded lengths still mean anything.
    KeepDeviceState("the texture registry",
                    Found{clears_, textures_.size(), currentPath_, searchPaths_.size(), noShrinkNames_},
                    [](CRenderDevice& device, const Found& found) { device.Textures().PutBack(found); });
}

void CTextureRegistry::PutBack(const Found& found) {
    // Done before the check on clears, because Clear leaves this list alone.
    noShrinkNames_ = found.noShrinkNames;
    std::vector<std::pair<size_t, std::string>> loaded;
    // Swapped out before the early return below, so the notes do not linger for a later snapshot.
    loaded.swap(foreignTextures_);
    // Emptied since: nothing such code loaded or added is left.
    if (found.clears != clears_)
        return;
    // A slot that was emptied or now carries another name is no longer the noted texture and is
    // left alone.
    for (const auto& [slot, name] : loaded)
        if (slot < textures_.size() && textures_[slot].texture && textures_[slot].name == name)
            UnloadTexture(static_cast<int>(slot));
    // The registry is as long as it was, unless this machine's own scripts loaded past that meanwhile.
    while (textures_.size() > std::max<size_t>(found.slots, 1) && !textures_.back().texture &&
           textures_.back().name.empty())
        textures_.pop_back();
    // The search paths such code added go, but for one a texture loaded meanwhile by this machine's own scripts still
    // names.
    size_t keep = found.searchPaths;
    // Entries refer to paths by position, so paths can go only from the end. With 2 paths recorded
    // and a remaining texture that names path 3, keep becomes 4 and path 2 stays as well. Textures
    // without a file have path -1 and do not count.
    for (const TextureEntry& entry : textures_)
        if (entry.texture && entry.path >= 0)
            keep = std::max(keep, static_cast<size_t>(entry.path) + 1);
    if (keep < searchPaths_.size())
        searchPaths_.resize(keep);
    if (found.currentPath >= 0 && static_cast<size_t>(found.currentPath) < searchPaths_.size())
        currentPath_ = found.currentPath;
}

// Clears just the stages that hold this texture, so a destroyed texture is not left bound. It
// looks at every stage up to MaxStages, also those above the device's reported limit, which
// UnbindStages skips.
void CTextureRegistry::UnbindTexture(const gfx::Texture* texture) {
    if (!core_.Live() || texture == nullptr)
        return;
    for (uint32_t stage = 0; stage < gfx::MaxStages; ++stage)
        if (core_.gfx->GetTexture(stage) == texture)
            core_.gfx->SetTexture(stage, nullptr);
}

// Does not ask whether the device is live; UnloadTexture and Clear do so before calling.
void CTextureRegistry::UnbindStages() {
    for (uint32_t stage = 0; stage < core_.caps.maxSimultaneousTextures && stage < gfx::MaxStages; ++stage)
        core_.gfx->SetTexture(stage, nullptr);
}

bool CTextureRegistry::LoadTextureFile(const std::string& lowerName, int path, std::unique_ptr<gfx::Texture>& out) {
    const core::ResourceLoad loading; // a level's resource: its load's own limit counts it
    out.reset();
    // An unknown path index falls back to no prefix. The prefix is joined to the name without a
    // separator, so a search path must bring its own.
    const std::string& prefix =
        path >= 0 && static_cast<size_t>(path) < searchPaths_.size() ? searchPaths_[static_cast<size_t>(path)] : NoName;
    // The first extension whose file opens decides the result. If that file cannot be read or
    // decoded the load fails, and later extensions are not tried.
    for (int ext = 0; ext < static_cast<int>(app::TextureExtensions.size()); ++ext) {
        const std::string extension(app::TextureExtensions[static_cast<size_t>(ext)]);
        std::string file;
        bool opened = false;
        bool read = ReadTextureFile(prefix + lowerName + "." + extension, file, opened);
        if (!opened)
            continue;
        std::string error;
        bool created = false;
        if (read && core_.Live()) {
            gfx::TextureLoadParams params;
            params.format = GetTextureFormat(ext);
            params.pool = gfx::Pool::Managed;
            params.filter = params.mipFilter = gfx::ImageFilter::Box;
            bool cube = false;
            if (ext == 0 && file.size() >= gfx::DdsHeaderSize) {
                // The header's mip-map count and its second caps word, read as they are.
                platform::ByteReader header(file);
                uint32_t caps2 = 0;
                // Offsets count from the start of the file, including the four magic bytes. The
                // size check above makes sure both words are there.
                header.Seek(28);
                header.U32(params.levels);
                header.Seek(112);
                header.U32(caps2);
                cube = caps2 == CubeAllFaces;
            }
            if (cube) {
                params.levels = 0;
                created = gfx::CreateCubeTextureFromMemory(*core_.gfx, file.data(), file.size(), params, out, error);
                if (!created) {
                    core_.errorText = "CRenderDevice::LoadTexture() D3DXCreateCubeTextureFromFileInMemoryEx() failed!";
                }
            } else {
                // A DDS too short for its header cannot be decoded; the loader refuses it below.
                const int shrink = GetTextureShrink();
                // Names in the list are lower-cased by AddNoShrink, so they compare directly with
                // lowerName.
                if (shrink != 0 &&
                    std::find(noShrinkNames_.begin(), noShrinkNames_.end(), lowerName) == noShrinkNames_.end()) {
                    gfx::ImageInfo info;
                    if (gfx::GetImageInfoFromMemory(file.data(), file.size(), info, error) &&
                        info.width > ShrinkMinimumSide && info.height > ShrinkMinimumSide) {
                        // With a shrink of 2, a 256 x 128 image becomes 64 x 32, while a 512 x 32
                        // one keeps its size because its height is not above 32. If the image's
                        // info cannot be read, no size is set and the decoder below reports the
                        // failure.
                        params.width = info.width >> shrink;
                        params.height = info.height >> shrink;
                    }
                }
                created = gfx::CreateTextureFromMemory(*core_.gfx, file.data(), file.size(), params, out, error);
                if (!created) {
                    core_.errorText = "CRenderDevice::LoadTexture() D3DXCreateTextureFromFileInMemoryEx() failed!";
                }
            }
        } else {
            core_.errorText = "CRenderDevice::LoadTexture() D3DXCreateTextureFromFileInMemoryEx() failed!";
        }
        if (!created) {
            core::LogPrintf(core::LogLevel::Error, "%s (%s%s.%s: %s)", core_.errorText.c_str(), prefix.c_str(),
                            lowerName.c_str(), extension.c_str(), error.c_str());
            out.reset();
        }
        return created;
    }
    // Reached when no extension's file could be opened. Unlike a failed read or decode, this is
    // not logged here and shows just in the error text.
    core_.errorText = "CRenderDevice::LoadTexture() Could not open " + lowerName + "!";
    return false;
}

int CTextureRegistry::LoadTexture(const std::string& name) {
    if (name.empty())
        return -1;
    const std::string lower = platform::AsciiLowered(name);
    // The lookup goes by name alone: a texture loaded earlier from another search path is returned
    // even though the current path differs.
    if (int index = GetTextureIndex(lower); index > 0)
        return index;
    // Loading the file registers nothing, so the slot chosen here is still free afterwards, and a
    // failed load leaves the table as it was.
    const size_t slot = FreeTextureSlot();
    std::unique_ptr<gfx::Texture> texture;
    if (!LoadTextureFile(lower, currentPath_, texture))
        return -1;
    return RegisterTexture(slot, std::move(texture), lower, currentPath_);
}

int CTextureRegistry::GetTextureIndex(const std::string& name) const {
    if (name.empty())
        return -1;
    const std::string lower = platform::AsciiLowered(name);
    for (size_t i = 1; i < textures_.size(); ++i)
        if (textures_[i].name == lower)
            return static_cast<int>(i);
    return -1;
}

void CTextureRegistry::SetTexture(int index, int stage) {
    if (!core_.IsReady() || stage < 0 || stage >= gfx::MaxStages)
        return;
    // An invalid index, or 0, gives null and so clears the stage; the shadow blur uses this to
    // release its source.
    gfx::Texture* texture = IsValidTextureIndex(index) ? textures_[static_cast<size_t>(index)].texture.get() : nullptr;
    if (core_.gfx->GetTexture(static_cast<uint32_t>(stage)) != texture)
        core_.gfx->SetTexture(static_cast<uint32_t>(stage), texture);
}

bool CTextureRegistry::GetTextureSize(int index, uint32_t& width, uint32_t& height) const {
    // Zeroed first, so a failed call leaves 0 x 0 and not the caller's old values. Cube maps are
    // refused too.
    width = height = 0;
    const gfx::Texture* texture = GetTextureObject(index);
    if (texture == nullptr || texture->IsCube())
        return false;
    width = texture->Width();
    height = texture->Height();
    return true;
}

gfx::Texture* CTextureRegistry::GetTextureObject(int index) const {
    return IsValidTextureIndex(index) ? textures_[static_cast<size_t>(index)].texture.get() : nullptr;
}

const std::string& CTextureRegistry::GetTextureName(int index) const {
    return IsValidTextureIndex(index) ? textures_[static_cast<size_t>(index)].name : NoName;
}

// An invalid index gives 0, which is also the first path's position, so the result does not tell
// whether the index was good. Video and memory textures give -1.
int CTextureRegistry::GetTextureSearchPath(int index) const {
    return IsValidTextureIndex(index) ? textures_[static_cast<size_t>(index)].path : 0;
}

void CTextureRegistry::UnloadTexture(int index) {
    if (index < 1 || !IsValidTextureIndex(index))
        return;
    // Clears the bindings of other textures as well, so callers have to set their stages again
    // before drawing.
    if (core_.Live())
        UnbindStages();
    TextureEntry& entry = textures_[static_cast<size_t>(index)];
    UnbindTexture(entry.texture.get());
    // Drops the texture and its name together: the slot becomes free for FreeTextureSlot and the
    // old name is no longer found.
    entry = TextureEntry{};
}

bool CTextureRegistry::ReloadTexture(int index) {
    if (!IsValidTextureIndex(index) || index < 1)
        return true;
    TextureEntry& entry = textures_[static_cast<size_t>(index)];
    // Empty slots and textures that did not come from a file (path -1) have nothing to reload
    // from.
    if (entry.name.empty() || entry.path < 0)
        return true;
    // The new texture is made before the old one goes, so a failed reload leaves the slot as it was and no
    // holder's index ever moves.
    std::unique_ptr<gfx::Texture> texture;
    const std::string name = entry.name;
    // Uses the path stored with the entry, not the current one, so the file is looked for where it
    // was first found.
    if (!LoadTextureFile(name, entry.path, texture)) {
        core_.errorText = "CRenderDevice::ReloadTexture() Reloading " + name + " failed!";
        return true;
    }
    // The new texture is not bound in its place: a stage that held the old one stays empty until
    // SetTexture is called again.
    UnbindTexture(entry.texture.get());
    entry.texture = std::move(texture);
    return true;
}

void CTextureRegistry::ReloadTextures() {
    for (int i = 1; i < GetTextureCount(); ++i)
        ReloadTexture(i);
}

void CTextureRegistry::Clear() {
    // Tells a later PutBack that the lengths and slots in its snapshot belong to a table that is
    // gone.
    ++clears_;
    foreignTextures_.clear();
    // One empty path remains, so currentPath_ 0 is a valid position again.
    searchPaths_.assign(1, std::string());
    currentPath_ = 0;
    if (core_.Live()) {
        UnbindStages();
        for (const TextureEntry& entry : textures_)
            UnbindTexture(entry.texture.get());
    }
    // Every index held outside is void from here on, and may later name a different texture.
    textures_.clear();
    textures_.emplace_back();
}

void CTextureRegistry::SetTexturePath(const std::string& path) {
    if (core::RunningOrigin() == core::Origin::OtherMachine)
        KeepAsFound();
    const std::string lower = platform::AsciiLowered(path);
    // A known path keeps its position, because loaded textures refer to it by number; for the same
    // reason a new one is appended and not inserted.
    for (size_t i = 0; i < searchPaths_.size(); ++i) {
        if (searchPaths_[i] == lower) {
            currentPath_ = static_cast<int>(i);
            return;
        }
    }
    searchPaths_.push_back(lower);
    currentPath_ = static_cast<int>(searchPaths_.size()) - 1;
}

void CTextureRegistry::AddNoShrink(const std::string& name) {
    if (core::RunningOrigin() == core::Origin::OtherMachine)
        KeepAsFound();
    // Has no effect on a texture already loaded until it is reloaded.
    const std::string lower = platform::AsciiLowered(name);
    if (std::find(noShrinkNames_.begin(), noShrinkNames_.end(), lower) == noShrinkNames_.end())
        noShrinkNames_.push_back(lower);
}

bool CTextureRegistry::SetTextureResolution(int code) {
    // Takes any code; one other than 0, 1 or 2 makes GetTextureFormat answer Unknown. Textures
    // already loaded keep their format until reloaded.
    textureResolution_ = code;
    return true;
}

gfx::Format CTextureRegistry::GetTextureFormat(int extensionIndex) const {
    // Files with an alpha channel ("tga", "png") keep it; the others get the cheapest opaque format.
    const bool alpha = extensionIndex == 1 || extensionIndex == 3;
    switch (extensionIndex) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        // Code 0 picks 16-bit formats, 1 picks 32-bit ones and 2 compressed ones. With code 2,
        // extension index 3 gets Dxt5 for its alpha and index 4 gets Dxt1.
        switch (textureResolution_) {
        case 0:
            return alpha ? gfx::Format::A4R4G4B4 : gfx::Format::R5G6B5;
        case 1:
            return alpha ? gfx::Format::A8R8G8B8 : gfx::Format::X8R8G8B8;
        case 2:
            return alpha ? gfx::Format::Dxt5 : gfx::Format::Dxt1;
        default:
            return gfx::Format::Unknown;
        }
    default:
        return gfx::Format::Unknown;
    }
}

int CTextureRegistry::GetTextureShrink() const {
    app::CConfigInfo* config = app::GetConfigInfo();
    const int shrink = config ? config->GetInt(app::CFG_GFX_TEXSHRINK) : 0;
    // The result is used as a shift count, so a negative setting must not get through; 3 divides
    // each side by 8.
    return std::clamp(shrink, 0, 3);
}

int CTextureRegistry::CreateVideoTexture(const std::string& name, uint32_t width, uint32_t height) {
    if (name.empty())
        return -1;
    const std::string lower = platform::AsciiLowered(name);
    // An existing texture of that name is returned as it is, even if its size differs from the one
    // asked for.
    if (int index = GetTextureIndex(lower); index > 0)
        return index;
    const size_t slot = FreeTextureSlot();
    std::unique_ptr<gfx::Texture> texture;
    if (!core_.Live() ||
        !core_.gfx->CreateTexture(width, height, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed, texture)) {
        core_.errorText = "CRenderDevice::CreateVideoTexture() CreateTexture() failed!";
        return -1;
    }
    // Path -1 marks it as having no file, so ReloadTexture passes it by.
    return RegisterTexture(slot, std::move(texture), lower, -1);
}

// The name is stored as given, while GetTextureIndex searches in lower case, so it has to be
// passed in lower case to be found again.
int CTextureRegistry::AddMemoryTexture(std::unique_ptr<gfx::Texture> texture, const std::string& name) {
    return RegisterTexture(FreeTextureSlot(), std::move(texture), name, -1);
}

int CTextureRegistry::AddTextureAnimSlot() {
    // Each slot is allocated on its own, so pointers from GetTextureAnimSlot survive the list
    // growing; they end with ClearTextureAnimSlots.
    animSlots_.push_back(std::make_unique<TextureAnimSlot>());
    return static_cast<int>(animSlots_.size()) - 1;
}

TextureAnimSlot* CTextureRegistry::GetTextureAnimSlot(int index) {
    if (index < 0 || static_cast<size_t>(index) >= animSlots_.size())
        return nullptr;
    return animSlots_[static_cast<size_t>(index)].get();
}

const TextureAnimSlot* CTextureRegistry::GetTextureAnimSlot(int index) const {
    // The cast is harmless because the other overload changes nothing, and the result becomes
    // const again on return.
    return const_cast<CTextureRegistry*>(this)->GetTextureAnimSlot(index);
}

void CTextureRegistry::ClearTextureAnimSlots() {
    animSlots_.clear();
}

void CTextureRegistry::AdvanceAnimations(float frameTime) {
    for (auto& slot : animSlots_) {
        // Whole periods are taken off so the time stays below the period: with period 2, time 1.9
        // and a frame of 0.3, 2.2 becomes 0.2. Slots with no positive period are skipped, as
        // subtracting 0 would never bring the time down.
        if (slot->period > 0)
            slot->time = math::SubtractWhileAtOrAbove(slot->time + frameTime, slot->period, slot->period).value;
    }
}

} // namespace render
