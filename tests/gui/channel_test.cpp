/*
 * Drives the sidebar's channel widgets the way a user or a loaded document would, then checks the
 * effect in three places: the widgets themselves, the GUI-wide focus and channel order, and the
 * backend cache cells that receive the enabled flags and voltage windows. Calls to log.take()
 * discard output gathered so far, so a later comparison sees just the lines of the step under
 * test. Channel indices start at 0 while the labels start at 1, and reference channels begin at
 * index 8, named "A". Several tests build on the state left by their own earlier steps, so the
 * order within a test matters.
 */
#include "gui/channel/channel.h"

#include "app/settings_apply.h"
#include "core/log.h"

#include "gui/channel/advanced_settings.h"
#include "gui/channel/color.h"
#include "gui/channel/header.h"
#include "gui/channel/intensity.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/components/channel_box.h"
#include "gui/components/channel_checkbox.h"
#include "gui/components/unit_input.h"
#include "sidebar_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace zn::gui {
namespace {

using testing::SidebarTest;

// Compares channels by index, so that a failed check prints numbers instead of addresses. The
// pointers are dereferenced unchecked, so the list must hold no null entry.
std::vector<int> indices(const std::vector<Channel*>& list) {
    std::vector<int> out;
    for (const Channel* c : list) out.push_back(c->index);
    return out;
}

// Position of a channel's frame among the sidebar's widgets.
int position(SidebarContent& content, Channel* c) { return content.layout()->indexOf(c); }

TEST_F(SidebarTest, PseudoChannelsTakeTheSmallestFreeIndexAndItsPlace) {
    log.take();
    Channel* a = content().add_pseudo_channel();
    Channel* b = content().add_pseudo_channel();
    Channel* c = content().add_pseudo_channel();
    // Three additions have logged by now; the first 17 characters are exactly the first line,
    // newline included.
    EXPECT_EQ(log.take().substr(0, 17), "Adding channel 8\n");
    EXPECT_EQ(a->index, 8);
    EXPECT_EQ(a->name(), "A");
    EXPECT_EQ(a->color, "#ff7f00");
    EXPECT_EQ(Channel::color_for(20, false), "#ff7f00");  // "M" uses row 8
    EXPECT_EQ(position(content(), a), 4);                 // right below channel 4
    // Indices 8, 9 and 10 are in use. Removing the middle one leaves a hole at 9, which the next
    // addition must fill instead of taking 11.
    content().delete_channel(b);
    log.take();
    Channel* again = content().add_pseudo_channel();
    log.take();
    EXPECT_EQ(again->index, 9);
    EXPECT_EQ(position(content(), again), 5);  // between A and C
    EXPECT_EQ(position(content(), c), 6);
    EXPECT_EQ(content().get_channel(9), again);
    // An index that no channel holds gives null, so callers have to check the result.
    EXPECT_EQ(content().get_channel(30), nullptr);
}

TEST_F(SidebarTest, TheTwentySeventhPseudoChannelIsRefused) {
    log.take();
    // Uses up the whole allowance: 26 references take the indices 8 to 33 beside the four
    // instrument channels.
    for (int i = 0; i < 26; ++i) ASSERT_NE(content().add_pseudo_channel(), nullptr);
    log.take();
    std::string title, text;
    // Armed before the refused call, because that call blocks in the message box's own event loop.
    // The timer fires inside that loop, reads the texts and closes the box; without accept() the
    // call would not return. If no message box is up when it fires, both strings stay empty and
    // the checks below fail.
    QTimer::singleShot(50, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle().toStdString();
            text = box->text().toStdString();
            box->accept();
        }
    });
    EXPECT_EQ(content().add_pseudo_channel(), nullptr);
    EXPECT_EQ(title, "Channel Limit Reached");
    EXPECT_EQ(text, "There is a limit of 26 reference waveforms. Please remove some to continue.");
    // 4 instrument channels + 26 references = 30: the refused call added nothing.
    EXPECT_EQ(content().channels.size(), 30u);
}

