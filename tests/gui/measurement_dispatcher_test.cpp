// The measurements' view of the program's channels: cached traces per tick,
// live masks, de-embedding, references in the volts they are drawn in.
#include "app/measurement_dispatcher.h"

#include "backend/sample_cache.h"
#include "core/log.h"
#include "gui/global_state.h"
#include "gui_reset.h"
#include "support/backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zn::gui {
namespace {

class DispatcherTest : public ::testing::Test {
protected:
    LogCapture log;
    void SetUp() override {
        gui.api = zn::testing::backend_without_sampler(4);
        for (int c = 0; c < 4; ++c) gui.channels.add(c);
        gui.api->set_ts({10, 10.1, 10.2, 10.3, 10.4});
        // Channel 1: 0.1, 0.5, 0.3, 0.2, 0.4 V, every point measured.
        const double trace[5] = {0.1, 0.5, 0.3, 0.2, 0.4};
        for (int t = 0; t < 5; ++t) {
            cache().stat(0, t, backend::stat::TRACE) = trace[t];
            cache().stat(0, t, backend::stat::N) = 1;
        }
        log.take();
    }
    void TearDown() override {
        gui.deembedding[0].processor = nullptr;
        testing::reset_gui();
    }
    const backend::SampleCache& cache() { return gui.api->cache; }
    static const meas::Measurement& row(const char* name) { return *meas::find_measurement(name); }
    // The failure text of an evaluation, or "value".
    static std::string outcome(const char* name, int channel, std::optional<int> rel = std::nullopt) {
        try {
            gui.dispatcher.evaluate(row(name), channel, rel);
            return "value";
        } catch (const meas::MeasurementFailure& e) {
            return e.what();
        }
    }
};

TEST_F(DispatcherTest, TracesAndMasksAreTakenOncePerTick) {
    gui.channels.get(0)->set_attenuation(2);
    gui.channels.get(0)->set_vector(true);
    gui.dispatcher.update();
    cache().stat(0, 1, backend::stat::TRACE) = 9;  // after the tick: not seen yet
    meas::MeasurementResult hi = gui.dispatcher.evaluate(row("Maximum"), 0);
    EXPECT_DOUBLE_EQ(hi.val, 1.0);  // 0.5 V, attenuation 2
    EXPECT_EQ(hi.p1, (meas::Point{10.1, 1.0}));
    // The mask belongs to the same moment as the trace: a point dropped after
    // the tick still counts until the next one.
    cache().stat(0, 1, backend::stat::N) = 0;
    EXPECT_DOUBLE_EQ(gui.dispatcher.evaluate(row("Maximum"), 0).val, 1.0);
    gui.dispatcher.update();
    EXPECT_DOUBLE_EQ(gui.dispatcher.evaluate(row("Maximum"), 0).val, 0.8);
    cache().stat(0, 1, backend::stat::N) = 1;
    gui.dispatcher.update();
    EXPECT_DOUBLE_EQ(gui.dispatcher.evaluate(row("Maximum"), 0).val, 18);
}

TEST_F(DispatcherTest, InfiniteValuesAreNeverMeasuredAsFinite) {
    gui.channels.get(0)->set_vector(true);
    const std::vector<double> trace{0.1, INFINITY, 0.3, 0.2, 0.1};
    for (int t = 0; t < 5; ++t) cache().stat(0, t, backend::stat::TRACE) = trace[static_cast<std::size_t>(t)];
    gui.dispatcher.update();
    EXPECT_EQ(gui.dispatcher.evaluate(row("Maximum"), 0).val, INFINITY);
    EXPECT_EQ(gui.dispatcher.evaluate(row("DC Mean"), 0).val, INFINITY);
    EXPECT_EQ(gui.dispatcher.evaluate(row("Minimum"), 0).val, 0.1);
    // Levels and crossings cannot be found: said so, not a finite guess.
    EXPECT_EQ(outcome("Rise Time (20-80%)", 0), "Infinite values in the trace");
    EXPECT_EQ(outcome("Frequency", 0), "Infinite values in the trace");
}

TEST_F(DispatcherTest, DeembeddedChannelsMeasureTheFilteredTrace) {
    gui.channels.get(0)->set_vector(true);
    gui.deembedding[0].processor = [](int) { return std::vector<double>{0, 0.7, 0, 0, 0}; };
    gui.dispatcher.update();
    EXPECT_DOUBLE_EQ(gui.dispatcher.evaluate(row("Maximum"), 0).val, 0.7);
    EXPECT_EQ(outcome("RMS Jitter", 0), "Not compatible with de-embedding");
}

TEST_F(DispatcherTest, ReferencesAreMeasuredInTheVoltsTheyAreDrawnIn) {
    ChannelModel& ref = gui.channels.add(8);
    ref.set_attenuation(10);
    ref.data.times = {0, 1, 2, 3};
    ref.data.values = {0.01, NAN, 0.03, 0.02};  // a partial sweep
    gui.dispatcher.update();
    EXPECT_NEAR(gui.dispatcher.evaluate(row("DC Mean"), 8).val, 0.2, 1e-12);
    EXPECT_NEAR(gui.dispatcher.evaluate(row("Maximum"), 8).val, 0.3, 1e-12);
    EXPECT_EQ(outcome("RMS Jitter", 8), "Data not available in import");
    // Without a distribution it is a trace, even when set to density.
    ref.set_vector(false);
    EXPECT_NEAR(gui.dispatcher.evaluate(row("DC Mean"), 8).val, 0.2, 1e-12);
}

TEST_F(DispatcherTest, ReferenceChannelsOnlyWhereNeeded) {
    gui.channels.get(0)->set_vector(true);
    gui.dispatcher.update();
    const std::vector<std::tuple<const char*, int, std::optional<int>, std::string>> cases = {
        {"Voltage Gain", 0, std::nullopt, "Reference channel required"},
        {"Voltage Gain", 0, 0, "value"},
        {"Voltage Gain", 0, 20, "Channel not available"},  // removed since it was chosen
        {"Maximum", 0, 20, "value"},                       // not read when not needed
        {"Maximum", 21, std::nullopt, "Channel not available"},
    };
    for (const auto& [name, channel, rel, expected] : cases)
        EXPECT_EQ(outcome(name, channel, rel), expected) << name << " " << channel;
}

}  // namespace
}  // namespace zn::gui
