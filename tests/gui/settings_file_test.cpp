// The settings document: saved exactly, loaded only when valid, the menu's
// options and auto setup.
#include "gui/menubar.h"

#include "app/deembed_restore.h"
#include "app/settings_apply.h"
#include "app/settings_check.h"
#include "app/settings_document.h"
#include "backend/sample_cache.h"
#include "core/json_text.h"
#include "gui/bottombar.h"
#include "gui/channel/channel.h"
#include "gui/measurements/measurements.h"
#include "gui/settings_location.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/tools/deembed.h"
#include "gui/tools/vna_import.h"
#include "gui/topbar.h"
#include "main_fixture.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <QAction>
#include <QMessageBox>
#include <QRadioButton>
#include <QTimer>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace zn::gui {
namespace {

using zn::testing::read_file;

// The temporary stream is closed at the end of the statement, so the whole text is in the file
// when this returns. An existing file is replaced.
void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Closes the message boxes that open while it lives, noting that one did.
class MessageBoxCloser {
public:
    // A modal box runs its own event loop and holds up the code that opened it. The timer fires
    // inside that loop too, so the box can be closed from there. The connection ends with
    // `_timer`, a member, so the captured `this` stays valid for as long as the lambda can run.
    MessageBoxCloser() {
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    // Boxes that are hidden but not yet deleted are passed over by the isVisible
                    // test, so they don't count as seen.
                    _seen = true;
                    box->done(QMessageBox::Ok);
                }
        });
        _timer.start(50);
    }
    // Stays true once a box has been closed; there is no reset, so a test that needs a fresh
    // answer makes a new closer.
    bool saw_box() const { return _seen; }

private:
    QTimer _timer;
    bool _seen = false;
};

// Most tests here save the program's state, change it and load it back, then compare either the
// models or the saved bytes. googletest builds a new fixture for each test, so `dir` starts out
// empty every time.
class SettingsFileTest : public testing::MainTest {
protected:
    MenuBar& menu() { return *window->menubar(); }
    // Saves into the temporary folder and gives the file's bytes.
    std::string save_as(const std::string& name) {
        EXPECT_TRUE(quiet([&] { return menu()._save_settings(QString::fromStdString((dir.path / name).string())); }));
        // Follows the naming rule of the save itself: a name ending in "json" is kept, another
        // gets ".json" added. If the two differed, the wrong path would be read.
        return read_file(dir.path / (name.ends_with("json") ? name : name + ".json"));
    }
    void load(const std::string& text) {
        // Text that is not JSON throws in the parse, before the menu sees anything.
        quiet([&] { menu()._load_settings_raw(json::parse(text)); });
    }
    zn::testing::TempDir dir{"zn-settings"};
};

TEST_F(SettingsFileTest, SaveLoadSaveGivesTheSameBytes) {
    quiet([&] {
        gui.channels.get(1)->set_offset(0.25);
        gui.channels.get(2)->set_visible(false);
        gui.channels.get(0)->set_attenuation(10);
        gui.trigger.set_level(0.1);
        gui.timebase.set_position(2e-8);
        gui.bottombar->measurements->add_measurement(0, "Frequency");
        gui.bottombar->measurements->add_measurement(1, "Delay (rising edge)", true, std::nullopt, 0);
        menu().fast_mode->setChecked(true);
        menu().tooltips->setChecked(false);
        menu().channel_labels->setChecked(false);
        // The record is put straight into the map, without the dialog, since this test compares
        // what is written to the document.
        gui.deembedding[1].record =
            DeembedRecord{DeembedMethod::Construct, std::nullopt, {{ChainCategory::Loss, "RG316", "6 dB", "10 ft"}}};
        gui._fft_settings = FFTChoices::parse(json{{"window", "Hann"}}, gui.channels);
        gui._time_transform.assign(TimeTransform{"m", "Meters", 299792458, 0.66, false});
    });
    const std::string first = save_as("all.json");
    EXPECT_EQ(first.find('\n'), std::string::npos);  // one line
    // rfind with position 0 matches at the very start or not at all. This pins down the version,
    // the order of the first keys and the space after colons and commas.
    EXPECT_EQ(first.rfind("{\"version\": \"2.6.11\", \"light_mode\": false, \"topbar\": {", 0), 0u);
    // Another program state, then the file: everything comes back.
    quiet([&] {
        // These values must differ from the saved ones, or the checks after the load would pass
        // even if it did nothing.
        gui.channels.get(1)->set_offset(-0.1);
        gui.channels.get(2)->set_visible(true);
        gui.bottombar->measurements->deserialize(json{{"entries", json::array()}});
        menu().fast_mode->setChecked(false);
        gui.deembedding.clear();
    });
    load(first);
    EXPECT_EQ(gui.channels.get(1)->state().offset, 0.25);
    EXPECT_FALSE(gui.channels.get(2)->state().visible);
    EXPECT_EQ(gui.bottombar->measurements->entries().size(), 2u);
    EXPECT_EQ(gui.api->cache.get(backend::cell::FAST_MODE), 1);
    // Comparing the bytes covers the sections that have no check of their own above, such as the
    // FFT choices and the distance units.
    EXPECT_EQ(save_as("again.json"), first);
}