TEST_F(SidebarTest, FocusOrderAndVisibility) {
    gui.set_focused_channel(2);
    std::vector<int> order;
    for (const ChannelModel* m : gui.channels.ordered()) order.push_back(m->index);
    // The focused channel moves to the end and the others keep their index order.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(content().active_channel()->index, 2);
    Channel* ch3 = content().get_channel(3);
    EXPECT_EQ(cache().get(backend::cell::enabled(3)), 1);
    ch3->toggle_visibility();
    EXPECT_EQ(cache().get(backend::cell::enabled(3)), 0);
    // isVisibleTo() asks whether the widget would show if the channel's frame did, so the check
    // does not depend on a window being on screen.
    EXPECT_FALSE(ch3->settings->isVisibleTo(ch3));
    ch3->toggle_visibility();
    EXPECT_EQ(cache().get(backend::cell::enabled(3)), 1);
    EXPECT_EQ(gui.focused_channel(), 3);  // shown again with focus

    // Hiding the focused channel hands the focus to the nearest shown one,
    // so axis labels and cursor readouts never describe a hidden trace.
    struct Case {
        // One hiding step: the channel that has the focus and gets hidden, the channels hidden
        // before it, and the index that must hold the focus afterwards.
        int hide;
        std::vector<int> hidden_before;
        int focus_after;
    };
    const Case cases[] = {
        {3, {}, 2},         // last in the list: the one above
        {1, {}, 0},         // between two shown ones: the one above
        {1, {0}, 2},        // the one above is hidden: the one below
        {2, {1, 3}, 0},     // both neighbours hidden: the next shown further away
        {0, {1, 2, 3}, 0},  // nothing else shown: the focus stays
    };
    for (const Case& c : cases) {
        // Each case starts with all channels shown. toggle_visibility() flips the state, so it may
        // be called here just for channels that are hidden.
        for (Channel* ch : content().channels)
            if (!ch->active()) ch->toggle_visibility();
        for (int i : c.hidden_before) content().get_channel(i)->toggle_visibility();
        // The focus is set after the other channels are hidden, because showing and hiding can
        // move it.
        gui.set_focused_channel(c.hide);
        content().get_channel(c.hide)->toggle_visibility();
        EXPECT_EQ(gui.focused_channel(), c.focus_after) << "hiding " << c.hide;
    }
    // The last case leaves every channel hidden; they are shown again because the checks below
    // expect channel 3 to be active.
    for (Channel* ch : content().channels)
        if (!ch->active()) ch->toggle_visibility();

    // Saving (or a theme switch) leaves focus and visibility alone.
    gui.set_focused_channel(1);
    log.take();
    content().serialize();
    log.take();
    EXPECT_EQ(gui.focused_channel(), 1);
    EXPECT_TRUE(ch3->active());
}

TEST_F(SidebarTest, ScaleAndOffsetSendBothWindows) {
    Channel* ch = content().get_channel(1);
    Settings& s = *ch->settings;
    log.take();
    s.offset->set_value(0.1);
    s.scale->box->setCurrentIndex(6);  // 50 mV/div
    log.take();
    // Reads back the four cells that scale and offset feed: the acquisition window first, then the
    // display window, each as low and high.
    auto window = [&](int i) {
        return std::vector<double>{cache().get(backend::cell::acq_low(i)), cache().get(backend::cell::acq_high(i)),
                                   cache().get(backend::cell::display_low(i)),
                                   cache().get(backend::cell::display_high(i))};
    };
    // The display window is −offset ± 6 divisions: −0.1 ± 6 × 0.05 gives −0.4 to 0.2. The
    // acquisition window has the same centre but its own width, here −0.1 ± 0.5.
    const auto w = window(1);
    EXPECT_NEAR(w[0], -0.6, 1e-12);
    EXPECT_NEAR(w[1], 0.4, 1e-12);
    EXPECT_NEAR(w[2], -0.4, 1e-12);
    EXPECT_NEAR(w[3], 0.2, 1e-12);
    s.offset->set_value(0);
    s.scale->box->setCurrentIndex(2);  // 1 V/div
    // At 1 V/div the display spans ±6 V while the acquisition window is just ±1 V, so the two must
    // not be derived from each other. bounds() reports the display window.
    EXPECT_EQ(window(1), (std::vector<double>{-1, 1, -6, 6}));
    EXPECT_EQ(ch->bounds(), (std::pair<double, double>{-6, 6}));

    // Through value: the nearest listed scale.
    s.scale->set_value(0.3);
    EXPECT_EQ(s.scale->box->currentText(), "200 mV/div");
    EXPECT_FALSE(s.scale->manual());
    // Loaded: anything unlisted switches to manual entry.
    auto load = [&](double scale, double offset) {
        json section = ch->model().to_json();
        section["settings"] = json{{"scale", scale}, {"offset", offset}};
        ch->model().assign(ch->model().parse(section, gui._deser_version.has_value()));
    };
    gui._deser_version = "2.6.11";
    load(0.3, 0.0);
    EXPECT_TRUE(s.scale->manual());
    EXPECT_EQ(s.scale->manual_input->box->text(), "300 mV/div");
    EXPECT_DOUBLE_EQ(s.scale->value(), 0.3);
    // Older documents stored mV/div.
    gui._deser_version.reset();
    // The load of 0.3 switched manual entry on; it is cleared so that the check below speaks for
    // the next load. There 200 is read as mV/div and becomes 0.2, which is a listed scale.
    ch->model().set(&ChannelSettings::scale_manual, false);
    load(200, 0.05);
    EXPECT_DOUBLE_EQ(s.scale->value(), 0.2);
    EXPECT_FALSE(s.scale->manual());
    EXPECT_DOUBLE_EQ(s.offset->value(), 0.05);
}

