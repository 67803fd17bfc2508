/*
 * Drives the oscilloscope link, its answer parsers and the sampler against a scripted fake
 * instrument, comparing the exact command texts that arrive and the values that come back. In the
 * fixture-based tests the fixture owns the fake, a serial system built on it and a cache; a test
 * opens a link on the fake's path, clears the recorded commands, acts, then reads the record.
 * Faults are switched on through fields of the fake and have to be switched off before a later
 * step that expects normal answers. The parser tests pass strings straight to free functions and
 * need no port. Log text is taken out of the capture around actions that write to it, so a later
 * check sees just its own step.
 */
#include "backend/zentrel.h"

#include "backend/sampler.h"
#include "backend/statistics.h"
#include "cache_fixture.h"
#include "core/uuid.h"

#include <sstream>
#include <thread>
#include "core/npy.h"
#include "fake_instrument.h"
#include "support/temp_dir.h"

#include "core/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

namespace zn::backend {
namespace {

using testing::FakeInstrument;
using testing::FakeSerialSystem;

// Shortens the waits to between 10 and 300 milliseconds so that retries and reconnects finish
// quickly in a test. The options keep a pointer to the serial system, not a copy, so the caller
// must keep that system alive as long as the link uses it. The fixed seed makes a run's random
// choices repeatable.
ZentrelOptions quick(SerialSystem& system) {
    ZentrelOptions o;
    o.system = &system;
    o.read_timeout = std::chrono::milliseconds(300);
    o.open_settle = std::chrono::milliseconds(20);
    o.found_settle = std::chrono::milliseconds(20);
    o.none_found_wait = std::chrono::milliseconds(50);
    o.jump_wait = std::chrono::milliseconds(10);
    o.seed = 99;
    return o;
}

// The exact order in which a fresh link sends its first commands. L33096 is the code for a 0 V
// trigger level. The reconnect tests compare against the same list, so a change to the default
// settings or their order has to be made here too.
const std::vector<std::string> kHandshake{"T0", "C", "H50", "E1", "L33096", "%10000"};

// Returns the elements from the given index to the end. The index is clamped to the size because
// callers compute it as a difference of unsigned sizes: if too few commands arrived, 3 - 6 wraps
// to a huge number, and the clamp turns that into an empty list and a failed comparison instead of
// an invalid iterator.
std::vector<std::string> tail(const std::vector<std::string>& v, std::size_t from) {
    return {v.begin() + static_cast<long>(std::min(from, v.size())), v.end()};
}

// Shared setup for the link tests. The fake is declared before the serial system because the
// system is constructed from it, and members are initialised in declaration order. A link from
// open() uses the fixture's cache and serial system, so it belongs in a local of the test, which
// is destroyed before the fixture.
class ZentrelTest : public ::testing::Test {
protected:
    LogCapture log;  // first member: captures from the fixture's construction on
    explicit ZentrelTest(int firmware = 14) : fake(4, firmware), system(fake) {}
    // Empties the capture before constructing the link and again after it, so opened_log holds the
    // text of the opening alone and the test's next take() starts from nothing.
    std::unique_ptr<Zentrel> open() {
        log.take();
        auto z = std::make_unique<Zentrel>(fake.path(), fx.cache, 4, quick(system));
        opened_log = log.take();
        return z;
    }
    FakeInstrument fake;
    FakeSerialSystem system;
    testing::CacheFixture fx;
    std::string opened_log;  // what opening the link logged
};

// The constructor performs the whole handshake and then asks for the identity with "^", so the
// members can be checked as soon as it returns.
TEST_F(ZentrelTest, OpensWithTheHandshakeAndReadsTheIdentity) {
    auto z = open();
    auto expected = kHandshake;
    expected.push_back("^");
    EXPECT_EQ(fake.commands(), expected);
    EXPECT_EQ(z->_firmware_revision, 14);
    EXPECT_EQ(z->_serial, 1234);
    EXPECT_EQ(z->_offsets, (std::vector<double>{2.0, 3.0, 0.0, 1.5}));  // plus 1 mV each
    EXPECT_EQ(z->_scales, (std::vector<double>{1, 1, 1, 1}));
    for (const char* line :
         {"[SERIAL] Establishing connection to ", "[SERIAL] POST passed\n", "[SERIAL] Initialized.\n",
          "[SERIAL] Established connection.\n", "Device initialized (FW Revision 14).\n"})
        EXPECT_NE(opened_log.find(line), std::string::npos) << line;
    z.reset();  // the port is exclusive: the probe runs before the sampler opens it
    EXPECT_EQ(probe_identity(system, fake.path()), "Zentrel 7410 Sampling Oscilloscope");
}

// Runs one action per row and compares everything the fake received. An empty list means that the
// call must send nothing, either because the value is refused or because it is already set.
TEST_F(ZentrelTest, SettingsCommandsAreExact) {
    auto z = open();
    struct Case {
        std::function<void()> act;
        std::vector<std::string> sent;
    };
    // The rows run in order on one link and depend on each other: the second holdoff of 40 is
    // silent only because the row before it set 40. The level codes move by about 21845 per volt
    // around 33096, so 0.5 V adds 10922 and gives 44018, while -0.5 V gives 22173.
    const Case cases[] = {
        {[&] { z->set_trigger_level(0.5); }, {"L44018"}},
        {[&] { z->set_trigger_level(-0.5); }, {"L22173"}},
        {[&] { z->set_trigger_level(0); }, {"L33096"}},
        {[&] { z->set_trigger_edge("falling"); }, {"E0"}},
        {[&] { z->set_trigger_holdoff(39); }, {}},
        {[&] { z->set_trigger_holdoff(40); }, {"H40"}},
        {[&] { z->set_trigger_holdoff(40); }, {}},  // unchanged
        {[&] { z->set_trigger_holdoff(1e7); }, {"H10000000"}},
        {[&] { z->set_trigger_holdoff(2e7); }, {}},
        {[&] { z->set_nmin(3278, 1e8, 40); }, {"S3278", "Q40", "$100000000"}},
        {[&] { z->calibrate_timebase(); }, {"C"}},
        {[&] { z->reset_settings(); }, {"R0 0 0 0 0 65535 65535 65535 65535 1"}},
    };
    for (const Case& c : cases) {
        fake.clear_commands();
        log.take();
        c.act();
        // An answered sentinel: once its answer is in, the fake has seen
        // everything sent before it, answered or not.
        z->calibrate_timebase();
        log.take();
        auto sent = c.sent;
        sent.push_back("C");
        EXPECT_EQ(fake.commands(), sent) << (c.sent.empty() ? "nothing" : c.sent[0]);
    }
    // Still the last accepted value: the later 2e7 was refused without changing the stored
    // holdoff.
    EXPECT_EQ(z->trigger_holdoff(), 1e7);
    // Delays are sent in steps of 0.0001 ns, rounded to the nearest: 12.34567 ns is 123456.7 steps
    // and becomes 123457. The second number follows fast_mode.
    EXPECT_EQ(z->delay_command(12.34567), "D123457 0");
    z->fast_mode = true;
    EXPECT_EQ(z->delay_command(12.34567), "D123457 1");
    log.take();
    z->set_trigger_holdoff(39);
    EXPECT_EQ(log.take(), "Invalid holdoff value: 39.0\n");
    try {
        // The fake does not know this command and answers with an error. The exception text has to
        // carry the command, the actual answer and the expected one.
        z->_assertq("Zx", "OK Z");
        ADD_FAILURE() << "a rejected answer must raise";
    } catch (const LinkError& e) {
        EXPECT_STREQ(e.what(), "Zx: ERR unknown (expected OK Z)");
    }
}

// The lower codes of all four channels come first, then the four upper codes, and a carriage
// return ends the line.
TEST(CdfRequest, TextMatchesTheInstrumentsFormat) {
    EXPECT_EQ(cdf_request(5, {12000, 9800, 15000, 9800}, {50000, 10000, 52000, 10000}),
              "R5 12000 9800 15000 9800 50000 10000 52000 10000 2\r");
}

// Checks that a request can be followed at once by the delay for the next point, and that the next
// call then leaves out its own delay command. This holds only while the link knows which delay the
// instrument accepted.
TEST_F(ZentrelTest, ChainedRequestsCarryTheNextDelay) {
    auto z = open();
    fake.clear_commands();
    const std::vector<ChannelBounds> none(4);  // all zero: whole range
    log.take();
    // The third argument is the delay to chain. This call therefore sends D200000, the request and
    // D205000; the next one, at 20.5 ns, finds its delay already set and starts with the request.
    CdfSet a = z->get_cdf(20, none, 20.5);
    CdfSet b = z->get_cdf(20.5, none, 21);  // predicted: no delay command of its own
    log.take();
    const std::string request = "R1 10000 9800 9800 9800 55000 10000 10000 10000 2";
    EXPECT_EQ(fake.commands(), (std::vector<std::string>{"D200000 0", request, "D205000 0", request, "D210000 0"}));
    ASSERT_EQ(a.m, 32);  // 30 points and the two end points
    EXPECT_EQ(a.v_row(0)[0], -1.1);
    EXPECT_EQ(a.v_row(0)[31], 1.1);
    // The voltage at which the measured distribution crosses one half is its median, which should
    // lie at the centre of the fake's signal for that delay.
    EXPECT_NEAR(quantile(a.v_row(0), a.cdf_row(0), 0.5), FakeInstrument::centre(0, 20), 0.01);
    EXPECT_NEAR(quantile(b.v_row(0), b.cdf_row(0), 0.5), FakeInstrument::centre(0, 20.5), 0.01);
    EXPECT_DOUBLE_EQ(a.trigger_rate, 4096.0 / 205.0);
    // A disabled channel comes back as zero groups: its lowest voltage, CDF 1.
    EXPECT_EQ(a.cdf_row(1)[5], 1);

    // A chained delay answered with something else: the next request sends its own.
    fake.bad_delay_answer = true;
    log.take();
    // This call itself succeeds, since 21 ns was chained by the one before. Only the answer to its
    // own chained 21.5 ns is spoiled, so the link must not count on that delay afterwards.
    z->get_cdf(21, none, 21.5);
    fake.bad_delay_answer = false;
    fake.clear_commands();
    z->get_cdf(21.5, none, std::nullopt);
    log.take();
    // D215000 comes first because the prediction was dropped, and nothing follows the request
    // because no next delay was given.
    EXPECT_EQ(fake.commands(), (std::vector<std::string>{"D215000 0", request}));
}

// With channel 2 enabled as well as channel 0, the mask is 1 + 4 = 5. Channels outside the mask
// keep the fixed codes 9800 and 10000 even though bounds are passed for them.
TEST_F(ZentrelTest, EnabledChannelsSetMaskAndPayload) {
    auto z = open();
    fx.cache.set(cell::enabled(2), 1);
    const std::vector<ChannelBounds> bounds{{-0.5, 0.5}, {-0.5, 0.5}, {-0.5, 0.5}, {-0.5, 0.5}};
    fake.clear_commands();
    log.take();
    CdfSet s = z->get_cdf(20, bounds, std::nullopt);
    log.take();
    const auto sent = fake.commands();
    ASSERT_EQ(sent.size(), 2u);
    const std::string& r = sent[1];
    EXPECT_EQ(r.substr(0, 3), "R5 ");
    // Skips the letter R so that the stream starts at the mask and all ten numbers can be read as
    // integers.
    std::istringstream in(r.substr(1));
    long long mask, lo[4], hi[4], two;
    in >> mask >> lo[0] >> lo[1] >> lo[2] >> lo[3] >> hi[0] >> hi[1] >> hi[2] >> hi[3] >> two;
    EXPECT_EQ(lo[1], 9800);
    EXPECT_EQ(hi[1], 10000);
    // -0.5 V and 0.5 V (offset 3 mV on channel 1 aside) with the jitter.
    for (int c : {0, 2}) {
        // Offsets are stored in millivolts, hence the factor 0.001. The checks accept a band
        // because the limits are jittered: 1 V spans about 21845 codes, so the low code may lie
        // about 1092 codes (5 percent) below the nominal one or 437 codes (2 percent) above it.
        // The high code has the mirrored band.
        const double lo_code = threshold_code((-0.5 + z->_offsets[static_cast<std::size_t>(c)] * 0.001)) + 0.5;
        const double hi_code = threshold_code((0.5 + z->_offsets[static_cast<std::size_t>(c)] * 0.001)) + 0.5;
        const double range = hi_code - lo_code;
        EXPECT_GE(lo[c], std::trunc(lo_code - 0.05 * range) - 1);
        EXPECT_LE(lo[c], lo_code + 0.02 * range);
        EXPECT_GE(hi[c], hi_code - 0.02 * range - 1);
        EXPECT_LE(hi[c], hi_code + 0.05 * range);
    }
    EXPECT_NEAR(quantile(s.v_row(2), s.cdf_row(2), 0.5), FakeInstrument::centre(2, 20), 0.01);
}

// Each fault is switched on alone and reset before the next, so that every error can be traced to
// one cause. Unsynchronised requests are used for the frame faults because they need no trigger
// and no delay.
TEST_F(ZentrelTest, FrameFaultsRaiseTheirErrors) {
    auto z = open();
    const std::vector<ChannelBounds> none(4);
    for (int len : {34, 35, 36}) {
        fake.header_length = len;
        EXPECT_NO_THROW(z->get_cdf_unsync(none)) << len;
    }
    // A wrong payload length fits none of the three header lengths.
    fake.header_length = 36;
    // With the longest header, three extra bytes leave 125, 124 or 123 payload bytes for headers
    // of 34, 35 or 36, and none of these is 120. Extra bytes after a shorter header could pass for
    // a longer header.
    fake.payload_extra = 3;
    try {
        z->get_cdf_unsync(none);
        ADD_FAILURE() << "wrong payload length accepted";
    } catch (const LinkError& e) {
        EXPECT_STREQ(e.what(), "Incorrect data length!");
        // Measured after the longest header: 30 x 4 + 3 bytes against 30 x 4.
        EXPECT_EQ(e.values, (std::vector<double>{123, 120}));
    }
    fake.payload_extra = 0;
    fake.drop_tag = true;
    try {
        z->get_cdf_unsync(none);
        ADD_FAILURE() << "missing tag accepted";
    } catch (const LinkError& e) {
        EXPECT_STREQ(e.what(), "Vizova not found!");
    }
    fake.drop_tag = false;
    fake.no_trigger = true;
    EXPECT_THROW(z->get_cdf(20, none, std::nullopt), NoTriggerError);
    EXPECT_NO_THROW(z->get_cdf_unsync(none));  // free-running still answers
}

// Opening must neither give up nor move on while the self test fails: it repeats T0 and shows the
// link as lost in the cache until the instrument recovers.
TEST_F(ZentrelTest, AFailedHandshakeIsRetriedAndNothingElseIsAskedMeanwhile) {
    // The port is not listed as an instrument's, so no other port is found:
    // opening must still not go on past a failed self test.
    ZentrelOptions o = quick(qt_serial_system());
    fake.post_fails = true;
    double lost_seen = 0;
    int polls = 0;
    // The abort hook doubles as a probe because the link calls it while it waits. It records
    // whether the lost flag was ever set, lets the self test pass from the twentieth call on, and
    // returns false so that the opening is never cancelled.
    o.should_abort = [&] {
        lost_seen = std::max(lost_seen, fx.cache.get(cell::LINK_LOST));
        if (++polls == 20) fake.post_fails = false;  // the instrument recovers
        return false;
    };
    fake.clear_commands();
    Zentrel z(fake.path(), fx.cache, 4, o);
    log.take();
    EXPECT_EQ(lost_seen, 1);                      // shown as a lost link meanwhile
    EXPECT_EQ(fx.cache.get(cell::LINK_LOST), 0);  // and found again
    const std::vector<std::string> sent = fake.commands();
    const auto identity = std::find(sent.begin(), sent.end(), "^");
    ASSERT_NE(identity, sent.end());
    // Before the identity: failed self tests only, then one whole handshake.
    const std::vector<std::string> before(sent.begin(), identity);
    // Requires at least one failed self test before the complete handshake; otherwise the loop
    // below would have nothing to check and the test would prove nothing.
    ASSERT_GT(before.size(), kHandshake.size());
    EXPECT_EQ(tail(before, before.size() - kHandshake.size()), kHandshake);
    // The sum on the left avoids subtracting unsigned sizes, and it stops the loop where the final
    // handshake begins.
    for (std::size_t i = 0; i + kHandshake.size() < before.size(); ++i) EXPECT_EQ(before[i], "T0") << i;
}

// The end tag may also occur inside the binary payload, so a reader that stops at its first
// appearance would cut the frame short and take the rest for the next answer. The point count of
// an undisturbed frame serves as the reference.
TEST_F(ZentrelTest, APayloadThatHappensToHoldTheTagIsReadWhole) {
    auto z = open();
    const std::vector<ChannelBounds> bounds(4, ChannelBounds{-0.6, 0.6});
    const int points = z->get_cdf(20, bounds, 20.5).m;
    log.take();
    // Every frame's first group reads "VZVA"; each is followed by the chained
    // delay's answer, which must not be taken for the next frame.
    fake.tag_in_payload = true;
    for (int i = 1; i <= 3; ++i) {
        const double t = 20 + 0.5 * i;
        CdfSet s;
        ASSERT_NO_THROW(s = z->get_cdf(t, bounds, t + 0.5)) << i;
        EXPECT_EQ(s.m, points);
        // The prediction is set only if the answer to the chained delay was understood, so a value
        // here shows that the reader stopped exactly at the end of the frame.
        ASSERT_TRUE(z->_pred_t.has_value()) << "the chained answer was misread";
        EXPECT_EQ(*z->_pred_t, t + 0.5);
    }
    fake.tag_in_payload = false;
    // The link holds 22 ns from the last round, so 22.5 ns needs a delay command of its own. The
    // matching point count shows that no leftover bytes shifted this frame.
    EXPECT_EQ(z->get_cdf(22.5, bounds, std::nullopt).m, points);
    log.take();
}

TEST(ParseFrame, HeaderNeedsFiveFields) {
    const std::vector<double> ones{1, 1, 1, 1}, zeros{0, 0, 0, 0};
    // Seven characters and 27 spaces make a header of 34 bytes, the shortest accepted length, so
    // the missing fifth field is the only thing wrong. The error reports how many fields were
    // found, here 4.
    const std::string frame = std::string("1 2 3 4") + std::string(27, ' ') + std::string(DEVICE_TAG);
    try {
        parse_cdf_frame(frame, 4, {0}, 4, ones, zeros);
        ADD_FAILURE();
    } catch (const LinkError& e) {
        EXPECT_STREQ(e.what(), "Incorrect prefix length!");
        EXPECT_EQ(e.values, std::vector<double>{4});
    }
    // A letter in a count is a malformed frame, raised as a link error like
    // the other frame faults (never a stray number-format failure).
    for (const char* header : {"1 2 x 4 0", "1 2 3 4 1O", "1 2 3 4 99999999999999999999"}) {
        // Right-aligned in 34 bytes like the instrument's, then a payload.
        const std::string garbled =
            std::string(34 - std::strlen(header), ' ') + header + "ABCD" + std::string(DEVICE_TAG);
        try {
            parse_cdf_frame(garbled, 4, {0}, 4, ones, zeros);
            ADD_FAILURE() << header;
        } catch (const LinkError& e) {
            EXPECT_STREQ(e.what(), "Malformed frame header!") << header;
        }
    }
    // A count far beyond the payload is a length fault, whatever its size.
    const std::string huge = std::string(7, ' ') + "1 2 3 4 4611686018427387904" + "ABCD" + std::string(DEVICE_TAG);
    EXPECT_THROW(parse_cdf_frame(huge, 4, {0}, 4, ones, zeros), LinkError);
}

// The identity is a revision, a serial number, four offsets and four scales. A bad field must make
// the constructor throw at once instead of retrying, because these numbers later take part in
// every voltage conversion.
TEST_F(ZentrelTest, IdentityNumbersOutOfRangeAreMalformed) {
    const char* answers[] = {
        "14 1E234 1 2 3 4 1 1 1 1",  // serial number far beyond any integer
        "1e300 5 1 2 3 4 1 1 1 1",   // firmware revision likewise
        "-3 5 1 2 3 4 1 1 1 1",      // negative revision
        "14 5 nan 2 3 4 1 1 1 1",    // an offset that is no number
        "14 5 1 2 3 4 inf 1 1 1",    // a gain that is no number
        "14 5 1 2 3 4 0 1 1 1",      // a gain of zero would divide the codes by zero
        "14 5 1 2 3",                // too short
    };
    for (const char* answer : answers) {
        fake.set_identity(answer);
        log.take();
        EXPECT_THROW(Zentrel(fake.path(), fx.cache, 4, quick(system)), MalformedNumberError) << answer;
        log.take();
    }
}

// A direct-query answer holds two counts per channel and must end with the tag. A null error marks
// the row that has to parse; the other rows name the exact text of the exception.
TEST(LinkAnswers, DirectQueryAnswersAndChunkEchoes) {
    const std::string tag(DEVICE_TAG);
    struct Case {
        const char* why;
        std::string answer;
        const char* error;
    };
    // Two rows aim at weak sum checks: -5 and 5 add up to zero although one count is negative, and
    // nan compares false with everything, so a plain test for a total of zero or less would let it
    // through.
    const Case cases[] = {
        {"two channels", "OK 750 250 0 1000 " + tag, nullptr},
        {"no trigger", "NO TRIG" + tag, "No trigger"},
        {"no tag", "OK 750 250 0 1000", "Vizova not found!"},
        {"short", "OK 750 250 " + tag, "short direct-query answer"},
        {"no counts at all", "OK 0 0 1 1 " + tag, "direct query counted no triggers"},
        {"a negative count", "OK -5 5 1 1 " + tag, "direct query counted no triggers"},
        {"not a number", "OK nan 5 1 1 " + tag, "direct query counted no triggers"},
        {"garbled", "OK 1x 5 1 1 " + tag, "invalid number: '1x'"},
    };
    for (const Case& c : cases) {
        try {
            const auto pairs = parse_direct_answer(c.answer, 2);
            EXPECT_EQ(c.error, nullptr) << c.why;
            ASSERT_EQ(pairs.size(), 2u);
            EXPECT_EQ(pairs[0], (std::pair<double, double>{750, 250}));
            EXPECT_EQ(pairs[1], (std::pair<double, double>{0, 1000}));
        } catch (const std::exception& e) {
            ASSERT_NE(c.error, nullptr) << c.why << ": " << e.what();
            EXPECT_STREQ(e.what(), c.error) << c.why;
        }
    }
    EXPECT_EQ(parse_chunk_echo("1f00"), 0x1f00);
    // The echo is hexadecimal and must be consumed completely, so even one trailing space makes it
    // invalid. Failure is an empty optional, not an exception.
    for (const char* bad : {"", "xyz", "1f00 ", "-"}) EXPECT_FALSE(parse_chunk_echo(bad).has_value()) << bad;
}

// Both images are cut into pieces of 256 bytes, so 512 bytes give two chunks. The microcontroller
// image is required and must fill whole chunks.
TEST(FirmwareFile, ChunksOfTheMicrocontrollerAndTheFpga) {
    const auto image = firmware_image(
        {{"mcu", NpyArray::from_bytes(std::string(512, 'm'))}, {"fpga", NpyArray::from_bytes(std::string(256, 'f'))}});
    EXPECT_EQ(image.mcu, (std::vector<std::string>{std::string(256, 'm'), std::string(256, 'm')}));
    EXPECT_EQ(image.fpga, std::vector<std::string>{std::string(256, 'f')});
    NpyArray doubles;
    // 32 doubles of 8 bytes are 256 bytes, exactly one chunk, so the size alone would be accepted
    // and only the element type can cause the rejection.
    doubles.shape = {32};
    doubles.data.assign(256, '\0');
    struct Case {
        const char* why;
        std::map<std::string, NpyArray> arrays;
    };
    const Case bad[] = {
        {"no mcu", {{"fpga", NpyArray::from_bytes(std::string(256, 'f'))}}},
        {"not whole chunks", {{"mcu", NpyArray::from_bytes(std::string(100, 'm'))}}},
        {"not bytes", {{"mcu", doubles}}},
    };
    for (const Case& c : bad) EXPECT_THROW(firmware_image(c.arrays), NpyError) << c.why;
}

// The remembered delay is valid only for the connection on which it was sent. After a reconnect
// the link must drop it and send the delay again, or the point would be measured at the
// instrument's power-on delay.
TEST_F(ZentrelTest, AReconnectBetweenPointsSendsThePointsDelayFirst) {
    auto z = open();
    const std::vector<ChannelBounds> none(4);
    log.take();
    z->get_cdf(20, none, 21);  // the instrument now holds 21 ns for the next request
    fake.unplug_for(150);      // and forgets it: it comes back at its power-on delay
    fake.clear_commands();
    const CdfSet s = z->get_cdf(21, none, 22);
    ASSERT_FALSE(fake.measured_delays().empty());
    // The fake records the delay it actually measured at, which proves more than the command list:
    // the data belong to 21 ns.
    EXPECT_EQ(fake.measured_delays().back(), 21);
    EXPECT_NEAR(quantile(s.v_row(0), s.cdf_row(0), 0.5), FakeInstrument::centre(0, 21), 0.01);
    // The handshake, then the delay, then the request with the next delay chained.
    const auto sent = fake.commands();
    // No handshake command starts with R, so the first match is the measurement request. The
    // assertion against begin() makes it valid to look at the element before it.
    const auto request = std::find_if(sent.begin(), sent.end(), [](const std::string& c) { return c[0] == 'R'; });
    ASSERT_NE(request, sent.begin());
    ASSERT_NE(request, sent.end());
    EXPECT_EQ(*(request - 1), "D210000 0");
    EXPECT_EQ(*(request + 1), "D220000 0");
    ASSERT_TRUE(z->_pred_t.has_value());
    EXPECT_EQ(*z->_pred_t, 22);
}

// A pending close request must not swallow the final reset while the instrument is still
// reachable, yet it must stop the retries once the port is gone.
TEST_F(ZentrelTest, TheResetAtCloseStillReachesTheInstrument) {
    // Declared before the link because the abort hook refers to it and the link may call the hook
    // until it is destroyed.
    std::atomic<bool> closing{false};
    ZentrelOptions o = quick(system);
    o.should_abort = [&] { return closing.load(); };
    log.take();
    Zentrel z(fake.path(), fx.cache, 4, o);
    closing = true;
    fake.clear_commands();
    z.reset_settings();
    log.take();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The return of reset_settings does not tell the test that the fake has read the command, so
    // the record is polled for up to three seconds. An early check could find it empty.
    while (fake.commands().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(fake.commands(), std::vector<std::string>{"R0 0 0 0 0 65535 65535 65535 65535 1"});
    // With the instrument gone, the close request ends the reset's retries.
    fake.unplug();
    EXPECT_THROW(z.reset_settings(), CloseRequested);
}

// Runs the fixture with firmware revision 13, for which the link chooses different requests and
// does not chain delays.
class OldFirmwareTest : public ZentrelTest {
protected:
    OldFirmwareTest() : ZentrelTest(13) {}
};

// The number of query points decides the path on this firmware: 150 points are sent as single
// direct queries, 40 as one ordinary request.
TEST_F(OldFirmwareTest, ManyQueryPointsUseDirectQueries) {
    auto z = open();
    log.take();
    z->set_nmin(3278, 1e8, 150);
    fake.clear_commands();
    const std::vector<ChannelBounds> bounds(4, ChannelBounds{-0.6, 0.6});
    CdfSet s = z->get_cdf(20, bounds, 20.5);
    log.take();
    const auto sent = fake.commands();
    ASSERT_EQ(sent.size(), 151u);  // the delay, then 150 direct requests, no chaining
    EXPECT_EQ(sent[0], "D200000 0");
    for (std::size_t i = 1; i < sent.size(); ++i) ASSERT_EQ(sent[i][0], '@');
    EXPECT_EQ(s.trigger_rate, 10);
    // The 150 queried points plus the two end points.
    EXPECT_EQ(s.m, 152);
    for (int c = 0; c < 4; ++c) {
        // Voltages have to be in ascending order after the separate queries are put together,
        // since quantile works on the row as a distribution.
        for (int j = 1; j < s.m; ++j) ASSERT_GE(s.v_row(c)[j], s.v_row(c)[j - 1]);
        EXPECT_NEAR(quantile(s.v_row(c), s.cdf_row(c), 0.5), FakeInstrument::centre(c, 20), 0.01);
    }
    EXPECT_FALSE(z->_pred_t.has_value());
    // Few query points: an ordinary request with 3-byte groups, no chaining either.
    z->set_nmin(3278, 1e8, 40);
    fake.clear_commands();
    log.take();
    s = z->get_cdf(21, bounds, 21.5);
    log.take();
    EXPECT_EQ(fake.commands().size(), 2u);
    EXPECT_NEAR(quantile(s.v_row(0), s.cdf_row(0), 0.5), FakeInstrument::centre(0, 21), 0.015);
}

class DfuTest : public ZentrelTest {
protected:
    zn::testing::TempDir dir{"zn-dfu", true};  // the firmware's working copy is written where we stand
};

// Follows a complete update packet by packet. One refused packet shows that a resend repeats the
// same bytes and does not advance the progress.
TEST_F(DfuTest, ThreeChunkUpdateWithOneNak) {
    std::string mcu(768, '\0');
    // 768 bytes are three chunks. Because 7 x 256 is a multiple of 256, the pattern repeats in
    // each chunk, so the packets differ by their addresses and not by their data.
    for (std::size_t i = 0; i < mcu.size(); ++i) mcu[i] = static_cast<char>(i * 7);
    write_npz(TEMPFILE_NAME, {{"mcu", NpyArray::from_bytes(mcu)}}, true);
    auto z = open();
    std::vector<double> status(8, 0);
    std::vector<std::pair<double, double>> seen;  // (step, progress) as each packet arrives
    // Samples the status while the update is running, at the moment each packet reaches the fake.
    // The final values alone could not show that steps and progress advance in the right order.
    fake.on_packet([&](const std::string&) { seen.emplace_back(status[0], status[3]); });
    fake.naks = 1;
    log.take();
    z->dfu(status);
    const std::string out = log.take();
    EXPECT_NE(out.find("[BACKEND] DFU\n"), std::string::npos);
    EXPECT_NE(out.find("NAK \\x00\n"), std::string::npos);
    EXPECT_EQ(status[0], 5);
    EXPECT_EQ(status[3], 1);
    EXPECT_EQ(status[1], 3);
    EXPECT_EQ(status[2], 2);
    // The first packet appears twice because of the refusal. Progress then starts at 0.1 and rises
    // by 0.3 for each of the three chunks, and the last packet still sees 0.7 because the third
    // chunk's share had not yet been added when it arrived.
    const std::vector<std::pair<double, double>> expected{{1, 0}, {1, 0}, {2, 0.1}, {2, 0.4}, {2, 0.7}, {3, 0.7}};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, expected[i].first) << i;
        EXPECT_NEAR(seen[i].second, expected[i].second, 1e-12) << i;
    }
    const auto packets = fake.packets();
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets[0], packets[1]);  // resent unchanged
    EXPECT_EQ(packets[0][0], 'E');
    EXPECT_EQ(static_cast<unsigned char>(packets[0][261]), 0x45);
    for (int i = 0; i < 3; ++i) {
        const std::string& p = packets[static_cast<std::size_t>(2 + i)];
        EXPECT_EQ(p,
                  create_packet('W', BASE_ADDRESS + 256u * static_cast<unsigned>(i),
                                mcu.substr(256u * static_cast<unsigned>(i), 256)));
        // The address follows the packet letter with its highest byte first: the second chunk lies
        // 256 bytes further on, which turns 08 00 40 00 into 08 00 41 00. The explicit length 2
        // keeps the zero byte, which would otherwise end the literal.
        EXPECT_EQ(p.substr(1, 4), std::string("\x08\x00", 2) + static_cast<char>(0x40 + i) + std::string(1, '\0'));
    }
    EXPECT_EQ(packets[5][0], 'J');
    EXPECT_EQ(fake.commands().back(), "#" + std::string(DEVICE_TAG) + "P");
}