// The Options menu's switches come from a document alike through the window's
// load and through the headless one: the same model, the same Fast Mode cell;
// the window's check marks follow the model.
TEST_F(SettingsFileTest, DisplayOptionsComeFromTheDocumentWithOrWithoutTheWindow) {
    using S = DisplayOptionsState;
    struct Case {
        const char* name;
        S options;
    };
    // The values stand in the order light, histogram, channel labels, fast mode, tooltips. The
    // second row is thus light on, histogram on, labels off, fast mode on, tooltips on.
    const Case cases[] = {
        {"as at start", S{}},
        {"fast, light, no labels", S{true, true, false, true, true}},
        {"no histogram, no tooltips", S{false, false, true, false, false}},
    };
    auto cell = [] { return gui.api->cache.get(backend::cell::FAST_MODE); };
    for (const Case& c : cases) {
        quiet([&] { gui.display.assign(c.options); });
        const json document = quiet([&] { return menu().document(); });
        // Another state, then the window's load.
        quiet([&] {
            // All five options are turned round, so a switch that the load forgets keeps the
            // opposite value and shows up below.
            gui.display.assign(S{!c.options.light, !c.options.histogram, !c.options.channel_labels,
                                 !c.options.fast_mode, !c.options.tooltips});
        });
        quiet([&] { menu()._load_settings_raw(document); });
        EXPECT_EQ(gui.display.state(), c.options) << c.name;
        EXPECT_EQ(cell(), c.options.fast_mode ? 1 : 0) << c.name;
        EXPECT_EQ(menu().fast_mode->isChecked(), c.options.fast_mode) << c.name;
        EXPECT_EQ(menu().light_mode->isChecked(), c.options.light) << c.name;
        EXPECT_EQ(menu().histogram->isChecked(), c.options.histogram) << c.name;
        EXPECT_EQ(menu().channel_labels->isChecked(), c.options.channel_labels) << c.name;
        EXPECT_EQ(menu().tooltips->isChecked(), c.options.tooltips) << c.name;
        // The same again without the window's load.
        quiet([&] {
            // Inverted again before the second load; otherwise the state left by the window's load
            // would satisfy the checks.
            gui.display.assign(S{!c.options.light, !c.options.histogram, !c.options.channel_labels,
                                 !c.options.fast_mode, !c.options.tooltips});
        });
        // The headless load must come back with nothing to report.
        EXPECT_TRUE(quiet([&] { return load_settings(gui, document); }).empty()) << c.name;
        EXPECT_EQ(gui.display.state(), c.options) << c.name;
        EXPECT_EQ(cell(), c.options.fast_mode ? 1 : 0) << c.name;
    }
}

