// The de-embedding dialog: the three methods, Touchstone import (the real
// files too), the equipment chain's rows, the post-processor every trace
// reader goes through, the preview, and restoring saved choices.
#include "gui/tools/deembed.h"

#include "app/deembed_restore.h"
#include "backend/sample_cache.h"
#include "core/deembed.h"
#include "gui/channel/channel.h"
#include "gui/channel/header.h"
#include "gui/components/unit_input.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/tools/construct.h"
#include "gui/tools/construct_entry.h"
#include "gui/tools/step_response.h"
#include "gui/tools/vna_import.h"
#include "main_fixture.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <fstream>

namespace zn::gui {
namespace {

using cd = std::complex<double>;
const std::filesystem::path DATA = std::filesystem::path(ZN_TEST_DATA) / "touchstone";

// Base for the dialog tests: a main window with a fixed 64-point time axis, helpers that fake a
// measurement or a file, and a temporary directory for the files. Expected values at a fixed S21
// index rely on this axis.
class DeembedTest : public testing::MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        // The base set-up has to run first, since the axis is installed through gui.api.
        quiet([] { gui.api->set_ts(axis()); });
    }
    // Evenly spaced from 10 to 10 + 63 × 0.02 = 11.26; it deliberately does not begin at zero.
    static std::vector<double> axis() {
        std::vector<double> ts;
        for (int i = 0; i < 64; ++i) ts.push_back(10 + 0.02 * i);
        return ts;
    }
    // Channel 0 measured as `value` everywhere, except `unmeasured` leading points.
    void measure(double value, int unmeasured = 0) {
        // The sample count N is what marks a point as unmeasured. TRACE holds the value at those
        // points too, so a reader that ignored N would go unnoticed in a test that checks the
        // value alone.
        auto& c = gui.api->cache;
        for (int t = 0; t < gui.api->T(); ++t) {
            c.stat(0, t, backend::stat::TRACE) = value;
            c.stat(0, t, backend::stat::N) = t < unmeasured ? 0 : 1;
        }
    }
    std::filesystem::path write(const std::string& name, const std::string& text) {
        // Binary mode keeps the line ends exactly as given. The stream is a temporary that closes
        // at the end of its statement, so the file is complete when the path is returned.
        const auto p = dir.path / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    // Returns a reference into the live state, not a copy. A test that compares before and after
    // has to copy the table first.
    const std::optional<S21Table>& s21(int channel) { return gui.deembedding[channel].s21; }
    zn::testing::TempDir dir{"zn-deembed"};
};

TEST_F(DeembedTest, TheMethodsInstallWhatTheySay) {
    Deembed d(1);
    EXPECT_NE(log.take().find("[WINDOW] De-embed dialog opened for channel 1"), std::string::npos);
    EXPECT_EQ(d.windowTitle(), "De-Embedding: Channel 2");
    // Opening the dialog already creates the channel's entry, with a default record and no
    // processor installed.
    EXPECT_EQ(gui.deembedding.at(1).record, DeembedRecord{});
    EXPECT_TRUE(d.none->isChecked());
    EXPECT_TRUE(d.vna_import->isHidden());
    EXPECT_TRUE(d.construct_panel->isHidden());
    EXPECT_FALSE(gui.deembedding.processor(1));
    EXPECT_TRUE(d.step_response->rise_time->text().startsWith("20\u201380% Risetime: "));

    // What selecting one method must lead to: the recorded method, which panel is shown, whether a
    // processor is installed and whether there is an S21 table.
    struct Case {
        QRadioButton* button;
        DeembedMethod method;
        bool vna_shown, chain_shown, processor, has_s21;
    };
    // The buttons are clicked in turn on the same dialog, so each case also checks that the
    // previous panel and table are gone. Vna without a file has a processor but no S21; an empty
    // chain already has both.
    for (const Case& c : {Case{d.vna, DeembedMethod::Vna, true, false, true, false},
                          Case{d.construct, DeembedMethod::Construct, false, true, true, true},
                          Case{d.none, DeembedMethod::None, false, false, false, false}}) {
        quiet([&] { c.button->click(); });
        EXPECT_EQ(gui.deembedding.at(1).record.method, c.method);
        EXPECT_EQ(!d.vna_import->isHidden(), c.vna_shown);
        EXPECT_EQ(!d.construct_panel->isHidden(), c.chain_shown);
        EXPECT_EQ((gui.deembedding.processor(1) != nullptr), c.processor);
        EXPECT_EQ(s21(1).has_value(), c.has_s21);
    }
    // Opened again, the dialog starts from the record.
    quiet([&] { d.construct->click(); });
    Deembed again(1);
    EXPECT_TRUE(again.construct->isChecked());
    EXPECT_FALSE(again.construct_panel->isHidden());
}

TEST_F(DeembedTest, EveryRealFileImportsWithoutItsDelay) {
    Deembed d(0);
    quiet([&] { d.vna->click(); });
    // S21 after the straight-line fit of its unwrapped phase is taken out,
    // at the first, middle and last point; computed with numpy's unwrap and
    // polyfit from the same files.
    struct Case {
        // Expected result for one file: its number of frequency points and three samples of the
        // S21.
        const char* file;
        std::size_t points;
        cd first, middle, last;
    };
    const Case cases[] = {
        {"DUT.s2p",
         91,
         {-0.06288611121574494, 0.06019144390351388},
         {-0.04050098860427313, 0.07238013801822595},
         {-0.01594402308217301, 0.07355996862505268}},
        {"Line_4909_WR15_20180313_001.s2p",
         251,
         {0.2769093242390439, 0.22660962082285055},
         {-0.33769119174882833, 0.20400994832423264},
         {-0.14122430217937448, -0.39846530146795556}},
        {"hfss_twoport.s2p",
         101,
         {0.9762136446510503, 0.12418165398889275},
         {0.9736242014869378, 0.13162671195695896},
         {0.9718526145535453, 0.1231594260427368}},
        {"tlinp.s2p",
         201,
         {0.9992851348436623, -0.0007528469769564859},
         {0.9681913304573713, -0.012251670641019424},
         {0.973512059040426, -0.014669663233074615}},
    };
    // One dialog imports all the files, so each import must fully replace the table of the one
    // before.
    for (const Case& c : cases) {
        const std::filesystem::path path = DATA / c.file;
        ASSERT_TRUE(quiet([&] { return d.vna_import->deserialize(path.string()); })) << c.file;
        // Applies the choice by hand after the direct deserialize() call, before the channel's
        // installed table is read.
        d._update_method();
        EXPECT_EQ(d.vna_import->status->text(), QString("Loaded ") + c.file);
        EXPECT_EQ(gui.deembedding.at(0).record.filename, path.string());
        ASSERT_TRUE(s21(0)) << c.file;
        const std::vector<cd>& v = s21(0)->values;
        ASSERT_EQ(v.size(), c.points) << c.file;
        // The magnitude of the complex difference covers the real and the imaginary part in one
        // check.
        EXPECT_NEAR(std::abs(v.front() - c.first), 0, 1e-9) << c.file;
        // All four point counts are odd, so size / 2 is the exact middle: 91 points give index 45.
        EXPECT_NEAR(std::abs(v[v.size() / 2] - c.middle), 0, 1e-9) << c.file;
        EXPECT_NEAR(std::abs(v.back() - c.last), 0, 1e-9) << c.file;
    }
}

TEST_F(DeembedTest, AFileThatCannotBeReadKeepsThePreviousOne) {
    Deembed d(0);
    quiet([&] { d.vna->click(); });
    const auto good = DATA / "tlinp.s2p";
    quiet([&] { d.vna_import->deserialize(good.string()); });
    d._update_method();
    // A copy, because s21() returns a reference and would otherwise be compared with itself.
    const S21Table before = *s21(0);
    // A two-port row has nine numbers: the frequency and four pairs. The files fail in different
    // ways: a word in place of a number, no content, a second row with eight numbers, and rows
    // with five.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"bad.s2p", "# GHz S MA R 50\n1 0.5 0 0.5 zero 0.5 0 0.5 0\n"},
             {"empty.s2p", ""},
             {"ragged.s2p", "1 0.5 0 0.5 0 0.5 0 0.5 0\n2 0.5 0 0.5 0 0.5 0 0.5\n"},
             {"five.s2p", "1 0.5 0 0.5 0\n2 0.5 0 0.5 0\n"}}) {
        const auto p = write(name, text);
        EXPECT_FALSE(quiet([&] { return d.vna_import->deserialize(p.string()); }));
        // Applying the method after a failed import must not drop the good table or put the bad
        // file name into the record.
        d._update_method();
        EXPECT_EQ(d.vna_import->status->text().toStdString(), "Error reading file " + name + "!");
        EXPECT_FALSE(d.vna_import->reason->text().isEmpty()) << name;
        EXPECT_EQ(gui.deembedding.at(0).record.filename, good.string());
        EXPECT_EQ(*s21(0), before);
    }
    // A missing file is reported like an unreadable one, by its name without the directory.
    EXPECT_FALSE(quiet([&] { return d.vna_import->deserialize((dir.path / "gone.s2p").string()); }));
    EXPECT_EQ(d.vna_import->status->text(), "Error reading file gone.s2p!");
    quiet([&] { d.vna_import->deserialize(good.string()); });
    // A successful import clears the reason left by the failure before it.
    EXPECT_TRUE(d.vna_import->reason->text().isEmpty());
}

