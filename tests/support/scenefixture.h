#pragma once
// A kernel with the world's classes and the test controller class "ctestctrl2", plus one world frame runner.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/kernelfixture.h"
#include "support/sceneframe.h"
#include "support/testcontroller.h"
#include "world/worldclasses.h"

namespace testsupport {

class SceneTest : public KernelTest {
protected:
    void SetUp() override {
        InstallClasses();
        KernelTest::SetUp();
        RegisterTestControllerClass(objects());
        ControllerLog().clear();
    }

    // The classes the kernel registers: the world's; a test may put stand-ins of its own in place after them.
    virtual void InstallClasses() { world::InstallWorldClasses(); }

    // The object made at the path as the class, or null (a failure is reported).
    template <class T = world::CObj> T* Make(const std::string& className, const std::string& path) {
        T* object = dynamic_cast<T*>(objects().CreateByClassName(className, path));
        EXPECT_NE(object, nullptr) << className << " " << path;
        return object;
    }

    template <class T = world::CObj> T* Find(const std::string& path) {
        return dynamic_cast<T*>(objects().Lookup(path));
    }

    // The words of a script's result, as floats.
    std::vector<float> Floats(const std::string& script) {
        std::vector<float> out;
        std::istringstream in(Ok(script));
        float f;
        while (in >> f)
            out.push_back(f);
        return out;
    }

    WorldFrame frame;
};

} // namespace testsupport