TEST_F(SidebarTest, ProbeAttenuationInDecibels) {
    UnitInput& att = *content().get_channel(0)->advanced_settings->attenuation;
    EXPECT_EQ(att.box->text(), "1.0 x");
    log.take();
    // Decibels are voltage ratios: 10^(20/20) = 10. The field keeps showing the unit that was
    // typed last, while value() stays a plain factor.
    att.deserialize("20 dB");
    EXPECT_DOUBLE_EQ(att.value(), 10);
    EXPECT_EQ(att.box->text(), "20  dB");
    // 100 dB would be a factor of 100000; the limit of 10000 is 20 × log10(10000) = 80 dB.
    att.deserialize("100 dB");  // clamped to 10000, shown in dB
    EXPECT_EQ(att.value(), 10000);
    EXPECT_EQ(att.box->text(), "80  dB");
    att.deserialize("10");
    EXPECT_EQ(att.box->text(), "10.0 x");
    log.take();
    EXPECT_EQ(content().get_channel(0)->attenuation(), 10);
}

TEST_F(SidebarTest, RowsFollowTheChannelKindAndMode) {
    Channel* inst = content().get_channel(0);
    AdvancedSettings& a = *inst->advanced_settings;
    // isHidden() reflects the row's own hide and show calls, so it works even when the window
    // around it is not shown.
    auto shown = [](QWidget* w) { return !w->isHidden(); };
    inst->header->sincFilter->setChecked(false);
    EXPECT_TRUE(shown(a.intensity));
    EXPECT_TRUE(shown(a.color_grading));
    EXPECT_FALSE(shown(a.minmax_hold));
    EXPECT_FALSE(shown(a.deembed));
    EXPECT_FALSE(shown(a.shift));
    EXPECT_TRUE(shown(a.save_ref));
    inst->header->sincFilter->setChecked(true);
    EXPECT_FALSE(shown(a.intensity));
    EXPECT_TRUE(shown(a.minmax_hold));
    EXPECT_TRUE(shown(a.deembed));
    EXPECT_FALSE(shown(a.minmax_color));
    // The colour row depends on two switches: the sinc filter must be on and the hold ticked.
    a.minmax_hold->click();
    EXPECT_TRUE(shown(a.minmax_color));

    log.take();
    Channel* ref = content().add_pseudo_channel();
    log.take();
    EXPECT_FALSE(shown(ref->header->sincFilter));
    EXPECT_TRUE(ref->vector());
    EXPECT_TRUE(shown(ref->advanced_settings->shift));
    EXPECT_FALSE(shown(ref->advanced_settings->deembed));
    EXPECT_FALSE(shown(ref->advanced_settings->save_ref));
    EXPECT_TRUE(shown(ref->header->remove));
    EXPECT_FALSE(shown(inst->header->remove));
}

