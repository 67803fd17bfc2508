#pragma once
// The state of one entry of the measurement bar: which measurement of which
// channel (against which reference), its auxiliary information (jitter
// region, markers, crossing-time histogram), its live value and per-sweep
// history. The display's overlay reads the active entry of each channel.

#include "measurements/measurement.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zn::app {

struct MeasurementAux {
    std::optional<std::array<double, 2>> t_bounds;                            // jitter window, ns
    std::optional<std::array<double, 2>> v_bounds;                            // jitter band, displayed V
    std::optional<double> att;                                                // attenuation at which v_bounds held
    std::optional<std::pair<std::vector<double>, std::vector<double>>> hist;  // times (ns), fractions
    std::optional<std::array<double, 2>> p1, p2;                              // markers (ns, displayed V)
    bool cursor_sel = false;                                                  // waiting for both cursors to be placed

    // The saved form: only the region, as far as there is one.
    nlohmann::ordered_json to_json() const;
    // Reads the saved form; throws std::invalid_argument naming what is wrong.
    static MeasurementAux from_json(const nlohmann::ordered_json& record);
};

struct MeasurementState {
    using Clock = std::chrono::system_clock;

    int id = 0;  // stable while the entry exists
    int channel = 0;
    std::string name;  // the registry row
    std::optional<int> rel_ch;
    MeasurementAux aux;
    std::vector<std::pair<Clock::time_point, double>> sweep_values;
    double live_value = NAN;  // the last value computed
    double last_sweep = 0;    // completed sweeps when last computed
    // What is shown instead of the value: a failure, or that the region is
    // being chosen; none once a value came.
    std::optional<std::string> message = "Invalid";

    // A jitter measurement (its region is kept and can be chosen).
    bool jitter() const;
    // Scales the kept band to a new attenuation, then notes it.
    void rescale_band(double attenuation);
    // Keeps what a result says about the region, histogram and markers.
    void take(const meas::MeasurementResult& r);
    // A failed evaluation shows no markers.
    void drop_markers();
    // A value computed after `n_sweeps` completed sweeps: the live value, and
    // one history value per newly completed sweep(s). Values that are not
    // finite are shown but not kept in the history.
    void record(double value, double n_sweeps, Clock::time_point now);
};

}  // namespace zn::app
