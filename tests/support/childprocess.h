#pragma once
// Another program started by a test (a second copy of the game, or of the test program itself): its standard
// output and error are read through a pipe as they come, so the test can wait for a line and read the whole
// output afterwards.
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // Starts `program` with `args` after its name and exactly the environment `env` ("NAME=value" entries), in
    // `folder` (empty: this process's folder, which stays this process's own either way).
    ChildProcess(const std::string& program, const std::vector<std::string>& args, std::vector<std::string> env,
                 const std::string& folder = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ != 0; }
    // Waits until the output holds the text; false when the program ended or the time ran out first.
    bool WaitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60));
    bool Says(const std::string& text);
    std::string Output();
    // Waits for the program to end by itself, at most `limit`; its exit code, or -1 when it had to be stopped or
    // did not exit normally.
    int Wait(std::chrono::milliseconds limit);
    // Ends the program as a window manager asks (SIGTERM) if it still runs, and kills it when it has not ended
    // 10 seconds later, so that a program that does not listen never holds the test; its exit code, or -1.
    int Stop();
    // Sends the signal to the program while it runs; false when it has ended.
    bool Signal(int signal);

private:
    int Reap(int status);

    pid_t pid_ = 0;
    int fd_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string output_;
    bool ended_ = false;
    int exitCode_ = -1;
};

// The environment of a copy of the game run headless (no window, sound, input or video) with its home and runtime
// folder made as `home` and `runtime` under `folder`.
std::vector<std::string> HeadlessGameEnvironment(const std::string& folder);

// This process's environment ("NAME=value" entries) without the entries whose names are listed.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names);

} // namespace testsupport
