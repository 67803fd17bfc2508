#pragma once
// The spectrum analyser's numbers: window functions, units, the record of a
// channel, its spectrum in dB relative to 1 V RMS, the peak, the noise
// estimate, the harmonics and the total harmonic distortion, and the plot's
// grid geometry.

#include "core/real_dft.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zn::fft {

enum class Window { flat_top, rectangular, hamming, hann, blackman_harris };
struct WindowRow {
    Window kind;
    std::string_view name;
};
// In the order the window box lists them.
const std::array<WindowRow, 5>& windows();

struct Unit {
    std::string_view name;
    double level_offset;  // dB added to levels (dBV -> dBm into 50 ohm)
    double scale_offset;  // dB: the plot's top line shows -scale_offset
    bool per_hz;
};
const std::array<Unit, 3>& units();

// The window at points x in [0, 1]; cosine sums divided by their mean over
// the points (unit coherent gain), the rectangular window 1.
std::vector<double> window_values(Window kind, std::span<const double> x);

// A channel's record: times (s), values, whether each point holds data.
struct Record {
    std::vector<double> times, values;
    std::vector<char> valid;
};

// The span from the first to the last valid point (everything when none is valid).
struct Span {
    std::size_t first = 0, end = 0;
};
Span kept_span(const Record& r);

// Why a record gives no spectrum.
enum class SpectrumProblem {
    none,
    too_few_points,  // fewer than two points (or two kept points) to transform
    acquiring,       // a point inside the kept span has no data yet
    not_finite,      // an infinite value inside the kept span
};

struct Spectrum {
    SpectrumProblem problem = SpectrumProblem::none;
    std::vector<double> level;  // dB re 1 V RMS per bin of the kept span
    std::vector<double> freq;   // Hz of those bins
    std::size_t points = 0;     // N, the whole record
    double d = 0;               // mean time step, s
    double rbw = 0;             // 1 / (N d), Hz
};

// The spectrum of the kept span, windowed over exactly that span. Empty
// levels, and the problem said, when there is none to give; `d` and `rbw` are
// set whenever the record has two points at distinct times.
Spectrum spectrum(const Record& r, Window window, RealDft& dft);

struct UnitOffsets {
    double level, scale;
};
// The unit's offsets for a resolution bandwidth (per-Hz units move by 10 log10 RBW).
UnitOffsets offsets(const Unit& unit, double rbw);

struct Harmonic {
    std::size_t bin;
    // dB, level offset included; none where the harmonic's search reaches the
    // fundamental's own bin, so the record cannot tell them apart.
    std::optional<double> power;
};

struct Analysis {
    std::size_t peak = 0;  // bin of the first largest level
    double peak_freq = 0;
    double noise_level = 0;           // mean level of the middle half, level offset included
    double noise_value = 0;           // noise power (noise level + 10 log10 bins), or the level for per-Hz units
    std::vector<Harmonic> harmonics;  // the fundamental first, up to the 9th that lies below the last bins
    std::optional<double> thd;        // dB
};
Analysis analyse(const Spectrum& s, const Unit& unit, const UnitOffsets& o);

// The plot's grid for an image of w x h pixels.
struct Grid {
    int nw, nh;
    double l, r, t, b, dw, dh;
};
Grid grid(int w, int h);

}  // namespace zn::fft