// What a program without windows takes from a document: the same models
// (channels, trigger, both timebase faces, de-embedding, sampling, units)
// the window's loading gives.
TEST_F(SettingsFileTest, TheModelsAloneTakeTheDocumentAsTheWindowDoes) {
    struct Case {
        const char* name;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"normal face",
         [] {
             gui.channels.get(1)->set_offset(0.25);
             gui.channels.get(3)->set_visible(false);
             gui.trigger.set_level(0.1);
             gui.timebase.set_points_per_div(4);
             gui.timebase.set_base(50);
             gui.timebase.set_position(2e-8);
             // Unlike a bare record in the map, this also has to give the channel a working
             // processor; the checks at the end of the loop ask for both the table and the
             // processor.
             restore_deembedding(
                 {{1,
                   DeembedRecord{
                       DeembedMethod::Construct, std::nullopt, {{ChainCategory::Loss, "RG316", "6 dB", "10 ft"}}}}});
             gui._time_transform.assign(TimeTransform{"m", "Meters", 299792458, 0.66, false});
         }},
        {"power-user face",
         [] {
             // Builds on the first case: the units, the hidden channel and the de-embedding it
             // left are still in the models, and the checks below expect units here too. The order
             // of the cases therefore matters.
             gui.set_power_user(true);
             gui.timebase.set_power_user_span(12e-9, 14e-9, 20e-12);
         }},
    };
    for (const Case& c : cases) {
        quiet(c.set);
        const json document = quiet([&] { return menu().document(); });
        // These are copies, not references, because the models they come from are overwritten
        // before the comparison.
        const auto channels = gui.channels.get(1)->state();
        const auto hidden = gui.channels.get(3)->state();
        const TriggerState trigger = gui.trigger.state();
        const TimebaseState timebase = gui.timebase.state();
        // Two empty axes would compare equal, so the comparison below means something just when
        // there are points here.
        ASSERT_FALSE(timebase.axis.empty());
        const auto deembed = gui.deembedding.records();
        // Another state, then the document through the models only.
        quiet([] {
            // Back to the normal face, so that the power-user case has to switch over by itself
            // when the document loads.
            gui.set_power_user(false);
            gui.channels.get(1)->set_offset(-0.3);
            gui.channels.get(3)->set_visible(true);
            gui.trigger.set_level(-0.2);
            gui.timebase.set_points_per_div(64);
            gui.timebase.set_base(1000);
            // De-embedding is taken off channel by channel before the records are cleared, so the
            // load has to build the processors again.
            for (const auto& [channel, record] : gui.deembedding.records())
                install_deembedding(channel, DeembedMethod::None, std::nullopt);
            gui.deembedding.clear();
            gui._time_transform.assign(std::nullopt);
        });
        // Throws if the document is refused, which ends the test here with the reason instead of
        // in the middle of a load.
        check_settings(document);
        EXPECT_TRUE(quiet([&] { return load_settings(gui, document); }).empty()) << c.name;
        EXPECT_EQ(gui.channels.get(1)->state(), channels) << c.name;
        EXPECT_EQ(gui.channels.get(3)->state(), hidden) << c.name;
        EXPECT_EQ(gui.trigger.state(), trigger) << c.name;
        // The face in use, and the axis it gives (a power-user document
        // keeps nothing of the normal face).
        EXPECT_EQ(gui.timebase.state().power_user, timebase.power_user) << c.name;
        EXPECT_EQ(gui.timebase.state().axis, timebase.axis) << c.name;
        EXPECT_EQ(gui.timebase.state().position, timebase.position) << c.name;
        EXPECT_EQ(gui.deembedding.records(), deembed) << c.name;
        for (const auto& [channel, record] : deembed) {
            // The record alone is not enough: the table must have been worked out from it and the
            // processor put in force.
            EXPECT_TRUE(gui.deembedding.at(channel).s21.has_value()) << c.name;
            EXPECT_TRUE(gui.deembedding.processor(channel)) << c.name;
        }
        EXPECT_TRUE(gui._time_transform.state().has_value()) << c.name;
    }
}

// Everything a load leaves behind that anyone can see: the models (as the
// document they make), the display options, the de-embedding in force and
// what was sent to the instrument.
std::string loaded_state() {
    // Writes the state as text in a fixed order, so two sessions can be compared as strings and a
    // difference shows in the failure message. Numbers streamed directly have six significant
    // digits: 1.23456789e-08 reads 1.23457e-08.
    std::ostringstream out;
    out << settings_document(gui).dump() << '\n';
    const DisplayOptionsState& d = gui.display.state();
    out << d.light << d.histogram << d.channel_labels << d.fast_mode << d.tooltips << gui.power_user() << '\n';
    // One digit per channel, 1 where a processor is installed. What it is made from is in the
    // document text above.
    for (int c = 0; c < 8; ++c) out << (gui.deembedding.processor(c) != nullptr);
    out << '\n' << gui.focused_channel() << ' ' << gui.cursors.state().shown << '\n';
    using namespace backend::cell;
    const auto& cache = gui.api->cache;
    for (const backend::Cell cell :
         {TRIGGER_LEVEL, TRIGGER_EDGE, TRIGGER_HOLDOFF, NMIN, NMAX, K, EARLIEST_DELAY, FAST_MODE})
        out << cache.get(cell) << ' ';
    // Four channels, as many as the backend made for the headless session has.
    for (int c = 0; c < 4; ++c)
        for (const backend::Cell cell : {acq_low(c), acq_high(c), display_low(c), display_high(c), enabled(c)})
            out << cache.get(cell) << ' ';
    out << '\n' << gui.api->T();
    // The time axis point by point, because two axes of the same length can still cover different
    // times.
    for (double t : *gui.api->ts) out << ' ' << t;
    return out.str();
}

