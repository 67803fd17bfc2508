// The spectrum analyser's numbers against closed-form expectations.
#include "core/fft_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace zn::fft {
namespace {

// n points 1 ps apart (s) of f(t), every point measured.
Record record(std::size_t n, const std::function<double(double)>& f) {
    Record r;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) * 1e-12;
        r.times.push_back(t);
        r.values.push_back(f(t));
        r.valid.push_back(1);
    }
    return r;
}

// A cosine of amplitude a at bin k of n points.
std::function<double(double)> tone(double a, int k, std::size_t n) {
    return [=](double t) { return a * std::cos(2 * std::numbers::pi * k * t / (static_cast<double>(n) * 1e-12)); };
}

const Unit& unit(std::string_view name) {
    for (const Unit& u : units())
        if (u.name == name) return u;
    throw std::logic_error("no unit");
}

TEST(FftWindows, UnitMeanAndShapes) {
    const std::vector<double> x{0, 0.5, 1};
    EXPECT_EQ(window_values(Window::hann, x), (std::vector<double>{0, 3, 0}));  // (0, 1, 0) over its mean 1/3
    EXPECT_EQ(window_values(Window::rectangular, x), (std::vector<double>{1, 1, 1}));
    // Every window passes 1 V DC as 1 V: +3 dB re 1 V RMS at bin 0.
    RealDft dft;
    const Record dc = record(1000, [](double) { return 1.0; });
    for (const WindowRow& w : windows()) {
        const Spectrum s = spectrum(dc, w.kind, dft);
        ASSERT_FALSE(s.level.empty());
        EXPECT_NEAR(s.level[0], 3, 1e-9) << w.name;
    }
    EXPECT_EQ(dft.plans(), 1u);  // one size, one plan, reused
}

TEST(FftPlans, ALengthGrowingPointByPointKeepsFewPlansAndTheSameResults) {
    // A sweep grows the kept span one point at a time: every length is new.
    RealDft dft;
    std::vector<double> samples;
    std::vector<double> first;
    for (std::size_t n = 1; n <= 600; ++n) {
        samples.push_back(std::sin(0.1 * static_cast<double>(n)));
        const std::vector<double> m = dft.magnitudes(samples);
        ASSERT_EQ(m.size(), n / 2 + 1);
        if (n == 64) first = m;
        EXPECT_LE(dft.plans(), RealDft::KEPT_PLANS);
    }
    // A length whose plan was dropped is planned again and agrees.
    const std::vector<double> again = dft.magnitudes(std::span(samples).first(64));
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t k = 0; k < again.size(); ++k) EXPECT_DOUBLE_EQ(again[k], first[k]);
}

TEST(FftSpectrum, SineAtABinReadsItsRmsLevel) {
    RealDft dft;
    const std::size_t n = 1024;
    const Spectrum s = spectrum(record(n, tone(1, 37, n)), Window::rectangular, dft);
    ASSERT_EQ(s.level.size(), n / 2 + 1);
    EXPECT_NEAR(s.rbw, 1 / (n * 1e-12), 1);
    const Analysis a = analyse(s, unit("dBV RMS"), offsets(unit("dBV RMS"), s.rbw));
    EXPECT_EQ(a.peak, 37u);
    EXPECT_NEAR(s.level[37], 20 * std::log10(0.5) + 3, 1e-9);  // -3.0 dBV RMS
    EXPECT_NEAR(a.peak_freq, 37 / (n * 1e-12), 1e-3);
}

TEST(FftSpectrum, HarmonicsAndThd) {
    RealDft dft;
    const std::size_t n = 1024;
    const auto f1 = tone(1, 20, n), f2 = tone(0.1, 40, n), f3 = tone(0.01, 60, n);
    const Spectrum s = spectrum(record(n, [&](double t) { return f1(t) + f2(t) + f3(t); }), Window::rectangular, dft);
    const Analysis a = analyse(s, unit("dBm"), offsets(unit("dBm"), s.rbw));
    ASSERT_GE(a.harmonics.size(), 3u);
    EXPECT_EQ(a.harmonics[1].bin, 40u);
    EXPECT_NEAR(*a.harmonics[0].power, 20 * std::log10(0.5) + 3 + 13.01, 1e-9);
    EXPECT_NEAR(*a.harmonics[1].power, 20 * std::log10(0.05) + 3 + 13.01, 1e-9);
    ASSERT_TRUE(a.thd);
    EXPECT_NEAR(*a.thd, 10 * std::log10(0.1 * 0.1 + 0.01 * 0.01), 1e-6);  // -19.96 dB
}

