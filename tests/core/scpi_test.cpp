/*
 * Follows a remote-control message through its stages: bytes are framed into messages, a message
 * is parsed into commands, headers are looked up in a command tree, parameters are read as values,
 * and errors are queued for reading back. Each stage is tested directly with text input, except
 * that the tree test gets its commands from the parser. Small helpers above the tests drain the
 * framer and the parser and turn a command path into comparable text. Error codes are compared
 * exactly, while detail texts are mostly just printed on failure.
 */
#include "core/scpi_errors.h"
#include "core/scpi_input.h"
#include "core/scpi_parser.h"
#include "core/scpi_tree.h"
#include "core/scpi_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zn::scpi {
namespace {

// Drains the framer after each piece, as a reader of a live connection would. An unfinished
// message must therefore survive inside the framer from one feed to the next.
std::vector<InputMessage> frame(const std::vector<std::string>& pieces) {
    InputFramer f;
    std::vector<InputMessage> out;
    for (const std::string& p : pieces) {
        f.feed(p);
        while (f.has_message()) out.push_back(f.next());
    }
    return out;
}

TEST(ScpiInput, MessagesEndAtNewlinesOutsideStringsAndBlocks) {
    struct Case {
        std::vector<std::string> pieces;
        std::vector<std::string> messages;
    };
    // In "#15a\nb\nc" the 1 says that one length digit follows and the 5 counts the bytes, so both
    // newlines inside are data. "#H1F" is not a block and "#0" gives no length, so these end at
    // the newline. A newline within quotes also ends the message, which splits that case in two. A
    // carriage return before the newline is dropped.
    const Case cases[] = {
        {{"*IDN?\n*CLS\n"}, {"*IDN?", "*CLS"}},
        {{"*ID", "N?", "\r\n"}, {"*IDN?"}},
        {{"SYST:SET #15a\nb\nc\n"}, {"SYST:SET #15a\nb\nc"}},
        // The block's length arrives piece by piece.
        {{"SYST:SET #1", "3", "x\n", "y\n"}, {"SYST:SET #13x\ny"}},
        {{"MATH1:DEF \"a\nb\"\n"}, {"MATH1:DEF \"a", "b\""}},
        {{"X #H1F\n"}, {"X #H1F"}},
        {{"X #0ab\n"}, {"X #0ab"}},
        {{"\n\n"}, {"", ""}},
        {{"partial"}, {}},
    };
    for (const Case& c : cases) {
        const auto got = frame(c.pieces);
        ASSERT_EQ(got.size(), c.messages.size()) << c.pieces.front();
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].text, c.messages[k]) << c.pieces.front();
            EXPECT_FALSE(got[k].too_long);
        }
    }
}

TEST(ScpiInput, AMessageBeyondItsLimitIsDroppedWholeAndTheNextOneStillArrives) {
    InputFramer f;
    const std::string chunk(64 << 10, 'A');
    // The loop stops once the total has passed MAX_TEXT, by at most one chunk and without any
    // newline.
    for (std::size_t sent = 0; sent <= InputFramer::MAX_TEXT; sent += chunk.size()) f.feed(chunk);
    EXPECT_FALSE(f.has_message());
    EXPECT_LE(f.pending(), InputFramer::MAX_TEXT) << "the dropped text is not held";
    f.feed("\n*IDN?\n");
    ASSERT_TRUE(f.has_message());
    // The dropped message still takes its place in the queue, as an entry marked too_long, so its
    // sender can be told and the order is kept.
    EXPECT_TRUE(f.next().too_long);
    ASSERT_TRUE(f.has_message());
    EXPECT_EQ(f.next().text, "*IDN?");

    // A block declared beyond 16 MiB: its bytes are skipped, not kept, and
    // a newline inside them does not end the message.
    InputFramer g;
    // The first 9 announces nine length digits, so the block claims 999,999,999 bytes. The 20 MiB
    // of newlines fed below stay well inside it.
    g.feed("SYST:SET #9999999999");
    const std::string bytes(1 << 20, '\n');
    for (int k = 0; k < 20; ++k) g.feed(bytes);
    EXPECT_FALSE(g.has_message());
    EXPECT_EQ(g.pending(), 0u);
}

// Collects commands until next() yields none, which happens both at the end of the message and at
// an error. Callers tell the two apart by error; commands parsed before a failure are still
// returned.
std::vector<Command> parse_all(const std::string& text, ParseError& error) {
    MessageParser p(text);
    std::vector<Command> out;
    while (auto c = p.next(error)) out.push_back(*c);
    return out;
}