// The window's File → Load and the headless load of `zentrel capture
// --settings` end in the same state, section by section.
TEST_F(SettingsFileTest, TheWindowAndTheCaptureTakeEveryDocumentAlike) {
    // Taken once, before the loop destroys the window, and copied for each case so that one change
    // does not carry over into the next.
    const json base = menu().document();
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        // The document comes back as it was written (not so where the
        // program derives a value, as the automatic sample count).
        bool saved_as_written = true;
    };
    const Case cases[] = {
        {"as saved", [](json&) {}},
        {"fast mode, light theme, no labels, no tooltips",
         [](json& d) {
             d["fast_mode"] = true;
             d["light_mode"] = true;
             d["channel_labels"] = false;
             d["tooltips"] = false;
         }},
        {"no histogram, power-user face",
         [](json& d) {
             // The whole section is replaced. The power-user form has a start, an end and a step,
             // and lacks the resolution, base and position of the normal form.
             d["options"] = {{"hist", false}, {"power_user", true}};
             d["topbar"]["timebase"] = {{"pu", true}, {"start", 12e-9}, {"end", 14e-9}, {"res", 20e-12}};
         }},
        {"channels",
         [](json& d) {
             json& c = d["sidebar"]["channels"];
             c[0]["settings"]["offset"] = 0.25;
             c[1]["header"]["visible"] = false;
             c[2]["header"]["vector"] = false;
             c[2]["header"]["custom_label"] = "clock";
             c[3]["adv_settings"]["attenuation"] = 10.0;
             c[3]["settings"]["scale"] = 0.05;
         }},
        // The automatic sample count follows the holdoff.
        {"trigger",
         [](json& d) {
             d["topbar"]["trigger"] = {
                 {"edge", 1}, {"level", 0.2}, {"holdoff", 1e-6}, {"pu", {{"low", -0.5}, {"high", 0.5}}}};
         },
         false},
        {"timebase",
         [](json& d) {
             d["topbar"]["timebase"] = {
                 {"pu", false}, {"resolution", "64 pts/div"}, {"base", "1 ns/div"}, {"position", 3e-8}};
         }},
        {"cursors hidden", [](json& d) { d["topbar"]["cursors"]["enabled"] = false; }},
        {"measurements",
         [](json& d) {
             d["measurements"]["entries"] = {
                 {{"channel", 0}, {"name", "Frequency"}, {"aux_info", json::object()}},
                 {{"channel", 1},
                  {"name", "RMS Jitter"},
                  {"aux_info", {{"t_bounds", {14.5, 15.5}}, {"v_bounds", {-0.1, 0.1}}}}},
                 {{"channel", 2}, {"name", "Delay (rising edge)"}, {"aux_info", json::object()}, {"rel_ch", 0}}};
         }},
        {"FFT",
         [](json& d) {
             d["fft"] = {{"channel", 2}, {"window", "Hann"}, {"units", "dBm"}};
         }},
        {"distance units",
         [](json& d) {
             d["time_transform"] = TimeTransform{"m", "Meters", 299792458, 0.66, true}.to_json();
         }},
        {"de-embedding",
         [](json& d) {
             // The key is the channel's index written as text, here channel 1.
             d["deembed"] = {
                 {"1",
                  DeembedRecord{
                      DeembedMethod::Construct, std::nullopt, {{ChainCategory::Loss, "RG316", "6 dB", "10 ft"}}}
                      .to_json()}};
         }},
        {"sampling by hand",
         [](json& d) {
             // With `auto` off the three numbers are taken as given, so this document has to come
             // back as it was written.
             d["cdf"] = {{"auto", false}, {"nmin", 50}, {"nmax", 2e6}, {"k", 40}};
         }},
        {"sampling automatic, the dialog's form", [](json& d) { d["cdf"]["auto"] = 2; }, false},
    };
    for (const Case& c : cases) {
        json document = base;
        c.change(document);
        // The window's way, from a fresh program.
        window.reset();
        testing::reset_gui();
        build(false);
        quiet([&] { menu()._load_settings_raw(document); });
        const std::string window_state = loaded_state();
        // The capture's way: the same session with no window at all.
        window.reset();
        testing::reset_gui();
        // Puts together by hand what a session without a window needs: a backend, its four
        // channels, then one full send. The send matters because the comparison includes the cells
        // the instrument reads, also those that the document does not change.
        gui.api = zn::testing::backend_without_sampler(4);
        for (int i = 0; i < 4; ++i) gui.channels.add(i);
        gui.sync.send_all();
        EXPECT_TRUE(quiet([&] { return load_settings(gui, document); }).empty()) << c.name;
        // Both strings come from fresh sessions given the same document, so a difference means
        // that one way of loading took something the other did not.
        EXPECT_EQ(loaded_state(), window_state) << c.name;
        if (c.saved_as_written) {
            // Agreement of the two ways is not enough, since both could skip the same field.
            // Saving and comparing with the input catches that.
            EXPECT_EQ(settings_document(gui), document) << c.name << ": not all of it was taken";
        }
    }
}