TEST_F(SidebarTest, SaveAsReferenceInDensityModeCopiesTheDistributions) {
    log.take();
    gui.api->set_ts({12, 13, 14});
    log.take();
    // Each time point gets a two-sample distribution around t, from t − 0.1 to t + 0.1, with the
    // CDF running from 0 to 1. The middle of it, and so the expected trace, is t itself.
    for (int t = 0; t < 3; ++t) {
        cache().at(backend::plane::V, 1, t, 0) = -0.1 + t;
        cache().at(backend::plane::V, 1, t, 1) = 0.1 + t;
        cache().at(backend::plane::CDF, 1, t, 0) = 0;
        cache().at(backend::plane::CDF, 1, t, 1) = 1;
        cache().stat(1, t, backend::stat::N) = 2;
    }
    Channel* ch2 = content().get_channel(1);  // density mode
    log.take();
    // Offset and scale are set to recognisable values so that the checks can tell copied settings
    // from defaults.
    ch2->settings->offset->set_value(0.15);
    ch2->settings->scale->box->setCurrentIndex(5);  // 100 mV/div
    Channel* copy = ch2->advanced_settings->_save_ref();
    log.take();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->header->custom_name->text(), "Copy of CH2");
    EXPECT_TRUE(copy->multivalued());
    EXPECT_FALSE(copy->vector());
    EXPECT_EQ(copy->settings->offset->value(), 0.15);
    EXPECT_EQ(copy->settings->scale->value(), 0.1);
    EXPECT_EQ(gui.focused_channel(), copy->index);
    const MultivalRecord r = copy->multival_data();
    ASSERT_EQ(r.N, 3u);
    EXPECT_EQ(r.n[2], 2);
    EXPECT_NEAR((*r.trace)[2], 2.0, 1e-12);
    // Copies, not views: later measurements do not change the reference.
    cache().at(backend::plane::V, 1, 2, 0) = 99;
    // Drops the record the copy has already built, so the next call has to build it again. Were it
    // to read channel 1's plane, the 99 would show up instead of −0.1 + 2 = 1.9.
    copy->model().multival.reset();
    EXPECT_NEAR(copy->multival_data().v_row(2)[0], 1.9, 1e-12);
}

TEST_F(SidebarTest, ChannelSectionsRoundTrip) {
    Channel* ch = content().get_channel(2);
    log.take();
    ch->header->custom_name->setText("  clock  ");
    ch->settings->offset->set_value(-0.2);
    ch->advanced_settings->intensity->set_value(40);
    ch->advanced_settings->color_grading->setChecked(true);
    const json section = content().serialize();
    EXPECT_EQ(section["channels"].size(), 4u);
    const json& c2 = section["channels"][2];
    EXPECT_EQ(c2["header"]["custom_label"], "clock");
    EXPECT_EQ(c2["settings"]["offset"], -0.2);
    EXPECT_EQ(c2["adv_settings"]["intensity"], 40);
    // Sorted by name, "adv_settings" would come first, so this holds just as long as the sections
    // keep the order in which they were written.
    EXPECT_EQ(c2.begin().key(), "header");

    json changed = section;
    changed["channels"][2]["settings"]["offset"] = 0.3;
    changed["channels"][3]["header"]["visible"] = false;
    changed["channels"].push_back(section["channels"][0]);  // an 8-channel file: surplus ignored
    // Marks the document as versioned, so that the scales serialized in V/div are not taken for
    // mV/div.
    gui._deser_version = "2.6.11";
    apply_channel_sections(changed);
    log.take();
    EXPECT_EQ(ch->settings->offset->value(), 0.3);
    EXPECT_FALSE(content().get_channel(3)->active());
    EXPECT_EQ(cache().get(backend::cell::enabled(3)), 0);
    // Channel 3 comes later in the file but is loaded hidden, so it does not take the focus.
    EXPECT_EQ(gui.focused_channel(), 2);  // the last visible channel loaded
}

TEST_F(SidebarTest, ChannelPickers) {
    log.take();
    content().add_pseudo_channel();
    content().add_pseudo_channel();
    log.take();
    // The predicate picks which channels are offered: six exist here, and the two references are
    // left out.
    ChannelBox box(nullptr, [](const Channel& c) { return !c.pseudo; });
    EXPECT_EQ(box.count(), 4);
    EXPECT_EQ(box.itemText(0), "Channel 1");
    box.setCurrentIndex(2);
    EXPECT_EQ(box.value(), content().channels[2]);
    // Without a predicate every channel is listed, and the channel passed in is the one selected
    // at the start.
    ChannelBox all(content().get_channel(9));
    EXPECT_EQ(all.count(), 6);
    EXPECT_EQ(all.currentText(), "Channel B");

    ChannelCheckbox list(nullptr, false);
    list.update();
    EXPECT_EQ(list.count(), 4);
    // Nothing was ticked here; the list starts with channel 0 selected.
    EXPECT_EQ(indices(list.value()), std::vector<int>{0});
}

}  // namespace
}  // namespace zn::gui
