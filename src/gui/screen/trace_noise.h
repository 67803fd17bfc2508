#pragma once
// Noise bands around vector traces, from a small texture holding each
// instrument channel's trace value and noise per time point.

#include "backend/api.h"

#include <optional>

namespace zn::gui {

class Screen;

class TraceNoise {
public:
    explicit TraceNoise(Screen& screen) : _screen(screen) {}
    const std::optional<backend::UpdateRecord>& pre_update(const std::optional<backend::UpdateRecord>& record,
                                                           int pass);
    void paintGL();

private:
    Screen& _screen;
};

}  // namespace zn::gui