TEST_F(SettingsFileTest, AHandWrittenDocumentInTheFileFormLoads) {
    std::string doc = save_as("start.json");
    // As another program writes it: spaced separators, keys in order; channel 1's scale changed.
    const json section = json::parse(doc)["sidebar"]["channels"][0]["settings"];
    // The section is written out again in the file's spacing and searched for as text, so this
    // also checks that the saved form and spaced_json agree.
    const std::string from = "\"settings\": " + zn::spaced_json(section);
    // Has to be an ASSERT: with npos the replace below would throw.
    ASSERT_NE(doc.find(from), std::string::npos) << from;
    json changed = section;
    changed["scale"] = 0.05;
    // find gives the first match, which is channel 0's section even if later channels have the
    // same settings.
    doc.replace(doc.find(from), from.size(), "\"settings\": " + zn::spaced_json(changed));
    load(doc);
    EXPECT_EQ(gui.channels.get(0)->state().scale, 0.05);
}

TEST_F(SettingsFileTest, NameRules) {
    // The rule looks at the last four letters, in lower case and without a dot. "myjson" is
    // therefore kept as it is, while "settings.JSON" does not match and becomes
    // "settings.JSON.json".
    for (const auto& [given, written] : std::vector<std::pair<std::string, std::string>>{
             {"settings", "settings.json"}, {"settings.JSON", "settings.JSON.json"}, {"myjson", "myjson"}}) {
        EXPECT_TRUE(quiet([&] { return menu()._save_settings(QString::fromStdString((dir.path / given).string())); }));
        EXPECT_TRUE(std::filesystem::exists(dir.path / written)) << given;
    }
}

TEST_F(SettingsFileTest, CdfSectionFormsAndLimits) {
    json doc = json::parse(save_as("cdf.json"));
    doc["cdf"] = json{{"auto", 2}, {"nmin", 10}, {"nmax", 100}, {"k", 20}};
    // Switched off first, so that it can be on afterwards just because the load read the 2 as
    // automatic.
    gui.api->_auto_nmin = false;
    load(doc.dump());
    EXPECT_TRUE(gui.api->_auto_nmin);
    EXPECT_EQ(json::parse(save_as("cdf2.json"))["cdf"]["auto"], 2);  // the form stays
    // Off, with values beyond what the sampling dialog accepts: clamped like typing.
    doc["cdf"] = json{{"auto", 0}, {"nmin", 1e12}, {"nmax", 3}, {"k", 3}};
    load(doc.dump());
    EXPECT_FALSE(gui.api->_auto_nmin);
    // 1e12 is brought down to 500000. The 3 given for nmax lies below that, and nmax ends level
    // with nmin; 500000 is no ceiling for nmax, as 2e6 is taken elsewhere in this file. The k of 3
    // is raised to 10.
    EXPECT_EQ(gui.api->nmin(), 500000);
    EXPECT_EQ(gui.api->nmax(), 500000);
    EXPECT_EQ(gui.api->k(), 10);
}