// Writes a path as one string, with "#" before a numeric suffix: CHAN1:SCAL? becomes
// "CHAN#1:SCAL?".
std::string path_of(const Command& c) {
    std::string out = c.common ? "*" : "";
    for (const Mnemonic& m : c.path) {
        // Comparing addresses finds the first element even when names repeat; this works because m
        // is a reference into the path.
        if (&m != &c.path.front()) out += ":";
        out += m.name;
        if (m.suffix) out += "#" + std::to_string(*m.suffix);
    }
    return out + (c.query ? "?" : "");
}

TEST(ScpiParser, OnlyASemicolonContinuesTheBranchAndAColonReturnsToTheRoot) {
    struct Case {
        const char* message;
        std::vector<std::string> paths;
    };
    // After "CHAN1:SCAL 0.1" the bare OFFS is still under CHAN1, while a leading colon starts
    // again at the root. A common command such as *OPC? leaves the branch untouched, so MODE after
    // it still belongs to CHAN2. An empty part after the last semicolon yields no command.
    const Case cases[] = {
        {"CHAN1:SCAL 0.1;OFFS 0", {"CHAN#1:SCAL", "CHAN#1:OFFS"}},
        {"CHAN1:SCAL?;:TIM:SCAL?", {"CHAN#1:SCAL?", "TIM:SCAL?"}},
        {":CHAN2:DISP ON;*OPC?;MODE VECT", {"CHAN#2:DISP", "*OPC?", "CHAN#2:MODE"}},
        {"SYST:ERR:NEXT?", {"SYST:ERR:NEXT?"}},
        {"  *IDN? ;  ", {"*IDN?"}},
        {"", {}},
        {"MEAS:ADD \"Rise Time (20-80%)\",CHAN1", {"MEAS:ADD"}},
    };
    for (const Case& c : cases) {
        ParseError error;
        const auto commands = parse_all(c.message, error);
        EXPECT_EQ(error.error, Error::none) << c.message << ": " << error.detail;
        std::vector<std::string> paths;
        for (const Command& k : commands) paths.push_back(path_of(k));
        EXPECT_EQ(paths, c.paths) << c.message;
    }
}

TEST(ScpiParser, ParametersKeepTheirKind) {
    ParseError error;
    // Separators count only outside strings, blocks and parentheses: "#15" takes the five bytes
    // "a;b,c", and the comma in "(AC, Periodic)" splits nothing. The "#0" block runs to the end of
    // the message, so ";x" is data and there is just one command. A doubled quote inside a string
    // stands for one.
    const auto c = parse_all("X 200 mV, \"a \"\"b\"\"\",'c',#15a;b,c, RMS (AC, Periodic) ,#0tail;x", error);
    ASSERT_EQ(error.error, Error::none) << error.detail;
    ASSERT_EQ(c.size(), 1u);
    const std::vector<Param>& p = c[0].params;
    ASSERT_EQ(p.size(), 6u);
    const std::pair<ParamKind, std::string> expected[] = {
        {ParamKind::text, "200 mV"}, {ParamKind::string, "a \"b\""},          {ParamKind::string, "c"},
        {ParamKind::block, "a;b,c"}, {ParamKind::text, "RMS (AC, Periodic)"}, {ParamKind::block, "tail;x"},
    };
    for (std::size_t k = 0; k < p.size(); ++k) {
        EXPECT_EQ(p[k].kind, expected[k].first) << k;
        EXPECT_EQ(p[k].value, expected[k].second) << k;
    }
}

TEST(ScpiParser, MalformedMessagesSayWhichErrorAndStop) {
    struct Case {
        const char* message;
        Error error;
        std::size_t commands_before;
    };
    // Both block cases fail on their length: "#15ab" promises five bytes but has two, and "#2x1"
    // has a letter where a length digit belongs. In the first case *IDN? comes before the error
    // and is still delivered.
    const Case cases[] = {
        {"*IDN?;1X", Error::command, 1},
        {"CHAN1:SCAL 1 2", Error::none, 1},  // one parameter "1 2": the handler refuses it
        {"CHAN1:SCAL 1,", Error::missing_parameter, 0},
        {"CHAN1:SCAL 1,,2", Error::missing_parameter, 0},
        {"MATH1:DEF \"open", Error::string_data, 0},
        {"SYST:SET #15ab", Error::block_data, 0},
        {"SYST:SET #2x1", Error::block_data, 0},
        {"CHAN1:SCAL? extra\"", Error::string_data, 0},
        {"*IDN?x", Error::header_separator, 0},
        {"CHAN1:SCAL?%", Error::header_separator, 0},
        {"\x01\x02", Error::invalid_character, 0},
        {"CHAN1::SCAL", Error::command, 0},
    };
    for (const Case& c : cases) {
        ParseError error;
        const auto commands = parse_all(c.message, error);
        EXPECT_EQ(error.error, c.error) << c.message << ": " << error.detail;
        EXPECT_EQ(commands.size(), c.commands_before) << c.message;
    }
}

