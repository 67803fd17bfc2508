#pragma once
// Where a trace crosses a level in a given direction.

#include <optional>
#include <span>

namespace zn {

enum class EdgeDirection { rising = 0, falling = 1 };

// The first crossing of `threshold`, interpolated linearly between the two
// points around it (NaN counts as not above); nothing when there is none.
std::optional<double> edge_time(std::span<const double> t, std::span<const double> v, double threshold,
                                EdgeDirection direction);

}  // namespace zn
