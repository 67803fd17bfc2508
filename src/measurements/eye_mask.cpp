/*
 * Reads eye masks from JSON, counts the measured probability that falls inside their polygons, and
 * searches for the largest margin at which a mask still passes. Polygon coordinates are relative:
 * x is the fraction of the unit interval after the first crossing, y is 0 at the zero level and 1
 * at the one level. Polygons are held convex, counter-clockwise and without the repeated closing
 * vertex, which the offsetting and the cross-sections rely on. The margin search grows the mask,
 * counts its hits and judges them anew for each candidate, so each step costs a walk over all the
 * points.
 */
#include "measurements/eye_mask.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace zn::eye {

namespace {

using json = nlohmann::json;

constexpr std::size_t MAX_VERTICES = 1000, MAX_POLYGONS = 64;

// Positive when o, a, b turn left, zero when they lie on a line.
double cross(const Point& o, const Point& a, const Point& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Twice the signed area, positive for a counter-clockwise ring: the unit square gives 2, or -2
// when listed clockwise.
double area2(const Polygon& p) {
    double s = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % p.size()];
        s += a[0] * b[1] - b[0] * a[1];
    }
    return s;
}

[[noreturn]] void wrong(const std::string& where, const std::string& why) { throw MaskError(where + ": " + why); }

// Convex and simple: every turn the same way, and once round in all.
void check_convex(const Polygon& p, const std::string& where) {
    // Expects a counter-clockwise ring, since only left turns are accepted.
    const std::size_t n = p.size();
    double turning = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = p[(i + n - 1) % n];
        const Point& b = p[i];
        const Point& c = p[(i + 1) % n];
        if (cross(a, b, c) <= 0) wrong(where, "not convex (or it crosses itself, or three vertices lie on a line)");
        const double t1 = std::atan2(b[1] - a[1], b[0] - a[0]), t2 = std::atan2(c[1] - b[1], c[0] - b[0]);
        double turn = t2 - t1;
        while (turn <= -M_PI) turn += 2 * M_PI;
        while (turn > M_PI) turn -= 2 * M_PI;
        // A five-pointed star turns left at every vertex too, but its turns add up to 4 pi, not 2
        // pi; only the sum catches it.
        turning += turn;
    }
    if (std::abs(turning - 2 * M_PI) > 1e-6) wrong(where, "crosses itself");
}

Polygon read_polygon(const json& ring, const std::string& where) {
    if (!ring.is_array()) wrong(where, "not a list of vertices");
    // One more than the limit, as the closing vertex is still in the list.
    if (ring.size() > MAX_VERTICES + 1) wrong(where, "more than " + std::to_string(MAX_VERTICES) + " vertices");
    Polygon p;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const json& v = ring[k];
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            wrong(where + "[" + std::to_string(k) + "]", "not an [x, y] pair of numbers");
        const Point q{v[0].get<double>(), v[1].get<double>()};
        if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || std::abs(q[0]) > 1e3 || std::abs(q[1]) > 1e3)
            wrong(where + "[" + std::to_string(k) + "]", "not a finite coordinate within 1000");
        p.push_back(q);
    }
    if (p.size() < 2 || p.front() != p.back()) wrong(where, "not closed: the last vertex must repeat the first");
    p.pop_back();
    if (p.size() < 3) wrong(where, "fewer than 3 vertices");
    // A repeated vertex would make an edge of no length, which has no direction for the turns here
    // or for the normals in offset.
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i] == p[(i + 1) % p.size()]) wrong(where, "a vertex repeats");
    // Must come before the convexity check, which would refuse a clockwise ring.
    if (area2(p) < 0) std::reverse(p.begin(), p.end());
    check_convex(p, where);
    return p;
}

}  // namespace

