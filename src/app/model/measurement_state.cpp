#include "app/model/measurement_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

namespace zn::app {

namespace {

std::optional<std::array<double, 2>> pair_of(const nlohmann::ordered_json& record, const char* key) {
    if (!record.contains(key)) return std::nullopt;
    const auto& v = record.at(key);
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw std::invalid_argument(std::string("\"") + key + "\" is not a pair of numbers");
    const std::array<double, 2> out{v[0].get<double>(), v[1].get<double>()};
    if (!std::isfinite(out[0]) || !std::isfinite(out[1]))
        throw std::invalid_argument(std::string("\"") + key + "\" is not finite");
    return out;
}

}  // namespace

nlohmann::ordered_json MeasurementAux::to_json() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (t_bounds) out["t_bounds"] = *t_bounds;
    if (v_bounds) out["v_bounds"] = *v_bounds;
    return out;
}

MeasurementAux MeasurementAux::from_json(const nlohmann::ordered_json& record) {
    if (!record.is_object()) throw std::invalid_argument("\"aux_info\" is not an object");
    MeasurementAux aux;
    aux.t_bounds = pair_of(record, "t_bounds");
    aux.v_bounds = pair_of(record, "v_bounds");
    return aux;
}

bool MeasurementState::jitter() const {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("jitter") != std::string::npos;
}

void MeasurementState::rescale_band(double attenuation) {
    if (jitter() && aux.v_bounds && aux.att && *aux.att != 0) {
        const double k = attenuation / *aux.att;
        aux.v_bounds = std::array<double, 2>{(*aux.v_bounds)[0] * k, (*aux.v_bounds)[1] * k};
    }
    aux.att = attenuation;
}

void MeasurementState::take(const meas::MeasurementResult& r) {
    if (jitter()) {
        if (!aux.t_bounds) {
            aux.t_bounds = r.t_bounds;
            aux.v_bounds = r.v_bounds;
        }
        if (!r.t.empty()) {
            aux.hist = std::pair{r.t, r.p};
        } else {
            aux.hist.reset();
        }
    } else {
        // Nothing of a non-jitter result is kept but its markers.
        const std::optional<double> att = aux.att;
        aux = MeasurementAux{};
        aux.att = att;
    }
    const bool p1 = r.p1 != meas::NO_POINT, p2 = r.p2 != meas::NO_POINT;
    aux.p1 = p1 ? std::optional(r.p1) : std::nullopt;
    aux.p2 = p2 ? std::optional(r.p2) : std::nullopt;
}

void MeasurementState::drop_markers() {
    aux.p1.reset();
    aux.p2.reset();
}

void MeasurementState::record(double value, double n_sweeps, Clock::time_point now) {
    live_value = value;
    if (std::isfinite(value) && n_sweeps > last_sweep) sweep_values.emplace_back(now, value);
    last_sweep = n_sweeps;
}

}  // namespace zn::app