// An update that loses its instrument ends at once with the reason, instead of
// reconnecting without end or sending packets to the text interpreter.
TEST_F(DfuTest, AnInstrumentLostOrBackInNormalModeEndsTheUpdate) {
    // Forty chunks make the update long enough that a fault after five packets falls well inside
    // it.
    std::string mcu(256 * 40, '\0');
    // Byte 75 of each chunk is 75 x 7 = 525, which is 13 modulo 256, a carriage return. A text
    // interpreter would take that as the end of a command.
    for (std::size_t i = 0; i < mcu.size(); ++i) mcu[i] = static_cast<char>(i * 7);  // holds "\r" bytes
    write_npz(TEMPFILE_NAME, {{"mcu", NpyArray::from_bytes(mcu)}}, true);
    struct Case {
        bool unplug;
        UpdateFailure expected;
    };
    for (const Case c : {Case{true, UpdateFailure::disconnected}, Case{false, UpdateFailure::left_update_mode}}) {
        auto z = open();
        // Exactly one of the two faults is armed per round; -1 switches the other off.
        fake.leave_update_after = c.unplug ? -1 : 5;
        // Unplugged in the middle of the update, after the fifth packet.
        fake.unplug_after_packets = c.unplug ? 5 : -1;
        fake.clear_packets();
        std::vector<double> status(8, 0);
        std::optional<LinkError> error;
        const auto start = std::chrono::steady_clock::now();
        // The exception is copied out of the thread because one that escapes a thread function
        // ends the whole program. The copy is read only after join(), so no lock is needed.
        std::thread update([&] {
            try {
                z->dfu(status);
            } catch (const LinkError& e) {
                error = e;
            }
        });
        update.join();
        log.take();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        ASSERT_TRUE(error) << "the update did not fail";
        EXPECT_EQ(error->kind, LinkFault::update_broken);
        EXPECT_EQ(error->values, std::vector<double>{static_cast<double>(c.expected)});
        EXPECT_EQ(error->what(), update_failure_text(c.expected));
        if (!c.unplug) {
            EXPECT_EQ(fake.packets().size(), 5u);  // the sixth met the text interpreter, once, and no more
        }
        // Restores the fake for the next round, which opens a new link on it.
        fake.replug();
        fake.leave_update_after = -1;
        fake.unplug_after_packets = -1;
    }
}

