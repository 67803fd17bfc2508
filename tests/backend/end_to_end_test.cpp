// The real thing: a sampler process of this executable in demo mode.
#include "backend/api.h"
#include "backend/sampler.h"

#include "cache_fixture.h"
#include "core/log.h"
#include "fake_instrument.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <thread>

namespace zn::backend {
namespace {

using namespace std::chrono_literals;

bool shm_exists(const std::string& name) { return std::filesystem::exists("/dev/shm/" + name); }

using zn::testing::wait_until;

TEST(EndToEnd, DemoSamplerSweepsServesAutoSetupAndClosesCleanly) {
    API api;
    initialize(api, 4);
    api.start_thread(std::nullopt);
    const int pid = api.sampler_pid();
    const std::string shm = api.shm_name(), ev = api.events_name();
    ASSERT_GT(pid, 0);

    for (int c = 0; c < 4; ++c) {
        api.set_bounds(c, -0.8, 0.8, -0.8, 0.8);
        api.cache.set(cell::enabled(c), 1);
    }
    api.set_trigger(0, 0, 50e-9);
    std::vector<double> ts;
    for (int i = 0; i < 100; ++i) ts.push_back(11.5 + 0.13 * i);  // inside (11, 25) ns
    api.set_ts(ts);

    // Collect columns as the display would until every point has arrived.
    std::vector<double> trace(ts.size(), NAN);
    auto complete = [&] {
        if (auto r = api.update()) {
            for (int j = 0; j < r->m; ++j) {
                const double v = r->trace_at(0, j);
                if (!std::isnan(v)) trace[static_cast<std::size_t>(r->start + j)] = v;
            }
        }
        return std::none_of(trace.begin(), trace.end(), [](double v) { return std::isnan(v); });
    };
    ASSERT_TRUE(wait_until(complete, 30s));
    EXPECT_EQ(api.cache.get(cell::ALIVE), 1);
    EXPECT_EQ(api.is_triggering(), 1);
    EXPECT_DOUBLE_EQ(api.sample_rate(), 20.0);
    for (std::size_t i = 0; i < ts.size(); ++i) {
        const double t = ts[i];
        const double c = std::cos(2 * std::numbers::pi * t);
        const double sd = std::sqrt(4e-6 + 0.0005 * c * c);
        EXPECT_NEAR(trace[i], 0.5 * std::sin(2 * std::numbers::pi * t), 4 * sd + 0.01) << t;
    }
    ASSERT_TRUE(wait_until([&] { return api.n_sweeps() >= 1; }, 30s));

    api.auto_setup_event.set();
    ASSERT_TRUE(wait_until([&] { return !api.auto_setup_event.is_set(); }, 30s));
    EXPECT_NEAR(api.cache.get(cell::auto_q10(0)), -0.4755, 0.03);
    EXPECT_NEAR(api.cache.get(cell::auto_q90(0)), 0.4755, 0.03);

    api.close();
    EXPECT_TRUE(api.sampler_dead());
    EXPECT_EQ(::kill(pid, 0), -1);  // reaped: no such process
    EXPECT_FALSE(shm_exists(shm));
    EXPECT_FALSE(shm_exists(ev));
}

// Forks a "GUI" process that starts a demo sampler and is killed (no close,
// no clean-up) `delay` after the sampler was spawned; checks that the sampler
// ends and that neither shared block is left behind.
void expect_no_block_after_gui_killed(std::chrono::milliseconds delay) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t gui = ::fork();
    ASSERT_GE(gui, 0);
    if (gui == 0) {
        ::close(fds[0]);
        API api;
        initialize(api, 4);
        api.start_thread(std::nullopt);
        std::string names = std::to_string(api.sampler_pid()) + "\n" + api.shm_name() + "\n" + api.events_name();
        if (::write(fds[1], names.data(), names.size()) < 0) ::_exit(3);
        ::close(fds[1]);
        std::this_thread::sleep_for(delay);
        ::kill(::getpid(), SIGKILL);
    }
    ::close(fds[1]);
    char buf[256] = {};
    const ssize_t got = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    ASSERT_GT(got, 0);
    std::istringstream lines(std::string(buf, static_cast<std::size_t>(got)));
    pid_t sampler = 0;
    std::string shm, ev;
    lines >> sampler >> shm >> ev;
    ASSERT_GT(sampler, 0);