TEST_F(DeembedTest, ChainRowsEditReorderAndRemove) {
    Deembed d(0);
    quiet([&] { d.construct->click(); });
    ConstructEntry* coax = d.construct_panel->add_entry(ChainCategory::Coax);
    // 10 ft of RG316 by default.
    EXPECT_NEAR(std::abs(s21(0)->values[4]), 0.8054, 5e-5);
    EXPECT_NEAR(std::arg(s21(0)->values[4]), -0.2026, 5e-5);

    // setText() does not emit editingFinished, so the edit handler is called by hand, here and
    // below.
    coax->length->box->setText("3 m");
    quiet([&] { coax->length->_handle_edit(); });
    // value() is in feet whatever unit was typed: 3 m × 3.2808 = 9.8424. The text keeps the user's
    // unit.
    EXPECT_NEAR(coax->length->value(), 9.8424, 1e-12);
    EXPECT_EQ(coax->length->box->text(), "3 m");
    coax->length->box->setText("5 mm");
    quiet([&] { coax->length->_handle_edit(); });
    EXPECT_NEAR(coax->length->value(), 0.016404, 1e-12);
    EXPECT_EQ(coax->length->box->text(), "5 mm");
    // Back to 3 m, which the expected records below contain.
    coax->length->box->setText("3 m");
    quiet([&] { coax->length->_handle_edit(); });

    ConstructEntry* loss = d.construct_panel->add_entry(ChainCategory::Loss);
    EXPECT_TRUE(loss->length->isHidden());
    EXPECT_EQ(loss->position->text(), "2");
    // The record stores the texts as entered, not the converted numbers, and includes fields the
    // row does not use: the attenuator's hidden length is still saved as "10 ft".
    const std::vector<ChainEntryRecord> want{{ChainCategory::Coax, "RG316", "0 dB", "3 m"},
                                             {ChainCategory::Loss, "RG316", "6 dB", "10 ft"}};
    EXPECT_EQ(gui.deembedding.at(0).record.chain, want);
    const double both = std::abs(s21(0)->values[4]);

    // Dragging the attenuator to the top: the rows follow, the S21 does not change.
    ASSERT_TRUE(d.construct_panel->list->model()->moveRow(QModelIndex(), 1, QModelIndex(), 0));
    ASSERT_EQ(d.construct_panel->entries().front(), loss);
    EXPECT_EQ(loss->position->text(), "1");
    EXPECT_EQ(coax->position->text(), "2");
    EXPECT_EQ(gui.deembedding.at(0).record.chain, (std::vector<ChainEntryRecord>{want[1], want[0]}));
    // The elements of the chain multiply, so their order affects the rows and the record but not
    // the S21.
    EXPECT_DOUBLE_EQ(std::abs(s21(0)->values[4]), both);

    loss->remove->click();
    ASSERT_EQ(d.construct_panel->entries().size(), 1u);
    EXPECT_EQ(coax->position->text(), "1");
    EXPECT_EQ(gui.deembedding.at(0).record.chain, std::vector<ChainEntryRecord>{want[0]});
    // Without a running event loop, widgets waiting for deferred deletion would linger. Delivering
    // those events now checks that the chain still works once the row is really gone; `loss` must
    // not be used from here on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // With the 6 dB attenuator removed, more of the signal passes, so the magnitude rises.
    EXPECT_GT(std::abs(s21(0)->values[4]), both);

    // Rebuilt from the record, the chain comes back as entered.
    Deembed again(0);
    ASSERT_EQ(again.construct_panel->entries().size(), 1u);
    EXPECT_EQ(again.construct_panel->entries()[0]->length->box->text(), "3 m");
    // Opening the dialog must not rewrite the record it was built from.
    EXPECT_EQ(gui.deembedding.at(0).record.chain, std::vector<ChainEntryRecord>{want[0]});
}

