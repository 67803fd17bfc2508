#pragma once
// A main window over a shared cache without a sampler (or with one, on request).

#include "gui/global_state.h"
#include "gui/channel/channel.h"
#include "gui/main_window.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace zn::gui::testing {

class MainTest : public ::testing::Test {
protected:
    void SetUp() override { build(false); }
    void build(bool with_sampler, int channels = 4) {
        ::testing::internal::CaptureStdout();
        window.reset();
        gui.api = std::make_unique<backend::API>();
        backend::initialize(*gui.api, channels);
        if (with_sampler)
            gui.api->start_thread(std::nullopt);
        else
            gui.api->_create_cache();
        // The test plays the sampler: report it alive before the display asks.
        if (!with_sampler) gui.api->cache.set(backend::cell::ALIVE, 1);
        gui.set_power_user(false);
        window = std::make_unique<Main>(std::nullopt);
        ::testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        ::testing::internal::CaptureStdout();
        window.reset();
        if (gui.api) gui.api->close();
        gui.api.reset();
        gui.set_power_user(false);
        gui.hpos.reset();
        gui.hdiv.reset();
        gui._deser_version.reset();
        ::testing::internal::GetCapturedStdout();
    }
    const backend::SampleCache& cache() { return gui.api->cache; }
    // Runs f with standard output captured and dropped (log lines), passing on its result.
    template <class F>
    auto quiet(F f) {
        ::testing::internal::CaptureStdout();
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            ::testing::internal::GetCapturedStdout();
        } else {
            auto r = f();
            ::testing::internal::GetCapturedStdout();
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
            if (c->index != 0) c->toggle_visibility(false);
        gui.set_focused_channel(0);
    }
    std::unique_ptr<Main> window;
};

}  // namespace zn::gui::testing
