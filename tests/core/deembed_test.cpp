/*
 * Checks the path from a chain of attenuators and cables to its S21 table, and from there to a
 * de-embedded trace, a gain warning or a step response. Expected values come from closed forms
 * worked out by hand or, for de-embedding, from a slow direct DFT that shares no code with the
 * transform under test. Small builders supply the links and one synthetic pulse, and each test
 * that transforms owns its RealDft and passes it in.
 */
#include "core/deembed.h"
#include "core/equipment_chain.h"
#include "core/touchstone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace zn {
namespace {

using cd = std::complex<double>;
constexpr double pi = std::numbers::pi;

ChainLink attenuator(double db) { return {db, nullptr, 0}; }
// An unknown name makes find_cable return null, which leaves a link like an attenuator's, so a
// mistyped name here shows up only as wrong numbers.
ChainLink cable(const char* name, double feet, double loss_db = 0) { return {loss_db, find_cable(name), feet}; }

TEST(EquipmentChain, TableAndUnits) {
    EXPECT_EQ(CABLE_TYPES.front().name, "LMR\u00ae-195");
    EXPECT_EQ(CABLE_TYPES.back().name, "RG405");
    ASSERT_NE(find_cable(DEFAULT_CABLE), nullptr);
    EXPECT_DOUBLE_EQ(find_cable("RG316")->k1, 0.787);
    EXPECT_EQ(find_cable("RG999"), nullptr);

    struct Case {
        const char* text;
        const char* unit;  // "" for none
    };
    // "5 mm" and "3 cm" also contain a bare "m", so the longer unit has to win over metres. The
    // last case holds both units and must still give mm.
    for (const Case& c : {Case{"5 mm", "mm"}, Case{"3 cm", "cm"}, Case{"3 m", "m"}, Case{"10 ft", "ft"},
                          Case{"12 in", "in"}, Case{"10", ""}, Case{"2 mm and m", "mm"}}) {
        const auto u = length_unit_in(c.text);
        EXPECT_EQ(u ? std::string(u->name) : std::string(), c.unit) << c.text;
    }
    // The feet member is the length of one unit in feet: 3 m * 3.2808 = 9.8424 ft.
    EXPECT_NEAR(3 * length_unit_in("3 m")->feet, 9.8424, 1e-12);
    EXPECT_NEAR(5 * length_unit_in("5 mm")->feet, 0.016404, 1e-12);
}

TEST(EquipmentChain, S21OfAttenuatorsAndCables) {
    const std::vector<ChainLink> six{attenuator(6)};
    const S21Table flat = chain_s21(six);
    ASSERT_EQ(flat.freq_ghz.size(), 7u);
    EXPECT_EQ(flat.freq_ghz.back(), 5);
    // 6 dB of loss is an amplitude factor of 10^(-6/20) = 0.501187, with no phase, at each
    // frequency.
    for (const cd& v : flat.values) EXPECT_NEAR(std::abs(v - cd(0.501187, 0)), 0, 1e-6);

    const std::vector<ChainLink> rg316{cable("RG316", 10)};
    const S21Table c = chain_s21(rg316);
    EXPECT_EQ(c.values[0], cd(1, 0));
    // 0.8054 is a loss of about 1.88 dB over the 10 feet.
    EXPECT_NEAR(std::abs(c.values[4]), 0.8054, 5e-5);  // 1 GHz
    EXPECT_NEAR(std::arg(c.values[4]), -0.2026, 5e-5);
    // The order of the links does not matter; losses add.
    const std::vector<ChainLink> both{cable("RG316", 10), attenuator(6)};
    const std::vector<ChainLink> swapped{attenuator(6), cable("RG316", 10)};
    // The tables are compared exactly, not within a tolerance, so even a rounding difference
    // caused by the order of the links would fail here.
    EXPECT_EQ(chain_s21(both), chain_s21(swapped));
    EXPECT_NEAR(std::abs(chain_s21(both).values[4]), 0.8054 * 0.501187, 5e-5);
    // An empty chain passes everything.
    for (const cd& v : chain_s21({}).values) EXPECT_EQ(v, cd(1, 0));
}

TEST(S21, InterpolationIsLinearAndClampedAtTheEnds) {
    const S21Table t{{1, 2, 4}, {cd(1, 0), cd(0, 1), cd(-1, 0)}};
    const std::vector<double> at{0, 1, 1.5, 3, 4, 10};
    std::vector<cd> out(at.size());
    interpolate_s21(t, at, out);
    // Real and imaginary parts are interpolated, not magnitude and phase: halfway from 1 to i is
    // 0.5 + 0.5i, whose magnitude is 0.707 although both ends have 1. The queries at 0 and 10 lie
    // outside the table and take its end values.
    const std::vector<cd> want{cd(1, 0), cd(1, 0), cd(0.5, 0.5), cd(-0.5, 0.5), cd(-1, 0), cd(-1, 0)};
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(std::abs(out[i] - want[i]), 0, 1e-15) << at[i];
}

TEST(S21, UnwrapMatchesWholeTurns) {
    // A phase falling by 0.9 pi a step wraps every other step.
    std::vector<cd> v;
    // Each step stays below pi in size, so the whole turns can be recovered without ambiguity. At
    // i = 2 the phase -1.8 pi is seen as 0.2 pi and must come back as -1.8 pi.
    for (int i = 0; i < 20; ++i) v.push_back(std::polar(1.0, -0.9 * pi * i));
    const std::vector<double> p = unwrapped_phase(v);
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(p[static_cast<std::size_t>(i)], -0.9 * pi * i, 1e-9) << i;
}

TEST(S21, LinearPhaseIsRemovedFromAnImportedFile) {
    // -3 dB, phase -200 degrees per GHz plus 10 degrees: a delay and an offset.
    std::string text = "# GHz S DB R 50\n";
    for (int i = 0; i <= 40; ++i) {
        const double f = 0.25 * i;
        // Wraps the angle into -180 to 180 degrees, as an instrument would write it: at 1 GHz, 10
        // - 200 = -190 becomes 170.
        const double angle = std::remainder(10 - 200 * f, 360);
        // A two-port row lists S11, S21, S12, S22, each as dB and angle. S12 has the same level
        // but angle 0, so reading the wrong pair would show up in the phase.
        text += std::to_string(f) + " -20 0 -3 " + std::to_string(angle) + " -3 0 -20 0\n";
    }
    const TwoPort file = parse_s2p(text);
    EXPECT_NEAR(std::abs(file.s21[3]), 0.707946, 1e-6);
    const S21Table fixed = without_linear_phase({file.freq_ghz, file.s21});
    const std::vector<double> phase = unwrapped_phase(fixed.values);
    for (std::size_t i = 0; i < phase.size(); ++i) {
        // Only the slope, the delay, is taken out. The constant 10 degrees, 0.1745 rad, has to
        // survive.
        EXPECT_NEAR(phase[i], 10 * pi / 180, 1e-4) << i;
        EXPECT_NEAR(std::abs(fixed.values[i]), 0.707946, 1e-6);
    }
}

// The same arithmetic done the slow way: a direct DFT of the extended
// record, each bin divided (or multiplied) by the S21, and back.
std::vector<double> naive_filter(const std::vector<double>& record, double dt, const S21Table& s21, bool divide) {
    // The work grows with the square of the length, which is fine for the 240 samples used here.
    const std::size_t n = record.size();
    std::vector<cd> spectrum(n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < n; ++i)
            spectrum[k] += record[i] * std::polar(1.0, -2 * pi * double(k) * double(i) / double(n));
    for (std::size_t k = 0; k < n; ++k) {
        // Bins above n/2 stand for negative frequencies and take the S21 of their mirror bin. With
        // n = 240 and dt = 0.025 ns, bin 239 folds to 1, which is 1/6 GHz.
        const std::size_t folded = std::min(k, n - k);
        const double f = double(folded) / (double(n) * dt);
        // Stays in force when no table interval reaches f. On a 25 ps grid the bins run up to 20
        // GHz while a chain's table ends at 5 GHz, so most bins use this last value.
        cd s = s21.values.back();
        for (std::size_t j = 0; j + 1 < s21.freq_ghz.size(); ++j) {
            if (f <= s21.freq_ghz[j + 1]) {
                const double w = (f - s21.freq_ghz[j]) / (s21.freq_ghz[j + 1] - s21.freq_ghz[j]);
                s = s21.values[j] + w * (s21.values[j + 1] - s21.values[j]);
                break;
            }
        }
        // The conjugate keeps the two halves of the spectrum mirror images, without which the
        // filtered record would not be real. Bin n/2 is its own mirror and keeps s as it is.
        if (k != folded) s = std::conj(s);
        spectrum[k] = divide ? spectrum[k] / s : spectrum[k] * s;
    }
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        cd sum;
        for (std::size_t k = 0; k < n; ++k)
            sum += spectrum[k] * std::polar(1.0, 2 * pi * double(k) * double(i) / double(n));
        out[i] = sum.real() / double(n);
    }
    return out;
}

