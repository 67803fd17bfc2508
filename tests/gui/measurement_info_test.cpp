// The statistics window and the history plot over the measurement bar's
// entries: statistics per row, edits, bulk actions, the CSV history file and
// the plot's states.
#include "gui/measurements/extended_measurement_info.h"

#include "gui/bottombar.h"
#include "gui/components/channel_box.h"
#include "gui/components/unit_input.h"
#include "gui/measurements/history_images.h"
#include "gui/measurements/measurement_entry.h"
#include "gui/measurements/measurement_plot.h"
#include "gui/measurements/measurements.h"
#include "gui/util.h"
#include "main_fixture.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace zn::gui {
namespace {

using zn::testing::read_file;

// These helpers feed an entry's history by hand, so the statistics and plots under test have known
// inputs and do not depend on what an acquisition would deliver.
class MeasurementInfoTest : public testing::MainTest {
protected:
    Measurements& bar() { return *gui.bottombar->measurements; }
    // Channels are counted from 0 here but from 1 in the texts shown: channel 0 appears as
    // "Channel 1" in the plot title and the CSV header.
    MeasurementEntry* add(int channel, const char* name) {
        return quiet([&] { return bar().add_measurement(channel, name); });
    }
    // Replaces the whole history instead of appending to it. The values keep the order of the
    // list, and their timestamps all lie close to now, so nothing here may rely on the spacing in
    // time.
    static void history(MeasurementEntry* e, std::initializer_list<double> values) {
        e->state().sweep_values.clear();
        for (double v : values) e->state().sweep_values.emplace_back(std::chrono::system_clock::now(), v);
    }
    ExtendedMeasurementInfo& open() {
        quiet([&] { bar()._extended_info(); });
        return *bar().info;
    }
    // Works for columns that hold text items. The measurement column (1) carries a combo box and
    // has to be reached through cellWidget().
    QString cell(ExtendedMeasurementInfo& w, int row, int column) { return w.table->item(row, column)->text(); }
    zn::testing::TempDir dir{"zn-meas-info"};
};

TEST_F(MeasurementInfoTest, OneWindowWhoseRowsShowEachEntrysStatistics) {
    MeasurementEntry* mean = add(0, "DC Mean");
    MeasurementEntry* one = add(1, "Maximum");
    add(2, "Minimum");
    ExtendedMeasurementInfo& w = open();
    EXPECT_TRUE(bar().gear_button->isHidden());
    EXPECT_EQ(w.windowTitle(), "Extended Measurement Information");
    ASSERT_EQ(w.table->rowCount(), 3);
    EXPECT_EQ(w.table->horizontalHeaderItem(13)->text(), "Sample Stdev");

    // For 1, 2, 3, 4 the mean and the median are both 2.5 and the squared deviations add up to 5.
    // That gives sqrt(5/4) = 1.118 for the population and sqrt(5/3) = 1.291 for the sample. The
    // quartiles interpolate between neighbours: position 0.25 * 3 = 0.75 gives 1.75, its mirror
    // gives 3.25, and their distance is 1.5.
    history(mean, {1, 2, 3, 4});
    history(one, {0.5});
    // The histories were replaced after the window opened, so the table is refreshed by hand
    // before its cells are read.
    w._update_data();
    // The expected texts go through the entry's own formatter, so a mismatch below points to a
    // wrong statistic and not to a change of number format.
    const auto v = [](double x) { return MeasurementEntry::_format_value(x, "V"); };
    const std::pair<int, QString> row0[] = {{6, v(4)},     {7, "4"},
                                            {8, v(1)},     {9, v(4)},
                                            {10, v(2.5)},  {11, v(1.118033988749895)},
                                            {12, v(3)},    {13, v(1.2909944487358056)},
                                            {14, v(2.5)},  {15, v(1.75)},
                                            {16, v(3.25)}, {17, v(1.5)}};
    for (const auto& [column, text] : row0) EXPECT_EQ(cell(w, 0, column), text) << column;
    // A single value has every statistic except the sample deviation, which would divide by n - 1
    // = 0. Comparing with c == 13 checks both directions: a dash in that column and no dash in the
    // others.
    for (int c = 6; c <= 17; ++c) EXPECT_EQ(cell(w, 1, c) == "\u2014", c == 13) << c;  // one value
    // The third entry was given no history: its count reads 0 and the statistics checked below
    // show a dash, while column 5 gives the reason.
    EXPECT_EQ(cell(w, 2, 5), "Vector trace required");
    EXPECT_EQ(cell(w, 2, 7), "0");
    for (int c : {6, 8, 13, 17}) EXPECT_EQ(cell(w, 2, c), "\u2014");

    // A second press does nothing; closing brings the gear back.
    bar()._extended_info();
    // The same address means that the second press kept the open window instead of replacing it.
    EXPECT_EQ(bar().info.data(), &w);
    w.close();
    EXPECT_FALSE(bar().gear_button->isHidden());
    // The window object is still read after close(), so closing must not delete it at once.
    EXPECT_FALSE(w.active);
}

// The steps build on each other: the counts below hold only because the entry is set back to
// "Maximum" before the bulk actions start.
TEST_F(MeasurementInfoTest, EditsAndBulkActions) {
    MeasurementEntry* e = add(0, "Maximum");
    history(e, {1, 2});
    ExtendedMeasurementInfo& w = open();
    // qobject_cast gives null for a missing or different widget, which the assertion turns into a
    // readable failure.
    auto* box = qobject_cast<QComboBox*>(w.table->cellWidget(0, 1));
    ASSERT_TRUE(box);
    box->setCurrentText("Period");
    QCoreApplication::processEvents();  // the edit runs once the signal has returned
    EXPECT_EQ(e->measurement(), "Period");
    // Values gathered as "Maximum" are voltages and would spoil statistics over periods, so a
    // change of measurement empties the history.
    EXPECT_TRUE(e->state().sweep_values.empty());
    EXPECT_EQ(e->name_label->text(), "Period");

    // The box is fetched again because an edit may rebuild the row and its widgets, leaving the
    // earlier pointer stale.
    box = qobject_cast<QComboBox*>(w.table->cellWidget(0, 1));
    box->setCurrentText("Maximum");
    QCoreApplication::processEvents();
    quiet([&] {
        // Index 0 is the channel that already holds the "Maximum" entry, so this action meets one
        // duplicate.
        w.quick_add->channel->setCurrentIndex(0);
        w.quick_add->action->setCurrentIndex(0);  // Add All Vertical
        w.bulk_action();
    });
    // There are six vertical measurements. One exists already and is skipped, so five are added
    // and the total is 6, not 7.
    ASSERT_EQ(bar().entries().size(), 6u);  // Maximum was there already
    EXPECT_EQ(w.table->rowCount(), 6);
    quiet([&] {
        w.quick_add->action->setCurrentIndex(1);  // Add All Horizontal
        w.bulk_action();
    });
    // None of the six horizontal measurements was present, so all of them are added: 6 + 6 = 12.
    EXPECT_EQ(bar().entries().size(), 12u);
    quiet([&] {
        w.quick_add->action->setCurrentIndex(2);  // Remove All
        w.bulk_action();
    });
    EXPECT_TRUE(bar().entries().empty());
    EXPECT_EQ(w.table->rowCount(), 0);
}

TEST_F(MeasurementInfoTest, HistoryCsvFile) {
    MeasurementEntry* e = add(0, "Period");
    // 1e-9 / 3 has no short decimal form, so it reads back equal only if the file is written with
    // enough digits to restore the exact double.
    history(e, {1e-9 / 3, 2.5e-9});
    ExtendedMeasurementInfo& w = open();
    ASSERT_TRUE(w.save_history(e, (dir.path / "period.csv").string()));
    const std::string csv = read_file(dir.path / "period.csv");
    ASSERT_TRUE(csv.starts_with("Timestamp,Period on Channel 1 [s]\n")) << csv;
    // The header has a comma of its own. Starting the search at the first line break finds the
    // comma between the timestamp and the value of the first data row.
    const std::size_t comma = csv.find(',', csv.find('\n'));
    // Compared without a tolerance on purpose: saving and loading must not lose a single bit.
    EXPECT_EQ(std::stod(csv.substr(comma + 1)), 1e-9 / 3);
    // The last row ends with a line break too. Its timestamp depends on the clock, so just the
    // part from the comma on is compared.
    EXPECT_TRUE(csv.ends_with(",2.5e-09\n"));
    // A file that cannot be written says so.
    EXPECT_FALSE(quiet([&] { return w.save_history(e, (dir.path / "no" / "x.csv").string()); }));
}

TEST_F(MeasurementInfoTest, PlotWaitsThenDrawsAndOutlivesItsEntry) {
    MeasurementEntry* e = add(0, "DC Mean");
    history(e, {1, 2, 3});
    MeasurementPlot* plot = quiet([&] { return bar().open_plot(e); });
    // With "5" entered the plot asks for six values. Three of them give "(3/6)" and no picture;
    // six replace the text with the series.
    plot->window->deserialize("5");
    // _tick() is called directly, so the test does not wait for the plot to refresh on its own.
    plot->_tick();
    EXPECT_EQ(plot->waiting->text(), "Acquiring Sweeps... (3/6)");
    EXPECT_FALSE(plot->waiting->isHidden());
    EXPECT_TRUE(plot->series->isHidden());
    history(e, {1, 2, 3, 4, 5, 6});
    plot->_tick();
    EXPECT_TRUE(plot->waiting->isHidden());
    EXPECT_FALSE(plot->series->isHidden());
    ASSERT_FALSE(plot->series->pixmap().isNull());
    EXPECT_EQ(plot->series->pixmap().width(), plot->width());
    EXPECT_EQ(plot->windowTitle(), "Channel 1 \u2014 DC Mean");
    // "Save Image..." saves the history above its histogram, as shown.
    const QImage saved = plot->image();
    const QImage top = plot->series->pixmap().toImage(), bottom = plot->hist->pixmap().toImage();
    // The two pictures are stacked: the wider one sets the width and the heights add up.
    ASSERT_EQ(saved.size(), QSize(std::max(top.width(), bottom.width()), top.height() + bottom.height()));
    // One pixel from each half is compared with its source. In the lower half the row is shifted
    // by top.height(), which would show a swapped or overlapping layout.
    EXPECT_EQ(saved.pixel(top.width() / 2, top.height() / 2), top.pixel(top.width() / 2, top.height() / 2));
    EXPECT_EQ(saved.pixel(bottom.width() / 3, top.height() + bottom.height() / 2),
              bottom.pixel(bottom.width() / 3, bottom.height() / 2));
    ASSERT_EQ(plot->actions().size(), 1);
    EXPECT_EQ(plot->actions()[0]->text().toStdString(), "Save Image...");
    // With this policy Qt builds the context menu from the widget's actions, so the action checked
    // above is what a right click offers.
    EXPECT_EQ(plot->contextMenuPolicy(), Qt::ActionsContextMenu);

    // The entry goes while its plot stays open. The test no longer touches e from here on, and the
    // plot must notice the loss at its next tick and show a text instead of the series.
    quiet([&] { bar().remove_all_channel(0); });
    plot->_tick();
    EXPECT_EQ(plot->waiting->text(), "This measurement was removed.");
    EXPECT_TRUE(plot->series->isHidden());
}

TEST(HistoryImages, LabelsTitlesAndAFlatHistory) {
    // A volt label carries its unit, while a dBm label is the bare number.
    EXPECT_EQ(value_label(0.5, "V"), format_value_q(0.5) + "V");
    EXPECT_EQ(value_label(-3, "dBm"), format_value_q(-3));
    EXPECT_EQ(to_color("#ff7f00"), QColor(255, 127, 0));
    const PlotStyle style{QColor(255, 0, 0), false, "V"};
    // All values alike: a flat line through the middle, not a division by zero.
    const QImage flat = series_image({2, 2, 2, 2}, style, 500, 200);
    // The plot area is worked out with the same grid and bounds functions for the same size, so
    // the pixel probed below follows the layout instead of a fixed coordinate.
    const meas::SeriesGrid grid = meas::series_grid(4, 500, 200);
    const meas::PlotGeometry g = meas::get_bounds(500, 200, grid.columns, grid.rows);
    EXPECT_EQ(flat.pixelColor((g.l + g.r) / 2 + 3, (g.t + g.b) / 2), QColor(255, 0, 0));
    // Three bins over 1 to 3 are each 0.667 wide, so the counts are 2, 1 and 1 and the first bar
    // is the tallest.
    const QImage hist = histogram_image({1, 1, 2, 3}, 3, style, 500, 200);
    EXPECT_EQ(hist.size(), QSize(500, 200));
    // The grid and the margins given here have to match those of the histogram picture, or the
    // probe lands outside the first bar.
    const meas::PlotGeometry hg = meas::get_bounds(500, 200, 4, 4, {70, 60}, {0, -8});
    EXPECT_EQ(hist.pixelColor(hg.l + 10, hg.b - 5), QColor(255, 0, 0));  // the first bin holds two values
}

}  // namespace
}  // namespace zn::gui
