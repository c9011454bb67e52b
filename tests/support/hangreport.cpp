// CTest stops a suite that runs past its limit without a word about where it
// stood. With GALVORIN_HANG_REPORT_AFTER=S, a suite still running S seconds
// after it started prints which test it is in and every thread's stack, and
// ends, so that a hang seen once on a busy machine can be read, not rerun.
// Linked into every suite as an object of its own: it needs no call.
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The exit status of a suite stopped here, as timeout(1) uses.
constexpr int HungStatus = 124;

void printStacks()
{
    const std::string pid = std::to_string(getpid());
    const char *argv[] = {"gdb", "--nx", "--batch", "-p", pid.c_str(), "-ex", "thread apply all bt", nullptr};
    pid_t gdb = -1;
    if (posix_spawnp(&gdb, "gdb", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
        std::fputs("hang report: gdb is not there (scripts/deps.sh test installs it); no stacks\n", stderr);
        return;
    }
    int status = 0;
    waitpid(gdb, &status, 0);
}

class HangReport {
public:
    HangReport()
    {
        const char *after = std::getenv("GALVORIN_HANG_REPORT_AFTER");
        const int seconds = after ? std::atoi(after) : 0;
        if (seconds <= 0)
            return;
        // Where attaching is kept to a process's ancestors, gdb started from
        // here still may.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
        watch_ = std::thread([this, seconds] {
            std::unique_lock lock(mutex_);
            if (ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; }))
                return;
            const char *function = QTest::currentTestFunction();
            const char *row = QTest::currentDataTag();
            std::fprintf(stderr, "hang report: still running after %d s, in %s(%s); every thread's stack follows\n",
                         seconds, function ? function : "no test function", row ? row : "");
            std::fflush(stdout);
            std::fflush(stderr);
            printStacks();
            std::fputs("hang report: stopped\n", stderr);
            _exit(HungStatus);
        });
    }

    ~HangReport()
    {
        if (!watch_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watch_.join();
    }

    HangReport(const HangReport &) = delete;
    HangReport &operator=(const HangReport &) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watch_;
};

const HangReport report;

} // namespace
