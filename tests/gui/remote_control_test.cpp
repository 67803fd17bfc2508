// The window with its remote-control server: what a client changes shows in
// the panels at once, the corner says who is connected, and an address other
// machines can reach needs the user's own choice.
#include "gui/remote_control.h"
#include "gui/bottombar.h"
#include "gui/channel/expression.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/measurements/measurements.h"
#include "gui/menubar.h"
#include "gui/remote_indicator.h"
#include "gui/tools/remote_control_dialog.h"

#include "main_fixture.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace zn::gui {
namespace {

using testing::MainTest;

// Runs the event loop in slices of at most 10 ms until `done` holds or `ms` have passed. The
// condition is asked once more at the end, so one that comes true during the last slice still
// counts as met.
bool wait_for(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class RemoteWindowTest : public MainTest {
protected:
    RemoteControl& remote() { return *window->menubar()->remote; }
    RemoteIndicator* indicator() { return qobject_cast<RemoteIndicator*>(window->menubar()->cornerWidget()); }
    // The answer line to a message sent by `client`.
    std::string ask(QTcpSocket& client, const std::string& message) {
        // The newline ends the message. An EXPECT does not leave the function, so after a timeout
        // the caller goes on with whatever readLine gives.
        client.write((message + "\n").c_str());
        EXPECT_TRUE(wait_for([&] { return client.canReadLine(); })) << message;
        return client.readLine().trimmed().toStdString();
    }
};

TEST_F(RemoteWindowTest, WhatAClientChangesShowsInThePanelsAtOnce) {
    ASSERT_NE(indicator(), nullptr);
    EXPECT_FALSE(remote().listening());
    EXPECT_TRUE(indicator()->isHidden());
    // Port 0 lets the system pick a free port, so the test can't collide with another program; the
    // real number is read back through port().
    gui.remote.assign(app::RemoteSettings{true, 0, "127.0.0.1"});
    ASSERT_TRUE(remote().listening()) << remote().status_text();
    QTcpSocket client;
    client.connectToHost("127.0.0.1", static_cast<quint16>(remote().port()));
    ASSERT_TRUE(client.waitForConnected(5000));
    // waitForConnected can return before the server has taken the connection up, so the count is
    // waited for rather than read once.
    ASSERT_TRUE(wait_for([&] { return remote().clients() == 1; }));
    EXPECT_FALSE(indicator()->isHidden());
    EXPECT_EQ(indicator()->text().toStdString(), "Remote: 1 client");

    quiet([&] {
        // Four commands in one message, of which just the last is a question. Its "1" must be the
        // first line back, and it marks the point from which the panels are checked without
        // further waiting.
        EXPECT_EQ(ask(client, "CHAN1:SCAL 500 mV;:MATH1:DEF \"CH1*2\";:MEAS:ADD \"DC Mean\",CHAN2;*OPC?"), "1");
    });
    // The client counts channels from 1 and the panels from 0: CHAN1 is index 0, CHAN2 index 1,
    // and MATH1 sits at N_HW_CH.
    EXPECT_EQ(gui.sidebar->content->get_channel(0)->settings->scale->box->currentText().toStdString(), "500 mV/div");
    Channel* math = gui.sidebar->content->get_channel(app::N_HW_CH);
    ASSERT_NE(math, nullptr) << "the math channel has no row";
    EXPECT_TRUE(math->pseudo);
    ASSERT_NE(math->expression, nullptr);
    EXPECT_EQ(math->expression->box->text().toStdString(), "CH1*2");
    EXPECT_FALSE(gui.channels.get(app::N_HW_CH)->expression.error);
    // `math` is used again after this, so a new definition has to update the existing row and not
    // replace it.
    quiet([&] { EXPECT_EQ(ask(client, "MATH1:DEF \"CH1+CH2\";*OPC?"), "1"); });
    EXPECT_EQ(math->expression->box->text().toStdString(), "CH1+CH2");
    EXPECT_EQ(gui.bottombar->measurements->entries().size(), 1u);
    // And the reverse: the panels' model is what the client reads.
    gui.channels.get(1)->set_offset(0.25);
    EXPECT_EQ(ask(client, "CHAN2:OFFS?"), "0.25");
    // The answer is waited for but not compared. From here on `math` must not be used, as its row
    // is gone.
    quiet([&] { ask(client, "MATH1:DEL;*OPC?"); });
    EXPECT_EQ(gui.sidebar->content->get_channel(app::N_HW_CH), nullptr);

    client.disconnectFromHost();
    ASSERT_TRUE(wait_for([&] { return remote().clients() == 0; }));
    EXPECT_TRUE(indicator()->isHidden());
    quiet([&] { gui.remote.assign(app::RemoteSettings{}); });
    EXPECT_FALSE(remote().listening());
}

TEST_F(RemoteWindowTest, AnAddressOthersCanReachNeedsTheUsersOwnChoice) {
    quiet([&] { gui.remote.assign(app::RemoteSettings{true, 0, "0.0.0.0"}); });
    EXPECT_FALSE(remote().listening());
    EXPECT_NE(remote().problem().find("0.0.0.0"), std::string::npos) << remote().problem();
    // Unlike the plain off state, where the corner is hidden, a server that was asked for but does
    // not run keeps the notice visible.
    EXPECT_FALSE(indicator()->isHidden());
    EXPECT_EQ(indicator()->text().toStdString(), "Remote control off");

    // A port already in use is said the same way.
    QTcpServer taken;
    // With no port given the system picks one; holding it open makes the server's own attempt on
    // the same number fail.
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    quiet([&] { gui.remote.assign(app::RemoteSettings{true, taken.serverPort(), "127.0.0.1"}); });
    EXPECT_FALSE(remote().listening());
    EXPECT_NE(remote().status_text().find("cannot listen"), std::string::npos) << remote().status_text();

    // The dialog shows the state and the warning, and its OK is the user's choice.
    RemoteControlDialog dialog(remote(), window.get());
    // The dialog opens with the settings asked for, even though the server is not listening.
    EXPECT_TRUE(dialog.enabled->isChecked());
    EXPECT_EQ(dialog.port->value(), taken.serverPort());
    dialog.address->setCurrentIndex(dialog.address->findData(QString("0.0.0.0")));
    // The dialog is not shown in this test, so isHidden is the usable check: isVisible would be
    // false either way.
    EXPECT_FALSE(dialog.warning->isHidden());
    dialog.address->setCurrentIndex(dialog.address->findData(QString("127.0.0.1")));
    EXPECT_TRUE(dialog.warning->isHidden());
    EXPECT_NE(dialog.status->text().toStdString().find("cannot listen"), std::string::npos);
    // Frees the port before the retry, which would otherwise fail like the first attempt.
    taken.close();
    quiet([&] { dialog.apply(); });  // the same settings again: a retry
    EXPECT_TRUE(remote().listening()) << remote().status_text();
    quiet([&] { gui.remote.assign(app::RemoteSettings{}); });
}

}  // namespace
}  // namespace zn::gui