// Parallel arrays: index i is one point, with its time in ns, its level and whether it was
// measured.
struct Trace {
    std::vector<double> ts, y;
    std::vector<bool> valid;
};

// A 48-point pulse on a 25 ps grid, every point measured.
Trace pulse() {
    Trace t;
    for (int i = 0; i < 48; ++i) {
        t.ts.push_back(10 + 0.025 * i);
        // A baseline of 0.1 with a peak of 0.4 at index 20. Both ends have practically settled to
        // the baseline, so holding the end values outwards adds no jump.
        t.y.push_back(0.1 + 0.3 * std::exp(-std::pow((i - 20) / 4.0, 2)));
        t.valid.push_back(true);
    }
    return t;
}

// Puts 2n copies of the first value before the trace and 2n of the last after it, so the trace
// itself starts at index 2n: 48 points become 240, with the trace at 96 to 143. y must not be
// empty.
std::vector<double> extended(const std::vector<double>& y) {
    const std::size_t n = y.size();
    std::vector<double> r(2 * n, y.front());
    r.insert(r.end(), y.begin(), y.end());
    r.insert(r.end(), 2 * n, y.back());
    return r;
}

TEST(Deembed, DividesTheSpectrumAndConvolvesBack) {
    const Trace t = pulse();
    const std::vector<ChainLink> chain{cable("RG178", 8)};
    const S21Table s21 = chain_s21(chain);
    RealDft dft;
    const std::vector<double> out = deembed_trace(t.ts, t.y, t.valid, &s21, dft);
    const std::vector<double> slow = naive_filter(extended(t.y), 0.025, s21, true);
    ASSERT_EQ(out.size(), t.y.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], slow[2 * t.y.size() + i], 1e-9) << i;
    // The lossy cable's effect is visible, and applying it again gives the
    // trace back.
    EXPECT_GT(out[20] - t.y[20], 0.01);
    const std::vector<double> again = naive_filter(extended(out), 0.025, s21, false);
    // Here the tails are constants rather than the true de-embedded ones, which were cut off with
    // the rest of the record. The mismatch reaches in from both ends, hence the 8 points skipped
    // on each side and the looser tolerance.
    for (std::size_t i = 8; i + 8 < out.size(); ++i) EXPECT_NEAR(again[2 * t.y.size() + i], t.y[i], 2e-3) << i;
    EXPECT_EQ(dft.plans(), 1u);
}

