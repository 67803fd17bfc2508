#include "backend/api.h"

#include "core/log.h"
#include "support/backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <thread>

namespace zn::backend {
namespace {

// An API with its shared cache but no sampler process; the tests play the
// sampler by writing cells.
class ApiTest : public ::testing::Test {
protected:
    LogCapture log;  // first member: captures from the fixture's construction on
    void SetUp() override { log.take(); }
    const SampleCache& cache() { return api.cache; }
    // A point with data: voltages tagged with the time index, count 3.
    void measure(int c, int t, double trace = 0.25) {
        cache().at(plane::V, c, t, 0) = t;
        cache().stat(c, t, stat::TRACE) = trace;
        cache().stat(c, t, stat::NOISE) = 0.01;
        cache().stat(c, t, stat::PDF_MAX) = 1.0 + t;
        cache().stat(c, t, stat::N) = 3;
    }
    void quiet_set_ts(const std::vector<double>& ts) {
        log.take();
        api.set_ts(ts);
        log.take();
    }
    static std::vector<double> axis(double start, double step, int n) {
        std::vector<double> ts(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) ts[static_cast<std::size_t>(i)] = start + step * i;
        return ts;
    }
    std::unique_ptr<API> owner = zn::testing::backend_without_sampler(4);
    API& api = *owner;
};

TEST_F(ApiTest, SetTsMovesDataToTheNearestOldPoint) {
    quiet_set_ts(axis(0, 1, 11));  // 0..10 ns
    for (int t = 0; t < 11; ++t) measure(0, t);
    api.idx = 4;

    log.take();
    api.set_ts(axis(2.4, 1, 11));  // shifted by 2.4 ns: 2.4 .. 12.4
    EXPECT_EQ(log.take(), "Moving old data...\n");
    EXPECT_EQ(cache().T(), 11);
    // New points inside the old span (0, 10) take the nearest old column,
    // halves upward; the rest have no data.
    for (int j = 0; j < 11; ++j) {
        const double t = 2.4 + j;
        if (t < 10) {
            EXPECT_EQ(cache().n(0, j), 3) << j;
            EXPECT_EQ(cache().at(plane::V, 0, j, 0), std::floor(t + 0.5)) << j;
        } else {
            EXPECT_EQ(cache().n(0, j), 0) << j;
        }
    }
    // Read position: old time 4 ns is nearest to new index 2 (4.4 ns).
    EXPECT_EQ(api.idx, 2);
    EXPECT_EQ(cache().sweep_index(), 2);
    EXPECT_EQ(api.n_sweeps(), 0);
    EXPECT_FALSE(api.shm_write_event.is_set());
}

TEST_F(ApiTest, SetTsWithADisjointAxisMovesNothing) {
    quiet_set_ts(axis(0, 1, 11));
    for (int t = 0; t < 11; ++t) measure(1, t);
    cache().set(cell::SWEEP_COUNT, 5);
    api._clear_on_timebase_change = false;
    api.idx = 9;
    quiet_set_ts(axis(100, 1, 5));
    for (int j = 0; j < H_RESOLUTION; ++j) ASSERT_EQ(cache().n(1, j), 0) << j;
    EXPECT_EQ(api.idx, 0);  // 100 ns is the nearest new time to 9 ns
    EXPECT_EQ(api.n_sweeps(), 5);
    quiet_set_ts(axis(-50, 1, 5));  // now the old read time lies above the axis
    EXPECT_EQ(api.idx, 4);
}

TEST_F(ApiTest, SetTsRefusesAxesItCannotStore) {
    EXPECT_THROW(api.set_ts(axis(0, 1, H_RESOLUTION + 1)), std::invalid_argument);
    EXPECT_THROW(api.set_ts({1, 2, 2}), std::invalid_argument);
    EXPECT_THROW(api.set_ts({3, 2, 1}), std::invalid_argument);
    EXPECT_FALSE(api.ts.has_value());
}

TEST_F(ApiTest, UpdateDeliversNewColumnsAcrossAWrap) {
    quiet_set_ts(axis(12, 0.1, 10));
    for (int t = 0; t < 10; ++t) measure(0, t, 0.01 * t);
    cache().stat(0, 7, stat::N) = 0;  // a point without data

    // After set_ts: everything from 0, whatever the sweep index.
    cache().set(cell::SWEEP_INDEX, 4);
    auto r = api.update();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, 0);
    EXPECT_EQ(r->m, 10);
    EXPECT_TRUE(std::isnan(r->trace_at(0, 7)));
    EXPECT_TRUE(std::isnan(r->noise_at(0, 7)));
    EXPECT_DOUBLE_EQ(r->trace_at(0, 3), 0.03);
    EXPECT_EQ(r->v(0, 3)[0], 3);  // a view into the block
    EXPECT_EQ(api.idx, 0);

