#include "app/model/timebase_model.h"

#include "core/sample_layout.h"
#include "core/timebase_axis.h"

#include <algorithm>
#include <cmath>

namespace zn::app {

const std::vector<BaseStep>& base_steps() {
    static const std::vector<BaseStep> steps = {
        {"200 ns/div", 200000}, {"100 ns/div", 100000}, {"50 ns/div", 50000}, {"20 ns/div", 20000},
        {"10 ns/div", 10000},   {"5 ns/div", 5000},     {"2 ns/div", 2000},   {"1 ns/div", 1000},
        {"500 ps/div", 500},    {"200 ps/div", 200},    {"100 ps/div", 100},  {"50 ps/div", 50},
        {"20 ps/div", 20},      {"10 ps/div", 10},      {"5 ps/div", 5},      {"2 ps/div", 2},
    };
    return steps;
}

const std::vector<BaseStep>& resolution_steps() {
    static const std::vector<BaseStep> steps = {
        {"4 pts/div", 4},   {"8 pts/div", 8},   {"16 pts/div", 16},
        {"32 pts/div", 32}, {"64 pts/div", 64}, {"128 pts/div", 128},
    };
    return steps;
}

TimebaseModel::TimebaseModel() { assign(derive(state())); }

namespace {

// The step's text for a value, the nearest one's for a value between steps.
const char* step_text(const std::vector<BaseStep>& steps, double value) {
    const BaseStep* best = &steps.front();
    for (const BaseStep& s : steps)
        if (std::abs(s.ps - value) < std::abs(best->ps - value)) best = &s;
    return best->text;
}

}  // namespace

nlohmann::ordered_json TimebaseModel::to_json() const {
    const TimebaseState& s = state();
    if (s.power_user)
        return nlohmann::ordered_json{{"pu", true}, {"start", s.pu_start}, {"end", s.pu_end}, {"res", s.pu_step}};
    return nlohmann::ordered_json{{"pu", false},
                                  {"resolution", step_text(resolution_steps(), s.points_per_div)},
                                  {"base", step_text(base_steps(), s.base_ps)},
                                  {"position", s.position}};
}

TimebaseState TimebaseModel::derive(TimebaseState next) {
    if (!next.power_user) {
        next.hpos = next.position;
        next.hdiv = next.base_ps;
        next.axis = normal_axis(next.position, next.base_ps, 12 * next.points_per_div);
        return next;
    }
    const PowerUserAxis pu = power_user_axis(next.pu_start, next.pu_end, next.pu_step, H_RESOLUTION);
    if (!pu.info.empty()) next.pu_info = pu.info;
    if (pu.ts.empty()) return next;  // refused: the previous axis stays
    next.axis = pu.ts;
    next.hdiv = pu.hdiv_ps;
    next.hpos = pu.hpos_s;
    return next;
}

bool TimebaseModel::usable(const TimebaseState& s) { return !s.axis.empty() && axis_usable(s.axis); }

bool TimebaseModel::offer(const TimebaseState& next) {
    if (!usable(next)) {
        _refusal = AXIS_UNUSABLE;
        return false;
    }
    assign(next);
    return true;
}

namespace {
constexpr const char* LOCKED = "the timebase follows the tracked edge (stop Track Drift to change it)";
}  // namespace

bool TimebaseModel::set_position(double seconds) {
    if (state().locked) {
        _refusal = LOCKED;
        return false;
    }
    if (!std::isfinite(seconds)) {
        _refusal = "the position must be a finite number";
        return false;
    }
    TimebaseState next = state();
    next.position = seconds;
    return offer(derive(next));
}

bool TimebaseModel::set_base(double ps) {
    if (state().locked) {
        _refusal = LOCKED;
        return false;
    }
    if (!(ps > 0) || !std::isfinite(ps)) {
        _refusal = "the time per division must be a positive number";
        return false;
    }
    TimebaseState next = state();
    next.base_ps = ps;
    return offer(derive(next));
}

void TimebaseModel::step_base(int steps) {
    const auto& list = base_steps();
    long at = 0;
    for (std::size_t k = 0; k < list.size(); ++k)
        if (std::abs(list[k].ps - state().base_ps) < std::abs(list[static_cast<std::size_t>(at)].ps - state().base_ps))
            at = static_cast<long>(k);
    const long to = std::clamp<long>(at + steps, 0, static_cast<long>(list.size()) - 1);
    set_base(list[static_cast<std::size_t>(to)].ps);
}

bool TimebaseModel::set_points_per_div(int points) {
    if (state().locked) {
        _refusal = LOCKED;
        return false;
    }
    if (points <= 0) return false;
    TimebaseState next = state();
    next.points_per_div = points;
    return offer(derive(next));
}

bool TimebaseModel::set_power_user_span(double start, double end, double step) {
    if (state().locked) {
        _refusal = LOCKED;
        return false;
    }
    TimebaseState next = state();
    next.pu_start = start;
    next.pu_end = end;
    next.pu_step = step;
    return offer(derive(next));
}

void TimebaseModel::zoom(int steps, bool keep_position) {
    if (steps == 0) return;
    const TimebaseState& s = state();
    if (!s.power_user) {
        const double ratio = s.position / s.base_ps;
        step_base(steps > 0 ? 1 : -1);
        if (keep_position) set_position(ratio * state().base_ps);
        return;
    }
    const double factor = steps < 0 ? 1.2 : 1 / 1.2;
    const double start = s.pu_start, end = s.pu_end, span = end - start, mid = (start + end) / 2;
    switch (s.zoom_fix) {
        case ZoomFix::left:
            set_power_user_span(start, start + span * factor, s.pu_step * factor);
            break;
        case ZoomFix::right:
            set_power_user_span(end - span * factor, end, s.pu_step * factor);
            break;
        case ZoomFix::center:
            set_power_user_span(mid - span * factor / 2, mid + span * factor / 2, s.pu_step * factor);
            break;
    }
}

bool TimebaseModel::follow(double seconds) {
    TimebaseState next = state();
    if (next.power_user) {
        next.pu_start += seconds;
        next.pu_end += seconds;
    } else {
        next.position += seconds;
    }
    return offer(derive(next));
}

void TimebaseModel::pan(double seconds) {
    const TimebaseState& s = state();
    if (s.power_user)
        set_power_user_span(s.pu_start + seconds, s.pu_end + seconds, s.pu_step);
    else
        set_position(s.position + seconds);
}

bool TimebaseModel::set_power_user(bool on) {
    TimebaseState next = state();
    next.power_user = on;
    return offer(derive(next));
}

}  // namespace zn::app