TEST(Deembed, FlatLossScalesTheTrace) {
    const Trace t = pulse();
    const std::vector<ChainLink> chain{attenuator(6)};
    const S21Table s21 = chain_s21(chain);
    RealDft dft;
    const std::vector<double> out = deembed_trace(t.ts, t.y, t.valid, &s21, dft);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], t.y[i] * 1.995262, 1e-6) << i;
}

TEST(Deembed, GainBeyondAHundredDecibelsIsSaidAsSuch) {
    struct Case {
        S21Table s21;
        double gain_db;
        std::string warning;
    };
    // Undoing a loss of x dB takes a gain of x dB. Exactly 100 dB gives no warning yet, a zero in
    // S21 asks for infinite gain, and an empty table counts as 0 dB.
    const Case cases[] = {
        {chain_s21(std::vector<ChainLink>{attenuator(6)}), 6, ""},
        {chain_s21(std::vector<ChainLink>{attenuator(100)}), 100, ""},
        {chain_s21(std::vector<ChainLink>{attenuator(999)}), 999,
         "De-embedding amplifies some frequencies by 999 dB: the trace and its noise may grow far beyond what was "
         "measured, off the screen."},
        {S21Table{{1, 2}, {{1, 0}, {0, 0}}}, INFINITY,
         "S21 is zero at some frequency: the de-embedded trace cannot be computed."},
        {S21Table{}, 0, ""},
    };
    for (const Case& c : cases) {
        // Infinity minus infinity is NaN, which no tolerance accepts, so the infinite case needs
        // an exact comparison.
        if (std::isinf(c.gain_db))
            EXPECT_EQ(deembed_gain_db(c.s21), c.gain_db);
        else
            EXPECT_NEAR(deembed_gain_db(c.s21), c.gain_db, 1e-9);
        EXPECT_EQ(deembed_gain_warning(c.s21), c.warning);
    }
}