TEST_F(SettingsFileTest, InvalidDocumentsChangeNothing) {
    // The reference for the whole test: after each refused document the program must still save
    // exactly these bytes.
    const std::string good = save_as("good.json");
    json missing = json::parse(good);
    missing.erase("measurements");
    json wrong_type = json::parse(good);
    wrong_type["sidebar"]["channels"][0]["settings"]["offset"] = "high";
    json wrong_option = json::parse(good);
    wrong_option["light_mode"] = "yes";
    wrong_option["fast_mode"] = true;  // would apply before the bad value if not checked first
    json bad_base = json::parse(good);
    bad_base["topbar"]["timebase"]["base"] = "7 ps/div";
    json bad_chain = json::parse(good);
    // A link of the chain with a bare number in it, where the valid records in this file give
    // texts such as "6 dB" and "10 ft".
    bad_chain["deembed"]["0"] = json{{"method", "construct"}, {"construct", {{"chain", {{"coax", "RG316", 3}}}}}};
    json huge_intensity = json::parse(good);
    huge_intensity["sidebar"]["channels"][0]["adv_settings"]["intensity"] = 1e300;
    json huge_edge = json::parse(good);
    huge_edge["topbar"]["trigger"]["edge"] = 1e300;
    json far = json::parse(good);  // passed the check once, then failed half-way through applying
    far["topbar"]["timebase"]["position"] = 1e6;
    // The theme and the offset are valid by themselves. They are here to show in the saved file if
    // the load applied anything before it refused the position.
    far["light_mode"] = true;
    far["sidebar"]["channels"][0]["settings"]["offset"] = 0.25;
    json wide_edge = json::parse(good);
    // 2^32 has 32 zero bits at the bottom. A check made after narrowing would see 0, a valid edge,
    // so the range has to be tested on the full number.
    wide_edge["topbar"]["trigger"]["edge"] = 4294967296LL;  // 0 once cut to 32 bits
    // Kept as text rather than as parsed documents, since some of them can't be parsed at all.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"intensity beyond any integer", huge_intensity.dump()},
        {"edge beyond any integer", huge_edge.dump()},
        {"edge beyond 32 bits", wide_edge.dump()},
        {"a position with no usable axis", far.dump()},
        {"not JSON", "light_mode = true"},
        {"missing section", missing.dump()},
        {"wrong type", wrong_type.dump()},
        {"wrong option", wrong_option.dump()},
        {"unknown base", bad_base.dump()},
        {"malformed chain", bad_chain.dump()},
        {"not an object", "[1, 2]"},
    };
    for (const auto& [name, text] : cases) {
        // The parse is inside the macro because the truncated and the non-JSON text already throw
        // there; the others get as far as the load.
        EXPECT_ANY_THROW({
            const json doc = json::parse(text);
            menu()._load_settings_raw(doc);
        }) << name;
        log.take();
        // Nothing is reset between the cases, so a change that slips through one of them also
        // fails the ones after it.
        EXPECT_EQ(save_as("after.json"), good) << name;
        EXPECT_FALSE(gui.light_mode());
    }
}

TEST_F(SettingsFileTest, RefusalsNameTheFieldWhatWasExpectedAndWhatWasFound) {
    const json good = json::parse(save_as("good.json"));
    struct Case {
        std::function<void(json&)> change;
        const char* says;
    };
    // The whole message is compared, path included. Channels are counted from 0 in it, so
    // channels[2] is the third one.
    const Case cases[] = {
        {[](json& d) { d["sidebar"]["channels"][2]["settings"]["scale"] = "big"; },
         "sidebar.channels[2]: scale is not a number"},
        {[](json& d) { d["sidebar"]["channels"][1]["header"]["visible"] = 3; },
         "sidebar.channels[1]: type must be boolean, but is number"},
        {[](json& d) { d["topbar"]["timebase"]["base"] = "7 ps/div"; },
         "topbar.timebase.base: \"7 ps/div\" is not one of the choices"},
        {[](json& d) { d["topbar"]["timebase"]["position"] = 1e6; },
         "topbar.timebase.position: gives no time axis the instrument can sweep (time axis must be finite and "
         "ascending)"},
        {[](json& d) { d["topbar"]["trigger"]["edge"] = 2; },
         "topbar.trigger: edge must be a whole number from 0 to 1"},
        {[](json& d) { d["light_mode"] = "yes"; }, "light_mode: expected true or false, found a text"},
        {[](json& d) { d.erase("sidebar"); }, "sidebar: missing"},
        {[](json& d) { d["cdf"]["k"] = nullptr; }, "cdf.k: expected a number, found null"},
    };
    for (const Case& c : cases) {
        json doc = good;
        c.change(doc);
        try {
            check_settings(doc);
            // Records the failure without leaving the loop, so the remaining cases are still
            // tried.
            ADD_FAILURE() << "accepted: " << c.says;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.says);
        }
    }
}