    int status = 0;
    ASSERT_EQ(::waitpid(gui, &status, 0), gui);
    EXPECT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(wait_until([&] { return ::waitpid(sampler, &status, WNOHANG) == sampler; }, 15s));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(shm_exists(shm)) << "killed " << delay.count() << " ms in";
    EXPECT_FALSE(shm_exists(ev)) << "killed " << delay.count() << " ms in";
}

TEST(EndToEnd, SamplerEndsWithACrashedGuiProcessAndLeavesNoBlock) {
    // Orphans of the forked "GUI" come back to this process, so they can be reaped.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // From before the sampler has looked at its parent to a running sweep.
    for (const auto delay : {0ms, 2ms, 10ms, 40ms, 120ms, 300ms, 1000ms}) expect_no_block_after_gui_killed(delay);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(EndToEnd, EightChannelInstrumentThroughTheSamplerProcessIntoTheApi) {
    LogCapture log;
    testing::FakeInstrument fake(8, 14);
    API api;
    initialize(api, 8);
    api.start_thread(fake.path());  // the real sampler process opens the fake's port
    for (int c = 0; c < 8; ++c) {
        api.set_bounds(c, -0.5, 0.5, -0.5, 0.5);
        api.cache.set(cell::enabled(c), 1);
    }
    api.set_trigger(0, 0, 50e-9);
    std::vector<double> ts;
    for (int i = 0; i < 27; ++i) ts.push_back(11.5 + 0.5 * i);  // 11.5 .. 24.5 ns
    api.set_ts(ts);

    std::vector<double> trace(8 * ts.size(), NAN);
    auto complete = [&] {
        if (auto r = api.update()) {
            EXPECT_EQ(r->channels, 8);
            for (int c = 0; c < 8; ++c)
                for (int j = 0; j < r->m; ++j)
                    if (!std::isnan(r->trace_at(c, j)))
                        trace[c * ts.size() + static_cast<std::size_t>(r->start + j)] = r->trace_at(c, j);
        }
        return std::none_of(trace.begin(), trace.end(), [](double v) { return std::isnan(v); });
    };
    ASSERT_TRUE(wait_until(complete, 60s)) << log.take();
    for (int c = 0; c < 8; ++c)
        for (std::size_t i = 0; i < ts.size(); ++i)
            EXPECT_NEAR(trace[c * ts.size() + i], testing::FakeInstrument::centre(c, ts[i]), 0.004)
                << c << " " << ts[i];
    // Every request asked for all eight channels.
    const auto sent = fake.commands();
    const auto request = std::find_if(sent.rbegin(), sent.rend(), [](const std::string& s) { return s[0] == 'R'; });
    ASSERT_NE(request, sent.rend());
    EXPECT_EQ(request->substr(0, 5), "R255 ");
    api.close();
    EXPECT_TRUE(api.sampler_dead());
}

// A sampler that does not end when asked (here: a stopped process) is ended
// after close_timeout; one that was killed is noticed by the next update.
TEST(EndToEnd, CloseEndsAStuckSamplerAndUpdateNoticesAKilledOne) {
    LogCapture log;
    for (int sig : {SIGSTOP, SIGKILL}) {
        API api;
        initialize(api, 4);
        api.start_thread(std::nullopt);
        ASSERT_TRUE(wait_until([&] { return api.health() == SamplerHealth::running; }, 30s));
        const int pid = api.sampler_pid();
        const std::string shm = api.shm_name();
        ::kill(pid, sig);
        if (sig == SIGKILL) {
            ASSERT_TRUE(wait_until([&] { return api.health() == SamplerHealth::ended; }, 10s));
            EXPECT_FALSE(api.update());
            EXPECT_NE(log.take().find("Sampling thread dead!"), std::string::npos);
        } else {
            // Stopped, not dead: seen as stalled within the default stall
            // timeout, and closing waits no more than the default close timeout.
            api.close_timeout = API().close_timeout;
            const auto stopped = std::chrono::steady_clock::now();
            ASSERT_TRUE(wait_until([&] { return api.health() == SamplerHealth::stalled; }, 10s));
            EXPECT_LT(std::chrono::steady_clock::now() - stopped, api.stall_timeout + 500ms);
            const auto start = std::chrono::steady_clock::now();
            api.close();
            EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
            EXPECT_NE(log.take().find("[ERROR] Sampler did not stop in time; ending it."), std::string::npos);
        }
        EXPECT_TRUE(api.sampler_dead());
        EXPECT_FALSE(shm_exists(shm));
        api.close();
        EXPECT_EQ(::kill(pid, 0), -1);  // reaped
    }
}

TEST(SharedBlock, AttachingAMissingOrTooSmallBlockFails) {
    EXPECT_THROW(SharedBlock::attach("zn-test-no-such-block", 4096), std::runtime_error);
    const std::string name = "zn-test-small-" + std::to_string(::getpid());
    SharedBlock small = SharedBlock::create(name, 4096);
    EXPECT_THROW(SharedBlock::attach(name, SampleCache::bytes(4)), std::runtime_error);
    SharedBlock same = SharedBlock::attach(name, 4096);
    static_cast<char*>(small.data())[10] = 42;
    EXPECT_EQ(static_cast<char*>(same.data())[10], 42);  // one memory, two views
    SharedBlock::remove(name);
    // A sampler started on a block that is gone ends at once, before it is alive.
    Sampler sampler(std::nullopt, "zn-test-no-such-block", "zn-test-no-such-events", 4);
    EXPECT_THROW(sampler.run(), std::runtime_error);
}

}  // namespace
}  // namespace zn::backend
