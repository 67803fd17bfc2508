// The remote commands over the session's models, with no socket: what a
// script sets is what the models hold, what it reads is what they say, and a
// wrong command changes nothing and leaves its error in the queue.
#include "app/remote/scpi_interpreter.h"
#include "app/settings_document.h"
#include "backend/sample_cache.h"

#include "scpi_fixture.h"

#include <cstring>

namespace zn::app {
namespace {

using testing::ScpiTest;

// Feeds command messages to the interpreter and checks three things: the reply text, the state of
// the session's models and the numbers left in the error queue. Data come from values written
// straight into the sample cache. Reading errors() empties the queue, so each check sees only what
// was queued since the last one. Settings such as the waveform source and format stay with the
// client state between messages, and later queries in a test rely on them. A message that waits
// for sweeps is driven through run and resume instead of ask.
TEST_F(ScpiTest, WhatIsSetIsWhatTheModelsHoldAndWhatIsRead) {
    struct Case {
        const char* set;
        const char* query;
        const char* answer;
    };
    const Case cases[] = {
        {"CHAN2:SCAL 100 mV", "CHAN2:SCAL?", "0.1"},
        {":CHANNEL2:SCALE MAX", "chan2:scal?", "10000"},
        {"CHAN2:SCAL DEF", "CHAN2:SCAL?", "0.2"},
        {"CHAN1:OFFS -250mV", "CHAN1:OFFS?", "-0.25"},
        {"CHAN3:ATT 10", "CHAN3:ATT?", "10"},
        {"CHAN1:MODE DENSity", "CHAN1:MODE?", "DENS"},
        {"CHAN1:MODE vect", "CHAN1:MODE?", "VECT"},
        {"CHAN4:DISP OFF", "CHAN4:DISP?", "0"},
        {"CHAN4:DISP 1", "CHAN4:DISP?", "1"},
        {"TIM:SCAL 200PS", "TIM:SCAL?", "2e-10"},
        {"TIM:SCAL 1e-9", "TIM:SCAL?", "1e-09"},
        {"TIM:SCAL MIN", "TIM:SCAL?", "2e-12"},
        {"TIM:SCAL DEF", "TIM:SCAL?", "1e-10"},
        {"TIM:POS 20 ns", "TIM:POS?", "2e-08"},
        {"TIM:RES 32", "TIM:RES?", "32"},
        {"TRIG:SLOP NEG", "TRIG:SLOP?", "NEG"},
        {"TRIG:LEV 0.125", "TRIG:LEV?", "0.125"},
        {"TRIG:HOLD 1 us", "TRIG:HOLD?", "1e-06"},
        {"TRIG:HOLD MIN", "TRIG:HOLD?", "4e-08"},
        {"WAV:FORM REAL", "WAV:FORM?", "REAL"},
        {"WAV:BORD MSBF", "WAV:BORD?", "MSBF"},
        {"WAV:SOUR CHAN3", "WAV:SOUR?", "CHAN3"},
        {"FFT:WIND HANN", "FFT:WIND?", "\"Hann\""},
        {"FFT:UNIT \"dBm/Hz\"", "FFT:UNIT?", "\"dBm/Hz\""},
    };
    // The rows share one session, so the last row for a setting decides what the checks after the
    // loop find: VECT for channel 1, 10 for channel 3's attenuation, NEG for the slope.
    for (const Case& k : cases) {
        EXPECT_EQ(ask(k.set), "") << k.set;
        EXPECT_EQ(ask(k.query), k.answer) << k.set;
        EXPECT_EQ(errors(), std::vector<int>{}) << k.set;
    }
    // The models, not a copy of them.
    EXPECT_EQ(s.channels.get(0)->state().offset, -0.25);
    EXPECT_FALSE(s.channels.get(0)->state().vector == false);
    EXPECT_EQ(s.timebase.state().points_per_div, 32);
    EXPECT_EQ(s.trigger.state().edge, 1);
    // A message of several queries answers on one line.
    EXPECT_EQ(ask("CHAN3:ATT?;SCAL?;:TRIG:SLOP?"), "10;0.2;NEG");
}

// Choosing ohms calibrates from the channel's own trace, so it works only on a channel that holds
// a step.
TEST_F(ScpiTest, TheTdrViewIsSetAsTheChannelPanelSetsIt) {
    // Channel 1 a 0.25 V step halfway along the axis; channel 2 without data.
    const std::vector<double>& ts = *s.api->ts;
    for (int t = 0; t < s.api->T(); ++t) {
        const double half = ts[static_cast<std::size_t>(s.api->T() / 2)];
        // The comparison is strict, so the point at T / 2 is the first one on the upper level.
        cache().stat(0, t, backend::stat::TRACE) = ts[static_cast<std::size_t>(t)] < half ? 0.0 : 0.25;
        // A count of zero would mark the point as not measured.
        cache().stat(0, t, backend::stat::N) = 41;
    }
    EXPECT_EQ(ask("CHAN2:TDR:UNIT OHM"), "");
    EXPECT_EQ(errors(), std::vector<int>{-200});
    // The refused unit leaves the channel in volts, not half switched.
    EXPECT_EQ(ask("CHAN2:TDR:UNIT?"), "VOLT");
    // Of the four commands only the two queries answer, so the reply has two fields.
    EXPECT_EQ(ask("CHAN1:TDR:UNIT OHM;UNIT?;ZZER 75 OHM;ZZER?"), "OHM;75");
    EXPECT_EQ(errors(), std::vector<int>{});
    const ChannelSettings& shown = s.channels.get(0)->state();
    ASSERT_TRUE(shown.tdr.calibration);
    // The incident height is the step found in the trace, 0.25 - 0 V.
    EXPECT_NEAR(shown.tdr.calibration->incident, 0.25, 1e-12);
    EXPECT_EQ(shown.tdr.z0, 75);
    EXPECT_EQ(ask("CHAN1:TDR:CAL"), "");
    EXPECT_EQ(ask("CHAN2:TDR:CAL"), "");
    // A single error for two calibrations: channel 1 can be calibrated again, channel 2 still has
    // no step to use.
    EXPECT_EQ(errors(), std::vector<int>{-200});
}

// Every message here must fail without a reply, with exactly one error and without touching a
// setting.
TEST_F(ScpiTest, AWrongCommandChangesNothingAndQueuesItsError) {
    struct Case {
        const char* message;
        int error;
    };
    // The number depends on where the message goes wrong: CHAN9 in a header is -114, while CHAN5
    // as the parameter of WAV:SOUR is -224. A unit of the wrong kind, seconds for a vertical
    // scale, is -131.
    const Case cases[] = {
        {"CHAN1:SCAL 0.0001", -222},
        {"CHAN1:SCAL 1e30", -222},
        {"CHAN1:ATT 0.5", -222},
        {"TRIG:HOLD 1 s", -222},
        {"TIM:SCAL 300PS", -222},  // not one of the steps
        {"TIM:RES 5", -222},
        {"TIM:POS INF", -222},
        {"CHAN9:SCAL 1", -114},
        {"CHAN0:SCAL 1", -114},
        {"CHAN1:OFFS MAX", -224},
        {"CHAN1:SCAL 1 S", -131},
        {"CHAN1:SCAL one", -120},
        {"CHAN1:MODE FOO", -224},
        {"CHAN1:SCAL", -109},
        {"CHAN1:SCAL 1,2", -108},
        {"CHAN1:SCAL \"1\"", -104},
        {"CHAN1:DISP maybe", -104},
        {"CHAN1:TSH 1ns", -221},
        {"FOO:BAR 1", -113},
        {"*IDN", -113},
        {"RUN?", -113},
        {"WAV:SOUR MATH1", -224},
        {"WAV:SOUR REF99999999999999999999", -224},
        {"WAV:SOUR CHAN5", -224},
        {";CHAN1:SCAL 1", -100},
        {"CHAN1:MODE \"VECT\" X", -103},
    };
    // Taken once before the loop and compared once after it, so a change made by any of the
    // messages shows up.
    const json before = settings_document(s);
    for (const Case& k : cases) {
        EXPECT_EQ(ask(k.message), "") << k.message;
        EXPECT_EQ(errors(), std::vector<int>{k.error}) << k.message;
    }
    EXPECT_EQ(settings_document(s), before);
    // The waveform source lives in the client's state, so it is checked on its own.
    EXPECT_EQ(c.waveform.source, 0);
    // A failing command leaves the rest of its message to run.
    EXPECT_EQ(ask("CHAN1:SCAL 0;*IDN?").substr(0, 8), "Zentrel,");
    EXPECT_EQ(errors(), std::vector<int>{-222});
}

// Follows an error from the queue into the event register and on to the status byte, one enable
// mask at a time.
TEST_F(ScpiTest, TheStatusRegistersFollowTheErrors) {
    EXPECT_EQ(ask("*ESR?"), "0");
    EXPECT_EQ(ask("*STB?"), "0");
    // One command error (32) and one execution error (16), which together make the 48 used below.
    ask("FOO;CHAN1:SCAL 0");
    EXPECT_EQ(ask("*STB?"), "4");  // the error queue is not empty
    ask("*ESE 48;*SRE 32");
    // 4 for the queue, 32 for the event summary now that *ESE lets both errors through, and 64 for
    // the request that *SRE 32 allows: 100.
    EXPECT_EQ(ask("*STB?"), "100");  // ... the event summary, and the request summary
    EXPECT_EQ(ask("*ESE?;*SRE?"), "48;32");
    EXPECT_EQ(ask("*ESR?"), "48");  // a command error and an execution error
    // Reading the event register clears it, so a second read finds nothing.
    EXPECT_EQ(ask("*ESR?"), "0");
    ask("*OPC");
    EXPECT_EQ(ask("*ESR?"), "1");
    ask("BAD");
    // Clears the error queue as well as the event register: the errors queued above would
    // otherwise come out of SYST:ERR? and of errors() below.
    ask("*CLS");
    EXPECT_EQ(ask("SYST:ERR?;*ESR?"), "0,\"No error\";0");
    // The enable mask has eight bits, so 255 is the largest value it takes.
    EXPECT_EQ(ask("*ESE 256"), "");
    EXPECT_EQ(errors(), std::vector<int>{-222});
    EXPECT_EQ(ask("SYST:VERS?"), "1999.0");
    EXPECT_EQ(ask("*TST?"), "0");
}

// A message that waits is held inside the client state: run returns false, and resume has to be
// called until it returns true.
TEST_F(ScpiTest, OpcAnswersOnceTheRequestedSweepsAreComplete) {
    cache().set(backend::cell::SWEEP_COUNT, 5);
    std::string out;
    // Everything behind *OPC? waits with it, so ACQ:SWE? reports the count after the run, not the
    // one at the time it was sent.
    EXPECT_FALSE(in.run(c, ":ACQ:COUN 2;*OPC?;:ACQ:SWE?", out));
    EXPECT_TRUE(s.acquisition.state().running);
    EXPECT_EQ(out, "");
    cache().set(backend::cell::SWEEP_COUNT, 7);  // the one under way does not count
    EXPECT_FALSE(in.resume(c, out));
    // The count was 5 when the run was asked for. The sweep then under way ends at 6 and is not
    // counted, so the two requested ones end at 7 and 8.
    cache().set(backend::cell::SWEEP_COUNT, 8);
    EXPECT_TRUE(in.resume(c, out));
    EXPECT_EQ(out, "1;8\n");
    EXPECT_FALSE(s.acquisition.state().running) << "a counted run stops once complete";
    EXPECT_EQ(ask("ACQ:COUN?"), "2");
    EXPECT_EQ(errors(), std::vector<int>{});

    // Stopped before it is complete: nothing is pending any more, and the
    // queue says the wait was cut short.
    out.clear();
    EXPECT_FALSE(in.run(c, "SING;*WAI;*IDN?", out));
    // A second client, because the first one is still held by its *WAI.
    ClientState other;
    std::string other_out;
    EXPECT_TRUE(in.run(other, "STOP", other_out));
    // The wait ends with the run, and the rest of the message still executes: *IDN? answers, and
    // -410 records that the wait was interrupted.
    EXPECT_TRUE(in.resume(c, out));
    EXPECT_EQ(out.substr(0, 8), "Zentrel,");
    EXPECT_EQ(errors(), std::vector<int>{-410});
    // Without a counted run, *OPC? answers at once.
    EXPECT_EQ(ask("*OPC?"), "1");
}

// Text and binary have to carry the same doubles as the session's trace, without loss.
TEST_F(ScpiTest, WaveformDataIsTheTraceInTextOrFloat64WithNaNWhereNotMeasured) {
    fill_sine(0);
    cache().stat(0, 3, backend::stat::N) = 0;  // point 3 is not measured
    const std::vector<double> trace = s.trace(0, true);
    ASSERT_TRUE(std::isnan(trace[3]));
    const std::size_t n = trace.size();

    const std::string text = ask("WAV:SOUR CHAN1;FORM ASC;DATA?");
    std::vector<double> read;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        read.push_back(std::stod(text.substr(at, end - at)));
        at = end + 1;
    }
    ASSERT_EQ(read.size(), n);
    // NaN is unequal even to itself, so point 3 needs isnan. The others are compared exactly,
    // which requires the text to have enough digits to read back as the same double.
    for (std::size_t k = 0; k < n; ++k)
        if (k == 3)
            EXPECT_TRUE(std::isnan(read[k]));
        else
            EXPECT_EQ(read[k], trace[k]) << k;

