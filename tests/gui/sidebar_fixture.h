#pragma once
// A sidebar of four instrument channels over a shared cache without a sampler.

#include "gui/global_state.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"

#include <gtest/gtest.h>

#include <memory>

namespace zn::gui::testing {

class SidebarTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::internal::CaptureStdout();
        gui.api = std::make_unique<backend::API>();
        backend::initialize(*gui.api, 4);
        gui.api->_create_cache();
        sidebar = std::make_unique<Sidebar>(4);
        gui.sidebar = sidebar.get();
        ::testing::internal::GetCapturedStdout();
        gui.set_focused_channel(0);
    }
    void TearDown() override {
        sidebar.reset();
        gui.api.reset();
        gui._deser_version.reset();
        gui.set_focused_channel(0);
    }
    SidebarContent& content() { return *sidebar->content; }
    const backend::SampleCache& cache() { return gui.api->cache; }
    std::unique_ptr<Sidebar> sidebar;
};

}  // namespace zn::gui::testing