TEST_F(SettingsFileTest, DeembeddingComesBackAfterARestartOrSaysWhyNot) {
    const auto file = std::filesystem::path(ZN_TEST_DATA) / "touchstone" / "tlinp.s2p";
    const auto copy = dir.path / "cable.s2p";
    // The test deletes the file later on, so it works on a copy and leaves the shared test data
    // alone.
    std::filesystem::copy_file(file, copy);
    quiet([&] {
        // Goes through the dialog's own steps: choose the VNA method, give it the file, then
        // apply. The dialog is gone at the end of the block and the result stays in
        // gui.deembedding.
        Deembed d(2);
        d.vna->click();
        d.vna_import->deserialize(copy.string());
        d._update_method();
    });
    const std::string doc = save_as("deembed.json");
    // A copy of the table, because the reset below clears the one it comes from.
    const S21Table before = *gui.deembedding.at(2).s21;
    // A new start: nothing installed, then the document.
    quiet([&] {
        window.reset();
        testing::reset_gui();
        build(false);
    });
    // Makes sure that the restart really left nothing installed; otherwise the next check would
    // prove nothing about the load.
    ASSERT_FALSE(gui.deembedding.processor(2));
    load(doc);
    EXPECT_TRUE(gui.deembedding.processor(2));
    // The table is read again from the file that the record names, and has to give exactly the
    // same numbers.
    EXPECT_EQ(*gui.deembedding.at(2).s21, before);
    EXPECT_EQ(save_as("again.json"), doc);

    // The file gone: the rest loads, the channel is left without de-embedding
    // and the window says so.
    std::filesystem::remove(copy);
    quiet([&] {
        window.reset();
        testing::reset_gui();
        build(false);
    });
    // Must exist before the load, so that a box opened at any moment from here on is closed and
    // noted.
    MessageBoxCloser closer;
    load(doc);
    EXPECT_FALSE(gui.deembedding.processor(2));
    // The channel keeps its record with the file name although no processor could be made from it.
    // That is what lets the document be saved unchanged below.
    EXPECT_EQ(gui.deembedding.at(2).record.filename, copy.string());
    // The box may open after the load has returned, so events are run for up to five seconds until
    // it has been seen.
    EXPECT_TRUE(zn::testing::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return closer.saw_box();
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(save_as("kept.json"), doc);  // the choice is not lost
}

TEST_F(SettingsFileTest, AFailedWriteKeepsTheOldFile) {
    write(dir.path / "default.json", "{\"old\": true}");
    // The disk fills after 100 bytes: the new file cannot be written whole.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // The old limits are kept in `before`. Raising the hard limit again would need privileges, so
    // that one is left as it was.
    rlimit small = before;
    small.rlim_cur = 100;  // the soft limit only, so it can be raised again
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit fails with an error instead, and the save can report it.
    std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    // The failed save opens a message box; with nobody to press OK, the test would hang there.
    MessageBoxCloser closer;
    const bool saved = menu()._save_settings(QString::fromStdString((dir.path / "default").string()));
    // The limit holds for the whole process, including any file the test's own output goes to, so
    // it is lifted before the first check can print.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(saved);
    // The old text is still whole, so the failed attempt did not write over it or cut it short.
    EXPECT_EQ(read_file(dir.path / "default.json"), "{\"old\": true}");
    EXPECT_TRUE(closer.saw_box());  // the user is told
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 1u);  // no temporary file left behind
}

// An installed program's folder belongs to root: its start-up document then
// lives in the user's configuration folder, made when first saved.
TEST(SettingsLocation, TheProgramFolderWhenWritableElseTheUsersConfigFolder) {
    zn::testing::TempDir config("zn-config");
    // A null array means that the variable was not set, which differs from set but empty. The end
    // of the test uses this to put back exactly what was there.
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path.string()));
    const auto folder = config.path / "zentrel";
    // The first argument tells whether the program's folder can be written to, the second whether
    // the user's folder is to be made if it is missing. With a writable program folder the answer
    // is a relative name, and the configuration folder is not involved.
    EXPECT_EQ(default_settings_path(true, true), "default.json");
    EXPECT_EQ(default_settings_path(false, false).toStdString(), (folder / "default.json").string());
    EXPECT_FALSE(std::filesystem::exists(folder));  // only looked up
    EXPECT_EQ(default_settings_path(false, true).toStdString(), (folder / "default.json").string());
    // The same path as in the call before, but this time the folder exists, so a save can follow
    // at once.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    if (before.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", before);
}

TEST_F(SettingsFileTest, ALightDocumentMakesTheNextStartLight) {
    json doc = json::parse(save_as("light.json"));
    doc["light_mode"] = true;
    zn::testing::TempDir cwd("zn-start", true);
    // The name is relative and so is the one the new window looks for; both mean the same file
    // because the temporary folder is the working directory by now.
    write("default.json", zn::spaced_json(doc));
    build(false);  // a new main window reads default.json after half a second
    // The file is read from a timer and not while the window is built, so the theme can't be
    // checked straight away.
    ASSERT_TRUE(zn::testing::wait_until(
        [] {
            QApplication::processEvents();
            return gui.light_mode();
        },
        std::chrono::seconds(5)));
    EXPECT_TRUE(window->menubar()->light_mode->isChecked());
    EXPECT_EQ(gui.highlight_color(), "404050");
    quiet([&] { window->menubar()->_light_mode(false); });
}

