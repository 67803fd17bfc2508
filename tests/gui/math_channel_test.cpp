// A math channel in the running program: added from the Tools menu,
// evaluated with every frame, its errors shown and its last trace kept.
#include "app/math_source.h"
#include "gui/channel/channel.h"
#include "gui/channel/expression.h"
#include "gui/menubar.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "main_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace zn::gui {
namespace {

class MathChannelTest : public testing::MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        show_window();
        const auto& c = cache();
        for (int t = 0; t < gui.api->T(); ++t) {
            for (int ch : {0, 2}) {
                c.stat(ch, t, backend::stat::TRACE) = 0.1 * (ch + 1) + 0.001 * t;
                c.stat(ch, t, backend::stat::N) = t == 5 ? 0 : 1;  // point 5 not measured on either
            }
        }
    }
    Channel* add_math() {
        quiet([&] { window->menubar()->math->trigger(); });
        return gui.sidebar->content->channels.back();
    }
    void frame() {
        quiet([&] { gui.screen->grabFramebuffer(); });
    }
    void edit(Channel& math, const char* text) {
        math.expression->box->setText(text);
        quiet([&] { math.expression->_handleEdit(); });
        frame();  // the row shows an error found in the frame at once
    }
};

TEST_F(MathChannelTest, EvaluatedEveryFrameErrorsKeepTheLastTrace) {
    Channel* math = add_math();
    ASSERT_TRUE(math->math);
    EXPECT_EQ(math->expression->box->text(), "4*CH1^2 - sin(CH3)");
    frame();
    const ChannelData& d = math->model().data;
    ASSERT_EQ(d.values.size(), static_cast<std::size_t>(gui.api->T()));
    for (std::size_t t = 0; t < d.values.size(); ++t) {
        const double ch1 = 0.1 + 0.001 * static_cast<double>(t), ch3 = 0.3 + 0.001 * static_cast<double>(t);
        if (t == 5) {
            EXPECT_TRUE(std::isnan(d.values[t]));
        } else {
            EXPECT_NEAR(d.values[t], 4 * ch1 * ch1 - std::sin(ch3), 1e-12) << t;
        }
    }
    EXPECT_TRUE(math->expression->error->isHidden());
    EXPECT_TRUE(math->expression->clear->isHidden());
    const std::vector<double> last = d.values;
    // Not evaluable, then not parseable: the label shows, the trace stays.
    for (const char* bad : {"foo(ch1)", "ch5", "ch1 +"}) {
        edit(*math, bad);
        EXPECT_TRUE(math->model().expression.error) << bad;
        EXPECT_FALSE(math->expression->error->isHidden()) << bad;
        EXPECT_EQ(math->model().data.values.size(), last.size()) << bad;
        EXPECT_DOUBLE_EQ(math->model().data.values[0], last[0]) << bad;
    }
    // More terms than one frame can afford: refused with the reason shown.
    std::string many = "average(ch1)";
    for (int i = 0; i < 100; ++i) many += "+average(ch1)";
    edit(*math, many.c_str());
    EXPECT_TRUE(math->model().expression.error);
    EXPECT_EQ(math->expression->error->text().toStdString(),
              "Error parsing expression: too many terms (302, at most 256) to draw at the display's rate");
    // A valid edit resumes.
    edit(*math, "maxhold(ch1) * 2");
    EXPECT_TRUE(math->expression->error->isHidden());
    EXPECT_FALSE(math->expression->clear->isHidden());  // a running function: its memory can be cleared
    EXPECT_NEAR(math->model().data.values[0], 0.2, 1e-12);
    // A number is a flat line over the axis.
    edit(*math, "2^3^2");
    EXPECT_EQ(math->model().data.values, (std::vector<double>{512, 512}));
    EXPECT_EQ(math->model().data.times, (std::vector<double>{gui.api->ts->front(), gui.api->ts->back()}));
}

}  // namespace
}  // namespace zn::gui