TEST(ScpiValues, NumbersTakeMultipliersAndUnitsInAnyCase) {
    struct Case {
        const char* text;
        const char* unit;
        double value;
        // The default lets rows that should succeed leave the error out.
        Error error = Error::none;
    };
    // A suffix is read together with the expected unit: M is milli in "200 MV" but mega in "10
    // MHz". A unit of another kind, such as seconds for volts, is an invalid suffix, and a number
    // too large for a double is out of range.
    const Case cases[] = {
        {"100PS", "S", 100e-12},
        {"1.5e-9", "S", 1.5e-9},
        {"200 mV", "V", 0.2},
        {"200 MV", "V", 0.2},  // SCPI: M is milli, MA mega
        {"2 MAV", "V", 2e6},
        {"10 MHz", "HZ", 1e7},
        {"3 us", "S", 3e-6},
        {"3 \xC2\xB5s", "S", 3e-6},
        {"-4.5E+2", "", -450},
        {"+.5", "", 0.5},
        {"1 E -3", "", 1e-3},
        {"7k", "", 7000},
        {"2 s", "V", 0, Error::invalid_suffix},
        {"2 volts", "V", 0, Error::invalid_suffix},
        {"abc", "V", 0, Error::numeric_data},
        {".", "", 0, Error::numeric_data},
        {"1e999", "", 0, Error::out_of_range},
    };
    for (const Case& c : cases) {
        const Number n = read_number(c.text, c.unit);
        EXPECT_EQ(n.error, c.error) << c.text << ": " << n.detail;
        if (c.error == Error::none) {
            EXPECT_DOUBLE_EQ(n.value, c.value) << c.text;
        }
    }
    // These words name a limit or default that depends on the setting, so they come back as a
    // marker for the caller to resolve, not as a value.
    EXPECT_EQ(read_number("max", "V").special, Special::maximum);
    EXPECT_EQ(read_number("MINimum", "V").special, Special::minimum);
    EXPECT_EQ(read_number("DEF", "V").special, Special::fallback);
    EXPECT_TRUE(std::isnan(read_number("NAN", "").value));
    EXPECT_EQ(read_number("NINF", "").value, -HUGE_VAL);
}

