/*
 * Checks how serial ports become rows the user can choose, and what accepting a row starts,
 * without any hardware. A scripted port list and a scripted identification callback stand behind a
 * real DeviceScanner, which is tested directly and then inside the PortSelection dialog. Ports
 * flow from the list through the scanner's filter and identification cache into entries, and the
 * accepted entry reaches the start callback as a path and a channel count. Tests change the script
 * between refreshes to show what is cached and what survives a failure.
 */
#include "app/device_scanner.h"

#include "backend/zentrel.h"
#include "gui/port_entry.h"
#include "gui/port_selection.h"

#include <QListWidget>
#include "core/log.h"

#include <gtest/gtest.h>

namespace zn::gui {
namespace {

class ListedPorts : public backend::SerialSystem {
public:
    // Throws so that a scan which opened a port itself would be noticed: identification has to go
    // through the callback given to the scanner.
    std::unique_ptr<backend::SerialLink> open(const std::string&, int, std::chrono::milliseconds) override {
        throw backend::SerialError("not used");
    }
    std::vector<backend::PortInfo> list_ports() override { return ports; }
    std::vector<backend::PortInfo> ports;
};

backend::PortInfo instrument(const std::string& path, const std::string& serial_tail) {
    return {path, true, backend::USB_VENDOR_ID, backend::USB_PRODUCT_ID,
            std::string(backend::DEVICE_TAG) + serial_tail};
}

// The probe callback captures this, so the Fixture must outlive its scanner and stay where it is.
// Changes to names, fail or system.ports take effect at the next scan.
struct Fixture {
    ListedPorts system;
    std::map<std::string, std::string> names;  // path -> answer
    int probes = 0;
    bool fail = false;
    std::unique_ptr<DeviceScanner> scanner() {
        return std::make_unique<DeviceScanner>(system, [this](const std::string& path) {
            // Counted before the failure check, so a probe that throws counts too. A path without
            // an entry in names also throws, from at().
            ++probes;
            if (fail) throw backend::SerialError("port busy");
            return names.at(path);
        });
    }
};

TEST(DeviceScan, DemoFirstThenIdentifiedInstruments) {
    LogCapture log;
    Fixture f;
    auto scanner = f.scanner();
    EXPECT_EQ(scanner->ports(), (std::vector<DeviceEntry>{{std::nullopt, "Demo Mode", std::nullopt}}));

    // Four ports, but only the two made by instrument() may be probed: one of the others is no USB
    // port and the other has a foreign serial number.
    f.system.ports = {instrument("/dev/ttyUSB0", "0042"),
                      {"/dev/ttyS0", false, 0, 0, ""},
                      {"/dev/ttyUSB1", true, 0x10C4, 0xEA63, "OTHER123"},
                      instrument("/dev/ttyUSB2", "7777")};
    f.names = {{"/dev/ttyUSB0", "Zentrel 7410"}, {"/dev/ttyUSB2", "ZENTREL 7810 Rev B"}};
    log.take();
    const auto entries = scanner->ports();
    const std::string out = log.take();
    ASSERT_EQ(entries.size(), 2u);  // "ZENTREL ..." is cached but does not start with "Zentrel"
    // The entry holds the name as displayed, with the trademark sign and two spaces, and the
    // serial number without its device tag.
    EXPECT_EQ(entries[1], (DeviceEntry{"/dev/ttyUSB0", "Zentrel™  7410", "0042"}));
    EXPECT_EQ(PortEntry::detail_text(entries[1]).toStdString(), "/dev/ttyUSB0 (Serial #0042)");
    EXPECT_EQ(PortEntry::detail_text(entries[0]).toStdString(), "Emulated Zentrel™ 7410");
    EXPECT_NE(out.find("port /dev/ttyUSB0 SN VZVA0042\n"), std::string::npos);
    EXPECT_NE(out.find("Found Device: VZVA0042 Zentrel 7410\n"), std::string::npos);
    EXPECT_EQ(f.probes, 2);
    EXPECT_EQ(scanner->_idn_cache.size(), 2u);

    // Cached instruments are not probed again.
    log.take();
    scanner->ports();
    log.take();
    EXPECT_EQ(f.probes, 2);
    // The count follows the model in the name: 8 for the 7810, 4 for the 7410 and for demo mode.
    EXPECT_EQ(channel_count({"/dev/ttyUSB2", "Zentrel™  7810", "7777"}), 8);
    EXPECT_EQ(channel_count(entries[1]), 4);
    EXPECT_EQ(channel_count(entries[0]), 4);
}

TEST(DeviceScan, DialogPreselectsTheLastRowAndKeepsItsListWhenAProbeFails) {
    LogCapture log;
    Fixture f;
    f.system.ports = {instrument("/dev/ttyUSB0", "0001"), instrument("/dev/ttyUSB1", "0002")};
    f.names = {{"/dev/ttyUSB0", "Zentrel 7410"}, {"/dev/ttyUSB1", "Zentrel 7810"}};
    std::optional<std::string> started_port;
    int started_channels = 0;
    PortSelection dialog(f.scanner(), [&](const std::optional<std::string>& port, int channels) {
        started_port = port;
        started_channels = channels;
    });
    log.take();
    dialog.update_list();
    ASSERT_EQ(dialog.list()->count(), 3);
    EXPECT_EQ(dialog.list()->currentRow(), 2);

    // A new, unidentifiable instrument: the refresh is abandoned, rows stay.
    f.system.ports.push_back(instrument("/dev/ttyUSB2", "0003"));
    // The first two instruments are already cached, so only the new port reaches the failing
    // probe.
    f.fail = true;
    dialog.update_list();
    log.take();
    EXPECT_EQ(dialog.list()->count(), 3);

    dialog.handle_accept();
    // Row 2 is still selected from the first refresh, and it is the second instrument, a 7810 with
    // 8 channels.
    EXPECT_EQ(started_port, std::optional<std::string>("/dev/ttyUSB1"));
    EXPECT_EQ(started_channels, 8);
}

TEST(DeviceScan, AcceptingBeforeTheFirstRefreshStartsDemoMode) {
    Fixture f;
    int calls = 0;
    // Starts with a value, so that the empty port of demo mode can be told from a callback that
    // never ran.
    std::optional<std::string> started_port = "unset";
    int started_channels = 0;
    // The callback is created before the dialog exists, so it looks through this pointer, which is
    // set once the dialog is built.
    PortSelection* shown = nullptr;
    bool shown_while_starting = false;
    PortSelection dialog(f.scanner(), [&](const std::optional<std::string>& port, int channels) {
        ++calls;
        started_port = port;
        started_channels = channels;
        shown_while_starting = shown && shown->isVisible();
    });
    shown = &dialog;
    dialog.show();
    dialog.handle_accept();
    dialog.handle_accept();  // a second acceptance does nothing
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(started_port.has_value());
    EXPECT_EQ(started_channels, 4);
    // The dialog goes only once the main window is up: never a moment
    // without any window.
    EXPECT_TRUE(shown_while_starting);
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace zn::gui