TEST(Deembed, EndsWithoutDataContinueTheFirstAndLastMeasuredValue) {
    Trace t = pulse();
    for (int i = 0; i < 5; ++i) t.valid[static_cast<std::size_t>(i)] = false;
    for (std::size_t i = 44; i < 48; ++i) t.valid[i] = false;
    const std::vector<ChainLink> chain{attenuator(0)};
    const S21Table unity = chain_s21(chain);
    RealDft dft;
    // No S21 and an S21 of 1 take different routes to the same answer. The cast gives both list
    // elements one type, which the braced list needs.
    for (const S21Table* s21 : {static_cast<const S21Table*>(nullptr), &unity}) {
        const std::vector<double> out = deembed_trace(t.ts, t.y, t.valid, s21, dft);
        // y[5] lies about 2e-7 above y[0], far more than the tolerance, so passing the unmeasured
        // values through would be noticed.
        for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(out[i], t.y[5], 1e-12) << i;
        for (std::size_t i = 5; i < 44; ++i) EXPECT_NEAR(out[i], t.y[i], 1e-12) << i;
        for (std::size_t i = 44; i < 48; ++i) EXPECT_NEAR(out[i], t.y[43], 1e-12) << i;
    }
}

TEST(Deembed, GapsAndEmptyTraces) {
    Trace t = pulse();
    t.valid[20] = false;
    const std::vector<ChainLink> chain{attenuator(6)};
    const S21Table s21 = chain_s21(chain);
    RealDft dft;
    // Without an S21 only the gap is NaN; with one, everything is.
    const std::vector<double> plain = deembed_trace(t.ts, t.y, t.valid, nullptr, dft);
    for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(std::isnan(plain[i]), i == 20) << i;
    // Filtering makes each output depend on the whole record, so one unknown sample inside it
    // leaves no output that can be computed.
    for (double v : deembed_trace(t.ts, t.y, t.valid, &s21, dft)) EXPECT_TRUE(std::isnan(v));
    // Nothing measured at all: NaN throughout; no points: nothing.
    const std::vector<bool> none(t.y.size(), false);
    for (double v : deembed_trace(t.ts, t.y, none, &s21, dft)) EXPECT_TRUE(std::isnan(v));
    EXPECT_TRUE(deembed_trace({}, {}, {}, &s21, dft).empty());
}

