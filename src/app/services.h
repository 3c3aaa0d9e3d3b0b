#pragma once
// The app area's process-wide objects, and the slots of the managers above it that the core and the game loop
// call (core/services.h has the rule; app/interfaces.h the interfaces).
#include "core/services.h"

namespace app {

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