// Throws MaskError for anything malformed, naming the place where it can. Unknown keys are
// ignored, and without margin_limits the Mask's own defaults stay.
Mask parse_mask(std::string_view text) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception&) {
        throw MaskError("not JSON");
    }
    if (!doc.is_object()) throw MaskError("not a JSON object");
    Mask m;
    if (!doc.contains("name") || !doc.at("name").is_string() || doc.at("name").get<std::string>().empty())
        throw MaskError("name: missing or not a text");
    m.name = doc.at("name").get<std::string>().substr(0, 200);
    if (!doc.contains("polygons") || !doc.at("polygons").is_array() || doc.at("polygons").empty())
        throw MaskError("polygons: missing, or not a list of polygons");
    const json& list = doc.at("polygons");
    if (list.size() > MAX_POLYGONS) throw MaskError("polygons: more than " + std::to_string(MAX_POLYGONS));
    for (std::size_t k = 0; k < list.size(); ++k)
        m.polygons.push_back(read_polygon(list[k], "polygons[" + std::to_string(k) + "]"));
    if (doc.contains("margin_limits")) {
        const json& l = doc.at("margin_limits");
        if (!l.is_array() || l.size() != 2 || !l[0].is_number() || !l[1].is_number())
            throw MaskError("margin_limits: not a [low, high] pair of numbers");
        m.margin_low = l[0].get<double>();
        m.margin_high = l[1].get<double>();
        if (!(m.margin_low >= -100) || !(m.margin_high <= 1000) || !(m.margin_low < m.margin_high))
            throw MaskError("margin_limits: low must be below high, within -100 and 1000");
    }
    return m;
}

Mask read_mask_file(const std::filesystem::path& path) {
    // The size is checked first so that a huge file is never loaded; the error code keeps
    // filesystem exceptions from reaching callers that expect MaskError.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw MaskError("it cannot be read: " + ec.message());
    if (size > (1u << 20)) throw MaskError("it is larger than any mask (1 MiB)");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A failed open still shows in the stream's state here, so one check after the copy is enough.
    if (!in) throw MaskError("it cannot be read");
    return parse_mask(text.str());
}

// The inverse of parse_mask. Polygons must not be empty, as the first vertex is read to close each
// ring.
std::string mask_json(const Mask& mask) {
    json doc;
    doc["name"] = mask.name;
    json list = json::array();
    for (const Polygon& p : mask.polygons) {
        json ring = json::array();
        for (const Point& q : p) ring.push_back({q[0], q[1]});
        // read_polygon refuses a ring that is not closed.
        ring.push_back({p.front()[0], p.front()[1]});
        list.push_back(ring);
    }
    doc["polygons"] = list;
    doc["margin_limits"] = {mask.margin_low, mask.margin_high};
    return doc.dump();
}

const std::vector<Mask>& builtin_masks() {
    // A hexagon about the eye's centre, reaching `w` of the interval at mid
    // height and `h` of the amplitude at the middle, with bars beyond `bar`
    // of the amplitude above the one level and below the zero level.
    const auto make = [](const char* name, double w, double flat, double h, double bar) {
        // For the small hexagon x runs from 0.35 to 0.65 and y from 0.35 to 0.65, with the flat
        // edges from 0.45 to 0.55. These rings skip read_polygon, so they must be written
        // counter-clockwise and convex.
        Mask m;
        m.name = name;
        const double l = 0.5 - w / 2, r = 0.5 + w / 2, fl = 0.5 - flat / 2, fr = 0.5 + flat / 2;
        m.polygons.push_back(
            {{l, 0.5}, {fl, 0.5 - h / 2}, {fr, 0.5 - h / 2}, {r, 0.5}, {fr, 0.5 + h / 2}, {fl, 0.5 + h / 2}});
        // The bars reach one interval past either side, so even a margin of -100, which pulls each
        // edge in by 0.5, leaves them covering 0 to 1.
        m.polygons.push_back({{-1, 1 + bar}, {2, 1 + bar}, {2, 3}, {-1, 3}});
        m.polygons.push_back({{-1, -3}, {2, -3}, {2, -bar}, {-1, -bar}});
        return m;
    };
    // An eye of Q 10 (each level's sigma a twentieth of the amplitude)
    // keeps five sigmas from every edge of the largest one.
    static const std::vector<Mask> masks = {
        make("Hexagon (small)", 0.3, 0.1, 0.3, 0.4),
        make("Hexagon (medium)", 0.45, 0.15, 0.4, 0.3),
        make("Hexagon (large)", 0.6, 0.2, 0.5, 0.25),
    };
    return masks;
}

