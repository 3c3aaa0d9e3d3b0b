#pragma once
// A kernel with the render device (null graphics, 800 x 600), the input manager (null input back end), the menu
// classes and a menu manager "/sys/menumgr2" whose clock is the fake clock. Scripts log events into the Tcl list
// ::log through Event().
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/classes.h"
#include "media/inputmgr.h"
#include "media/services.h"
#include "platform/input/nullinputbackend.h"
#include "platform/input/scancodes.h"
#include "render/renderfixture.h"
#include "support/fakeclock.h"
#include "ui/classes.h"
#include "ui/menuelement.h"
#include "ui/menumgr2.h"
#include "ui/services.h"

namespace testsupport {

class MenuTest : public RenderDeviceTest {
protected:
    void SetUp() override {
        media::InstallMediaClasses();
        ui::InstallUiClasses();
        RenderDeviceTest::SetUp();
        Create(800, 600);
        Ok("create cinputmgr /sys/inputmgr");
        input = media::GetInputMgr();
        auto null = std::make_unique<platform::input::NullInputBackend>();
        backend = null.get();
        ASSERT_TRUE(input->InitWith(std::move(null)));
        Ok("create cmenumgr2 /sys/menumgr2");
        menu = ui::GetMenuMgr();
        ASSERT_NE(menu, nullptr);
        Ok("set ::log {}");
    }

    template <class T = ui::CMenuElement>
    T* Make(const std::string& cls, const std::string& path, float x, float y, float w, float h) {
        Ok("create " + cls + " " + path);
        Ok(path + ".setpos " + std::to_string(x) + " " + std::to_string(y));
        Ok(path + ".setsize " + std::to_string(w) + " " + std::to_string(h));
        return static_cast<T*>(objects().Lookup(path));
    }
    // The element logs "<tag> <event>" into ::log when the event fires.
    void Log(const std::string& path, const std::string& event, const std::string& tag = "") {
        Ok(path + ".onevent " + event + " {lappend ::log {" + (tag.empty() ? event : tag + " " + event) + "}}");
    }
    std::string Events() { return Ok("set ::log"); }
    void ClearLog() { Ok("set ::log {}"); }

    // One input step, then one menu frame.
    void Frame(uint64_t ms = 20) {
        clock.Advance(ms);
        input->Update(ms * 0.001f);
        menu->TickFrame();
    }

    FakeClock clock{100000};
    media::CInputMgr* input = nullptr;
    platform::input::NullInputBackend* backend = nullptr;
    ui::CMenuMgr2* menu = nullptr;
};

} // namespace testsupport
