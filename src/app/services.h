#pragma once
// The app area's process-wide objects, and the slots of the managers above it that the core and the game loop
// call (core/services.h has the rule; app/interfaces.h the interfaces).
#include "core/services.h"

namespace platform {
class WindowSystem;
namespace audio {
class AudioDeviceFactory;
}
} // namespace platform

namespace app {

struct CommandLineSwitches;

class CConfigInfo;
class CConsole;
class CCpuInfoSet;
class IConsoleDevice;
class IMessageBoxPresenter;
class IRenderDevice;
class IInputManager;
class ISoundManager;
class IVideoPlayer;
class IMenuManager;

inline core::ServiceSlot<CConfigInfo> configInfoSlot;
inline core::ServiceSlot<CConsole> consoleSlot;
inline core::ServiceSlot<CCpuInfoSet> cpuInfoSetSlot;

// Held by the application for the whole run (game::RunApplication); empty in a test or a tool that runs none.
// The command-line switches.
inline core::ServiceSlot<const CommandLineSwitches> commandLineSwitchesSlot;
// The window system the message box shows the system's box on while no device draws it.
inline core::ServiceSlot<platform::WindowSystem> windowSystemSlot;
// Makes the sound managers' devices and remembers a missing output for the rest of the run.
inline core::ServiceSlot<platform::audio::AudioDeviceFactory> audioDeviceFactorySlot;

inline platform::WindowSystem* GetWindowSystem() {
    return windowSystemSlot.Get();
}
inline platform::audio::AudioDeviceFactory* GetAudioDeviceFactory() {
    return audioDeviceFactorySlot.Get();
}

inline CConfigInfo* GetConfigInfo() {
    return configInfoSlot.Get();
}
inline CConsole* GetConsole() {
    return consoleSlot.Get();
}
// The processors identified at start-up; null when none were.
inline CCpuInfoSet* GetCpuInfoSet() {
    return cpuInfoSetSlot.Get();
}

// Filled by the render device: the console's drawing, the drawn message box and the device's life.
inline core::ServiceSlot<IConsoleDevice> consoleDeviceSlot;
inline core::ServiceSlot<IMessageBoxPresenter> messageBoxPresenterSlot;
inline core::ServiceSlot<IRenderDevice> renderDeviceSlot;
// Filled by the managers of input, sound, video and menus.
inline core::ServiceSlot<IInputManager> inputManagerSlot;
inline core::ServiceSlot<ISoundManager> soundManagerSlot;
inline core::ServiceSlot<IVideoPlayer> videoPlayerSlot;
inline core::ServiceSlot<IMenuManager> menuManagerSlot;

inline IConsoleDevice* GetConsoleDevice() {
    return consoleDeviceSlot.Get();
}
inline IMessageBoxPresenter* GetMessageBoxPresenter() {
    return messageBoxPresenterSlot.Get();
}
inline IRenderDevice* GetRenderDevice() {
    return renderDeviceSlot.Get();
}
inline IInputManager* GetInputManager() {
    return inputManagerSlot.Get();
}
inline ISoundManager* GetSoundManager() {
    return soundManagerSlot.Get();
}
inline IVideoPlayer* GetVideoPlayer() {
    return videoPlayerSlot.Get();
}
inline IMenuManager* GetMenuManager() {
    return menuManagerSlot.Get();
}

} // namespace app