namespace {

// Every edge moved outward by d; nothing when that turns the polygon inside out.
std::optional<Polygon> offset(const Polygon& p, double d) {
    const std::size_t n = p.size();
    struct Line {
        double nx, ny, c;
    };
    // Each edge as the line nx x + ny y = c with a unit normal, so adding d to c moves it outward
    // by exactly d.
    std::vector<Line> lines(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % n];
        const double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
        const double nx = dy / len, ny = -dx / len;  // outward for a counter-clockwise ring
        lines[i] = {nx, ny, nx * a[0] + ny * a[1] + d};
    }
    Polygon out(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Vertex i lies where the moved edges before and after it meet. Their determinant is the
        // sine of the turn there, which is not zero in a ring that passed check_convex.
        const Line& u = lines[(i + n - 1) % n];
        const Line& v = lines[i];
        const double det = u.nx * v.ny - u.ny * v.nx;
        out[i] = {(u.c * v.ny - u.ny * v.c) / det, (u.nx * v.c - u.c * v.nx) / det};
    }
    // Shrunk past its inner circle: edges point backwards.
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = out[i];
        const Point& b = out[(i + 1) % n];
        const Point& a0 = p[i];
        const Point& b0 = p[(i + 1) % n];
        // A unit square moved by -0.5 shrinks to a point: its edges have no length, the product is
        // 0 and the polygon is dropped.
        if ((b[0] - a[0]) * (b0[0] - a0[0]) + (b[1] - a[1]) * (b0[1] - a0[1]) <= 0) return std::nullopt;
    }
    return out;
}

}  // namespace

// The margin is in percent of half a unit interval across and half the amplitude up: 10 moves
// every edge by 0.05. Polygons that shrink away are left out, so the result may hold fewer, and
// indices need not match the original's.
Mask grown(const Mask& mask, double margin) {
    Mask m = mask;
    m.polygons.clear();
    const double d = margin / 100 * 0.5;
    for (const Polygon& p : mask.polygons)
        if (std::optional<Polygon> q = offset(p, d)) m.polygons.push_back(std::move(*q));
    return m;
}

// The one stretch of y inside the polygon at x, which holds only because it is convex. The small
// hexagon at x = 0.4 gives 0.425 to 0.575. Nothing when x misses the polygon.
std::optional<std::array<double, 2>> cross_section(const Polygon& p, double x) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % p.size()];
        if ((x < std::min(a[0], b[0])) || (x > std::max(a[0], b[0]))) continue;
        // A vertical edge counts with both ends; interpolating along it would divide by zero.
        if (a[0] == b[0]) {
            lo = std::min({lo, a[1], b[1]});
            hi = std::max({hi, a[1], b[1]});
            continue;
        }
        const double y = a[1] + (b[1] - a[1]) * (x - a[0]) / (b[0] - a[0]);
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    if (!(hi >= lo)) return std::nullopt;
    return std::array<double, 2>{lo, hi};
}

// Expected hits rather than counted ones: each point's probability inside a polygon times
// `samples`. Where polygons overlap, the shared part counts once for each. Without a positive
// interval and amplitude there is no frame to place the mask in, and the hits stay zero.
MaskHits mask_hits(const Mask& mask, const EyeFrame& frame, std::span<const double> t,
                   std::span<const Distribution> points, double samples) {
    MaskHits h;
    h.per_polygon.assign(mask.polygons.size(), 0.0);
    const double amplitude = frame.one - frame.zero;
    if (!(frame.ui > 0) || !(amplitude > 0)) return h;
    // Each polygon's lower and upper edge, looked up point after point.
    std::vector<std::array<Probe, 2>> edges(mask.polygons.size());
    const std::size_t n = std::min(t.size(), points.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (i + PREFETCH_AHEAD < n)
            for (const auto& [bottom, top] : edges) {
                prefetch(points[i + PREFETCH_AHEAD], bottom);
                prefetch(points[i + PREFETCH_AHEAD], top);
            }
        if (points[i].empty()) continue;
        // Points without data add no triggers, so they do not dilute the ratio.
        h.samples += samples;
        const double u = (t[i] - frame.first_crossing) / frame.ui;
        // Folds every point into one interval: a quarter interval before the first crossing, u =
        // -0.25, becomes x = 0.75. Parts of a polygon outside 0 to 1 are therefore never looked
        // up.
        const double x = u - std::floor(u);
        bool hit = false;
        for (std::size_t k = 0; k < mask.polygons.size(); ++k) {
            const std::optional<std::array<double, 2>> s = cross_section(mask.polygons[k], x);
            if (!s) continue;
            // Bound by reference, so the probes keep their search position for the next point.
            auto& [bottom, top] = edges[k];
            bottom.x = frame.zero + (*s)[0] * amplitude;
            top.x = frame.zero + (*s)[1] * amplitude;
            const Mass m = mass_within(points[i], bottom, top, samples);
            const double p = m.value(), var = m.variance();
            h.per_polygon[k] += p * samples;
            h.variance += var * samples * samples;
            h.modelled += m.modelled * samples;
            h.modelled_variance += m.modelled_variance * samples * samples;
            // A point is marked only when at least one hit is expected there and the probability
            // stands more than three sigmas above zero, which keeps scatter in the readings from
            // marking it.
            hit = hit || (p * samples >= 1 && p > 3 * std::sqrt(var));
        }
        if (hit) h.hit_points.push_back(i);
    }
    for (double& v : h.per_polygon) {
        // Clamped after the sum over the points, so that negative contributions first cancel
        // positive ones in the same polygon.
        v = std::max(0.0, v);
        h.hits += v;
    }
    return h;
}

