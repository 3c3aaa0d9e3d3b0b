#pragma once
// CTextureRegistry: where textures are loaded by name. Every part of the game knows a texture by its index
// here, 0 meaning none. Index 0 is never used; the registry grows at the end and a freed slot is filled again by
// the next texture made, so an index stays valid for its holder until the texture is unloaded. Names are kept in
// lower case.
//
// LoadTexture finds "<search path><name>.<extension>" through the file manager, trying the extensions of
// app::TextureExtensions in order; the first file that opens decides (one that cannot be decoded fails at once). The
// search paths are prefixes set by SetTexturePath ("menutex/" looks for "menutex/<name>.<ext>"); the current one
// applies to loads and is remembered per texture, so ReloadTexture finds the file again. The resolution setting
// and the shrink setting (CFG_GFX_TEXSHRINK; names on the no-shrink list are exempt) decide the format and size of
// textures loaded afterwards. Textures made in memory (the video player's, the built-in ones) carry search path
// -1 and are never reloaded.
//
// The registry also keeps the texture-animation slots: coordinate scrolls of stage 0 that the render mode applies
// and that advance on frame time.
//
// What code from another machine does here lasts only until the match or the level it ran in ends (keptstate.h): the
// textures it loaded go, and the search paths, the current one and the no-shrink list are as it found them.
//
// The render device owns the one registry (CRenderDevice::Textures()); the
// textures are made on the device's graphics device (RenderCore). Failures leave their message in the device's
// error text. Game thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/gfxdevice.h"
#include "render/rendercore.h"

namespace render {

// Scrolls the coordinates of stage 0: by (uShift, vShift) once per period (seconds; 0 or less: no scrolling);
// time runs in [0, period).
struct TextureAnimSlot {
    float uShift = 0;
    float vShift = 0;
    float period = 0;
    float time = 0;
    // The shift at the current time.
    float Phase() const { return period > 0 ? time / period : 0.0f; }
};

class CTextureRegistry {
public:
    explicit CTextureRegistry(RenderCore& core);
    CTextureRegistry(const CTextureRegistry&) = delete;
    CTextureRegistry& operator=(const CTextureRegistry&) = delete;

    // Returns the index, or -1 with the message in the error text. A name already registered returns its index.
    int LoadTexture(const std::string& name);
    // The index of the registered name (any case), -1 for an empty or unknown name; loads nothing.
    int GetTextureIndex(const std::string& name) const;
    bool IsValidTextureIndex(int index) const { return index >= 0 && static_cast<size_t>(index) < textures_.size(); }
    // The registry's length, entry 0 included.
    int GetTextureCount() const { return static_cast<int>(textures_.size()); }
    // Binds the texture of that index on the stage; 0 (and any index outside the registry) unbinds. Nothing
    // while the device is not ready.
    void SetTexture(int index, int stage);
    // The size of level 0 of a two-dimensional texture; false (both 0) for free slots, cube maps and other indices.
    bool GetTextureSize(int index, uint32_t& width, uint32_t& height) const;
    // Releases the texture of a slot from 1 up (unbinding every stage first); the slot becomes free.
    void UnloadTexture(int index);
    // Loads a texture's file again through the search path it came from, into the same slot: holders keep their
    // index. When the file cannot be loaded the slot keeps its old texture and the message is left in the error
    // text. Textures made in memory are left alone. Always true.
    bool ReloadTexture(int index);
    void ReloadTextures();
    // Search paths back to the single empty one, every stage unbound, every texture released, only entry 0 left.
    void Clear();
    // Makes the (lower-cased) path prefix current, adding it to the search paths when it is new.
    void SetTexturePath(const std::string& path);
    int GetCurrentTexturePath() const { return currentPath_; }
    const std::vector<std::string>& GetTexturePaths() const { return searchPaths_; }
    // A name loaded at full size whatever the detail setting.
    void AddNoShrink(const std::string& name);
    const std::vector<std::string>& GetNoShrinkNames() const { return noShrinkNames_; }
    // 0: 16-bit, 1: 32-bit, 2: compressed; applies to textures loaded afterwards.
    bool SetTextureResolution(int code);
    int GetTextureResolution() const { return textureResolution_; }
    // The format a file of that index in app::TextureExtensions is loaded in at the current resolution; Unknown
    // keeps the file's.
    platform::gfx::Format GetTextureFormat(int extensionIndex) const;
    // CFG_GFX_TEXSHRINK clamped to 0..3: textures larger than 32 both ways are loaded at 1 / 2^shrink of their size.
    int GetTextureShrink() const;
    // A texture of one level in A8R8G8B8 made in memory for the video player, which writes its level 0 every
    // frame (GetTextureObject); never reloaded. A registered name returns its index; -1 on failure.
    int CreateVideoTexture(const std::string& name, uint32_t width, uint32_t height);
    // Registers a texture made in memory under the name (as given) in the first free slot; returns its index.
    int AddMemoryTexture(std::unique_ptr<platform::gfx::Texture> texture, const std::string& name);
    // The graphics texture of a slot, null for free slots and other indices.
    platform::gfx::Texture* GetTextureObject(int index) const;
    // The registered name ("" for a free slot) and the search path it came through (-1: made in memory).
    const std::string& GetTextureName(int index) const;
    int GetTextureSearchPath(int index) const;