TEST(FftSpectrum, DcPeakHasNoThdAndHarmonicsNearTheEndAreLeftOut) {
    RealDft dft;
    const std::size_t n = 256;
    const Spectrum dc = spectrum(record(n, [](double) { return 2.0; }), Window::hann, dft);
    const Analysis a = analyse(dc, unit("dBV RMS"), offsets(unit("dBV RMS"), dc.rbw));
    EXPECT_EQ(a.peak, 0u);
    EXPECT_EQ(a.peak_freq, 0);
    EXPECT_FALSE(a.thd);
    // A tone at bin 60 of 129 bins: the 2nd harmonic (bin 120) is searched, the
    // 3rd would lie beyond the end: two are evaluated.
    const Spectrum s = spectrum(record(n, tone(1, 60, n)), Window::rectangular, dft);
    const Analysis h = analyse(s, unit("dBV RMS"), offsets(unit("dBV RMS"), s.rbw));
    EXPECT_EQ(h.harmonics.size(), 2u);
    // Bin 64: its 2nd harmonic at bin 128 is the last bin, too near the end to search around.
    const Spectrum e = spectrum(record(n, tone(1, 64, n)), Window::rectangular, dft);
    EXPECT_EQ(analyse(e, unit("dBV RMS"), offsets(unit("dBV RMS"), e.rbw)).harmonics.size(), 1u);
}

TEST(FftSpectrum, HarmonicsWhoseSearchReachesThePeakHaveNoLevel) {
    // At a peak in bin 1 or 2 (a slow timebase), the bins searched for the 2nd
    // harmonic include the peak: it read the peak's own level.
    RealDft dft;
    const std::size_t n = 256;
    struct Case {
        std::size_t bin, unresolved;
    };
    for (const Case c : {Case{1, 2}, Case{2, 1}, Case{3, 0}}) {
        const Spectrum s = spectrum(record(n, tone(1, static_cast<double>(c.bin), n)), Window::rectangular, dft);
        const Analysis a = analyse(s, unit("dBV RMS"), offsets(unit("dBV RMS"), s.rbw));
        ASSERT_EQ(a.peak, c.bin);
        ASSERT_GE(a.harmonics.size(), 4u);
        EXPECT_TRUE(a.harmonics[0].power);
        for (std::size_t i = 1; i < a.harmonics.size(); ++i)
            EXPECT_EQ(!a.harmonics[i].power, i <= c.unresolved) << "bin " << c.bin << " harmonic " << i + 1;
    }
    const Spectrum dc = spectrum(record(n, [](double) { return 2.0; }), Window::hann, dft);
    const Analysis a = analyse(dc, unit("dBV RMS"), offsets(unit("dBV RMS"), dc.rbw));
    for (std::size_t i = 1; i < a.harmonics.size(); ++i) EXPECT_FALSE(a.harmonics[i].power);
}

TEST(FftSpectrum, PartialRecordsAndMissingPoints) {
    RealDft dft;
    Record r = record(200, [](double) { return 1.0; });
    for (std::size_t i = 150; i < 200; ++i) r.valid[i] = 0;  // not measured yet
    Spectrum s = spectrum(r, Window::hann, dft);
    ASSERT_EQ(s.level.size(), 150u / 2 + 1);  // the kept span only
    EXPECT_EQ(s.points, 200u);
    EXPECT_NEAR(s.level[0], 3, 1e-9);  // the window spans the kept record: still unit gain
    r.valid[70] = 0;                   // a gap inside the span: wait for it
    EXPECT_TRUE(spectrum(r, Window::hann, dft).level.empty());
    EXPECT_EQ(spectrum(r, Window::hann, dft).problem, SpectrumProblem::acquiring);
    r.valid[70] = 1;
    r.values[10] = NAN;
    EXPECT_TRUE(spectrum(r, Window::hann, dft).level.empty());
    r.values[10] = INFINITY;
    EXPECT_EQ(spectrum(r, Window::hann, dft).problem, SpectrumProblem::not_finite);
    EXPECT_TRUE(spectrum(r, Window::hann, dft).level.empty());
}

