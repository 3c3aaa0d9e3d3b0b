#pragma once
// A kernel per test (object manager, every class, root, "/sys/memmgr", "/sys/interp") with script files served
// from memory, so tests never touch the disk.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/interfaces.h"
#include "core/kernel.h"
#include "core/log.h"
#include "core/scriptsource.h"
#include "core/tclmanager.h"

namespace testsupport {

class MemoryScripts final : public core::IScriptFileSource {
public:
    std::map<std::string, std::string> files;
    std::map<std::string, int> reads;
    // Files that stand for this machine's own (its folders); every other one stands for an entry of the open pack.
    std::set<std::string> ownFiles;

    bool InOpenPack(std::string_view name) override {
        return files.contains(std::string(name)) && !ownFiles.contains(std::string(name));
    }

    bool ReadScriptFile(std::string_view name, std::string& text) override {
        auto it = files.find(std::string(name));
        if (it == files.end())
            return false;
        ++reads[it->first];
        text = it->second.substr(0, it->second.find('\0'));
        return true;
    }
    bool ReadScriptHead(std::string_view name, size_t limit, std::string& text) override {
        auto it = files.find(std::string(name));
        if (it == files.end())
            return false;
        ++reads[it->first];
        text = it->second.substr(0, limit);
        return true;
    }
};

// A level as the kernel's tests play one: each tree below the root but "/sys" ends with it, as a level's trees do,
// so code from another machine may change what is in them (core::BelongsToLevel).
class RootTreesLevel final : public core::ILevelExtent {
public:
    bool EndsWithLevel(const core::CBase& object) const override {
        const core::CBase* parent = object.GetParent();
        return parent != nullptr && parent->GetParent() == nullptr && object.GetName() != "sys";
    }
};

class KernelTest : public ::testing::Test {
protected:
    void SetUp() override {
        kernel = std::make_unique<core::Kernel>();
        ASSERT_TRUE(kernel->Ok()) << kernel->Error();
    }
    void TearDown() override { kernel.reset(); }

    // Evaluates and expects success; returns the result.
    std::string Ok(const std::string& script) {
        std::string result;
        EXPECT_TRUE(kernel->Eval(script, &result)) << script << "\n-> " << result;
        return result;
    }
    // Evaluates and expects failure; returns the error text (the message, without Tcl's trace).
    std::string Err(const std::string& script) {
        std::string result;
        EXPECT_FALSE(kernel->Eval(script, &result)) << script << "\n-> " << result;
        return result.substr(0, result.find("\n    while executing"));
    }

    // The same for a script of a level that came from another machine (its pack's code): the interpreter runs such a
    // level from now on.
    std::string LevelOk(const std::string& script) {
        std::string result;
        kernel->Tcl().SetLevelOrigin(core::Origin::OtherMachine);
        EXPECT_TRUE(kernel->EvalAs(core::Origin::OtherMachine, script, &result)) << script << "\n-> " << result;
        return result;
    }
    std::string LevelErr(const std::string& script) {
        std::string result;
        kernel->Tcl().SetLevelOrigin(core::Origin::OtherMachine);
        EXPECT_FALSE(kernel->EvalAs(core::Origin::OtherMachine, script, &result)) << script << "\n-> " << result;
        return result.substr(0, result.find("\n    while executing"));
    }

    core::CObjManager& objects() { return kernel->Objects(); }

    MemoryScripts scripts;
    core::ServiceAttachment<core::IScriptFileSource> scriptsAttached{core::scriptFileSourceSlot, &scripts};
    std::unique_ptr<core::Kernel> kernel;
};

// A kernel whose log lines the test reads back.
class LoggedKernelTest : public KernelTest {
protected:
    void TearDown() override {
        core::RemoveLogSink(sink);
        KernelTest::TearDown();
    }
    core::CTclManager& tcl() { return kernel->Tcl(); }
    // Log lines that contain the text.
    int Logged(const std::string& text) const {
        int n = 0;
        for (const std::string& line : log)
            n += line.find(text) != std::string::npos;
        return n;
    }

    std::vector<std::string> log;
    int sink = core::AddLogSink([this](core::LogLevel, std::string_view text) { log.emplace_back(text); });
};

} // namespace testsupport
