#pragma once
// A sidebar of four instrument channels over a shared cache without a sampler.

#include "core/log.h"
#include "gui/global_state.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui_reset.h"
#include "support/backend.h"

#include <gtest/gtest.h>

#include <memory>

namespace zn::gui::testing {

class SidebarTest : public ::testing::Test {
protected:
    LogCapture log;  // the program's log lines, for the test to read or drop
    void SetUp() override {
        gui.api = zn::testing::backend_without_sampler(4);
        sidebar = std::make_unique<Sidebar>(4);
        gui.sidebar = sidebar.get();
        log.take();
        gui.set_focused_channel(0);
    }
    void TearDown() override {
        sidebar.reset();
        reset_gui();
    }
    SidebarContent& content() { return *sidebar->content; }
    const backend::SampleCache& cache() { return gui.api->cache; }
    std::unique_ptr<Sidebar> sidebar;
};

}  // namespace zn::gui::testing