    // Nothing new.
    cache().set(cell::SWEEP_INDEX, 0);
    EXPECT_FALSE(api.update());

    cache().set(cell::SWEEP_INDEX, 6);
    r = api.update();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, 0);
    EXPECT_EQ(r->m, 6);
    EXPECT_EQ(api.idx, 6);

    // The sampler wrapped: first up to the end, then from 0.
    cache().set(cell::SWEEP_INDEX, 2);
    r = api.update();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, 6);
    EXPECT_EQ(r->m, 4);
    EXPECT_EQ(api.idx, 0);
    r = api.update();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, 0);
    EXPECT_EQ(r->m, 2);
    // Views read through: a later write shows in an old record.
    cache().at(plane::V, 0, 1, 0) = 42;
    EXPECT_EQ(r->v(0, 1)[0], 42);
}

TEST_F(ApiTest, ScaleIsOneOverTheTwentiethPercentileOfDensityMaxima) {
    quiet_set_ts(axis(12, 0.1, 10));
    for (int t = 0; t < 5; ++t) measure(0, t);  // maxima 1..5
    measure(0, 2000);                           // beyond the axis still counts
    cache().stat(0, 3, stat::PDF_MAX) = 0;      // no density: left out
    auto r = api.update();
    ASSERT_TRUE(r);
    // values {1, 2, 3, 5, 2001}: 20th percentile = 1.8
    EXPECT_DOUBLE_EQ(r->scale[0], 1 / 1.8);
    EXPECT_EQ(r->scale[1], 1.0);  // no data
}

TEST_F(ApiTest, ClippedFlagsCoverTheWholeAxisRegardlessOfCounts) {
    quiet_set_ts(axis(12, 0.1, 10));
    cache().stat(2, 9, stat::CLIP_HIGH) = 1;
    cache().stat(1, 0, stat::CLIP_LOW) = 1;
    cache().stat(3, 10, stat::CLIP_LOW) = 1;  // outside the axis
    auto r = api.update();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->clipped[0], (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(r->clipped[1], (std::vector<bool>{false, false, true, false}));
}

TEST_F(ApiTest, TriggerChangeDiscardsPointsAndSetsNmin) {
    quiet_set_ts(axis(12, 0.1, 10));
    for (int t = 0; t < 10; ++t) measure(0, t);
    api.update();
    log.take();
    api.set_trigger(0.1, 1, 50e-9);
    EXPECT_EQ(log.take(), "TRIGGER UPDATE\nNMIN UPDATE\n");
    EXPECT_EQ(cache().get(cell::TRIGGER_LEVEL), 0.1);
    EXPECT_EQ(cache().get(cell::TRIGGER_EDGE), 1);
    for (int t = 0; t < 10; ++t) EXPECT_EQ(cache().n(0, t), 0);
    EXPECT_TRUE(api.update_event.is_set());
    EXPECT_EQ(api.nmin(), 3278);
    EXPECT_EQ(api.nmax(), 100000000);
    EXPECT_EQ(api.k(), 40);
    cache().set(cell::SWEEP_INDEX, 3);
    auto r = api.update();  // a full re-read
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, 0);
    EXPECT_EQ(r->m, 10);
}

TEST_F(ApiTest, AutoNminFollowsTheHoldoff) {
    struct Case {
        double holdoff;
        long long nmin;
    };
    for (const Case c : {Case{50e-9, 3278}, {1e-6, 165}, {10e-3, 1}}) {
        cache().set(cell::TRIGGER_HOLDOFF, c.holdoff);
        log.take();
        api._set_auto_nmin();
        log.take();
        EXPECT_EQ(api.nmin(), c.nmin) << c.holdoff;
    }
    EXPECT_DOUBLE_EQ(api.max_sample_rate(), 1e-4);  // 10 ms holdoff: 100 triggers per second
    api._auto_nmin = false;
    api.update_event.clear();
    log.take();
    api.set_trigger(0, 0, 1e-6);
    EXPECT_EQ(log.take(), "TRIGGER UPDATE\n");
    EXPECT_TRUE(api.update_event.is_set());
    EXPECT_EQ(api.nmin(), 1);
}