    for (const bool little : {true, false}) {
        const std::string block = ask(std::string("WAV:FORM REAL;BORD ") + (little ? "LSBF" : "MSBF") + ";DATA?");
        const std::string length = std::to_string(n * 8);
        // The block header is '#', the number of digits in the length, then the length in bytes:
        // 1000 bytes would start with #41000.
        ASSERT_EQ(block.substr(0, 2 + length.size()), "#" + std::to_string(length.size()) + length);
        std::string bytes = block.substr(2 + length.size());
        ASSERT_EQ(bytes.size(), n * 8);
        // Most significant byte first is undone within each group of eight bytes; the order of the
        // points does not change. The comparison below assumes a little-endian host.
        if (!little)
            for (std::size_t k = 0; k < n; ++k) std::reverse(bytes.begin() + 8 * k, bytes.begin() + 8 * k + 8);
        std::vector<double> values(n);
        // Copied and not cast, since the bytes of a string need not be aligned for a double.
        std::memcpy(values.data(), bytes.data(), bytes.size());
        EXPECT_TRUE(std::isnan(values[3]));
        EXPECT_EQ(values[10], trace[10]);
    }
    // points, first time and step (s), units, source, sweeps
    const std::vector<double>& axis = *s.api->ts;
    // The axis is held in ns and the preamble speaks in seconds, hence the 1e-9. The final 0 is
    // the sweep count, which this test never sets.
    EXPECT_EQ(ask("WAV:PRE?"),
              std::to_string(n) + "," + scpi::number_text(axis.front() * 1e-9) + ",6.25e-12,\"S\",\"V\",CHAN1,0");
    EXPECT_EQ(errors(), std::vector<int>{});
}

TEST_F(ScpiTest, OnePointsDistributionAndTheSpectrum) {
    fill_sine(0);
    const std::vector<double>& axis = *s.api->ts;
    // The time asked for lies 0.1 ps past point 5, and the answer must be that nearest point's
    // distribution.
    const std::string cdf = ask("WAV:SOUR CHAN1;CDF? " + scpi::number_text(axis[5] * 1e-9 + 1e-13));
    std::vector<double> values;
    for (std::size_t at = 0; at < cdf.size();) {
        const std::size_t end = std::min(cdf.find(',', at), cdf.size());
        values.push_back(std::stod(cdf.substr(at, end - at)));
        at = end + 1;
    }
    // The reply is two runs of VT_QUERIES numbers, first the voltages and then their CDF values,
    // so index VT_QUERIES + 40 is the CDF at query 40.
    ASSERT_EQ(values.size(), 2u * VT_QUERIES);
    EXPECT_EQ(values[0], cache().at(backend::plane::V, 0, 5, 0));
    EXPECT_EQ(values[VT_QUERIES + 40], cache().at(backend::plane::CDF, 0, 5, 40));
    EXPECT_EQ(ask("WAV:CDF? 1"), "");
    EXPECT_EQ(errors(), std::vector<int>{-222});  // outside the axis

    // The 1 GHz sine over 12 divisions of 1 ns: its peak is at 1 GHz.
    ask("TIM:SCAL 1ns");
    // The new scale changes the time axis, so the sine has to be written again for the new times.
    fill_sine(0);
    const std::string pre = ask("FFT:PRE?");
    const std::string data = ask("FFT:DATA?");
    EXPECT_EQ(errors(), std::vector<int>{});
    std::vector<double> levels;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t end = std::min(data.find(',', at), data.size());
        levels.push_back(std::stod(data.substr(at, end - at)));
        at = end + 1;
    }
    const std::size_t bins = std::stoul(pre.substr(0, pre.find(',')));
    ASSERT_EQ(levels.size(), bins);
    const std::size_t peak = static_cast<std::size_t>(std::max_element(levels.begin(), levels.end()) - levels.begin());
    // The third field of the preamble is the frequency step, found after the second comma.
    const double step = std::stod(pre.substr(pre.find(',', pre.find(',') + 1) + 1));
    // Bin 0 is at 0 Hz, so index times step is the frequency; a peak can be off by up to one bin.
    EXPECT_NEAR(static_cast<double>(peak) * step, 1e9, step);
    // 0.5 V peak is 0.354 V RMS, which is -9.03 dBV.
    EXPECT_NEAR(levels[peak], 20 * std::log10(0.5 / std::sqrt(2.0)), 0.5);  // dBV RMS of 0.5 V peak
}