// Where every widget of the top bar lies in the window.
std::vector<QRect> top_bar_layout() {
    // Places are taken relative to the window and listed in findChildren's order. A widget that
    // was added, removed or moved to another parent changes the list as well, not just one that
    // shifted or grew.
    std::vector<QRect> places;
    for (const QWidget* w : gui.topbar->findChildren<QWidget*>())
        places.emplace_back(w->mapTo(w->window(), QPoint(0, 0)), w->size());
    return places;
}

TEST_F(SettingsFileTest, ALoadLeavesTheTopBarWhereItWas) {
    show_window();
    const auto settle = [] {
        // Layout changes are carried out by posted events, which can post others in turn, so a
        // single round may not be enough.
        for (int i = 0; i < 20; ++i) QApplication::processEvents();
    };
    // The first layout has to be finished before it is recorded, or it would differ from the later
    // ones for reasons other than the load.
    settle();
    const std::vector<QRect> before = top_bar_layout();
    ASSERT_FALSE(before.empty());
    const json same = menu().document();
    json light = same;
    light["light_mode"] = true;
    // The dark document comes twice: first as a load that changes nothing, then as the way back
    // from the light theme.
    for (const json* doc : std::initializer_list<const json*>{&same, &light, &same}) {
        quiet([&] { menu()._load_settings_raw(*doc); });
        settle();
        EXPECT_EQ(top_bar_layout(), before) << (doc == &light ? "light" : "dark");
    }
}

TEST_F(SettingsFileTest, AutoSetupFitsVisibleChannelsWhenTheSamplerAnswers) {
    auto& api = *gui.api;
    // Play the sampler: answer the request with quantiles.
    std::thread sampler([&api] {
        zn::testing::wait_until([&] { return api.auto_setup_event.is_set(); }, std::chrono::seconds(5));
        api.cache.set(backend::cell::auto_q10(0), -0.1);
        api.cache.set(backend::cell::auto_q90(0), 0.3);
        api.cache.set(backend::cell::auto_q10(1), 0.0);
        api.cache.set(backend::cell::auto_q90(1), 0.1);
        // Clearing the event is the answer, so it comes after the numbers. The other way round,
        // the program could read the cells before they are filled.
        api.auto_setup_event.clear();
    });
    // Channel 1 gets an answer as well, but it is hidden and has to keep its settings.
    quiet([&] { gui.channels.get(1)->set_visible(false); });
    const ChannelSettings hidden = gui.channels.get(1)->state();
    std::optional<bool> applied;
    quiet([&] {
        menu()._auto_setup(false);
        // The window stays live: the request is served while events run.
        EXPECT_TRUE(gui.auto_setup.running());
        zn::testing::wait_until(
            [&] {
                QApplication::processEvents();
                return !gui.auto_setup.running();
            },
            std::chrono::seconds(5));
    });
    // Joined before the results are checked. A std::thread destroyed while still joinable ends the
    // program, so no ASSERT may return from the test above this line.
    sampler.join();
    // Channel 0 reaches from -0.1 V to 0.3 V: a span of 0.4 V around 0.1 V. At 0.05 V per division
    // the span fills 8 divisions, the offset of -0.1 V brings the middle to the centre, and the
    // trigger level is that middle, 0.1 V.
    EXPECT_EQ(gui.channels.get(0)->state().scale, 0.05);
    EXPECT_DOUBLE_EQ(gui.channels.get(0)->state().offset, -0.1);
    EXPECT_DOUBLE_EQ(gui.trigger.state().level, 0.1);
    EXPECT_EQ(gui.channels.get(1)->state(), hidden);
    // Nobody answers within a second: nothing changes, and the request says so.
    quiet([&] { gui.channels.get(0)->set_offset(0.3); });
    quiet([&] {
        // `applied` stays empty until the callback runs, which keeps "not finished yet" apart from
        // "finished without a result".
        gui.auto_setup.start(true, [&](bool done) { applied = done; });
        zn::testing::wait_until(
            [&] {
                QApplication::processEvents();
                return applied.has_value();
            },
            std::chrono::seconds(5));
    });
    // An empty optional is not equal to false, so this also fails if the callback was not called
    // at all.
    EXPECT_EQ(applied, false);
    EXPECT_EQ(gui.channels.get(0)->state().offset, 0.3);
    api.auto_setup_event.clear();
}

}  // namespace
}  // namespace zn::gui
