// The bound on a program's end and the signals that ask for it. The deadline's action is the test's own here (the
// program's ends the process; tests/game/quit_test.cpp shows that on the game itself).
#include "platform/os/quitdeadline.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/quitsignals.h"

namespace {

using namespace std::chrono_literals;

// What a callback saw, for the test thread to wait on.
class Calls {
public:
    void Add(int value) {
        {
            std::lock_guard lock(mutex_);
            values_.push_back(value);
        }
        changed_.notify_all();
    }
    // Waits (bounded) until `count` calls have come; their values.
    std::vector<int> WaitFor(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 20s, [&] { return values_.size() >= count; });
        return values_;
    }
    std::vector<int> Now() {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> values_;
};

bool Blocked(int signal) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

TEST(QuitDeadline, RunsItsActionOnceWhenTheProgramHasNotEndedInTime) {
    Calls calls;
    platform::QuitDeadline deadline(20ms, [&] { calls.Add(1); });
    EXPECT_FALSE(deadline.Armed());
    deadline.Arm();
    deadline.Arm(); // a second request does not start the time again, nor a second action
    EXPECT_TRUE(deadline.Armed());
    EXPECT_EQ(calls.WaitFor(1).size(), 1u);
    deadline.Done();
    EXPECT_EQ(calls.Now().size(), 1u);
}

TEST(QuitDeadline, AProgramThatEndsInTimeNeverSeesTheActionAndDoesNotWaitOutTheGrace) {
    Calls calls;
    const auto start = std::chrono::steady_clock::now();
    {
        platform::QuitDeadline deadline(1h, [&] { calls.Add(1); });
        deadline.Arm();
        deadline.Done();
        deadline.Arm(); // a request after the end changes nothing
    }
    {
        platform::QuitDeadline neverAsked(1ms, [&] { calls.Add(2); });
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1min);
    EXPECT_TRUE(calls.Now().empty());
}

TEST(QuitSignals, TermAndIntReachTheCallbackOnItsThreadInsteadOfEndingTheProcess) {
    ASSERT_FALSE(Blocked(SIGTERM));
    Calls calls;
    std::atomic<bool> onOwnThread{true};
    const std::thread::id self = std::this_thread::get_id();
    {
        platform::QuitSignals signals([&](int signal) {
            onOwnThread = onOwnThread && std::this_thread::get_id() != self;
            calls.Add(signal);
        });
        ASSERT_TRUE(signals.Watching());
        // Blocked here and in every thread started from here, so only the watcher takes them.
        EXPECT_TRUE(Blocked(SIGTERM));
        EXPECT_TRUE(Blocked(SIGINT));
        bool blockedInNewThread = false;
        std::thread([&] { blockedInNewThread = Blocked(SIGTERM) && Blocked(SIGINT); }).join();
        EXPECT_TRUE(blockedInNewThread);

        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        ASSERT_EQ(calls.WaitFor(1).size(), 1u);
        ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
        EXPECT_EQ(calls.WaitFor(2), (std::vector<int>{SIGTERM, SIGINT}));
    }
    EXPECT_TRUE(onOwnThread);
    // Stopping the watcher is no request, and the thread has its old mask again.
    EXPECT_EQ(calls.Now().size(), 2u);
    EXPECT_FALSE(Blocked(SIGTERM));
    EXPECT_FALSE(Blocked(SIGINT));
}

} // namespace