// The commands work on the session's own list, so entries have the same ids and ticks there and
// here.
TEST_F(ScpiTest, MeasurementsAreTheMeasurementBarsEntries) {
    fill_sine(0);
    // A name with spaces has to be quoted, and the second channel is the reference.
    ask("MEAS:ADD Frequency,CHAN1;ADD \"Delay (rising edge)\",CHAN2,CHANnel1");
    EXPECT_EQ(errors(), std::vector<int>{});
    ASSERT_EQ(s.measurements.all().size(), 2u);
    EXPECT_EQ(ask("MEAS:LIST?"), "1,2");
    EXPECT_EQ(ask("MEAS:DEF? 2"), "\"Delay (rising edge)\",CHAN2,CHAN1");
    s.tick_measurements();
    EXPECT_NEAR(std::stod(ask("MEAS:VAL? 1")), 1e9, 1e3);
    EXPECT_EQ(ask("MEAS:VAL? 2"), "nan");  // channel 2 holds no data
    // No sweep has completed, so the count is 0 and the statistics have nothing to show, although
    // the live value exists.
    EXPECT_EQ(ask("MEAS:STAT? 1"), "0,nan,nan,nan,nan,nan");
    // A sweep completed since the last tick: the query evaluates it, so a
    // value read after *OPC? is never the one before the sweep.
    cache().set(backend::cell::SWEEP_COUNT, 1);
    EXPECT_EQ(ask("MEAS:STAT? 1").substr(0, 2), "1,");

    for (const char* bad :
         {"MEAS:ADD Nothing,CHAN1", "MEAS:ADD \"Voltage Gain\",CHAN1", "MEAS:ADD Frequency,CHAN1,CHAN2",
          "MEAS:ADD Frequency,CHAN7", "MEAS:VAL? 9", "MEAS:ADD Frequency"})
        ask(bad);
    // In order: unknown name, missing reference, a reference where none is taken, channel out of
    // range, unknown id, missing channel. None of them adds an entry.
    EXPECT_EQ(errors(), (std::vector<int>{-224, -109, -108, -224, -224, -109}));
    EXPECT_EQ(s.measurements.all().size(), 2u);
    ask("MEAS:DEL 1");
    // Deleting the first entry does not renumber the second.
    EXPECT_EQ(ask("MEAS:LIST?"), "2");
    ask("MEAS:CLE");
    EXPECT_EQ(ask("MEAS:LIST?"), "");
}

