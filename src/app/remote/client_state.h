#pragma once
// What the server keeps for one remote client: its error queue and status
// registers, its waveform choices, and the program message it is running
// (which waits, whole, while an earlier command has not taken effect).

#include "core/scpi_errors.h"
#include "core/scpi_parser.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zn::app {

// Where :WAVeform:DATA? reads: an instrument channel (0..7), a math or
// reference channel by its index (8 and up).
struct WaveformChoice {
    int source = 0;
    bool binary = false;  // REAL: float64
    bool little_endian = true;
    // The spectrum's window and unit (rows of the core's tables): a
    // client's own, so a script leaves the FFT window's choices alone.
    std::size_t fft_window = 0;
    std::size_t fft_unit = 0;
};

// A wait a command left behind (*OPC?, *WAI): asked again until it is over.
struct PendingWait {
    enum class Status { waiting, done, interrupted };
    std::function<Status()> status;
    std::optional<std::string> response;  // what the query answers once it is over
    std::string interrupted_why;
};

struct ClientState {
    scpi::ErrorQueue errors;
    int esr = 0, ese = 0, sre = 0;
    // *OPC: the operation-complete bit is due once the commands before it are done.
    bool opc_armed = false;
    WaveformChoice waveform;

    // The message under way: its text (the parser reads it in place), its
    // parser, the responses so far and the wait that holds it.
    std::unique_ptr<std::string> text;
    std::optional<scpi::MessageParser> parser;
    std::vector<std::string> responses;
    std::optional<PendingWait> wait;

    void error(scpi::Error e, const std::string& detail = {}) {
        errors.push(e, detail);
        esr |= scpi::event_bit(e);
    }
    // Whether a message is still under way.
    bool busy() const { return parser.has_value(); }
};

}  // namespace zn::app
