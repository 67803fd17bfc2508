#pragma once
// The shape of the measurements everything else passes around: at most
// H_RESOLUTION time points, each with one CDF slot of VT_QUERIES query points.

#include <cstddef>
#include <vector>

namespace zn {

inline constexpr int VT_QUERIES = 256;
inline constexpr int H_RESOLUTION = 3072;

// Every `stride`-th double from `base`: one field over the time points.
struct StridedView {
    const double* base = nullptr;
    std::size_t stride = 0;
    std::size_t size = 0;
    double operator[](std::size_t i) const { return base[i * stride]; }
    std::vector<double> to_vector() const {
        std::vector<double> out;  // reserved, not zero-filled first
        out.reserve(size);
        for (std::size_t i = 0; i < size; ++i) out.push_back((*this)[i]);
        return out;
    }
};

}  // namespace zn
