// The measurement list without any window: entries, their evaluation, the
// active entry per channel, the settings section.
#include "app/model/measurement_list.h"

#include "app/measurement_table.h"

#include "session_fixture.h"

namespace zn::app {
namespace {

using testing::SessionTest;

// Exercises the measurement list through the session alone: adding entries, evaluating them by
// tick, following the active entry and saving and restoring the section. An entry starts as
// Invalid and gets a value or a message only when tick_measurements runs, so the tests tick before
// they read. Changes reach subscribers as they happen, which lets a test compare the whole
// sequence of additions and removals.
TEST_F(SessionTest, MeasurementsGetValuesWithNoWindow) {
    fill_sine();
    MeasurementState& freq = *s.measurements.add(0, "Frequency");
    MeasurementState& mean = *s.measurements.add(1, "DC Mean");  // channel 2 holds no data
    EXPECT_EQ(freq.message, "Invalid");
    s.tick_measurements();
    EXPECT_FALSE(freq.message);
    EXPECT_NEAR(freq.live_value, 1e9, 1e3);
    EXPECT_EQ(mean.message, "No data");
    // As the capture's table has them: a value, or the text shown instead.
    const std::string table = measurement_table_csv(s.measurements, s.channels);
    EXPECT_EQ(table.substr(0, table.find('\n')), "channel,reference,measurement,value,unit,sweeps,message");
    const std::size_t row = table.find("\n1,,Frequency,");
    // The search text is 14 characters long with its line break, so the value starts at row + 14.
    ASSERT_NE(row, std::string::npos) << table;
    EXPECT_NEAR(std::stod(table.substr(row + 14)), 1e9, 1e3) << table;
    EXPECT_NE(table.find(",Hz,0,\n", row), std::string::npos) << table;
    EXPECT_NE(table.find("\n2,,DC Mean,,V,0,No data\n"), std::string::npos) << table;
    // The tick before this gave a live value but no sweep, as the 0 in the table shows. Once the
    // count moves, the next tick adds one value to the sweep statistics.
    cache().set(backend::cell::SWEEP_COUNT, 1);
    s.tick_measurements();
    EXPECT_EQ(freq.sweep_values.size(), 1u);
}

TEST_F(SessionTest, TheNewestEntryOfAChannelIsActiveAndIdsStay) {
    std::vector<std::pair<MeasurementList::Change, int>> told;
    const int handle = s.measurements.subscribe([&](MeasurementList::Change change, const MeasurementList::Entry& e) {
        // Updates are left out so that the list compared at the end holds additions and removals
        // alone.
        if (change != MeasurementList::Change::updated) told.emplace_back(change, e->id);
    });
    // Ids are kept instead of the returned pointers, because entries are removed further down and
    // the ids are still compared afterwards.
    const int first = s.measurements.add(0, "DC Mean")->id;
    const int second = s.measurements.add(0, "Maximum")->id;
    const int other = s.measurements.add(2, "Minimum")->id;
    EXPECT_EQ(s.measurements.active(0)->id, second);
    // Adding an entry also moves the focus to its channel, and set_active below moves it back to
    // channel index 0.
    EXPECT_EQ(s.focused_channel(), 2);
    s.measurements.remove(first);  // not the active one: the channel's active one is cleared all the same
    EXPECT_EQ(s.measurements.active(0), nullptr);
    EXPECT_EQ(s.measurements.find(second)->id, second);
    s.measurements.set_active(second);
    EXPECT_EQ(s.focused_channel(), 0);
    // Deleting a channel removes every entry that measures it or refers to it.
    s.measurements.add(1, "Voltage Gain", {}, 2);
    // Two entries go: the Minimum on channel index 2, and the Voltage Gain on index 1 that has 2
    // as its reference.
    s.measurements.remove_channel(2);
    ASSERT_EQ(s.measurements.all().size(), 1u);
    EXPECT_EQ(s.measurements.all()[0]->id, second);
    using C = MeasurementList::Change;
    // The entry added after the first removal gets other + 1, not the freed id, so an id held by a
    // script or a window never comes to mean another entry.
    EXPECT_EQ(told,
              (std::vector<std::pair<C, int>>{{C::added, first},
                                              {C::added, second},
                                              {C::added, other},
                                              {C::removed, first},
                                              {C::added, other + 1},
                                              {C::removed, other},
                                              {C::removed, other + 1}}));
    // The callback writes to a local vector, so it must be detached before that vector goes out of
    // scope.
    s.measurements.unsubscribe(handle);
}

TEST_F(SessionTest, TheMeasurementSectionRoundTripsAndLeavesOutPseudoChannels) {
    MeasurementAux region;
    region.t_bounds = std::array<double, 2>{14.5, 15.5};
    region.v_bounds = std::array<double, 2>{-0.01, 0.02};
    s.measurements.add(1, "RMS Jitter", region);
    s.measurements.add(0, "Phase (deg)", {}, 3);
    const auto saved = s.measurements.to_json();
    // Compared as text, so the order of the keys is fixed too, and rel_ch appears only on the
    // entry that has a reference.
    EXPECT_EQ(saved.dump(),
              R"x({"entries":[{"channel":1,"name":"RMS Jitter","aux_info":{"t_bounds":[14.5,15.5],)x"
              R"x("v_bounds":[-0.01,0.02]}},{"channel":0,"name":"Phase (deg)","aux_info":{},"rel_ch":3}]})x");
    auto with_pseudo = saved;
    with_pseudo["entries"].push_back({{"channel", 8}, {"name", "DC Mean"}});
    // Channel 8 gets through parse but is dropped by restore, with a note in the log. The list
    // already holds the two saved entries, so the equality below also shows that restore replaces
    // them and does not append.
    s.measurements.restore(MeasurementList::parse(with_pseudo), 4, 0);
    EXPECT_EQ(s.measurements.to_json(), saved);
    EXPECT_NE(log.take().find("not restored"), std::string::npos);
    // Each of these fails in parse, before the list is touched: entries that are no array, an
    // unknown name and a channel number out of range.
    for (const char* bad : {R"({"entries":3})", R"({"entries":[{"channel":0,"name":"Nonsense"}]})",
                            R"({"entries":[{"channel":99,"name":"DC Mean"}]})"})
        EXPECT_THROW(MeasurementList::parse(nlohmann::ordered_json::parse(bad)), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace zn::app
