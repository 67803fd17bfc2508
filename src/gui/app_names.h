#pragma once
// The widgets' namespace sees the application layer's names unqualified:
// panels, renderers and tools are its clients and name its models all over.

namespace zn::app {}

namespace zn::gui {
using namespace zn::app;
}