// First runs a complete update with both images, then hands the same link to the sampler to see
// how a failing update is reported through the cache and the event.
TEST_F(DfuTest, FpgaChunksAreEchoedAndUnansweredPacketsGiveUp) {
    write_npz(
        TEMPFILE_NAME,
        {{"mcu", NpyArray::from_bytes(std::string(256, 'm'))}, {"fpga", NpyArray::from_bytes(std::string(512, 'f'))}});
    auto z = open();
    std::vector<double> status(8, 0);
    fake.fpga_expected = 2;
    log.take();
    z->dfu(status);
    log.take();
    EXPECT_EQ(status[0], 5);
    EXPECT_EQ(fake.fpga_chunks(), (std::vector<std::string>{std::string(256, 'f'), std::string(256, 'f')}));

    // Through the sampler: a packet never acknowledged ends the update as failed.
    fake.naks = 1000;
    Sampler sampler(std::nullopt, "unused", "unused", 4);
    sampler.attach_views(fx.cache, fx.events, std::move(z));
    fx.events.dfu_event.set();
    log.take();
    // One pass picks up the event, runs the update and handles its error. The event is cleared
    // after a failure as well, so the next pass does not start the same update again.
    sampler.loop_pass();
    const std::string out = log.take();
    EXPECT_EQ(fx.cache.get(cell::UPDATE_STATUS), -2);
    EXPECT_FALSE(fx.events.dfu_event.is_set());
    EXPECT_NE(out.find("[ERROR] DFU failed! Firmware packet not acknowledged after 20 attempts"), std::string::npos);
}

