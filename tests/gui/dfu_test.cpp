// The firmware update dialog end to end: the real sampler process updates
// the stand-in instrument on a pseudo-terminal while the dialog follows.
#include "gui/tools/dfu.h"

#include "backend/fake_instrument.h"
#include "backend/firmware_update.h"
#include "backend/sample_cache.h"
#include "backend/sampler.h"
#include "core/npy.h"
#include "gui_reset.h"
#include "support/backend.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace zn::gui {
namespace {

using namespace std::chrono_literals;
using backend::testing::FakeInstrument;

// A firmware file of `mcu` and `fpga` chunks (none: no "fpga").
std::string firmware(const std::filesystem::path& dir, std::size_t mcu, std::size_t fpga, const char* name = "fw.dfu") {
    std::map<std::string, NpyArray> arrays;
    std::string bytes(mcu * backend::CHUNK_SIZE, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    arrays["mcu"] = NpyArray::from_bytes(bytes);
    if (fpga) arrays["fpga"] = NpyArray::from_bytes(std::string(fpga * backend::CHUNK_SIZE, 'f'));
    write_npz(dir / name, arrays);
    return (dir / name).string();
}

bool running_acquisition() { return gui.api->cache.get(backend::cell::RUN) == 1; }

// Everything the dialog showed, each (text, progress) once, in order.
using Shown = std::vector<std::pair<std::string, int>>;

class DfuTest : public ::testing::Test {
protected:
    void start(int firmware_revision = 14) {
        fake = std::make_unique<FakeInstrument>(4, firmware_revision);
        gui.api = std::make_unique<backend::API>();
        backend::initialize(*gui.api, 4);
        gui.api->start_thread(fake->path());  // the sampler works in this test's folder
        ASSERT_TRUE(zn::testing::wait_until([&] { return gui.api->firmware_revision() == firmware_revision; }, 30s));
        gui.api->run();
    }
    // Runs the update from OK to its end, noting every change on the way.
    Shown update(DFU& d) {
        d._perform_update();
        return follow(d);
    }
    Shown follow(DFU& d) {
        Shown shown;
        looks.clear();
        const bool ended = zn::testing::wait_until(
            [&] {
                d._tick();
                const std::pair<std::string, int> now{d.label->text().toStdString(), d.progress->value()};
                if (shown.empty() || shown.back() != now) {
                    shown.push_back(now);
                    looks.push_back(0);
                }
                ++looks.back();
                return !d.running();
            },
            60s);
        EXPECT_TRUE(ended);
        return shown;
    }
    void TearDown() override {
        log.take();
        testing::reset_gui();
        fake.reset();
    }
    LogCapture log;
    std::vector<int> looks;  // how many looks saw each entry of what follow() returned
    zn::testing::TempDir dir{"zn-dfu", true};
    std::unique_ptr<FakeInstrument> fake;
};

TEST_F(DfuTest, AnMcuImageGoesThroughEveryStep) {
    start();
    // Slow acknowledgements, so that each step is seen.
    fake->on_packet([](const std::string&) { std::this_thread::sleep_for(300ms); });
    DFU d;
    EXPECT_FALSE(d.ok->isEnabled());
    ASSERT_TRUE(d.select_file(firmware(dir.path, 3, 0)));
    EXPECT_EQ(d.label->text().toStdString(), "Loaded " + (dir.path / "fw.dfu").string() + ".");
    EXPECT_TRUE(d.ok->isEnabled());

    d._perform_update();
    EXPECT_FALSE(running_acquisition());
    EXPECT_TRUE(std::filesystem::exists(backend::TEMPFILE_NAME));
    EXPECT_TRUE(d.ok->isHidden());
    // Closing is refused while the update runs, with the reason.
    d.reject();
    EXPECT_TRUE(d.running());
    EXPECT_EQ(d.instructions->text(), "Do not disconnect the device. This window closes once the update has ended.");

    const Shown shown = follow(d);
    // Each step lasts a packet (reading the file and step 0 pass too quickly
    // to be sure of seeing); what stood for a single look is a register caught between two
    // of its writes. The final state is seen once, at the end.
    const Shown expected{{"Erasing MCU flash...", 0},
                         {"Programming MCU (chunk 0/3)", 5000},
                         {"Programming MCU (chunk 1/3)", 20000},
                         {"Programming MCU (chunk 2/3)", 35000},
                         {"Entering FPGA DFU...", 35000},
                         {"Update complete. Disconnect and reconnect the device, then close this window.", 50000}};
    Shown steady;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (looks[i] >= 3 || i + 1 == shown.size()) steady.push_back(shown[i]);
    std::erase_if(steady, [](const auto& s) {
        return s.first == "Entering MCU DFU..." || s.first == "Reading firmware file...";
    });
    EXPECT_EQ(steady, expected);
    EXPECT_FALSE(std::filesystem::exists(backend::TEMPFILE_NAME));
    EXPECT_TRUE(running_acquisition());
    EXPECT_TRUE(d.instructions->isHidden());
    const auto packets = fake->packets();
    ASSERT_EQ(packets.size(), 5u);
    EXPECT_EQ(packets.front()[0], 'E');
    EXPECT_EQ(packets.back()[0], 'J');
}

TEST_F(DfuTest, FpgaChunksAreEchoedAndANakIsResent) {
    start();
    fake->fpga_expected = 2;
    fake->naks = 1;
    DFU d;
    ASSERT_TRUE(d.select_file(firmware(dir.path, 1, 2)));
    const Shown shown = update(d);
    EXPECT_EQ(shown.back().first, "Update complete. Disconnect and reconnect the device, then close this window.");
    EXPECT_EQ(shown.back().second, DFU::PROGRESS_RANGE);
    EXPECT_EQ(fake->fpga_chunks(), (std::vector<std::string>(2, std::string(256, 'f'))));
    const auto packets = fake->packets();
    ASSERT_GE(packets.size(), 2u);
    EXPECT_EQ(packets[0], packets[1]);  // the refused erase packet, sent again unchanged
    EXPECT_EQ(packets.size(), 4u);      // E, E again, W, J

    // A second update in the same run starts from its own first step, not at
    // the first one's "Update complete" under "Do not disconnect".
    ASSERT_TRUE(d.select_file(firmware(dir.path, 2, 0, "second.dfu")));
    const Shown again = update(d);
    ASSERT_FALSE(again.empty());
    EXPECT_NE(again.front().first, shown.back().first);
    EXPECT_LT(again.front().second, DFU::PROGRESS_RANGE);
    EXPECT_EQ(again.back().first, shown.back().first);
}

TEST_F(DfuTest, AnInstrumentUnpluggedDuringTheUpdateEndsItWithWhatToDo) {
    start();
    fake->on_packet([](const std::string&) { std::this_thread::sleep_for(50ms); });
    DFU d;
    ASSERT_TRUE(d.select_file(firmware(dir.path, 40, 0)));
    d._perform_update();
    ASSERT_TRUE(zn::testing::wait_until([&] { return fake->packets().size() >= 5; }, 30s));
    fake->unplug();
    const auto unplugged = std::chrono::steady_clock::now();
    const Shown shown = follow(d);
    EXPECT_LT(std::chrono::steady_clock::now() - unplugged, 25s);  // bounded, not retried without end
    EXPECT_TRUE(d.label->text().startsWith("DFU update failed!")) << d.label->text().toStdString();
    EXPECT_TRUE(d.label->text().endsWith("Reconnect it and run the update again.")) << d.label->text().toStdString();
    EXPECT_FALSE(std::filesystem::exists(backend::TEMPFILE_NAME));
    d.reject();  // and the window may close
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(DfuTest, ARefusedEntryEndsWithTheFailureAndAcquisitionRunsAgain) {
    start();
    fake->refuse_dfu = true;
    DFU d;
    ASSERT_TRUE(d.select_file(firmware(dir.path, 2, 0)));
    const Shown shown = update(d);
    EXPECT_EQ(shown.back().first, "DFU update failed! Disconnect and reconnect the device, then close this window.");
    EXPECT_TRUE(running_acquisition());
    EXPECT_FALSE(std::filesystem::exists(backend::TEMPFILE_NAME));
    EXPECT_TRUE(fake->packets().empty());
    d.reject();  // now it may close
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(DfuTest, OldFirmwareAndDemoModeOfferNoUpdate) {
    for (const int revision : {0, 13}) {
        gui.api = zn::testing::backend_without_sampler();
        gui.api->cache.set(backend::cell::FIRMWARE_REVISION, revision);
        DFU d;
        EXPECT_TRUE(d.file_button->isHidden());
        EXPECT_TRUE(d.instructions->isHidden());
        EXPECT_EQ(d.label->text(),
                  "USB DFU requires firmware revision 14 or higher. See the Firmware Upgrade Guide on our website.");
        EXPECT_FALSE(d.select_file(firmware(dir.path, 1, 0)));
        EXPECT_FALSE(d.ok->isEnabled());
        testing::reset_gui();
    }
}

TEST_F(DfuTest, DemoModeOrAnEndedSamplerStartNothing) {
    struct Case {
        bool demo;
        const char* says;
    };
    for (const Case c :
         {Case{true, "There is no instrument to update in demo mode."}, Case{false, "The sampler process has ended"}}) {
        gui.api = zn::testing::backend_without_sampler();
        gui.api->cache.set(backend::cell::FIRMWARE_REVISION, 14);
        if (c.demo)
            gui.api->sampler = std::make_unique<backend::Sampler>(std::nullopt, "unused", "unused", 4);
        else
            gui.api->cache.set(backend::cell::ALIVE, 0);  // as a sampler that ended leaves it
        DFU d;
        EXPECT_TRUE(d.label->text().startsWith(c.says)) << d.label->text().toStdString();
        EXPECT_TRUE(d.file_button->isHidden());
        EXPECT_FALSE(d.select_file(firmware(dir.path, 1, 0)));
        d._perform_update();
        EXPECT_FALSE(d.running());
        EXPECT_FALSE(std::filesystem::exists(backend::TEMPFILE_NAME));
        log.take();
        testing::reset_gui();
    }
}

TEST_F(DfuTest, ABadFileIsRefusedBeforeAnythingStarts) {
    gui.api = zn::testing::backend_without_sampler();
    gui.api->cache.set(backend::cell::FIRMWARE_REVISION, 14);
    gui.api->run();
    std::ofstream(dir.path / "text.dfu") << "not an archive";
    write_npz(dir.path / "nomcu.dfu", {{"fpga", NpyArray::from_bytes(std::string(256, 'f'))}});
    write_npz(dir.path / "short.dfu", {{"mcu", NpyArray::from_bytes(std::string(100, 'm'))}});
    write_npz(
        dir.path / "badfpga.dfu",
        {{"mcu", NpyArray::from_bytes(std::string(256, 'm'))}, {"fpga", NpyArray::from_bytes(std::string(300, 'f'))}});
    write_npz(dir.path / "empty.dfu", {{"mcu", NpyArray::from_bytes(std::string())}});
    DFU d;
    ASSERT_TRUE(d.select_file(firmware(dir.path, 1, 0)));
    for (const char* name : {"text.dfu", "nomcu.dfu", "short.dfu", "badfpga.dfu", "empty.dfu", "missing.dfu"}) {
        const std::string path = (dir.path / name).string();
        EXPECT_FALSE(d.select_file(path)) << name;
        EXPECT_TRUE(d.label->text().startsWith(QString::fromStdString("Cannot use " + path + ": "))) << name;
        EXPECT_FALSE(d.ok->isEnabled()) << name;
        d._perform_update();  // OK is disabled; nothing starts
        EXPECT_FALSE(d.running());
        EXPECT_TRUE(running_acquisition());
        EXPECT_FALSE(std::filesystem::exists(backend::TEMPFILE_NAME));
    }
}

}  // namespace
}  // namespace zn::gui
