// The display's per-frame geometry and text atlas as functions of a snapshot
// made by hand: no window, no GL context, no panel.
#include "gui/screen/frame_snapshot.h"
#include "app/model/channel_model.h"
#include "core/numeric.h"
#include "gui/app_names.h"
#include "gui/global_state.h"
#include "gui/screen/atlas_layout.h"
#include "gui/screen/screen.h"

#include <gtest/gtest.h>

#include <QColor>

namespace zn::gui {
namespace {

class Snapshot : public ::testing::Test {
protected:
    ChannelModel ch1{0}, ch2{1};
    FrameSnapshot f;
    void SetUp() override {
        ch1.set_offset(0.2);  // one division above the centre at 0.2 V/div
        ch2.set_visible(false);
        f.w = 1100;
        f.h = 700;
        f.g = get_bounds(f.w, f.h);
        f.hpos = 15e-9;
        f.hdiv_s = 1e-10;
        f.trigger.level = -0.1;
        f.trigger.holdoff = 15.2e-9;  // two divisions right of the centre
        f.focused = 0;
        for (ChannelModel* m : {&ch1, &ch2})
            f.channels.push_back(
                {m, m->index, false, m->state(), channel_color(m->index, false), m->name(), m->display_label()});
    }
    // The centre of quad k (six vertices each) of a region.
    static std::pair<double, double> centre(const Vertices& v, std::size_t k) {
        double x = 0, y = 0;
        for (std::size_t i = 6 * k; i < 6 * k + 6; ++i) {
            x += v[i][0] / 6;
            y += v[i][1] / 6;
        }
        return {x, y};
    }
};

TEST_F(Snapshot, MarkersTagsAndCursorsLieWhereTheModelsSay) {
    f.cursors.stage = 1;
    f.cursors.points[0] = {15.1e-9, 0.0};
    const std::array<int, N_CH> widths{80, 60};
    const auto geometry = Screen::dynamic_geometry(f, false, widths);
    const Bounds& g = f.g;
    const Vertices& quads = geometry.at(vbo::CHANNELS);
    // Channel markers, the focused one last: channel 2 is hidden (off screen).
    EXPECT_LT(centre(quads, 0).second, 0);
    EXPECT_NEAR(centre(quads, 1).second, f.snap(round_half_even(g.hc + g.dh)), 1e-3);
    EXPECT_EQ(quads[6][2], atlas::channel_marker(0).x);
    // The trigger marker: channel 1's offset plus the level, in its divisions.
    EXPECT_NEAR(centre(quads, 2).second, f.snap(round_half_even(g.hc + (0.2 - 0.1) / 0.2 * g.dh)), 1e-3);
    // Time zero is out of view; the holdoff tag sits two divisions right.
    EXPECT_LT(centre(quads, 3).first, 0);
    EXPECT_NEAR(centre(quads, 4).first, f.snap(g.wc + 2 * g.dw), 1e-3);
    // Cursor 1 (placed) and cursor 2 (unset): one vertical and one horizontal line.
    const Vertices& cursors = geometry.at(vbo::CURSORS);
    ASSERT_EQ(cursors.size(), 4u);
    EXPECT_NEAR(cursors[0][0], g.wc + g.dw, 1e-3);
    EXPECT_NEAR(cursors[2][1], g.hc + g.dh, 1e-3);  // 0 V at an offset of 0.2 V
}

TEST_F(Snapshot, LabelBlocksWrapAndTheNoticeShowsOnlyWhenThereIsOne) {
    ch2.set_visible(true);
    f.channels[1].s = ch2.state();
    const double room = f.snap(f.g.r) - f.snap(f.g.l);
    const int wide = static_cast<int>(room / 2);  // two do not fit on one row
    const std::array<int, N_CH> widths{wide, wide};
    const Vertices quads = Screen::dynamic_geometry(f, false, widths).at(vbo::CHANNELS);
    // Two markers, trigger, two tags, holdoff notice, then the label blocks.
    const auto first = centre(quads, 6), second = centre(quads, 7);
    EXPECT_GT(first.second, second.second);  // the first row is the upper one
    EXPECT_NEAR(first.first, second.first, 1e-9);
    const auto no_notice = centre(quads, 8);
    EXPECT_LT(no_notice.first, 0);
    const auto notice = centre(Screen::dynamic_geometry(f, true, widths).at(vbo::CHANNELS), 8);
    EXPECT_NEAR(notice.first, f.g.wc, 1);
    EXPECT_NEAR(notice.second, f.g.hc, 1);
}

TEST_F(Snapshot, TheAtlasIsPaintedFromTheSnapshotAlone) {
    const QSize size(atlas::WIDTH, atlas::HEIGHT);
    const Screen::Atlas a = Screen::paint_atlas(f, Screen::Notice::none, size, 1.0);
    ASSERT_EQ(a.image.size(), size);
    EXPECT_GT(a.time_label_w, 20);
    EXPECT_GT(a.label_widths[0], 20);  // "CH1" over "200 mV/div"
    EXPECT_LE(a.label_widths[0], atlas::label_block(0).w);
    // Channel 2's marker in its colour, at its slot.
    const atlas::Slot m = atlas::channel_marker(1);
    EXPECT_EQ(a.image.pixelColor(m.x + 2, m.y + m.h / 2 + 6), QColor(QString::fromStdString(channel_color(1, false))));
    // No notice: its slot stays empty; with one, it is drawn there.
    const atlas::Slot ns = atlas::status_notice;
    EXPECT_EQ(a.image.pixelColor(ns.x + 1, ns.y + 1).alpha(), 0);
    const Screen::Atlas n = Screen::paint_atlas(f, Screen::Notice::sampler_ended, size, 1.0);
    EXPECT_GT(n.image.pixelColor(ns.x + 1, ns.y + 1).alpha(), 0);
}

// Whatever the session holds meanwhile, one snapshot paints one picture; the
// units it carries are what the time labels follow.
TEST_F(Snapshot, OneSnapshotPaintsOnePictureWhateverChangesBetween) {
    const QSize size(atlas::WIDTH, atlas::HEIGHT);
    const QImage first = Screen::paint_atlas(f, Screen::Notice::none, size, 1.0).image;
    gui._time_transform.assign(TimeTransform{"m", "Meters", 299792458, 0.66, true});
    gui.display.set(&DisplayOptionsState::light, true);
    gui.display.set(&DisplayOptionsState::channel_labels, false);
    EXPECT_EQ(Screen::paint_atlas(f, Screen::Notice::none, size, 1.0).image, first);
    FrameSnapshot in_metres = f;
    in_metres.time_units = gui._time_transform.state();
    EXPECT_NE(Screen::paint_atlas(in_metres, Screen::Notice::none, size, 1.0).image, first);
    gui._time_transform.assign(std::nullopt);
    gui.display.assign(DisplayOptionsState{});
}

}  // namespace
}  // namespace zn::gui
