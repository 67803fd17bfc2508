#pragma once
// The timebase as plain values: the normal face (position, time per division,
// points per division), the power-user face (start, end, step), which face is
// in use, and the time axis they give, which the sampler sweeps and the
// display frames.

#include "app/model/observable.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zn::app {

// Which edge of the view a power-user zoom keeps in place.
enum class ZoomFix { left, center, right };

struct TimebaseState {
    bool power_user = false;
    double position = 1.5e-8;  // s at the display centre
    double base_ps = 100;      // ps per division
    int points_per_div = 16;
    double pu_start = 1e-8, pu_end = 2e-8, pu_step = 5e-11;  // s
    ZoomFix zoom_fix = ZoomFix::left;
    // Auto-tracking moves the view: nobody else may meanwhile.
    bool locked = false;

    // What the display frames and the sampler sweeps, from the face in use.
    double hpos = 1.5e-8;      // s
    double hdiv = 100;         // ps
    std::vector<double> axis;  // ns
    std::string pu_info;       // the power-user face's information line
    bool operator==(const TimebaseState&) const = default;
};

// The base drop-down's steps (text, ps per division), longest first.
struct BaseStep {
    const char* text;
    double ps;
};
const std::vector<BaseStep>& base_steps();
const std::vector<BaseStep>& resolution_steps();  // (text, points per division)

class TimebaseModel : public Observable<TimebaseState> {
public:
    TimebaseModel();
    // Each setter refuses (returns false, changes nothing) a value that gives
    // no usable time axis; refusal() then says why.
    bool set_position(double seconds);
    bool set_base(double ps);
    // One step along the base list (positive: shorter divisions), kept inside it.
    void step_base(int steps);
    bool set_points_per_div(int points);
    bool set_power_user_span(double start, double end, double step);
    bool set_power_user(bool on);
    void set_zoom_fix(ZoomFix fix) { set(&TimebaseState::zoom_fix, fix); }
    // While locked, position, base, resolution and span refuse every change
    // but auto-tracking's own `follow`.
    void set_locked(bool on) { set(&TimebaseState::locked, on); }
    // Moves the view `seconds` later, locked or not (the tracked edge's drift).
    bool follow(double seconds);
    // The wheel: positive steps zoom in. Normal face: one base step, keeping
    // the position's place on screen when asked; power-user face: the span
    // and step by 1.2 about the fixed edge.
    void zoom(int steps, bool keep_position = false);
    // Moves the view `seconds` later.
    void pan(double seconds);

    // The document's timebase section: the face in use.
    nlohmann::ordered_json to_json() const;
    // Why the last refused value was refused.
    const std::string& refusal() const { return _refusal; }

    // The axis and frame of the face in use; a refused power-user span keeps
    // the previous axis.
    static TimebaseState derive(TimebaseState next);
    // Whether a state (as derive() makes it) has an axis the sampler can sweep.
    static bool usable(const TimebaseState& s);

private:
    // Takes a derived state when its axis is usable.
    bool offer(const TimebaseState& next);
    std::string _refusal;
};

}  // namespace zn::app