TEST(ScpiValues, KeywordsBooleansAndResponseForms) {
    // The capitals of the pattern are the short form. Only the short or the full word matches, in
    // any case; "CHANN" lies between the two and is refused.
    EXPECT_TRUE(keyword_matches("CHANnel", "chan"));
    EXPECT_TRUE(keyword_matches("CHANnel", "CHANNEL"));
    EXPECT_FALSE(keyword_matches("CHANnel", "CHANN"));
    EXPECT_FALSE(keyword_matches("CHANnel", "CH"));
    EXPECT_EQ(read_bool("on"), true);
    EXPECT_EQ(read_bool("0"), false);
    EXPECT_EQ(read_bool("0.6"), true);
    EXPECT_EQ(read_bool("maybe"), std::nullopt);
    // The header gives the number of length digits, then the length: 3 bytes make "#13", and 1234
    // bytes need four digits and make "#41234".
    EXPECT_EQ(block("abc"), "#13abc");
    EXPECT_EQ(block(std::string(1234, 'x')).substr(0, 6), "#41234");
    EXPECT_EQ(quoted("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(number_text(NAN), "nan");

    std::string le, be;
    const double v[] = {1.0, -2.5};
    append_float64(le, v, true);
    append_float64(be, v, false);
    ASSERT_EQ(le.size(), 16u);
    EXPECT_EQ(static_cast<unsigned char>(le[7]), 0x3F);  // 1.0 = 3FF0 0000 0000 0000
    EXPECT_EQ(static_cast<unsigned char>(be[0]), 0x3F);
    // Read backwards, the last eight little-endian bytes must equal the last eight big-endian
    // ones: both are -2.5, so the values keep their order and only the bytes within each are
    // swapped.
    EXPECT_EQ(std::string(le.rbegin(), le.rbegin() + 8), be.substr(8, 8));
}

TEST(ScpiTree, HeadersFindTheirCommandInShortOrLongFormWithTheirSuffixes) {
    CommandTree t;
    // The two numbers are the ids for the command form and the query form; NONE marks a form that
    // does not exist. "#" allows a numeric suffix and brackets mark a part that may be left out.
    t.add("CHANnel#:SCALe", 1, 2);
    t.add("SYSTem:ERRor[:NEXT]", CommandTree::NONE, 3);
    t.add("*IDN", CommandTree::NONE, 4);
    t.add("RUN", 5, CommandTree::NONE);
    struct Case {
        const char* message;
        Error error;
        int id;
        std::vector<long> suffixes;
    };
    // A suffix left out counts as 1, as "channel:scale?" shows. A number on a part without "#", as
    // in SYST2, is a suffix error, whereas a path that stops early or lacks the form asked for is
    // an undefined header.
    const Case cases[] = {
        {"CHAN3:SCAL 1", Error::none, 1, {3}},
        {"channel:scale?", Error::none, 2, {1}},
        {"SYST:ERR?", Error::none, 3, {}},
        {"SYSTEM:ERROR:NEXT?", Error::none, 3, {}},
        {"*idn?", Error::none, 4, {}},
        {"RUN", Error::none, 5, {}},
        {"RUN?", Error::undefined_header, CommandTree::NONE, {}},
        {"SYST:ERR", Error::undefined_header, CommandTree::NONE, {}},
        {"CHAN1:SCA?", Error::undefined_header, CommandTree::NONE, {}},
        {"SYST2:ERR?", Error::header_suffix, CommandTree::NONE, {}},
        {"CHAN1", Error::undefined_header, CommandTree::NONE, {1}},
        {"*RST", Error::undefined_header, CommandTree::NONE, {}},
    };
    for (const Case& c : cases) {
        ParseError error;
        const auto commands = parse_all(c.message, error);
        ASSERT_EQ(commands.size(), 1u) << c.message;
        const CommandTree::Match m = t.find(commands[0]);
        EXPECT_EQ(m.error, c.error) << c.message << ": " << m.detail;
        EXPECT_EQ(m.id, c.id) << c.message;
        // Suffixes are compared only for headers that were found.
        if (c.error == Error::none) {
            EXPECT_EQ(m.suffixes, c.suffixes) << c.message;
        }
    }
}

TEST(ScpiErrors, TheQueueKeepsTheOldestAndEndsInAnOverflowEntry) {
    ErrorQueue q;
    // Popping an empty queue is allowed and reports code 0.
    EXPECT_EQ(q.pop(), "0,\"No error\"");
    q.push(Error::out_of_range, "the scale is 1 mV to 10 kV");
    EXPECT_EQ(q.pop(), "-222,\"Data out of range; the scale is 1 mV to 10 kV\"");
    q.push(Error::undefined_header, "\"FOO\" is not a command");
    EXPECT_EQ(q.pop(), "-113,\"Undefined header; \"\"FOO\"\" is not a command\"");
    // More errors than the queue holds: the oldest stay, and the last place goes to the overflow
    // entry.
    for (int k = 0; k < 100; ++k) q.push(Error::syntax, std::to_string(k));
    EXPECT_EQ(q.size(), ErrorQueue::CAPACITY);
    EXPECT_EQ(q.pop(), "-102,\"Syntax error; 0\"");
    // One entry is already popped, so this removes CAPACITY - 2 more and leaves just the last.
    for (std::size_t k = 1; k + 1 < ErrorQueue::CAPACITY; ++k) q.pop();
    EXPECT_EQ(q.pop(), "-350,\"Queue overflow\"");
    EXPECT_TRUE(q.empty());
    // The bits are those of the IEEE 488.2 event status register: 5 for command errors, 4 for
    // execution errors, 3 for device errors and 2 for query errors.
    EXPECT_EQ(event_bit(Error::syntax), 1 << 5);
    EXPECT_EQ(event_bit(Error::out_of_range), 1 << 4);
    EXPECT_EQ(event_bit(Error::queue_overflow), 1 << 3);
    EXPECT_EQ(event_bit(Error::query_interrupted), 1 << 2);
}

}  // namespace
}  // namespace zn::scpi