// The instrument disappears while a command is waiting for its answer and comes back under another
// path. The waiting command fails, and the next write does the recovery.
TEST_F(ZentrelTest, ALinkThatVanishesMidCommandIsFoundAgain) {
    auto z = open();
    fake.vanish_on("S", 200);
    log.take();
    EXPECT_THROW(z->set_nmin(3278, 1e8, 40), LinkError);  // no answer
    // Copies the path, because the search overwrites the link's own one.
    const std::string old_path = z->_port;
    fake.clear_commands();
    z->set_trigger_level(0.1);  // the write fails: reopen, search, handshake, repeat
    const std::string out = log.take();
    EXPECT_NE(z->_port, old_path);
    EXPECT_EQ(z->_port, fake.path());
    EXPECT_NE(out.find("[SERIAL] Reconnect failed, searching..."), std::string::npos);
    EXPECT_NE(out.find("[SERIAL] Found device on " + fake.path()), std::string::npos);
    EXPECT_NE(out.find("[SERIAL] Success!"), std::string::npos);
    // The held settings go out again with the same texts, then the command.
    auto expected = kHandshake;
    expected.push_back("L35280");
    // Only the end of the record is compared, since self tests repeated during the search may come
    // before it. The handshake still carries the old level L33096; the interrupted command follows
    // with 0.1 V as L35280.
    EXPECT_EQ(tail(fake.commands(), fake.commands().size() - expected.size()), expected);
}

