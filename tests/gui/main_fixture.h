#pragma once
// A main window over a shared cache without a sampler (or with one, on request).

#include "core/log.h"
#include "gui/channel/channel.h"
#include "gui/global_state.h"
#include "gui/main_window.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui_reset.h"
#include "support/backend.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace zn::gui::testing {

class MainTest : public ::testing::Test {
protected:
    LogCapture log;  // the program's log lines, for the test to read or drop
    void SetUp() override { build(false); }
    void build(bool with_sampler, int channels = 4) {
        window.reset();
        if (with_sampler) {
            gui.api = std::make_unique<backend::API>();
            backend::initialize(*gui.api, channels);
            gui.api->start_thread(std::nullopt);
        } else {
            gui.api = zn::testing::backend_without_sampler(channels);
        }
        gui.set_power_user(false);
        window = std::make_unique<Main>(std::nullopt);
        log.take();
    }
    void TearDown() override {
        window.reset();
        reset_gui();
        log.take();
    }
    const backend::SampleCache& cache() { return gui.api->cache; }
    // Runs f and drops what it logged, passing on its result.
    template <class F>
    auto quiet(F f) {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            log.take();
        } else {
            auto r = f();
            log.take();
            return r;
        }
    }
    // The window on screen at the program's size, so the display has a context.
    void show_window() {
        window->resize(1100, 800);
        window->show();
        QApplication::processEvents();
    }
    // Only channel 1 stays visible (and focused).
    void only_channel_one() {
        for (Channel* c : gui.sidebar->content->channels)
            if (c->index != 0) c->toggle_visibility();
        gui.set_focused_channel(0);
    }
    std::unique_ptr<Main> window;
};

}  // namespace zn::gui::testing