// Math channels are numbered from N_HW_CH on, so MATH1 is the first channel after the instrument's
// own.
TEST_F(ScpiTest, MathChannelsAreDefinedAsTheSidebarDefinesThem) {
    fill_sine(0);
    ask("MATH1:DEF \"CH1 * 2\"");
    EXPECT_EQ(errors(), std::vector<int>{});
    const ChannelModel* a = s.channels.get(N_HW_CH);
    ASSERT_TRUE(a && a->math);
    // The query answers with the expression as the model holds it, which need not be the text that
    // was sent.
    EXPECT_EQ(ask("MATH1:DEF?"), "\"" + a->expression.prev + "\"");
    // Math values are computed in the data step, so the definition alone gives WAV:DATA? nothing
    // current to read.
    s.refresh_data();
    const std::string first = ask("WAV:SOUR MATH1;FORM ASC;DATA?");
    // Doubling is exact in binary floating point, so the comparison needs no tolerance.
    EXPECT_EQ(std::stod(first.substr(0, first.find(','))), 2 * s.trace(0)[0]);

    // A definition that does not parse leaves no channel behind, and one on
    // a reference is refused.
    ask("MATH2:DEF \"CH1 +\"");
    EXPECT_EQ(s.channels.get(N_HW_CH + 1), nullptr);
    s.channels.add(N_HW_CH + 2);  // a reference, C
    ask("MATH3:DEF \"CH1\"");
    ask("MATH99:DEF \"CH1\"");
    // One error each: the text that does not parse, the slot taken by a reference, and the number
    // beyond the last math channel.
    EXPECT_EQ(errors(), (std::vector<int>{-224, -221, -114}));
    ask("MATH1:DEL");
    EXPECT_EQ(s.channels.get(N_HW_CH), nullptr);
    // MATH1 is still the selected source from the query above. Deleting the channel does not
    // choose another one, so the read fails instead of returning a different trace.
    EXPECT_EQ(ask("WAV:DATA?"), "");
    EXPECT_EQ(errors(), std::vector<int>{-221});  // the source is gone
}

