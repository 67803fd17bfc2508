#pragma once
// Eye masks and the mask test from the measured distributions.
//
// A mask is a set of convex polygons in the eye's own coordinates: x in unit
// intervals from the first crossing, y from the zero level (0) to the one
// level (1). Its file is JSON:
//   {"name": "...", "polygons": [[[x, y], ..., [x0, y0]], ...],
//    "margin_limits": [-100, 100]}
// each polygon a closed ring (its last vertex repeats its first), 3 to 1000
// distinct vertices, convex, not crossing itself; the limits (optional) bound
// the margin search in %.
//
// For every measured point the probability that its voltage lies inside
// each polygon is read from its CDF; times the samples behind the point it
// gives the expected hits. Each CDF value is itself a fraction of those
// samples, so the hit ratio carries a statistical uncertainty: a mask passes
// when the ratio is within the target by three standard deviations, fails
// when it exceeds it by three, and is undecided between (more samples per
// point decide it). The points of every interval of the record are
// folded onto one (x modulo 1). A margin of m % moves every edge of every
// polygon outward by m % of half a unit (in x and in y alike); negative
// values shrink it.

#include "measurements/eye_distribution.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zn::eye {

using Point = std::array<double, 2>;
using Polygon = std::vector<Point>;  // open ring, counter-clockwise

struct Mask {
    std::string name;
    std::vector<Polygon> polygons;
    double margin_low = -100, margin_high = 100;
};

struct MaskError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// A mask file's text, checked whole; throws MaskError saying what is wrong.
Mask parse_mask(std::string_view json_text);
// A mask file, refused unread when larger than any mask (1 MiB); throws
// MaskError saying why.
Mask read_mask_file(const std::filesystem::path& path);
// The JSON a mask reads back from.
std::string mask_json(const Mask& mask);

// The masks that come with the program: a centre hexagon between a top and
// a bottom bar, in three sizes (no standard's mask).
const std::vector<Mask>& builtin_masks();

// Where the eye lies: its first crossing and unit interval (ns), its levels (V).
struct EyeFrame {
    double first_crossing = 0, ui = 0;
    double zero = 0, one = 1;
};

struct MaskHits {
    std::vector<double> per_polygon;  // expected hits
    double hits = 0;
    double variance = 0;  // of `hits`
    double samples = 0;   // behind every point measured
    // The part of `hits` (and of its variance) that the levels' fitted tails
    // give, where no reading rises inside the mask.
    double modelled = 0, modelled_variance = 0;
    // The points (indices) that hit: an expected hit or more inside a
    // polygon, beyond three deviations of their noise.
    std::vector<std::size_t> hit_points;
    double ratio() const { return samples > 0 ? hits / samples : 0; }
    // One standard deviation of the ratio.
    double uncertainty() const { return samples > 0 ? std::sqrt(variance) / samples : 0; }
    // The verdict rests on the fitted tails rather than on counted readings:
    // they hold at least as much of the hits and their doubt as the readings.
    bool extrapolated() const {
        const double counted = hits - modelled, counted_variance = std::max(0.0, variance - modelled_variance);
        return modelled + 3 * std::sqrt(modelled_variance) >= counted + 3 * std::sqrt(counted_variance);
    }
};

enum class Verdict { pass, fail, undecided };
Verdict verdict(const MaskHits& hits, double target);

// The mask grown by `margin` %; a polygon shrunk to nothing is left out.
Mask grown(const Mask& mask, double margin);
// The polygon's lowest and highest y at x, if the vertical line meets it.
std::optional<std::array<double, 2>> cross_section(const Polygon& polygon, double x);

// The expected hits of every polygon over the points; `samples` per point.
MaskHits mask_hits(const Mask& mask, const EyeFrame& frame, std::span<const double> t_ns,
                   std::span<const Distribution> points, double samples);

// The largest margin (%) at which the mask still passes `target`: of the
// mask's two limits and the multiples of 0.1 % between them, the largest
// that passes; the lower limit when even that does not. Growing the mask
// only adds hits, so the margins that pass come first. `near` (the margin
// found last time, which moves little between evaluations) starts the
// search there: a couple of tests instead of a dozen.
double mask_margin(const Mask& mask, const EyeFrame& frame, std::span<const double> t_ns,
                   std::span<const Distribution> points, double samples, double target,
                   std::optional<double> near = std::nullopt);

}  // namespace zn::eye