TEST_F(DeembedTest, EveryTraceReaderSeesTheDeembeddedTrace) {
    // The probe factor applies to every reading below: 0.1 measured × 2 = 0.2.
    quiet([] { gui.channels.get(0)->set_attenuation(2); });
    measure(0.1, 5);
    Deembed d(0);
    // "vna" with no file: the trace with its unmeasured start filled in.
    quiet([&] { d.vna->click(); });
    for (double v : gui.trace(0)) EXPECT_NEAR(v, 0.2, 1e-12);
    // A 6 dB attenuator is undone: twice the voltage, near enough.
    quiet([&] { d.construct->click(); });
    // 6 dB is a voltage factor of 10^(6/20) = 1.995262, which de-embedding multiplies back in.
    d.construct_panel->add_entry(ChainCategory::Loss);
    for (double v : gui.trace(0)) EXPECT_NEAR(v, 0.2 * 1.995262, 1e-6);
    // A gap inside the trace leaves nothing to show until it is measured.
    gui.api->cache.stat(0, 30, backend::stat::N) = 0;
    for (double v : gui.trace(0)) EXPECT_TRUE(std::isnan(v));
    quiet([&] { d.none->click(); });
    // With the method off the gap stays local: point 30 is NaN while its neighbour 29 still reads
    // 0.2.
    EXPECT_TRUE(std::isnan(gui.trace(0, true)[30]));
    EXPECT_NEAR(gui.trace(0)[29], 0.2, 1e-12);
}

