// Tools > Eye Analysis on the demo's channel 2 eye: the figures as the
// session finds them, a mask and its verdict, a bad mask file refused with
// its reason, the eye framed on the display, and the analysis gone with
// the window.
#include "gui/tools/eye_window.h"

#include "gui/components/figures_table.h"

#include "app/model/timebase_model.h"

#include "gui/screen/screen.h"

#include "main_fixture.h"
#include "support/temp_dir.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <fstream>

namespace zn::gui {
namespace {

class EyeWindowTest : public testing::MainTest {
protected:
    void SetUp() override { build(true); }
    bool wait_for(const std::function<bool()>& done, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) quiet([] { QApplication::processEvents(QEventLoop::AllEvents, 20); });
        return done();
    }
};

TEST_F(EyeWindowTest, TheDemoEyeItsMaskAndItsFraming) {
    auto* w = new EyeWindow(1);
    ASSERT_TRUE(gui.eye_settings.state().channels.count(1));
    // The start-up axis spans 1.2 ns about 15 ns: two crossings of the 2 Gb/s eye.
    ASSERT_TRUE(wait_for([&] {
        const EyeReport* r = gui.eyes.current(1);
        return r && r->figures && gui.sweeps() >= 2;
    })) << (gui.eyes.report(1) ? gui.eyes.report(1)->problem : "no report");
    w->show_report();
    ASSERT_EQ(w->figures->rowCount(), 14);
    EXPECT_EQ(w->figures->item(0, 0)->text().toStdString(), "Unit interval");
    const std::string ui = w->figures->item(0, 1)->text().toStdString();
    EXPECT_TRUE(ui.ends_with(" ps")) << ui;
    EXPECT_NEAR(std::stod(ui), 500, 2) << ui;
    EXPECT_TRUE(w->problem->text().isEmpty()) << w->problem->text().toStdString();

    w->mask->setCurrentText("Hexagon (medium)");
    w->target->setText("1e-2");
    ASSERT_TRUE(quiet([&] { return w->apply(); }));
    EXPECT_EQ(gui.eye_settings.state().channels.at(1).mask->name, "Hexagon (medium)");
    EXPECT_NE(w->verdict->text().indexOf("PASS"), -1) << w->verdict->text().toStdString();

    // Wrong entries and files are said and change nothing.
    w->target->setText("2");
    EXPECT_FALSE(w->apply());
    EXPECT_NE(w->problem->text().indexOf("between 0 and 1"), -1);
    zn::testing::TempDir dir{"zn-eye"};
    std::ofstream(dir.path / "open.json") << R"({"name": "open", "polygons": [[[0,0],[1,0],[1,1]]]})";
    w->load_mask_file(QString::fromStdString((dir.path / "open.json").string()));
    EXPECT_NE(w->problem->text().indexOf("open.json is not a mask: polygons[0]: not closed"), -1)
        << w->problem->text().toStdString();
    EXPECT_EQ(gui.eye_settings.state().channels.at(1).target, 1e-2);
    EXPECT_EQ(gui.eye_settings.state().channels.at(1).mask->name, "Hexagon (medium)");

    // Framed: the eye's centre in the middle, 1.5 intervals or more across
    // (the base's steps: 12 x 100 ps for 500 ps).
    quiet([&] { w->centre_eye(); });
    EXPECT_EQ(gui.timebase.state().base_ps, 100);
    const EyeReport* r = gui.eyes.report(1);
    EXPECT_NEAR(gui.timebase.state().position, (r->figures->first.time + 0.25) * 1e-9, 1e-12);
    EXPECT_EQ(std::fmod(std::round(gui.timebase.state().position * 1e15), 1000), 0) << "whole picoseconds";

    // The mask is drawn over the eye in its own grey; gone with the mask.
    show_window();
    const auto mask_pixels = [] {
        const QImage image = gui.screen->grabFramebuffer();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += std::abs(c.red() - 191) <= 2 && std::abs(c.green() - 191) <= 2 && std::abs(c.blue() - 204) <= 2;
            }
        return n;
    };
    // The framed axis is swept anew first.
    const double swept = gui.sweeps() + 2;
    ASSERT_TRUE(wait_for([&] {
        const EyeReport* r = gui.eyes.current(1);
        return gui.sweeps() >= swept && r && r->figures;
    }));
    EXPECT_GT(quiet(mask_pixels), 200);
    w->mask->setCurrentText("No mask");
    ASSERT_TRUE(quiet([&] { return w->apply(); }));
    EXPECT_LT(quiet(mask_pixels), 20);

    // With the mask back, closing the window ends the analysis and its overlay.
    w->mask->setCurrentText("Hexagon (medium)");
    ASSERT_TRUE(quiet([&] { return w->apply(); }));
    EXPECT_GT(quiet(mask_pixels), 200);
    delete w;
    EXPECT_FALSE(gui.eye_settings.state().channels.count(1));
    EXPECT_EQ(gui.eyes.report(1), nullptr);
    EXPECT_LT(quiet(mask_pixels), 20);
}

}  // namespace
}  // namespace zn::gui