    // Texture-animation slots. A slot is known by its index; the records stay where they are while the list
    // grows.
    int AddTextureAnimSlot();
    // Null when the index is not a slot's.
    TextureAnimSlot* GetTextureAnimSlot(int index);
    const TextureAnimSlot* GetTextureAnimSlot(int index) const;
    int GetTextureAnimSlotCount() const { return static_cast<int>(animSlots_.size()); }
    void ClearTextureAnimSlots();
    // Moves every scrolling slot on by the frame time, wrapping within its period.
    void AdvanceAnimations(float frameTime);

    // The registry as code from another machine found it: which emptying it was in (Clear), its length, its current
    // path, how many search paths there were and the no-shrink list.
    struct Found {
        uint64_t clears = 0;
        size_t slots = 1;
        int currentPath = 0;
        size_t searchPaths = 1;
        std::vector<std::string> noShrinkNames;
    };
    // Releases what such code loaded and puts the rest back as it was found.
    void PutBack(const Found& found);

private:
    struct TextureEntry {
        std::unique_ptr<platform::gfx::Texture> texture;
        std::string name;
        int path = 0; // index of the search path that found it; -1: built in memory, no file behind it
    };

    // The slot a new texture goes to: the first free one from 1, else one past the end.
    size_t FreeTextureSlot() const;
    int RegisterTexture(size_t slot, std::unique_ptr<platform::gfx::Texture> texture, const std::string& name,
                        int path);
    // The file search of LoadTexture: false with the message when no file opens or it is refused.
    bool LoadTextureFile(const std::string& lowerName, int path, std::unique_ptr<platform::gfx::Texture>& out);
    // Keeps the registry as it is, before code from another machine first changes it.
    void KeepAsFound();
    // Unbinds the texture from every stage that holds it, before it is released.
    void UnbindTexture(const platform::gfx::Texture* texture);
    // Every stage the device has unbound.
    void UnbindStages();

    RenderCore& core_;
    std::vector<TextureEntry> textures_;
    std::vector<std::string> searchPaths_{std::string()};
    int currentPath_ = 0;
    int textureResolution_ = 2;
    std::vector<std::string> noShrinkNames_;
    std::vector<std::unique_ptr<TextureAnimSlot>> animSlots_;
    uint64_t clears_ = 0;
    // The slots code from another machine filled since the registry was kept, with the names they got.
    std::vector<std::pair<size_t, std::string>> foreignTextures_;
};

} // namespace render
