#pragma once
// Two-port Touchstone (version 1, ".s2p") files: frequencies and the S11 and
// S21 columns, in any of the three data formats and four frequency units.

#include <complex>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zn {

class TouchstoneError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TwoPort {
    std::vector<double> freq_ghz;
    std::vector<std::complex<double>> s11, s21;
};

inline constexpr std::size_t TOUCHSTONE_MAX_BYTES = 64 << 20;

// Parses the file's text; `echo` receives every non-empty line (stripped).
// Throws TouchstoneError naming the line and what is malformed in it. Rows
// must hold nine numbers, frequencies must be non-negative and ascending.
TwoPort parse_s2p(std::string_view text, const std::function<void(std::string_view)>& echo = {});

// Reads and parses a file (at most TOUCHSTONE_MAX_BYTES).
TwoPort load_s2p(const std::filesystem::path& path, const std::function<void(std::string_view)>& echo = {});

}  // namespace zn