// Decides only when three uncertainties lie clear of the target: a ratio of 0.001 with an
// uncertainty of 0.0001 passes a target of 0.002 but is undecided at 0.001. A ratio exactly on the
// target with no uncertainty passes.
Verdict verdict(const MaskHits& hits, double target) {
    const double r = hits.ratio(), u = hits.uncertainty();
    if (r + 3 * u <= target) return Verdict::pass;
    if (r - 3 * u > target) return Verdict::fail;
    return Verdict::undecided;
}

double mask_margin(const Mask& mask, const EyeFrame& frame, std::span<const double> t,
                   std::span<const Distribution> points, double samples, double target, std::optional<double> near) {
    // Candidate j: 0 is the lower limit, 1..inner the multiples of 0.1 %
    // strictly between the limits, inner + 1 the upper limit.
    const double low = mask.margin_low, high = mask.margin_high;
    // In tenths of a percent. Limits of -50 and 50 give first = -499 and inner = 999, so candidate
    // 1 is -49.9 and candidate 999 is 49.9.
    const double first = std::floor(low * 10) + 1;
    const long inner = std::max(0L, static_cast<long>(std::ceil(high * 10) - first));
    const long last = inner + 1;
    const auto value = [&](long j) {
        return j <= 0 ? low : j >= last ? high : (first + static_cast<double>(j - 1)) / 10;
    };
    const auto passes = [&](long j) {
        // Undecided counts as not passing. The search takes it that once a margin does not pass,
        // no larger one does.
        return verdict(mask_hits(grown(mask, value(j)), frame, t, points, samples), target) == Verdict::pass;
    };
    // Bisect between a candidate that passes (or -1) and one that does not
    // (or last + 1).
    const auto bisect = [&](long yes, long no) {
        // The two ends are never evaluated, so -1 and last + 1 can stand for them; a thousand
        // candidates take about ten steps.
        while (no - yes > 1) {
            const long mid = yes + (no - yes) / 2;
            (passes(mid) ? yes : no) = mid;
        }
        return value(yes);  // value(-1) is the lower limit
    };
    if (!near || !std::isfinite(*near)) {
        // The lower limit is also the answer when even it does not pass, so that result alone does
        // not tell the two cases apart.
        if (!passes(0)) return low;
        if (passes(last)) return high;
        return bisect(0, last);
    }
    // Out from the candidate nearest the last margin, in doubling steps.
    const long start = std::clamp(static_cast<long>(std::lround(*near * 10 - first + 1)), 0L, last);
    // From candidate 500, passes at 501 and 503 and none at 507 leave 503 to 507 to bisect: a
    // margin that barely moved costs few walks.
    long step = 1;
    if (passes(start)) {
        long yes = start;
        while (yes + step <= last && passes(yes + step)) {
            yes += step;
            step *= 2;
        }
        // Where the next step would overrun the end, last + 1 as the bound keeps `last` itself
        // among the candidates to try.
        return bisect(yes, std::min(yes + step, last + 1));
    }
    long no = start;
    while (no - step >= 0 && !passes(no - step)) {
        no -= step;
        step *= 2;
    }
    // Likewise downward: -1 as the bound leaves candidate 0 to be tried.
    return bisect(std::max(no - step, -1L), no);
}

}  // namespace zn::eye