TEST(FftSpectrum, RecordsTooShortToTransformSaySoAndKeepTheAxisFinite) {
    RealDft dft;
    for (std::size_t n : {0, 1}) {
        const Spectrum s = spectrum(record(n, [](double) { return 1.0; }), Window::hann, dft);
        EXPECT_EQ(s.problem, SpectrumProblem::too_few_points) << n;
        EXPECT_TRUE(s.level.empty());
        EXPECT_EQ(s.d, 0);
    }
    // Two points at one time: no time step to give frequencies.
    Record same = record(2, [](double) { return 1.0; });
    same.times = {5e-9, 5e-9};
    EXPECT_EQ(spectrum(same, Window::hann, dft).problem, SpectrumProblem::too_few_points);
    // Only one point measured so far.
    Record one = record(100, [](double) { return 1.0; });
    std::fill(one.valid.begin() + 1, one.valid.end(), 0);
    const Spectrum s = spectrum(one, Window::hann, dft);
    EXPECT_EQ(s.problem, SpectrumProblem::too_few_points);
    EXPECT_GT(s.rbw, 0);
}

TEST(FftSpectrum, NoiseLevelOfWhiteNoise) {
    // Gaussian noise of sigma 10 mV over 4096 points: each bin's power |X|^2 / M^2
    // is exponential with mean sigma^2 / M. The noise level is the mean dB level
    // of the bins between the quartiles: 10 log10(sigma^2 / M) + 3 plus the mean of
    // 10 log10(E) for a unit exponential E between its quartiles ln(4/3) and ln 4.
    std::mt19937 engine(7);
    std::normal_distribution<double> noise(0, 0.01);
    const std::size_t n = 4096;
    Record r = record(n, [&](double) { return noise(engine); });
    RealDft dft;
    const Spectrum s = spectrum(r, Window::rectangular, dft);
    const Analysis a = analyse(s, units()[0], offsets(units()[0], s.rbw));
    double integral = 0;  // Simpson's rule over [ln 4/3, ln 4] of ln(x) e^-x
    const double lo = std::log(4.0 / 3), hi = std::log(4.0);
    const int steps = 2000;
    for (int i = 0; i <= steps; ++i) {
        const double x = lo + (hi - lo) * i / steps, w = (i == 0 || i == steps) ? 1 : (i % 2 ? 4 : 2);
        integral += w * std::log(x) * std::exp(-x);
    }
    integral *= (hi - lo) / steps / 3;
    const double shape = 10 / std::log(10.0) * integral / 0.5;  // the middle half holds half the bins
    EXPECT_NEAR(a.noise_level, 10 * std::log10(0.01 * 0.01 / n) + 3 + shape, 0.3);
    EXPECT_NEAR(a.noise_value, a.noise_level + 10 * std::log10(static_cast<double>(s.level.size())), 1e-9);
}

TEST(FftUnits, OffsetsAndGrid) {
    const UnitOffsets dbv = offsets(unit("dBV RMS"), 1e7), dbm = offsets(unit("dBm"), 1e7),
                      per_hz = offsets(unit("dBm/Hz"), 1e7);
    EXPECT_EQ(-dbv.scale, 0);  // top line label
    EXPECT_EQ(-dbm.scale, 15);
    EXPECT_EQ(-150 - dbm.scale, -135);    // bottom line label
    EXPECT_NEAR(per_hz.scale, 55, 1e-9);  // B = 70 dB
    EXPECT_NEAR(per_hz.level, 13.01 - 70, 1e-9);
    const Grid small = grid(1199, 799), large = grid(1200, 800);
    EXPECT_EQ(small.nw, 8);
    EXPECT_EQ(small.nh, 10);
    EXPECT_EQ(large.nw, 16);
    EXPECT_EQ(large.nh, 20);
    EXPECT_EQ(large.l, 65);
    EXPECT_EQ(large.r, 1145);
    EXPECT_EQ(large.t, 35);
    EXPECT_EQ(large.b, 745);
    EXPECT_DOUBLE_EQ(large.dw, 1080.0 / 16);
}

}  // namespace
}  // namespace zn::fft
