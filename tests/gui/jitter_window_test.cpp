// Tools > Jitter Analysis on a channel of known jitter: the figures, the two
// plots drawn in the channel's colour, a bad entry refused with its reason,
// and the plots and curves written to files other programs read.
#include "gui/tools/jitter_window.h"

#include "gui/components/figures_table.h"

#include "sidebar_fixture.h"
#include "support/jitter_clock.h"
#include "support/temp_dir.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTableWidget>

#include <fstream>
#include <sstream>

namespace zn::gui::testing {
namespace {

// Pixels of the colour in the image.
int count_of(const QImage& img, QColor c) {
    int n = 0;
    const QImage rgb = img.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) n += rgb.pixelColor(x, y) == c;
    return n;
}

TEST_F(SidebarTest, TheJitterWindowShowsSavesAndRefuses) {
    zn::testing::write_jitter_clock(*gui.api, 0);
    JitterWindow w(0);
    ASSERT_TRUE(w.problem->text().isEmpty()) << w.problem->text().toStdString();
    std::map<std::string, std::string> shown;
    for (int i = 0; i < w.figures->rowCount(); ++i)
        shown[w.figures->item(i, 0)->text().toStdString()] = w.figures->item(i, 1)->text().toStdString();
    EXPECT_EQ(shown["Crossings"], "2");
    EXPECT_EQ(shown["Unit interval"], "50 ps");
    ASSERT_TRUE(shown.count("RJ (rms)"));
    EXPECT_NEAR(std::stod(shown["RJ (rms)"]), 2, 0.06) << shown["RJ (rms)"];
    EXPECT_TRUE(shown.count("TJ at 1e-12"));
    // Both plots carry the channel's colour: the histogram's bars (blended),
    // the bathtub's curve itself.
    const QImage bathtub = w.bathtub_plot->pixmap().toImage();
    EXPECT_GT(count_of(bathtub, QColor(255, 255, 0)), 50);
    EXPECT_GT(count_of(w.crossing_plot->pixmap().toImage(), QColor(150, 150, 0)), 1000);  // yellow at 150/255 on black

    // A BER out of range is said and the settings stay.
    w.ber->setText("0.3");
    EXPECT_FALSE(w.apply());
    EXPECT_TRUE(w.problem->text().startsWith("The BER must lie between"));
    EXPECT_FALSE(gui.jitter_settings.state().channels.count(0));
    w.ber->setText("1e-9");
    w.threshold->setText("400 mV");
    ASSERT_TRUE(w.apply());
    EXPECT_EQ(gui.jitter_settings.state().channels.at(0).threshold, 0.4);
    EXPECT_EQ(gui.jitter_settings.state().channels.at(0).ber, 1e-9);
    w.threshold->setText("2 V");
    ASSERT_TRUE(w.apply());
    EXPECT_EQ(w.problem->text().toStdString(), jitter::THRESHOLD_OUTSIDE);
    w.threshold->setText("");
    ASSERT_TRUE(w.apply());

    zn::testing::TempDir dir;
    const QString png = QString::fromStdString((dir.path / "jitter.png").string());
    EXPECT_EQ(w.save_plots_to(png), "");
    const QImage saved(png);
    EXPECT_EQ(saved.size(), QSize(920, 300));
    EXPECT_EQ(w.export_csv_to(QString::fromStdString((dir.path / "bathtub.csv").string()), true), "");
    std::ifstream csv(dir.path / "bathtub.csv");
    std::string header;
    std::getline(csv, header);
    EXPECT_EQ(header.rfind("# Time (ns),Unit Intervals,BER", 0), 0u) << header;
    EXPECT_NE(w.save_plots_to(QString::fromStdString((dir.path / "missing" / "x.png").string())), "");
}

}  // namespace
}  // namespace zn::gui::testing
