#pragma once
// The S21 of a chain of coaxial cables and attenuators/splitters between the
// device under test and a channel input, from catalogue cable losses.

#include "core/s21.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace zn {

// Loss coefficients: k1 in dB per 100 ft per sqrt(MHz) (skin effect), k2 in
// dB per 100 ft per MHz (dielectric).
struct Cable {
    std::string_view name;
    double k1;
    double k2;
};

inline constexpr std::array<Cable, 36> CABLE_TYPES{{
    {"LMR\u00ae-195", 0.36042759, 0.0004747},
    {"LMR\u00ae-240", 0.2445, 0.00033},
    {"LMR\u00ae-400", 0.1235129, 0.0002626},
    {"LMR\u00ae-600", 0.0763055, 0.0002626},
    {"LMR\u00ae-900", 0.05177, 0.00016},
    {"RG58", 0.444, 0.00126},
    {"RG115", 0.203, 0.0012},
    {"RG119", 0.136, 0.0012},
    {"RG120", 0.136, 0.0012},
    {"RG122", 0.498, 0.00126},
    {"RG142", 0.368, 0.0012},
    {"RG165", 0.182, 0.0012},
    {"RG166", 0.182, 0.0012},
    {"RG174", 0.826, 0.00126},
    {"RG177", 0.074, 0.00126},
    {"RG178", 1.365, 0.0012},
    {"RG211", 0.072, 0.0012},
    {"RG212", 0.25, 0.00126},
    {"RG213", 0.183, 0.00126},
    {"RG214", 0.21, 0.00126},
    {"RG215", 0.183, 0.00126},
    {"RG217", 0.127, 0.00126},
    {"RG218", 0.069, 0.00126},
    {"RG219", 0.069, 0.00126},
    {"RG223", 0.384, 0.00126},
    {"RG301", 0.335, 0.0012},
    {"RG303", 0.368, 0.0012},
    {"RG304", 0.241, 0.0012},
    {"RG316", 0.787, 0.0012},
    {"RG365", 0.21, 0.00126},
    {"RG393", 0.202, 0.0012},
    {"RG400", 0.426, 0.0012},
    {"RG401", 0.178, 0.0012},
    {"RG402", 0.316, 0.0012},
    {"RG403", 1.365, 0.0012},
    {"RG405", 0.569, 0.0012},
}};

inline constexpr std::string_view DEFAULT_CABLE = "RG316";

const Cable* find_cable(std::string_view name);

// Length units and their feet, in the order a length's text is searched.
struct LengthUnit {
    std::string_view name;
    double feet;
};

inline constexpr std::array<LengthUnit, 5> LENGTH_UNITS{{
    {"mm", 0.0032808},
    {"cm", 0.032808},
    {"m", 3.2808},
    {"ft", 1},
    {"in", 1.0 / 12},
}};

// The first unit (in table order) whose name occurs anywhere in `text`.
std::optional<LengthUnit> length_unit_in(std::string_view text);

struct ChainLink {
    double loss_db = 0;
    // Cables only: the cable's coefficients and its length in feet.
    const Cable* cable = nullptr;
    double length_ft = 0;
};

// The frequencies (GHz) at which a chain's S21 is tabulated.
inline constexpr std::array<double, 7> CHAIN_FREQUENCIES{0, 0.1, 0.2, 0.5, 1, 2, 5};

// The chain's S21: flat insertion losses, a loss growing with sqrt(f) (with
// the matching minimum phase) and one growing with f.
S21Table chain_s21(std::span<const ChainLink> chain);

}  // namespace zn
