// IEEE 488.2 common commands and the SCPI system subsystem: identity, the
// status registers, the error queue, the settings document as a block, and
// the default set-up.

#include "app/remote/scpi_interpreter.h"
#include "app/remote/setup_transfer.h"
#include "app/session.h"

#include <algorithm>

namespace zn::app {

namespace {

using scpi::Error;

std::string identity(const Session& s) {
    // With no API the answer falls back to four channels. The serial number and firmware revision
    // also need the API's cache, and read 0 without it, so *IDN? can be answered with nothing
    // connected.
    const int channels = s.api ? s.api->CHANNELS : 4;
    const long long serial = s.api && s.api->cache ? s.api->serial_number() : 0;
    const long long firmware = s.api && s.api->cache ? s.api->firmware_revision() : 0;
    return std::string("Zentrel,") + (channels == 8 ? "7810" : "7410") + "," + std::to_string(serial) + ",FW" +
        std::to_string(firmware) + " SW" + Session::VERSION;
}

// Bits of the status byte: the error queue is not empty (2), the standard
// event summary (5), the request summary (6).
int status_byte(const ClientState& c) {
    // Built afresh from the queue and registers at each call, with nothing stored. Example: one
    // queued error sets bit 2 (4); if sre also has 4 enabled, bit 6 is added and the result is 68.
    int stb = 0;
    if (!c.errors.empty()) stb |= 1 << 2;
    if (c.esr & c.ese) stb |= 1 << 5;
    // Bit 6 is left out of the test because it is the summary being worked out and must not count
    // as its own cause.
    if (stb & c.sre & ~(1 << 6)) stb |= 1 << 6;
    return stb;
}

// A register mask: 0..255.
std::optional<int> mask(Request& r, const char* what) {
    // Checks the parameter count as well, so the setters that use it need no params() call of
    // their own. An empty result means that the register must stay as it was.
    if (!r.params(1, 1)) return std::nullopt;
    const std::optional<double> v = r.number(0, "", {0, 255, 0}, what);
    if (!v) return std::nullopt;
    return static_cast<int>(std::lround(*v));
}

// Builds the wait shared by *OPC? and *WAI, which differ only in whether a response follows. The
// closure holds the session by reference, so the session must outlive any client's pending wait.
PendingWait sweeps_wait(Session& s, std::optional<std::string> response) {
    PendingWait w;
    w.response = std::move(response);
    w.status = [&s] {
        // Each time the wait is asked, the counted run is stepped, so asking also moves it on. Any
        // status other than running or stopped counts as done, which ends the wait.
        switch (s.counted.step()) {
            case CountedStatus::running:
                return PendingWait::Status::waiting;
            case CountedStatus::stopped:
                return PendingWait::Status::interrupted;
            default:
                return PendingWait::Status::done;
        }
    };
    w.interrupted_why = "the acquisition stopped before the requested sweeps were complete";
    return w;
}

void add_status(ScpiInterpreter& in) {
    in.add("*CLS",
           [](Request& r) {
               if (!r.params(0, 0)) return;
               r.client.errors.clear();
               r.client.esr = 0;
               // Disarming *OPC here keeps an earlier *OPC from setting its completion bit after
               // the registers were cleared. The enable masks ese and sre are left as they are.
               r.client.opc_armed = false;
           },
           {});
    in.add(
        "*ESE",
        [](Request& r) {
            if (const auto m = mask(r, "the event status enable mask")) r.client.ese = *m;
        },
        [](Request& r) { r.respond(std::to_string(r.client.ese)); });
    // Reading clears: exchange() returns the old register and leaves 0, so a second *ESR? with no
    // event in between answers 0.
    in.add("*ESR", {}, [](Request& r) { r.respond(std::to_string(std::exchange(r.client.esr, 0))); });
    in.add(
        "*SRE",
        [](Request& r) {
            // Bit 6 cannot be enabled and is dropped before storing: *SRE 255 keeps 191, which is
            // also what *SRE? then answers.
            if (const auto m = mask(r, "the service request enable mask")) r.client.sre = *m & ~(1 << 6);
        },
        [](Request& r) { r.respond(std::to_string(r.client.sre)); });
    in.add("*STB", {}, [](Request& r) { r.respond(std::to_string(status_byte(r.client))); });
    in.add(
        "*OPC",
        [](Request& r) {
            // Only arms the flag, so the message goes on at once; the query form below leaves a
            // wait that holds the message instead.
            if (r.params(0, 0)) r.client.opc_armed = true;
        },
        [](Request& r) {
            if (r.params(0, 0)) r.client.wait = sweeps_wait(r.s, "1");
        });
    in.add("*WAI",
           [](Request& r) {
               if (r.params(0, 0)) r.client.wait = sweeps_wait(r.s, std::nullopt);
           },
           {});
}

void add_system(ScpiInterpreter& in) {
    in.add("*IDN", {}, [](Request& r) {
        if (r.params(0, 0)) r.respond(identity(r.s));
    });
    in.add("*TST", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        // 0 means passed. That takes an API, its cache and a sampler that has neither ended nor
        // stalled; anything else answers 1.
        const bool alive = r.s.api && r.s.api->cache && r.s.api->health() != backend::SamplerHealth::ended &&
            r.s.api->health() != backend::SamplerHealth::stalled;
        r.respond(alive ? "0" : "1");
    });
    in.add("*RST",
           [](Request& r) {
               if (r.params(0, 0)) reset_setup(r.s);
           },
           {});
    in.add("SYSTem:ERRor[:NEXT]", {}, [](Request& r) {
        // Takes the entry out of the queue, so repeated queries walk through the errors.
        // SYSTem:ERRor:COUNt only reads the size.
        if (r.params(0, 0)) r.respond(r.client.errors.pop());
    });
    in.add("SYSTem:ERRor:COUNt", {}, [](Request& r) {
        if (r.params(0, 0)) r.respond(std::to_string(r.client.errors.size()));
    });
    in.add("SYSTem:VERSion", {}, [](Request& r) {
        if (r.params(0, 0)) r.respond("1999.0");
    });
    in.add(
        "SYSTem:SETup",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            const std::string* text = r.text(0);
            if (!text) return;
            // Here an empty optional is the success case; a value is the reason for refusal and
            // goes into the error queue.
            if (const std::optional<std::string> why = load_setup_text(r.s, *text)) r.fail(Error::execution, *why);
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(scpi::block(setup_text(r.s)));
        });
}

}  // namespace

void add_common_commands(ScpiInterpreter& in) {
    add_status(in);
    add_system(in);
}

}  // namespace zn::app
