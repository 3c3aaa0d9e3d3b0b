#pragma once
// What the engine core and the game loop ask of the managers of later subsystems (render device, input, sound,
// video, network, menu). Each manager class implements its interface and registers itself here from its
// constructor (clearing the entry in its destructor), so the core reaches it without depending on its area.
// An entry is null while its manager does not exist, and callers skip the call then.
//
// Threads: the game thread creates and destroys managers. The window thread calls a few of these operations
// (marked "window thread"); it does so only while holding the environment's window lock, which the setters take
// too, so a manager is never destroyed under a window-thread call. Such operations must not wait for the game
// thread.
#include <cstdint>
#include <mutex>
#include <string>

namespace platform {
class WindowSystem;
}

namespace app {

class IRenderDevice {
public:
    virtual ~IRenderDevice() = default;
    // Creates the device for the window (or re-initialises it with its current mode when width, height and
    // depth are 0). False when the device cannot be made; the device reports its own error.
    virtual bool InitDevice(platform::WindowSystem* window, int width, int height, int bitDepth) = 0;
    virtual bool Clear() = 0;
    virtual bool Present() = 0;
    // The device object and the graphics device both exist.
    virtual bool IsReady() const = 0;
    virtual bool IsWindowed() const = 0;
    // Window thread: the client area has a new size (both above 0).
    virtual bool Resize(int width, int height) = 0;
    virtual void ClearTextureAnimSlots() = 0;
    virtual void ReleaseTextures() = 0;
    virtual void SetAnisotropicFiltering(bool on) = 0;
    virtual void EnableSubtitles(bool on) = 0;
    virtual bool SubtitlesEnabled() const = 0;
    virtual void SetStatisticsDisplay(bool on) = 0;
};

// The input manager's action-mask bits that the core reads.
enum InputAction : uint32_t {
    ActionUp = 0x100,
    ActionDown = 0x200,
    ActionLeft = 0x400,
    ActionRight = 0x800,
    ActionEnter = 0x1000,
    ActionEscape = 0x2000,
    ActionTab = 0x4000,
    ActionSpace = 0x8000,
};

class IInputManager {
public:
    virtual ~IInputManager() = default;
    virtual bool InitInput() = 0;
    // One input step on the game thread; returns 0.
    virtual int Update(float frameTime) = 0;
    // Window thread: set while the application is inactive (nothing is polled then).
    virtual void SetInactive(bool inactive) = 0;
    // Window thread (through the game manager's pause): release and re-take the devices.
    virtual void Acquire() = 0;
    virtual void Unacquire() = 0;
    virtual bool ChangeDevice(const std::string& deviceName) = 0;
    virtual uint32_t CurrentActions() const = 0;
    virtual uint32_t PreviousActions() const = 0;
    // A key's name in the current layout ("none" when it has none).
    virtual std::string KeyName(int inputCode) const = 0;
};

class ISoundManager {
public:
    virtual ~ISoundManager() = default;
    virtual void SetSfxVolume(float volume) = 0;
    virtual void SetMusicVolume(float volume) = 0;
    virtual float SfxVolume() const = 0;
    virtual float MusicVolume() const = 0;
    virtual void SetHeadphones(bool on) = 0;
    virtual bool Headphones() const = 0;
    // Plays one of the built-in system sounds (0 "beep_5_1_l", 1 "sfx_beep_yes", 2 "sfx_beep_no",
    // 3 "sfx_ticker", 4 "sfx_ticker_1", 5 "sfx_msg_2"); the entry index or -1.
    virtual int PlaySystemSound(int index, float volumeOffset, bool loop) = 0;
};

class IVideoPlayer {
public:
    virtual ~IVideoPlayer() = default;
    virtual void SetComSeqVolume(float volume) = 0;
    virtual float ComSeqVolume() const = 0;
    // Window thread (through the quit request): a running cutscene ends.
    virtual void RequestSkip() = 0;
};

// What a client learned from the server's answer to its join request.
struct JoinAnswer {
    std::string levelName;
    std::string gameType;
    uint32_t levelVersion = 0;
    int32_t levelManagerHandle = 0;
    bool autoBalance = false;
    bool jetModeOnly = false;
    bool friendlyFire = false;
    uint8_t maxPlayers = 0;
};

class INetworkManager {
public:
    virtual ~INetworkManager() = default;
    virtual bool IsMultiplayer() const = 0;
    virtual bool IsHost() const = 0;
    virtual void SetPlayerName(const std::string& name) = 0;
    virtual std::string GetPlayerName() const = 0;
    virtual int32_t ShipIndex() const = 0;
    // "DM" 0, "TDM" 1, "LMS" 2.
    virtual void SetGameTypeCode(int32_t code) = 0;
    // The client's join answer; false on the host.
    virtual bool GetJoinAnswer(JoinAnswer& answer) const = 0;
    // The host: the name the server announces.
    virtual void SetServerName(const std::string& name) = 0;
    // The client: the spawn request after loading (ship index, group, player name).
    virtual void SendSpawnRequest(int32_t shipIndex, int32_t group, const std::string& playerName) = 0;
};

class IMenuManager {
public:
    virtual ~IMenuManager() = default;
    // One complete menu frame.
    virtual void Tick() = 0;
};

// The registry. Setters take the window lock, so the window thread never sees a manager being destroyed.
class Environment {
public:
    static IRenderDevice* RenderDevice() { return renderDevice_; }
    static IInputManager* InputManager() { return inputManager_; }
    static ISoundManager* SoundManager() { return soundManager_; }
    static IVideoPlayer* VideoPlayer() { return videoPlayer_; }
    static INetworkManager* NetworkManager() { return networkManager_; }
    static IMenuManager* MenuManager() { return menuManager_; }

    static void SetRenderDevice(IRenderDevice* m) { Set(renderDevice_, m); }
    static void SetInputManager(IInputManager* m) { Set(inputManager_, m); }
    static void SetSoundManager(ISoundManager* m) { Set(soundManager_, m); }
    static void SetVideoPlayer(IVideoPlayer* m) { Set(videoPlayer_, m); }
    static void SetNetworkManager(INetworkManager* m) { Set(networkManager_, m); }
    static void SetMenuManager(IMenuManager* m) { Set(menuManager_, m); }

    // Held by the window thread around every call it makes into a manager.
    static std::recursive_mutex& WindowLock() { return windowLock_; }

private:
    template <class T> static void Set(T*& slot, T* manager) {
        std::lock_guard lock(windowLock_);
        slot = manager;
    }

    static inline IRenderDevice* renderDevice_ = nullptr;
    static inline IInputManager* inputManager_ = nullptr;
    static inline ISoundManager* soundManager_ = nullptr;
    static inline IVideoPlayer* videoPlayer_ = nullptr;
    static inline INetworkManager* networkManager_ = nullptr;
    static inline IMenuManager* menuManager_ = nullptr;
    static inline std::recursive_mutex windowLock_;
};

} // namespace app