// The whole document is checked before any of it is applied, so a setup is either taken in full or
// refused in full.
TEST_F(ScpiTest, TheSetupTravelsAsABlockAndIsCheckedWholeBeforeItApplies) {
    ask("CHAN2:SCAL 50mV;:TRIG:LEV 0.3");
    const std::string reply = ask("SYST:SET?");
    ASSERT_EQ(reply[0], '#');
    const std::size_t digits = static_cast<std::size_t>(reply[1] - '0');
    // The payload starts after '#', the digit count and the length: for #41000 that is 2 + 4
    // characters in.
    const std::string text = reply.substr(2 + digits);
    EXPECT_EQ(std::stoul(reply.substr(2, digits)), text.size());
    EXPECT_EQ(json::parse(text), settings_document(s));

    // Both settings are moved away first; otherwise the checks after the reload would pass even if
    // it did nothing.
    ask("CHAN2:SCAL 1;:TRIG:LEV 0");
    ask("SYST:SET " + scpi::block(text));
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(s.channels.get(1)->state().scale, 0.05);
    EXPECT_EQ(s.trigger.state().level, 0.3);

    // Broken or half-wrong documents change nothing.
    json wrong = json::parse(text);
    // A valid level next to an invalid scale: if sections were applied as they are read, the
    // trigger would already be at 0.1 when the scale fails.
    wrong["topbar"]["trigger"]["level"] = 0.1;
    wrong["sidebar"]["channels"][0]["settings"]["scale"] = "big";
    const json before = settings_document(s);
    for (const std::string& block : {scpi::block("{not json"), scpi::block(wrong.dump()), scpi::block("[]")}) {
        ask("SYST:SET " + block);
        EXPECT_EQ(errors(), std::vector<int>{-200}) << block;
    }
    // Files are read for de-embedding only when they are Touchstone files.
    json probe = json::parse(text);
    probe["deembed"]["0"] = {{"method", "vna"}, {"vna", {{"filename", "/etc/passwd"}}}};
    ask("SYST:SET " + scpi::block(probe.dump()));
    EXPECT_EQ(errors(), std::vector<int>{-200});
    // One comparison covers all the refused documents, those of the loop included.
    EXPECT_EQ(settings_document(s), before);
    // A document never moves or stops the server it came through.
    json remote = json::parse(text);
    remote["remote"] = {{"enabled", false}, {"port", 1}, {"address", "0.0.0.0"}};
    // Differs from the document's section in all three fields, so applying any one of them would
    // break the equality below. The block itself is accepted without an error.
    s.remote.assign(RemoteSettings{true, 5025, "127.0.0.1"});
    ask("SYST:SET " + scpi::block(remote.dump()));
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(s.remote.state(), (RemoteSettings{true, 5025, "127.0.0.1"}));
}

// *RST has to undo changes in every model the message touches, not only those of the channels.
TEST_F(ScpiTest, ResetGoesBackToTheStartUpLayout) {
    s.apply_initial_layout(true);
    // Taken after the layout is applied, because that layout, and not the bare session, is what
    // *RST goes back to.
    const json initial = settings_document(s);
    ask("CHAN1:SCAL 1;:TIM:SCAL 1ns;:TRIG:SLOP NEG;:MEAS:ADD Frequency,CHAN1;:MATH1:DEF \"CH1\";:STOP");
    EXPECT_EQ(errors(), std::vector<int>{});
    ask("*RST");
    EXPECT_EQ(errors(), std::vector<int>{});
    EXPECT_EQ(settings_document(s), initial);
    EXPECT_EQ(s.channels.get(N_HW_CH), nullptr);
    // The message ended with STOP, so the reset also has to start the acquisition again.
    EXPECT_TRUE(s.acquisition.state().running);
}

}  // namespace
}  // namespace zn::app