TEST_F(DeembedTest, TheChannelShowsItIsDeembeddedAndAHugeGainIsSaid) {
    // A reference to the live header, so each call of marked() sees its current state.
    const Header& header = *gui.sidebar->content->get_channel(0)->header;
    // Requires the model's state and the visible mark together, so the two cannot drift apart
    // unnoticed.
    auto marked = [&] { return gui.channels.get(0)->state().deembedded && !header.deembed_mark->isHidden(); };
    Deembed d(0);
    EXPECT_FALSE(marked());
    quiet([&] { d.vna->click(); });  // no file yet: nothing in force
    EXPECT_FALSE(marked());
    quiet([&] { d.construct->click(); });
    ConstructEntry* loss = d.construct_panel->add_entry(ChainCategory::Loss);
    EXPECT_TRUE(marked());
    EXPECT_TRUE(d.gain_warning->isHidden());  // 6 dB: nothing to say
    // 999 dB multiplies the trace by 1e50: it leaves the screen, and the user is told.
    loss->loss->box->setText("999 dB");
    // The warning must follow from the edit itself; the method is not selected again.
    quiet([&] { loss->loss->_handle_edit(); });
    EXPECT_FALSE(d.gain_warning->isHidden());
    EXPECT_TRUE(d.gain_warning->text().startsWith("De-embedding amplifies some frequencies by 999 dB"))
        << d.gain_warning->text().toStdString();
    quiet([&] { d.none->click(); });
    EXPECT_FALSE(marked());
    EXPECT_TRUE(d.gain_warning->isHidden());
    // Restored from a document: de-embedded as saved, and said why the trace may be gone.
    std::map<int, DeembedRecord> saved;
    saved[0] = {DeembedMethod::Construct, std::nullopt, {{ChainCategory::Loss, "RG316", "999 dB", "10 ft"}}};
    const std::vector<std::string> problems = quiet([&] { return Deembed::restore(saved); });
    // The warning comes back in the list of problems even though the de-embedding is in force. A
    // non-empty result therefore does not mean that the channel was left without it.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with("Channel 1: De-embedding amplifies some frequencies by 999 dB")) << problems[0];
    EXPECT_TRUE(marked());
}

TEST_F(DeembedTest, RestoringSavedChoices) {
    const auto good = DATA / "DUT.s2p";
    std::map<int, DeembedRecord> saved;
    // One channel for each outcome: a file that no longer exists, a cable type that is not known,
    // a valid chain and a valid file. A failing channel must not stop those after it.
    saved[0] = {DeembedMethod::Vna, (dir.path / "moved.s2p").string(), {}};
    saved[1] = {DeembedMethod::Construct, std::nullopt, {{ChainCategory::Coax, "RG999", "0 dB", "10 ft"}}};
    saved[2] = {DeembedMethod::Construct, std::nullopt, {{ChainCategory::Coax, "RG316", "0 dB", "3 m"}}};
    saved[3] = {DeembedMethod::Vna, good.string(), {}};
    const std::vector<std::string> problems = quiet([&] { return Deembed::restore(saved); });
    // Problems come in channel order and name the channels from 1, while the map's keys count from
    // 0.
    EXPECT_EQ(problems,
              (std::vector<std::string>{"Channel 1: Error reading file moved.s2p! De-embedding is off.",
                                        "Channel 2: unknown cable type \"RG999\"; de-embedding not restored."}));
    // The missing file: off, but the choice is kept for the next attempt.
    EXPECT_FALSE(gui.deembedding.processor(0));
    // Keeping the record means that saving again does not lose the user's file choice.
    EXPECT_EQ(gui.deembedding.at(0).record, saved[0]);
    // The unknown cable: nothing of it applied.
    EXPECT_FALSE(gui.deembedding.processor(1));
    EXPECT_FALSE(gui.deembedding.contains(1));
    // The others as the user left them.
    EXPECT_TRUE(gui.deembedding.processor(2));
    EXPECT_EQ(gui.deembedding.at(2).record, saved[2]);
    // Below 0.95 shows that the 3 m of cable really attenuates; a chain restored as empty would
    // not.
    EXPECT_LT(std::abs(s21(2)->values[4]), 0.95);
    EXPECT_TRUE(gui.deembedding.processor(3));
    // The imported table has the 91 points of the file, not a number taken from the time axis.
    EXPECT_EQ(s21(3)->values.size(), 91u);
}

