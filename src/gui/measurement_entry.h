#pragma once
// What the display overlay needs of a highlighted measurement: its channel
// and its auxiliary information (region, marker points, time histogram).

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace zn::gui {

struct MeasurementAux {
    std::optional<std::array<double, 2>> t_bounds;                            // ns
    std::optional<std::array<double, 2>> v_bounds;                            // displayed volts
    std::optional<std::array<double, 2>> p1, p2;                              // (ns, displayed volts)
    std::optional<std::pair<std::vector<double>, std::vector<double>>> hist;  // times (ns), probabilities
};

class MeasurementEntry {
public:
    virtual ~MeasurementEntry() = default;
    int channel = 0;
    MeasurementAux aux;
};

}  // namespace zn::gui
