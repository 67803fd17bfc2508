#pragma once
// Small text helpers shared by the parts of the device link.

#include "backend/instrument.h"

#include <string>
#include <string_view>
#include <vector>

namespace zn::backend {

// Without surrounding white space.
std::string trim(std::string_view s);
// The nearest integer (halves to even) as decimal text.
std::string integer_text(double v);
// A whole decimal number; MalformedNumberError otherwise.
double parse_number(const std::string& s);
// Split at runs of white space.
std::vector<std::string> split_white(const std::string& s);
// Bytes as printable text for the log: other bytes as \xNN.
std::string printable(std::string_view bytes);
// Each channel's n points framed by end points at -1.1 V and 1.1 V.
CdfSet frame_points(int channels, int n, const std::vector<double>& v, const std::vector<double>& c);

}  // namespace zn::backend