// Restoring reads a chain's texts without the dialog; the dialog built from
// the same record must come to the same S21, unreadable texts included.
TEST_F(DeembedTest, RestoredChainsMatchTheDialogsReading) {
    // Each list is one whole chain, and each entry holds its category, cable type, loss text and
    // length text.
    const std::vector<std::vector<ChainEntryRecord>> chains{
        {{ChainCategory::Coax, "RG316", "0 dB", "3 m"}},
        {{ChainCategory::Coax, "RG316", "1.5dB", "5 mm"}, {ChainCategory::Loss, "RG316", "6 dB", "10 ft"}},
        {{ChainCategory::Coax, "RG316", "-2 dB", "-3 ft"}},  // clamped to 0, as the fields do
        {{ChainCategory::Coax, "RG316", "lots", "far"}},     // unreadable: the fields' defaults
        {{ChainCategory::Loss, "RG316", "3 dB", "ignored"}, {ChainCategory::Loss, "RG316", "", ""}},
        {{ChainCategory::Coax, "RG316", "0 dB", "24 in"}, {ChainCategory::Coax, "RG316", "0dB", "2 k"}},
    };
    for (const auto& chain : chains) {
        const DeembedRecord record{DeembedMethod::Construct, std::nullopt, chain};
        // Unreadable texts are no problem to report: they fall back to defaults, so the list stays
        // empty for all these chains.
        ASSERT_TRUE(quiet([&] { return restore_deembedding({{0, record}}); }).empty());
        // Copied before the dialog is built, because the dialog replaces the channel's table.
        const S21Table restored = *s21(0);
        gui.deembedding[0].record = record;
        {
            // Building the dialog is enough to compute and install the chain's S21; it is
            // destroyed again at once, and the table must outlive it.
            quiet([&] { Deembed d(0); });
        }
        ASSERT_TRUE(s21(0));
        // Compared for exact equality, without a tolerance: both ways have to read the same
        // numbers and calculate with them in the same way.
        EXPECT_EQ(s21(0)->values, restored.values) << chain.front().length_text;
        EXPECT_EQ(s21(0)->freq_ghz, restored.freq_ghz);
    }
    // The preview's context menu saves its picture.
    const auto d = quiet([] { return std::make_unique<Deembed>(0); });
    ASSERT_EQ(d->step_response->image->actions().size(), 1);
    EXPECT_EQ(d->step_response->image->actions()[0]->text().toStdString(), "Save Image...");
}

TEST(StepResponseImage, GridCurveAndBackground) {
    RealDft dft;
    // No S21 table is passed, so this is the step without any de-embedding and its shape is known
    // in advance.
    const StepCurve plain = step_response(nullptr, dft);
    const QColor red(255, 0, 0);
    // The theme changes the background, while the grid and the curve must keep their colours in
    // both.
    for (const bool light : {false, true}) {
        const QImage img = step_response_image(plain.t_ns, plain.r, red, light);
        ASSERT_EQ(img.size(), QSize(380, 240));
        // A corner away from the curve and the grid lines, so it shows the plain background.
        EXPECT_EQ(img.pixelColor(370, 5), light ? QColor(242, 242, 255) : QColor(0, 0, 0));
        EXPECT_EQ(img.pixelColor(260, 160), QColor(128, 128, 128));  // vertical line at 1 ns
        EXPECT_EQ(img.pixelColor(56, 210), QColor(128, 128, 128));   // the bottom line's tick
        // Flat at zero before the step, at the top (100 %) after it.
        EXPECT_EQ(img.pixelColor(80, 209), red);
        // Image rows count downwards: row 209 is next to the bottom line, 0 %, and row 10 is near
        // the top, 100 %. Columns 80 and 330 lie on either side of the step.
        EXPECT_EQ(img.pixelColor(330, 10), red);
    }
}

}  // namespace
}  // namespace zn::gui
