#pragma once
// An instrument whose distributions are known exactly at every delay and
// voltage: each channel a Gaussian mixture as a function of the delay. It
// answers the sampler as the device link does (its queries placed by
// bisection in a window widened at random, framed by -1.1 V and 1.1 V end
// points), with exact CDF values or the binomial counts of the triggers
// set, so an analysis is checked through the sampler, the sample cache and
// the application layer against a truth the test computes.
//
// Signals: an NRZ eye (levels with Gaussian noise, edges of Gaussian shape
// whose times carry a dual Dirac convolved with Gaussian jitter) and its
// exact mask hit ratio.

#include "backend/instrument.h"
#include "support/mixture.h"

#include <functional>
#include <random>
#include <vector>

namespace zn::testing {

struct Signal {
    std::function<Mixture(double t_ns)> at;
    double lo = -0.5, hi = 1.5;  // the acquisition window, V
};

class MixtureScope : public backend::Instrument {
public:
    MixtureScope(std::vector<Signal> channels, bool counted, std::uint64_t seed)
        : _signals(std::move(channels)), _counted(counted), _rng(seed) {
        _offsets.assign(_signals.size(), 0);
        _firmware_revision = 14;
    }
    double trigger_level() const override { return 0; }
    void set_trigger_level(double) override {}
    std::string trigger_edge() const override { return "rising"; }
    void set_trigger_edge(const std::string&) override {}
    double trigger_holdoff() const override { return 50; }
    void set_trigger_holdoff(double) override {}
    void set_fast_mode(bool) override {}
    void set_nmin(double nmin, double, double k) override {
        _triggers = std::max(1.0, nmin);
        _queries = std::clamp(static_cast<int>(k), 4, 250);
    }
    backend::CdfSet get_cdf(double delay, std::span<const backend::ChannelBounds>, std::optional<double>) override {
        backend::CdfSet out;
        out.channels = static_cast<int>(_signals.size());
        out.m = _queries + 2;
        for (const Signal& s : _signals) {
            const Queries q = place_queries(s.at(delay), s.lo, s.hi, _queries, _rng, _triggers, _counted);
            out.v.push_back(-1.1);
            out.cdf.push_back(q.cdf.front());
            out.v.insert(out.v.end(), q.v.begin(), q.v.end());
            out.cdf.insert(out.cdf.end(), q.cdf.begin(), q.cdf.end());
            out.v.push_back(1.1);
            out.cdf.push_back(q.cdf.back());
        }
        out.trigger_rate = 20;
        return out;
    }
    backend::CdfSet get_cdf_unsync(std::optional<std::span<const backend::ChannelBounds>>) override {
        throw std::runtime_error("always triggered");
    }
    void calibrate_timebase() override {}
    void dfu(std::span<double>) override { throw std::runtime_error("no firmware"); }
    void reset_settings() override {}

private:
    std::vector<Signal> _signals;
    bool _counted;
    std::mt19937_64 _rng;
    double _triggers = 3278;
    int _queries = 40;
};

// An NRZ eye of random bits: levels 0 and `amplitude` with noise `sigma`,
// edges A Phi(x / tau) (10-90 % rise 2.563 tau) at crossings every `ui`
// from `first`, their times shifted by +-dj / 2 with equal weight and
// Gaussian jitter rj, seen through the edge's slope. Times in ns, V.
struct Eye {
    double ui = 0.1, first = 12.05, amplitude = 0.4, sigma = 0.01, tau = 0.006, rj = 0.001, dj = 0;

    Mixture at(double t) const {
        const double u = (t - first) / ui, x = (u - std::round(u)) * ui;  // from the nearest crossing
        Mixture m{{0.25, 0, sigma}, {0.25, amplitude, sigma}};
        for (double d : {-dj / 2, dj / 2}) {
            const double z = (x - d) / tau, rise = amplitude * gauss_cdf(z, 0, 1);
            const double slope = amplitude * std::exp(-z * z / 2) / (std::sqrt(2 * M_PI) * tau);
            const double s = std::sqrt(sigma * sigma + slope * slope * rj * rj);
            m.push_back({0.125, rise, s});
            m.push_back({0.125, amplitude - rise, s});
        }
        return m;
    }
    double q() const { return amplitude / (2 * sigma); }
};

}  // namespace zn::testing