TEST(StepResponse, GaussianBandAloneAndWithAChain) {
    RealDft dft;
    const StepCurve plain = step_response(nullptr, dft);
    // A Gaussian band of sigma 7.6 GHz has a Gaussian impulse response of
    // sigma 1 / (2 pi 7.6) ns; the step crosses 10/90 % and 20/80 % at its
    // 1.2816 and 0.8416 sigma points.
    const double sigma_ps = 1000 / (2 * pi * 7.6);
    // sigma is about 20.94 ps, which gives 53.67 ps for 10-90 % and 35.25 ps for 20-80 %.
    EXPECT_NEAR(plain.rise_10_90_ps, 2 * 1.281552 * sigma_ps, 0.05);
    EXPECT_NEAR(plain.rise_20_80_ps, 2 * 0.841621 * sigma_ps, 0.05);
    EXPECT_GT(plain.t_ns.front(), -2);
    EXPECT_LT(plain.t_ns.back(), 4);
    StepCurve shown;
    shown.rise_20_80_ps = 35.25;  // one decimal, ties to even
    shown.rise_10_90_ps = 53.66;
    EXPECT_EQ(rise_time_text(shown), "20\u201380% Risetime: 35.2 ps\n10\u201390% Risetime: 53.7 ps");
    EXPECT_NEAR(plain.resolution_ps, 40000.0 / 65535, 1e-9);

    // A flat loss scales the step but not its rise; a long thin cable slows it.
    const std::vector<ChainLink> six{attenuator(6)};
    const S21Table flat = chain_s21(six);
    const StepCurve lossy = step_response(&flat, dft);
    // The lossy step tops out near 0.501 and would never reach an absolute 0.9, so the rise stays
    // equal only if the levels are taken relative to the step's own height.
    EXPECT_NEAR(lossy.rise_10_90_ps, plain.rise_10_90_ps, 0.01);
    EXPECT_NEAR(*std::max_element(lossy.r.begin(), lossy.r.end()), 0.501, 0.002);
    const std::vector<ChainLink> long_cable{cable("RG178", 30)};
    const S21Table slow = chain_s21(long_cable);
    EXPECT_GT(step_response(&slow, dft).rise_10_90_ps, 2 * plain.rise_10_90_ps);
}

TEST(StepResponse, ARiseTheRecordCannotShowIsSaidSo) {
    RealDft dft;
    // A through line measured inverted (S21 at 180 degrees) steps downwards:
    // there is no rising edge to time, where 0.0 ps used to be shown.
    S21Table inverted;
    for (int i = 0; i <= 10; ++i) {
        inverted.freq_ghz.push_back(i);
        inverted.values.push_back(-1.0);
    }
    const StepCurve down = step_response(&inverted, dft);
    EXPECT_TRUE(std::isnan(down.rise_20_80_ps));
    EXPECT_EQ(rise_time_text(down),
              "20\u201380% Risetime: no rising edge in the window\n10\u201390% Risetime: no rising edge in the window");
    StepCurve sharp;
    sharp.rise_20_80_ps = 0.0;
    sharp.rise_10_90_ps = 0.9;
    // 0.0 ps lies below the 0.61 ps resolution and is reported as such, while 0.9 ps lies above it
    // and is printed as a number.
    sharp.resolution_ps = 0.61;
    EXPECT_EQ(rise_time_text(sharp),
              "20\u201380% Risetime: below 0.6 ps, the record's resolution\n10\u201390% Risetime: 0.9 ps");
}

TEST(StepResponse, FirstCrossing) {
    const std::vector<double> t{0, 1, 2, 3};
    const std::vector<double> r{0, 1, 0.5, 2};
    // The curve falls back to 0.5 at t = 2, but the earlier rise, halfway between 0 and 1, is the
    // one that counts.
    EXPECT_DOUBLE_EQ(first_crossing(t, r, 0.5), 0.5);
    // Reached between t = 2 (0.5) and t = 3 (2): (1.5 - 0.5) / 1.5 = 2/3 of the way.
    EXPECT_DOUBLE_EQ(first_crossing(t, r, 1.5), 2 + 2.0 / 3);  // the first rise through 1.5
    // A level below the whole curve gives the first time, and one above it gives the last, so a
    // caller can't tell from the result alone that nothing was crossed.
    EXPECT_DOUBLE_EQ(first_crossing(t, r, -1), 0);
    EXPECT_DOUBLE_EQ(first_crossing(t, r, 5), 3);
}

}  // namespace
}  // namespace zn
