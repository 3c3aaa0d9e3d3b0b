/*
 * Runs a program and gathers its standard output and error through one pipe. A reader thread
 * appends to output_ under mutex_ and notifies changed_, on which WaitFor and Wait sleep; ended_
 * marks the end of the pipe. Wait and Stop both finish in Reap, which clears pid_ and stores the
 * exit code that later calls return. pid_ and exitCode_ are not under the mutex, so the calls that
 * use them belong to one thread.
 */
#include "support/childprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace testsupport {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string> env, const std::string& folder) {
    int output[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made below on
    // descriptors 1 and 2 stay open there. When no pipe can be made, pid_ stays 0 and Started() is
    // false.
    if (::pipe2(output, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    // The child changes folder itself: a game run by the test in this process must keep its own.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> argStorage = {program};
    argStorage.insert(argStorage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into argStorage, so they are taken only once it is full: growing it could
    // move the strings.
    for (std::string& a : argStorage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent's write end is closed next, whether or not the start worked. Left open, it would
    // keep the reader from ever seeing the end of the pipe.
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (spawned != 0) {
        pid_ = 0;
        ::close(output[0]);
        return;
    }
    // Set before the thread starts, because the reader uses it without the lock.
    fd_ = output[0];
    reader_ = std::thread([this] {
        char buffer[4096];
        ssize_t got;
        // An interrupted read gives -1, which std::max turns into an append of 0 bytes before the
        // loop reads again.
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            std::lock_guard lock(mutex_);
            output_.append(buffer, static_cast<size_t>(std::max<ssize_t>(got, 0)));
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    });
}

ChildProcess::~ChildProcess() {
    Stop();
}

bool ChildProcess::WaitFor(const std::string& text, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return output_.find(text) != std::string::npos || ended_; });
    // Searched again because the wait also returns on a timeout or at the end of the output.
    return output_.find(text) != std::string::npos;
}

bool ChildProcess::Says(const std::string& text) {
    std::lock_guard lock(mutex_);
    return output_.find(text) != std::string::npos;
}

std::string ChildProcess::Output() {
    std::lock_guard lock(mutex_);
    return output_;
}

// Takes a status already collected by waitpid. The reader is joined before fd_ is closed, as it
// still reads from it, and output_ is complete after the join. A program that exits with 3 gives
// 3; one ended by a signal gives -1.
int ChildProcess::Reap(int status) {
    pid_ = 0;
    if (reader_.joinable()) {
        reader_.join();
        ::close(fd_);
    }
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode_;
}

int ChildProcess::Wait(std::chrono::milliseconds limit) {
    if (pid_ == 0)
        return exitCode_;
    bool ended;
    {
        // The lock lives only in this block: Stop locks the same mutex, and the reader needs it to
        // finish before Reap can join it.
        std::unique_lock lock(mutex_);
        ended = changed_.wait_for(lock, limit, [&] { return ended_; });
    }
    if (!ended) {
        Stop();
        // Replaces the code Stop stored, so a program that exits with 0 on SIGTERM still counts as
        // timed out.
        exitCode_ = -1;
        return exitCode_;
    }
    // The output ends as the program exits: its exit status follows at once.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return Reap(status);
}

int ChildProcess::Stop() {
    if (pid_ == 0)
        return exitCode_;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR))
            break;
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return ended_; });
    }
    return Reap(status);
}

bool ChildProcess::Signal(int signal) {
    // The check for 0 matters: kill with pid 0 would signal this process's whole group, the test
    // included.
    return pid_ != 0 && ::kill(pid_, signal) == 0;
}

std::vector<std::string> HeadlessGameEnvironment(const std::string& folder) {
    std::filesystem::create_directories(std::filesystem::path(folder) / "home");
    std::filesystem::create_directories(std::filesystem::path(folder) / "runtime");
    // This is the whole environment when given to ChildProcess; nothing is inherited, not even
    // PATH.
    return {"HOME=" + folder + "/home",
            "XDG_RUNTIME_DIR=" + folder + "/runtime",
            "VARNO_GFX=null",
            "VARNO_AUDIO=null",
            "VARNO_INPUT=null",
            "VARNO_VIDEO=null",
            "SDL_VIDEODRIVER=offscreen",
            "ASAN_OPTIONS=detect_leaks=0"};
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const bool dropped = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            // The name must be followed by '=': "HOME" drops "HOME=/x" but keeps "HOMEPAGE=y". The
            // size test keeps the index inside the entry.
            return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
        });
        if (!dropped)
            env.emplace_back(entry);
    }
    return env;
}

} // namespace testsupport
