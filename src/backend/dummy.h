#pragma once
// The emulated 4-channel instrument of demo mode: closed-form signal models
// answered with binomial counting noise, jittered bounds and adaptive query
// placement, at about the pace of the real instrument.

#include "backend/instrument.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <random>

namespace zn::backend {

// Abramowitz and Stegun 7.1.26.
double dummy_erf(double x);

class DummyScope : public Instrument {
public:
    static constexpr int CHANNELS = 4;

    // Without a seed the random engine is seeded from the system's entropy.
    explicit DummyScope(std::optional<std::uint64_t> seed = std::nullopt);

    double trigger_level() const override { return _trigger_level; }
    void set_trigger_level(double v) override { _trigger_level = v; }
    std::string trigger_edge() const override { return _trigger_edge; }
    void set_trigger_edge(const std::string& e) override { _trigger_edge = e; }
    double trigger_holdoff() const override { return _trigger_holdoff; }
    void set_trigger_holdoff(double ns) override { _trigger_holdoff = ns; }
    void set_fast_mode(bool on) override { fast_mode = on; }

    void set_nmin(double nmin, double nmax, double k) override;
    CdfSet get_cdf(double delay, std::span<const ChannelBounds> bounds, std::optional<double> next_t) override;
    CdfSet get_cdf(double delay, std::span<const ChannelBounds> bounds, long N, std::optional<double> next_t);
    CdfSet get_cdf_unsync(std::optional<std::span<const ChannelBounds>> bounds) override;
    CdfSet get_cdf_unsync(std::optional<std::span<const ChannelBounds>> bounds, long N);
    void calibrate_timebase() override {}
    void dfu(std::span<double> status) override;
    void reset_settings() override {}

    // Trigger time in ns, or nothing when the level is never crossed.
    std::optional<double> trigger_point() const;

    long n() const { return _n; }
    int k() const { return _k; }
    bool fast_mode = false;
    // The acquisition wait per channel can be switched off for tests.
    bool simulate_timing = true;
    // Polled while the emulated acquisition takes its time: the sampler beats
    // its heartbeat there, and a true answer ends the wait (CloseRequested).
    std::function<bool()> should_abort;

    // Model distributions (CDF at voltage y), for channel 0..3.
    static double triggered_cdf(int channel, double t, double y);
    static double free_running_cdf(int channel, double y);

private:
    CdfSet sample(const std::function<double(int, double)>& cdf, std::optional<std::span<const ChannelBounds>> bounds,
                  long N);
    void sample_channel(const std::function<double(double)>& F, double lo, double hi, long N, std::span<double> v,
                        std::span<double> c);

    double _trigger_level = 0;
    std::string _trigger_edge = "rising";
    double _trigger_holdoff = 50;
    long _n = 4096;
    int _k = 30;
    std::mt19937_64 _rng;
};

}  // namespace zn::backend