TEST_F(ZentrelTest, ACloseRequestEndsTheEndlessReconnect) {
    std::atomic<bool> closing{false};
    ZentrelOptions o = quick(system);
    o.should_abort = [&] { return closing.load(); };
    log.take();
    Zentrel z(fake.path(), fx.cache, 4, o);
    // Armed after the constructor because the handshake itself sends an L command and would
    // trigger the loss too early.
    fake.vanish_on("L", -1);  // gone for good
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        closing = true;
    });
    const auto start = std::chrono::steady_clock::now();
    // The loss may first show up as a missing answer, which is a LinkError; only the second write
    // then enters the reconnect loop. In either case the close request has to be what ends it.
    EXPECT_THROW(
        {
            try {
                z.set_trigger_level(0.2);
            } catch (const LinkError&) {
                z.set_trigger_level(0.2);  // the next write meets the missing port
            }
        },
        CloseRequested);
    // Joined before the timing check because destroying a thread that is still joinable ends the
    // program.
    closer.join();
    log.take();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// Runs real sweeps from the link to the statistics in the cache, then calls the sampler for single
// points to check two special cases: a missing trigger and a refused delay.
TEST_F(ZentrelTest, SamplerSweepsTheFakeSignalIntoTheCache) {
    Sampler sampler(std::string("fake"), "unused", "unused", 4);
    sampler.idle_pause = std::chrono::duration<double>(0);
    const SampleCache& cache = fx.cache;
    for (int c = 0; c < 4; ++c) {
        cache.set(cell::enabled(c), 1);
        cache.set(cell::acq_low(c), -0.5);
        cache.set(cell::acq_high(c), 0.5);
    }
    const int T = 27;
    cache.set(cell::T, T);
    for (int t = 0; t < T; ++t) cache.set(cell::time(t), 11.5 + 0.5 * t);  // 11.5 .. 24.5 ns
    cache.set(cell::EARLIEST_DELAY, 11);
    cache.set(cell::RUN, 1);
    log.take();
    auto link = std::make_unique<Zentrel>(fake.path(), cache, 4, quick(system));
    // Keeps a plain pointer because ownership moves to the sampler, and the test still needs to
    // reach the link's predicted delay later.
    Zentrel* z = link.get();
    sampler.attach_views(cache, fx.events, std::move(link));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (cache.get(cell::SWEEP_COUNT) < 2 && std::chrono::steady_clock::now() < end) sampler.loop_pass();
    log.take();
    ASSERT_GE(cache.get(cell::SWEEP_COUNT), 2);
    for (int c = 0; c < 4; ++c) {
        for (int t = 0; t < T; ++t) {
            ASSERT_GT(cache.n(c, t), 0) << c << " " << t;
            EXPECT_NEAR(cache.stat(c, t, stat::TRACE), FakeInstrument::centre(c, cache.time(t)), 0.004)
                << c << " " << t;
            // Interquartile range over 2.30068; coarse query spacing widens it a little.
            EXPECT_NEAR(cache.stat(c, t, stat::NOISE), 2 * 0.6745 * FakeInstrument::kSigma / 2.30068, 0.006);
        }
    }
    EXPECT_EQ(cache.get(cell::TRIGGERING), 1);

    // No trigger: the point shows the free-running distribution (centred on 0).
    fake.no_trigger = true;
    // Places the sampler on a point of the test's choice; one call then handles that point and
    // moves the index to 6, even without a trigger.
    cache.set(cell::SWEEP_INDEX, 5);
    log.take();
    sampler._collect_sample();
    log.take();
    fake.no_trigger = false;
    EXPECT_EQ(cache.get(cell::TRIGGERING), 0);
    EXPECT_EQ(cache.sweep_index(), 6);
    EXPECT_NEAR(cache.stat(0, 5, stat::TRACE), 0.0, 0.01);

    // A refused short delay skips the point instead of retrying it.
    fake.underflow_below = 12;
    z->_pred_t.reset();  // the next point sends its own delay command
    cache.set(cell::SWEEP_INDEX, 0);
    // The earlier sweeps left a count here. Setting it to zero first makes the final check show
    // that the skipped point stored nothing.
    cache.publish_n(0, 0, 0);
    log.take();
    sampler._collect_sample();
    log.take();
    EXPECT_EQ(cache.sweep_index(), 1);
    EXPECT_EQ(cache.n(0, 0), 0);
}

}  // namespace
}  // namespace zn::backend

namespace zn::backend {
namespace {

// Uses the real serial system. The first handle stays open until the end of the test, which is
// what makes the second attempt fail, and the message has to name the port.
TEST(SerialPort, APortInUseIsSaidToBeInUse) {
    FakeInstrument fake(4, 14);
    const auto first = qt_serial_system().open(fake.path(), BAUD_RATE, std::chrono::milliseconds(100));
    try {
        qt_serial_system().open(fake.path(), BAUD_RATE, std::chrono::milliseconds(100));
        ADD_FAILURE() << "opened twice";
    } catch (const SerialError& e) {
        EXPECT_EQ(std::string(e.what()), "port " + fake.path() + " is in use by another program");
    }
}

}  // namespace
}  // namespace zn::backend
