// The hand-over that the GL device relies on: its context is made by a request served on the window thread and
// then drawn with on the game thread, while the window thread goes on pumping events.
#include "platform/os/windowsystem.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// Mesa's driver and LLVM keep allocations for the life of the process (tests/lsan.supp lists them), but they are
// built without frame pointers and unloaded before the leak check, so the fast unwinder stops short of the
// library that the suppressions name. The slow unwinder reaches it.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

namespace {

using platform::WindowEvent;
using platform::WindowEventType;
using platform::WindowSystem;

constexpr unsigned kGlVersion = 0x1F02;
using GetStringFn = const unsigned char* (*)(unsigned);

class GameThreadHandler : public platform::WindowEventHandler {
public:
    void OnWindowEvent(WindowSystem& system, const WindowEvent& event) override {
        if (event.type == WindowEventType::FirstShow)
            game = std::thread([this, &system] { Run(system); });
        if (event.type == WindowEventType::Close)
            system.PostQuit(0);
    }

    void Run(WindowSystem& system) {
        auto* window = static_cast<SDL_Window*>(system.NativeWindowHandle());
        SDL_GLContext context = nullptr;
        created = system.SendRequest([&] {
            context = SDL_GL_CreateContext(window);
            if (!context)
                return false;
            SDL_GL_MakeCurrent(window, nullptr); // free it for the game thread
            return true;
        });
        if (created && SDL_GL_MakeCurrent(window, context) == 0) {
            madeCurrent = true;
            auto getString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
            const unsigned char* v = getString ? getString(kGlVersion) : nullptr;
            version = v ? reinterpret_cast<const char*>(v) : "";
            SDL_GL_SwapWindow(window);
            SDL_GL_MakeCurrent(window, nullptr);
        }
        if (context) {
            system.SendRequest([&] {
                SDL_GL_DeleteContext(context);
                return true;
            });
        }
        system.PostClose();
    }

    std::thread game;
    std::atomic<bool> created{false};
    std::atomic<bool> madeCurrent{false};
    std::string version;
};

TEST(SdlGlWindow, AContextMadeOnTheWindowThreadDrawsOnTheGameThread) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto system = platform::CreateWindowSystem(false);
    platform::MainWindowDesc desc;
    desc.beforeCreate = [] {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    };
    ASSERT_TRUE(system->CreateMainWindow(desc)) << system->LastError();
    EXPECT_TRUE(SDL_GetWindowFlags(static_cast<SDL_Window*>(system->NativeWindowHandle())) & SDL_WINDOW_OPENGL);

    GameThreadHandler handler;
    system->ShowMainWindow();
    EXPECT_EQ(system->RunMessageLoop(handler), 0);
    handler.game.join();

    EXPECT_TRUE(handler.created) << SDL_GetError();
    EXPECT_TRUE(handler.madeCurrent) << SDL_GetError();
    EXPECT_GE(std::atoi(handler.version.c_str()), 3) << handler.version;
}

} // namespace
