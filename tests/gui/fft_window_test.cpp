// The FFT window on the running program's channels.
#include "gui/tools/fft_window.h"

#include "backend/sample_cache.h"
#include "gui/channel/channel.h"
#include "gui/components/channel_box.h"
#include "gui/menubar.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/tools/fft_info.h"
#include "gui/tools/fft_screen.h"
#include "gui/tools/fft_settings.h"
#include "main_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include <cmath>
#include <numbers>

namespace zn::gui {
namespace {

// Renders FFT windows opened from the real menu on a record the tests write into the cache
// themselves, so every expected figure follows from known samples.
class FftWindowTest : public testing::MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        quiet([&] { gui.timebase.set_points_per_div(16); });
        // Channel 1: 0.5 V at 8 periods over the 12 divisions' record.
        const int T = gui.api->T();
        // Dividing by T - 1 puts the last point, t = 191, exactly at the end of the eighth period.
        // A count of 1 in N marks a point as measured; with 0 the window would keep waiting.
        for (int t = 0; t < T; ++t) {
            cache().stat(0, t, backend::stat::TRACE) = 0.5 * std::sin(2 * std::numbers::pi * 8 * t / (T - 1));
            cache().stat(0, t, backend::stat::N) = 1;
        }
    }
    // The menu bar appends each new window to its list, so the last entry is the one just opened.
    // Closing a window takes it out again.
    FFTWindow* open() {
        quiet([&] { window->menubar()->fft->trigger(); });
        return window->menubar()->_fft_windows.back();
    }
    // Resizes and draws by direct call, so the error text and both tables can be read as soon as
    // this returns.
    void render(FFTWindow& w) {
        w.screen->handle_resize();
        quiet([&] { w.screen->render_contents(); });
    }
};

TEST_F(FftWindowTest, SpectrumPeakAndErrors) {
    FFTWindow* w = open();
    w->settings->window->setCurrentText("Rectangular");
    render(*w);
    EXPECT_TRUE(w->screen->last_error.isEmpty()) << w->screen->last_error.toStdString();
    // 8 periods of 192 points over 1.2 ns: the peak at bin 8, 8 / 1.2 ns.
    EXPECT_EQ(w->markers->item(1, 1)->text().toStdString(), "6.6667 GHz");
    EXPECT_EQ(w->info->points->value->text().toStdString(), "192");
    // A real record of 192 points has 192 / 2 + 1 = 97 bins, zero frequency and the topmost one
    // included.
    EXPECT_EQ(w->info->bins->value->text().toStdString(), "97");
    EXPECT_EQ(w->markers->item(0, 1)->text().toStdString(), "—");  // no pointer yet
    // The plot's context menu saves its picture.
    ASSERT_EQ(w->screen->actions().size(), 1);
    EXPECT_EQ(w->screen->actions()[0]->text().toStdString(), "Save Image...");
    cache().stat(0, 50, backend::stat::N) = 0;  // a point inside the record not measured
    render(*w);
    EXPECT_EQ(w->screen->last_error.toStdString(), "Waiting for all points to be acquired...");
    EXPECT_EQ(w->markers->item(1, 1)->text().toStdString(), "—");  // not the last spectrum's peak
    EXPECT_EQ(w->info->bins->value->text().toStdString(), "—");
    // Point 50 counts as measured again, which leaves the infinite value at point 60 as the only
    // obstacle.
    cache().stat(0, 50, backend::stat::N) = 1;
    cache().stat(0, 60, backend::stat::TRACE) = INFINITY;
    render(*w);
    EXPECT_EQ(w->screen->last_error.toStdString(), "The record holds infinite values");
    EXPECT_EQ(w->info->thd->value->text().toStdString(), "—");
    // The infinite value is still in the cache, so this also shows that a hidden channel is
    // reported ahead of bad data.
    quiet([&] { gui.channels.get(0)->set_visible(false); });
    render(*w);
    EXPECT_EQ(w->screen->last_error.toStdString(), "Channel not active.");
}

TEST_F(FftWindowTest, ARecordOfOnePointSaysSo) {
    FFTWindow* w = open();
    Channel* one = quiet([&] { return gui.sidebar->content->add_pseudo_channel(ChannelData{{0}, {0.5}, nullptr}); });
    // The picker has to be refreshed before the new channel can be chosen; it is then the last
    // entry.
    w->settings->channel->update();
    w->settings->channel->setCurrentIndex(w->settings->channel->count() - 1);
    render(*w);
    EXPECT_EQ(w->screen->last_error.toStdString(), "Not enough points");
    // The point count is shown even without a spectrum, while figures derived from one fall back
    // to the dash.
    EXPECT_EQ(w->info->points->value->text().toStdString(), "1");
    EXPECT_EQ(w->info->rbw->value->text().toStdString(), "—");
    quiet([&] { gui.sidebar->content->delete_channel(one); });
}

TEST_F(FftWindowTest, ChoicesPassToTheNextWindowAndDeletedChannelsAreNotRead) {
    FFTWindow* w = open();
    w->settings->window->setCurrentText("Hann");
    w->settings->units->setCurrentText("dBm");
    // Closing stores the choices in `gui._fft_settings`, from which the next window starts.
    quiet([&] { w->close(); });
    EXPECT_TRUE(window->menubar()->_fft_windows.empty());
    ASSERT_TRUE(gui._fft_settings);
    EXPECT_EQ(gui._fft_settings->to_json(gui.channels), (json{{"channel", 0}, {"window", "Hann"}, {"units", "dBm"}}));
    FFTWindow* next = open();
    EXPECT_EQ(next->settings->window->currentText().toStdString(), "Hann");
    EXPECT_EQ(next->settings->units->currentText().toStdString(), "dBm");
    // A reference shown, then deleted: the picker follows the sidebar.
    Channel* ref = quiet([&] {
        return gui.sidebar->content->add_pseudo_channel(ChannelData{{0, 1, 2}, {0, 1, 0}, nullptr});
    });
    next->settings->channel->update();
    next->settings->channel->setCurrentIndex(next->settings->channel->count() - 1);
    // Drawing once with the reference selected makes the window read it, so a pointer kept from
    // here would dangle after the deletion below.
    render(*next);
    quiet([&] { gui.sidebar->content->delete_channel(ref); });
    render(*next);  // reads the channels there are, never the deleted one
    // Nothing calls update() after the deletion, yet the picker must be back to the four remaining
    // channels.
    EXPECT_EQ(next->settings->channel->count(), 4);
}

}  // namespace
}  // namespace zn::gui