TEST_F(ApiTest, FullPdfRowsSumToTheVisibleProbability) {
    quiet_set_ts(axis(12, 0.1, 3));
    api.set_bounds(0, -1, 1, -0.5, 0.5);
    // Point 0: uniform on (-0.2, 0.2), fully visible. Point 1: uniform on
    // (0, 1), half visible. Point 2: no data.
    const double v0[] = {-0.2, 0.2}, c0[] = {0, 1}, v1[] = {0, 1}, c1[] = {0, 1};
    for (int q = 0; q < 2; ++q) {
        cache().at(plane::V, 0, 0, q) = v0[q];
        cache().at(plane::CDF, 0, 0, q) = c0[q];
        cache().at(plane::V, 0, 1, q) = v1[q];
        cache().at(plane::CDF, 0, 1, q) = c1[q];
    }
    cache().stat(0, 0, stat::N) = 2;
    cache().stat(0, 1, stat::N) = 2;
    const FullPdf pdf = api.full_pdf(0);
    ASSERT_EQ(pdf.centres.size(), 1024u);
    ASSERT_EQ(pdf.rows.size(), 3u * 1024u);
    EXPECT_NEAR(pdf.centres[0], -0.5 + 0.5 / 1024, 1e-12);
    auto row_sum = [&](int t) {
        return std::accumulate(pdf.rows.begin() + t * 1024, pdf.rows.begin() + (t + 1) * 1024, 0.0);
    };
    EXPECT_NEAR(row_sum(0), 1.0, 1e-12);
    EXPECT_NEAR(row_sum(1), 0.5, 1e-12);
    EXPECT_EQ(row_sum(2), 0.0);
    EXPECT_EQ(pdf.ts, axis(12, 0.1, 3));
}

TEST_F(ApiTest, TraceAndMaskAreViewsOfTheAxis) {
    quiet_set_ts(axis(12, 0.1, 4));
    measure(2, 1, 0.5);
    const StridedView tr = api.trace(2);
    ASSERT_EQ(tr.size, 4u);
    EXPECT_EQ(tr[1], 0.5);
    cache().stat(2, 3, stat::TRACE) = -0.3;
    EXPECT_EQ(tr[3], -0.3);
    EXPECT_EQ(api.mask(2), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(api.trace().size(), 4u);
}

TEST_F(ApiTest, ADeadSamplerEndsUpdatesButNotTheGuisOwnRewrites) {
    quiet_set_ts(axis(12, 0.1, 4));
    cache().set(cell::ALIVE, 0);
    log.take();
    // The rewrite the new axis asked for still reaches the display, so it
    // draws on the axis the panels show...
    const auto pending = api.update();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->start, 0);
    EXPECT_EQ(pending->m, 4);
    EXPECT_EQ(log.take(), "Sampling thread dead!\n");
    EXPECT_EQ(api.health(), SamplerHealth::ended);
    // ...but nothing new is measured from now on.
    cache().set(cell::ALIVE, 1);
    cache().set(cell::SWEEP_INDEX, 2);
    EXPECT_FALSE(api.update());
    EXPECT_TRUE(api.sampler_dead());
    quiet_set_ts(axis(12, 0.2, 4));
    EXPECT_TRUE(api.update());
    EXPECT_FALSE(api.update());
}

TEST_F(ApiTest, HealthTellsAStalledSamplerFromABusyOne) {
    api.stall_timeout = std::chrono::milliseconds(100);
    cache().set(cell::ALIVE, 0.5);
    EXPECT_EQ(api.health(), SamplerHealth::starting);
    cache().set(cell::ALIVE, 1);
    EXPECT_EQ(api.health(), SamplerHealth::running);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(api.health(), SamplerHealth::stalled);  // no heartbeat for too long
    cache().set(cell::HEARTBEAT, cache().get(cell::HEARTBEAT) + 1);
    EXPECT_EQ(api.health(), SamplerHealth::running);
}

TEST_F(ApiTest, LinkHealthFromTheSamplersLastAnswer) {
    struct Case {
        double lost, answered_ago;  // answered_ago < 0: no answer recorded yet
        LinkHealth health;
    };
    const Case cases[] = {
        {0, -1, LinkHealth::answering}, {0, 0.2, LinkHealth::answering}, {0, 2, LinkHealth::slow},
        {1, 0.2, LinkHealth::lost},     {1, 30, LinkHealth::lost},
    };
    for (const Case& c : cases) {
        cache().set(cell::LINK_LOST, c.lost);
        cache().set(cell::LAST_ANSWER, c.answered_ago < 0 ? 0 : steady_seconds() - c.answered_ago);
        EXPECT_EQ(api.link_health(), c.health) << c.lost << " " << c.answered_ago;
        EXPECT_NEAR(api.seconds_since_answer(), std::max(c.answered_ago, 0.0), 0.05);
    }
}

TEST_F(ApiTest, AnAxisOutsideTheDelayWindowIsNotMeasurable) {
    cache().set(cell::EARLIEST_DELAY, 11);
    cache().set(cell::TRIGGER_HOLDOFF, 50e-9);
    struct Case {
        double from;
        bool measurable;
    };
    for (const Case c : {Case{1, false}, Case{9, true}, Case{24.5, true}, Case{25, false}, Case{1500, false}}) {
        quiet_set_ts(axis(c.from, 1, 4));
        EXPECT_EQ(api.axis_measurable(), c.measurable) << c.from;
    }
}

}  // namespace
}  // namespace zn::backend
