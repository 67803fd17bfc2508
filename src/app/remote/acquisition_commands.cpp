// Run and stop, counted runs, and what the acquisition is doing.

#include "app/remote/scpi_interpreter.h"
#include "app/session.h"

#include <cmath>

namespace zn::app {

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when AcqState gains a state. At run time such a value drops out of the switch and answers WAIT.
const char* state_word(AcqState state) {
    switch (state) {
        case AcqState::stop:
            return "STOP";
        case AcqState::trigd:
            return "TRIGD";
        case AcqState::wait:
            return "WAIT";
        case AcqState::idle:
            return "IDLE";
        case AcqState::no_answer:
            return "NOANSWER";
        case AcqState::link_lost:
            return "LINKLOST";
        case AcqState::stalled:
            return "STALLED";
        case AcqState::ended:
            return "ENDED";
    }
    return "WAIT";
}

// The largest counted run: a day of the fastest sweeps is far below it.
constexpr double MAX_COUNT = 1e6;

// Shared by SINGle and ACQuire:COUNt, so both refuse in the same way once the sampler has ended.
// The refusal returns before the counted run is touched.
void start_counted(Request& r, int sweeps) {
    if (r.s.acquisition.state().state == AcqState::ended) {
        r.fail(scpi::Error::execution, "the sampler has ended: nothing can be acquired");
        return;
    }
    r.s.counted.start(sweeps);
}

// Called just before a query reads the acquisition's state or rate. With no API attached nothing
// is polled and the query answers from the state already held.
void polled(Request& r) {
    if (r.s.api) r.s.acquisition.poll(*r.s.api);
}

}  // namespace

void add_acquisition_commands(ScpiInterpreter& in) {
    in.add("RUN",
           [](Request& r) {
               if (!r.params(0, 0)) return;
               // The counted run is dropped before running is switched on, so free running does
               // not begin with an earlier sweep target still set.
               r.s.counted.clear();
               r.s.acquisition.set_running(true);
           },
           {});
    in.add("STOP",
           [](Request& r) {
               if (!r.params(0, 0)) return;
               r.s.acquisition.set_running(false);
               // Steps the counted run with running already off. A pending *OPC? or *WAI asks the
               // same step() for its status.
               r.s.counted.step();
           },
           {});
    in.add("SINGle",
           [](Request& r) {
               if (r.params(0, 0)) start_counted(r, 1);
           },
           {});
    in.add(
        "ACQuire:COUNt",
        [](Request& r) {
            if (!r.params(1, 1)) return;
            const std::optional<double> n = r.number(0, "", {1, MAX_COUNT, 1}, "the sweep count");
            if (!n) return;
            // A count such as 2.5 passes the range check, so it is refused here rather than cut to
            // 2. The cast below is then exact, and MAX_COUNT fits in an int.
            if (*n != std::floor(*n)) {
                r.fail(scpi::Error::out_of_range, "the sweep count is a whole number");
                return;
            }
            start_counted(r, static_cast<int>(*n));
        },
        [](Request& r) {
            if (r.params(0, 0)) r.respond(std::to_string(r.s.counted.requested()));
        });
    in.add("ACQuire:STATe", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        polled(r);
        r.respond(state_word(r.s.acquisition.state().state));
    });
    in.add("ACQuire:SWEeps", {}, [](Request& r) {
        if (r.params(0, 0)) r.respond(scpi::number_text(r.s.sweeps()));
    });
    in.add("ACQuire:RATE", {}, [](Request& r) {
        if (!r.params(0, 0)) return;
        polled(r);
        // The model's rate is scaled by a million for the answer: 0.5 is reported as 500000.
        r.respond(scpi::number_text(r.s.acquisition.state().rate * 1e6));
    });
}

}  // namespace zn::app
