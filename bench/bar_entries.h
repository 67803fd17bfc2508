#pragma once
// Twelve measurement-bar entries covering every family of measurement on
// channels 1-4, shared by the measurement benchmarks.

#include <optional>
#include <tuple>
#include <vector>

namespace zn::bench {

// (measurement, channel, reference)
inline const std::vector<std::tuple<const char*, int, std::optional<int>>> BAR_ENTRIES = {
    {"DC Mean", 0, {}},
    {"RMS (AC-Coupled, Periodic)", 1, {}},
    {"RF Power (DC-Coupled)", 2, {}},
    {"Peak-to-Peak", 3, {}},
    {"Frequency", 0, {}},
    {"Rise Time (20-80%)", 1, {}},
    {"Duty Cycle (Pos)", 2, {}},
    {"Pulse Width (Neg)", 3, {}},
    {"RMS Jitter", 0, {}},
    {"P-P Jitter (BER 1e-3)", 1, {}},
    {"Phase (deg)", 2, 0},
    {"Voltage Gain", 3, 1},
};

}  // namespace zn::bench
