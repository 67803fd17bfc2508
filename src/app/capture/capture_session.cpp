/*
 * Carries one capture from opening the instrument to an exit code, on an event loop of its own.
 * run() posts _start(), which opens and configures the session; _poll() then compares the sweep
 * counter with _target and passes completed sweeps to _sweep_completed(), which writes the files.
 * Each ending, good or bad, goes through _finish(), which keeps the first code it gets, stops the
 * timers and leaves the loop. Steps that return false have already called it, so their callers
 * simply return.
 */
#include "app/capture/capture_session.h"

#include "app/capture/signal_watch.h"
#include "app/counted_run.h"

#include "app/device_scanner.h"
#include "app/export_job.h"
#include "app/math_source.h"
#include "app/measurement_table.h"
#include "app/session.h"
#include "app/settings_check.h"
#include "app/settings_document.h"
#include "backend/zentrel.h"
#include "core/atomic_file.h"
#include "core/numeric.h"

#include <QEventLoop>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <ostream>
#include <sstream>

namespace zn::app {

namespace {

// The document of a settings file, read as JSON. Throws OptionError.
json read_settings(const std::filesystem::path& path, const std::string& name) {
    try {
        return read_settings_file(path, name);
    } catch (const std::runtime_error& e) {
        // Rethrown as an OptionError so that the message names the option, like the refusals of
        // the command line.
        throw OptionError(std::string("--settings: ") + e.what());
    }
}

void check_document(const json& document, const std::string& name) {
    try {
        check_settings(document);
    } catch (const std::exception& e) {
        throw OptionError("--settings: " + name + " is not a usable settings document: " + e.what());
    }
}

}  // namespace

// Only connects the timers. None of them runs before run(), and the timeout runs only when one was
// asked for, which is what allows its handler to dereference timeout_s.
CaptureSession::CaptureSession(CaptureOptions options, std::filesystem::path working_dir,
                               std::function<void(const std::string&)> written, std::ostream& progress)
    : _opt(std::move(options)), _dir(std::move(working_dir)), _written_file(std::move(written)), _progress(progress) {
    connect(&_poll_timer, &QTimer::timeout, this, [this] { _poll(); });
    connect(&_progress_timer, &QTimer::timeout, this, [this] { _report_progress(); });
    _timeout_timer.setSingleShot(true);
    connect(&_timeout_timer, &QTimer::timeout, this, [this] {
        std::ostringstream what;
        what << "timed out after " << shortest_text(*_opt.timeout_s) << " s (" << _state_text() << ")";
        _finish(ExitCode::timed_out, what.str());
    });
}

int CaptureSession::run() {
    QEventLoop loop;
    _loop = &loop;
    _clock.start();
    // Seconds become milliseconds, 1.5 to 1500. The cap of 2e9 keeps the value within an int,
    // whose largest value is 2147483647; converting a larger double would be undefined. It amounts
    // to about 23 days.
    if (_opt.timeout_s) _timeout_timer.start(static_cast<int>(std::min(*_opt.timeout_s * 1000, 2e9)));
    // Posted rather than called, so that _start() runs inside the loop and a _finish() in it can
    // end that loop; exit() on a loop not yet running would be lost.
    QTimer::singleShot(0, this, [this] {
        if (!_start()) return;
        _poll_timer.start(20);
        if (!_opt.quiet) _progress_timer.start(1000);
    });
    // An interrupt() before run() has already set _done and _code, and no later call would end the
    // loop, so it is not entered.
    if (!_done) loop.exec();
    _loop = nullptr;
    return _code;
}

// Gives the shell's usual numbers: SIGINT, 2, becomes 130 and SIGTERM, 15, becomes 143.
void CaptureSession::interrupt(int signo) { _finish(128 + signo, SignalWatch::interrupted_text(signo)); }

// Goes from what can be refused cheaply to what needs the open instrument. The polling timers
// start only when it returns true.
bool CaptureSession::_start() {
    // The document is read and checked whole before anything is opened.
    json document;
    if (_opt.settings) {
        try {
            // Relative names are taken from the working directory; joining an absolute path to it
            // yields that path unchanged.
            document = read_settings(_dir / *_opt.settings, _opt.settings->string());
            check_document(document, _opt.settings->string());
        } catch (const std::exception& e) {
            _finish(ExitCode::bad_option, e.what());
            return false;
        }
    }
    if (_opt.port) {
        std::string identity;
        try {
            // The port is asked for its identity before the sampler is started on it, so that
            // another device is refused by name, and because the number of channels is taken from
            // the answer.
            identity = backend::probe_identity(backend::qt_serial_system(), *_opt.port);
        } catch (const std::exception& e) {
            _finish(ExitCode::no_instrument, "no instrument on " + *_opt.port + ": " + e.what());
            return false;
        }
        if (!names_zentrel(identity)) {
            _finish(ExitCode::no_instrument,
                    "no Zentrel instrument answers on " + *_opt.port +
                        (identity.empty() ? "" : " (it says \"" + identity + "\")"));
            return false;
        }
        _channels = channel_count(identity);
    }
    // Remembered now, because the empty list is filled with all channels below and the two cases
    // would then look alike.
    const bool channels_chosen = !_opt.channels.empty();
    for (int c : _opt.channels)
        if (c >= _channels) {
            _finish(ExitCode::bad_option,
                    "--channels: there is no channel " + std::to_string(c + 1) + " (the instrument has " +
                        std::to_string(_channels) + ")");
            return false;
        }
    if (_opt.channels.empty())
        for (int c = 0; c < _channels; ++c) _opt.channels.push_back(c);

    try {
        session().open_instrument(_channels, _opt.port);
    } catch (const std::exception& e) {
        _finish(ExitCode::no_instrument, std::string("cannot start the sampler: ") + e.what());
        return false;
    }
    // The layout comes first, then the document, then the channels' visibility, so that what the
    // user asked for has the last word over the defaults.
    session().apply_initial_layout(!_opt.port);
    session().sync.send_all();

    if (_opt.settings) {
        try {
            const std::vector<std::string> problems = load_settings(session(), document);
            // Data without the de-embedding the document asks for would be
            // taken for de-embedded data: refuse rather than write it.
            if (!problems.empty()) throw OptionError("--settings: " + problems.front());
        } catch (const std::exception& e) {
            _finish(ExitCode::bad_option, e.what());
            return false;
        }
    }
    if (!session().api->axis_measurable()) {
        // Every sweep would complete at once with nothing in it.
        const auto& axis = *session().api->ts;
        _finish(ExitCode::bad_option,
                "no point of the time axis (" + shortest_text(axis.front()) + " to " + shortest_text(axis.back()) +
                    " ns) lies inside the instrument's delay window: nothing can be measured");
        return false;
    }
    // A channel to be written must be measured; with --channels, only those
    // are (and only those are drawn).
    for (int i = 0; i < _channels; ++i) {
        const bool chosen = std::find(_opt.channels.begin(), _opt.channels.end(), i) != _opt.channels.end();
        // With --channels 1,3 on four channels, 2 and 4 are hidden even if the document shows
        // them. Without --channels the list holds all of them and all are shown.
        if (chosen || channels_chosen) session().channels.get(i)->set_visible(chosen);
    }
    // Must follow the loop above: the mask's channel is made visible even when --channels left it
    // out. The || stops at the first failure, so the second step does not run after the first has
    // finished the capture.
    if (!_add_math_and_measures() || !_set_up_mask()) return false;
    session().acquisition.set_running(true);
    session().sync.send_all();

    // Taken after the settings are sent, so that sweeps counted before them do not count towards
    // the target. A stream waits for one sweep at a time and moves the target on in
    // _sweep_completed().
    _target = sweep_target(*session().api, _opt.stream ? 1 : _opt.sweeps);
    return true;
}

std::optional<int> CaptureSession::_channel_labelled(const std::string& label) const {
    for (const auto& c : session().channels.all())
        if (c->name() == label) return c->index;
    return std::nullopt;
}

// The math channels are added before the measurements are looked up, since a --measure may name
// one of them, as in "A:Frequency".
bool CaptureSession::_add_math_and_measures() {
    for (const std::string& text : _opt.math) {
        ChannelModel& math = session().channels.add(session().channels.free_pseudo_index(), true);
        if (const std::optional<std::string> why = define_math(math, text)) {
            _finish(ExitCode::bad_option, "--math \"" + text + "\": " + *why);
            return false;
        }
        // Kept in the order of the command line, which is also the order in which _write() appends
        // them after the instrument's channels.
        _math.push_back(math.index);
    }
    for (const MeasureRequest& r : _opt.measures) {
        const std::optional<int> channel = _channel_labelled(r.channel);
        const std::optional<int> reference = r.reference ? _channel_labelled(*r.reference) : std::nullopt;
        // Channel and reference go through the same check. A null label means that no reference
        // was given, which is no error; a label without a channel is one.
        for (const auto& [label, found] :
             {std::pair{&r.channel, channel}, std::pair{r.reference ? &*r.reference : nullptr, reference}}) {
            if (label && !found) {
                _finish(ExitCode::bad_option,
                        "--measure: there is no channel " + *label + " (the instrument has " +
                            std::to_string(_channels) + "; A, B, ... are the --math channels)");
                return false;
            }
        }
        // `channel` has a value here, because the loop above returned if it was not found.
        session().measurements.add(*channel, r.name, {}, reference, session().sweeps());
    }
    return true;
}

// Returns true when there is nothing to write, so that the caller can chain it with the other
// outputs.
bool CaptureSession::_write_measurements() {
    if (!_opt.measurements) return true;
    // The order matters: the data is refreshed first, the measurements are worked out next, and
    // only then is the table made from them.
    session().refresh_data();
    session().tick_measurements();
    const std::filesystem::path path = _dir / *_opt.measurements;
    try {
        write_file_atomic(path, measurement_table_csv(session().measurements, session().channels));
    } catch (const std::exception& e) {
        _finish(ExitCode::write_failed, "cannot write " + _opt.measurements->string() + ": " + e.what());
        return false;
    }
    if (_written_file) _written_file(_opt.measurements->string());
    return true;
}

// Failures are looked at before the count, so a sampler that has ended gives the exit code for a
// lost instrument even if the last sweep was reached.
void CaptureSession::_poll() {
    if (_done) return;
    if (session().api->health() == backend::SamplerHealth::ended) {
        _finish(ExitCode::no_instrument, "the sampler process ended: the instrument stopped answering");
        return;
    }
    if (const std::optional<std::string> why = _instrument_gone()) {
        _finish(ExitCode::no_instrument, "the instrument stopped answering: " + *why);
        return;
    }
    const double count = session().api->n_sweeps();
    if (count >= _target) _sweep_completed(count);
}

// Two separate signs count: a link that stays lost too long, and a silence too long whatever the
// state of the link. Returns the reason, or nothing while the instrument still counts as present.
std::optional<std::string> CaptureSession::_instrument_gone() {
    const backend::API& api = *session().api;
    if (api.link_health() != backend::LinkHealth::lost) {
        // One poll that finds the link not lost clears the clock, so short losses do not add up to
        // the limit.
        _lost_since.invalidate();
    } else if (!_lost_since.isValid()) {
        // The first poll that finds the link lost only starts the clock; later ones measure from
        // there.
        _lost_since.start();
    } else if (_lost_since.elapsed() > LINK_LOST_LIMIT_MS) {
        return std::string("its link was lost and it was not found again");
    }
    if (const double silent = api.seconds_since_answer(); silent > NO_ANSWER_LIMIT_S)
        return "no complete answer for " + std::to_string(static_cast<int>(silent)) + " s";
    return std::nullopt;
}

void CaptureSession::_sweep_completed(double count) {
    if (!_opt.stream) {
        // Traces first, then measurements, then the mask. If one cannot be written the later ones
        // are left out, as the failed step has already ended the run.
        if ((!_opt.out || _write(with_extension(_opt.out->string(), format_extension(_opt.format)))) &&
            _write_measurements())
            _finish_with_mask();
        return;
    }
    // With a target of 5 and a count of 7, the sweeps counted as 5 and 6 were replaced before they
    // could be written: two are reported, and one file is written from the present data.
    if (const int unseen = static_cast<int>(count - _target); unseen > 0) {
        _progress << "zentrel capture: " << unseen << " sweep" << (unseen == 1 ? "" : "s")
                  << " ended before the last file was written and " << (unseen == 1 ? "was" : "were") << " not streamed"
                  << std::endl;
    }
    // Set from the count and not from the old target, so that a slow disk makes the stream skip
    // sweeps instead of writing the same data several times to catch up.
    _target = count + 1;
    if (!_write(_next_stream_name())) return;
    ++_written;
    // With --sweeps 0 this does not end the run; an interrupt, the timeout or a failure does.
    if (_opt.sweeps > 0 && _written >= _opt.sweeps) _finish(ExitCode::ok);
}

// A file in the working directory is preferred to a built-in mask of the same name.
bool CaptureSession::_set_up_mask() {
    if (!_opt.mask) return true;
    const std::string& given = *_opt.mask;
    std::optional<eye::Mask> mask;
    std::error_code ec;
    const std::filesystem::path path = _dir / given;
    // The form with an error code does not throw: a path that cannot be examined counts as no
    // file, and the name is then looked up among the built-in masks.
    if (std::filesystem::is_regular_file(path, ec)) {
        try {
            mask = eye::read_mask_file(path);
        } catch (const std::exception& e) {
            _finish(ExitCode::bad_option, "--mask: " + given + ": " + e.what());
            return false;
        }
    } else if (const eye::Mask* builtin = builtin_mask(given)) {
        mask = *builtin;
    } else {
        _finish(ExitCode::bad_option, "--mask: \"" + given + "\" is no file and none of the program's masks");
        return false;
    }
    // Parsing accepted 1 to 8; only now is it known how many channels the instrument has.
    if (_opt.mask_channel >= _channels) {
        _finish(ExitCode::bad_option, "--mask-channel: there is no channel " + std::to_string(_opt.mask_channel + 1));
        return false;
    }
    session().channels.get(_opt.mask_channel)->set_visible(true);
    session().eye_settings.set_channel(_opt.mask_channel, ChannelEyeSettings{_opt.bit_rate, mask, _opt.mask_target});
    return true;
}

namespace {

// Needs settings with a mask, as _set_up_mask() stores them. Hits and eye figures are left out of
// the document when the report has none, while "problem" is then still present, as null if there
// is none.
json mask_summary(const EyeReport& r, int channel, const ChannelEyeSettings& settings) {
    json doc;
    doc["channel"] = channel + 1;
    doc["mask"] = settings.mask->name;
    doc["target"] = settings.target;
    doc["verdict"] = r.verdict ? verdict_word(*r.verdict) : "UNDECIDED";
    doc["problem"] = r.problem.empty() ? json(nullptr) : json(r.problem);
    doc["sweeps"] = r.sweeps;
    doc["samples_per_point"] = r.samples;
    if (r.hits) {
        doc["hit_ratio"] = r.hits->ratio();
        doc["uncertainty"] = r.hits->uncertainty();
        doc["hits"] = r.hits->hits;
        doc["samples"] = r.hits->samples;
        doc["polygon_hits"] = r.hits->per_polygon;
        doc["margin_percent"] = r.margin;
        doc["basis"] = basis_words(*r.hits);
    }
    if (r.figures) {
        const eye::EyeFigures& f = *r.figures;
        // The figures' times are in nanoseconds and the document's in seconds: a unit interval of
        // 0.1, that of 10 Gb/s, is written as 1e-10.
        doc["eye"] = {{"unit_interval_s", f.ui * 1e-9},
                      {"one_level_v", f.one},
                      {"zero_level_v", f.zero},
                      {"amplitude_v", f.amplitude},
                      {"height_v", f.height},
                      {"width_s", f.width * 1e-9},
                      {"crossing_percent", f.crossing_percent},
                      {"q_factor", f.q},
                      {"snr_db", f.snr_db}};
    }
    return doc;
}

}  // namespace

// Ends each run that is not a stream. Without a mask that is a plain success; with one, the
// verdict decides the exit code.
void CaptureSession::_finish_with_mask() {
    if (!_opt.mask) return _finish(ExitCode::ok);
    // Refreshed first, so that the report read next belongs to the data of the last sweep.
    session().refresh_data();
    const EyeReport* r = session().eyes.current(_opt.mask_channel);
    const ChannelEyeSettings& settings = session().eye_settings.state().channels.at(_opt.mask_channel);
    const json summary = mask_summary(*r, _opt.mask_channel, settings);
    try {
        // The summary is written whatever the verdict. If that fails, the exit code tells of the
        // write and not of the mask test.
        write_file_atomic(_dir / _opt.mask_summary, summary.dump(2) + "\n");
    } catch (const std::exception& e) {
        return _finish(ExitCode::write_failed, "cannot write " + _opt.mask_summary.string() + ": " + e.what());
    }
    if (_written_file) _written_file(_opt.mask_summary.string());
    std::ostringstream what;
    what << "mask test " << summary["verdict"].get<std::string>();
    if (!r->problem.empty()) what << ": " << r->problem;
    if (r->hits)
        what << ": hit ratio " << shortest_text(r->hits->ratio()) << " +- " << shortest_text(r->hits->uncertainty())
             << " against " << shortest_text(settings.target) << ", margin " << shortest_text(r->margin) << " %, "
             << basis_words(*r->hits);
    // An absent verdict equals neither value, so both are false and the exit code becomes
    // mask_undecided.
    const bool pass = r->verdict == eye::Verdict::pass, fail = r->verdict == eye::Verdict::fail;
    _finish(pass ? ExitCode::ok : fail ? ExitCode::mask_failed : ExitCode::mask_undecided, what.str());
}

std::string CaptureSession::_next_stream_name() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string plain = with_extension(_opt.out->string(), format_extension(_opt.format));
    // The callback looks for the name in the output directory, where _write() will put the file,
    // and not in the process's current one.
    return _stream_names.next(plain, local,
                              [this](const std::string& name) { return std::filesystem::exists(_dir / name); });
}

bool CaptureSession::_write(const std::string& name) {
    // Every instrument trace taken once: the math channels are evaluated on
    // these and the file holds these, so both agree however the sampler
    // goes on meanwhile.
    const expr::Inputs taken = expression_inputs();
    const std::size_t T = taken.axis->size();
    // Evaluated again for each file, since the expressions must use the traces just taken and not
    // those of an earlier refresh.
    for (int c : _math) {
        ChannelModel& math = *session().channels.get(c);
        update_from_expression(math, taken);
        // A number is a flat line: in a table, the same value at every time.
        std::vector<double>& v = math.data.values;
        // A constant arrives as two points with equal values. NAN does not equal itself, so a
        // constant NAN needs its own test. On an axis of 1000 points, {0.5, 0.5} is to become 1000
        // values of 0.5; on an axis of two points it already has the right length.
        if (T != 2 && v.size() == 2 && (v[0] == v[1] || (std::isnan(v[0]) && std::isnan(v[1])))) {
            math.data.times = *taken.axis;
            v.assign(T, v[0]);
        }
    }
    std::vector<int> channels = _opt.channels;
    channels.insert(channels.end(), _math.begin(), _math.end());
    std::vector<std::string> labels;
    for (int c : channels) labels.push_back(session().channels.get(c)->name());
    try {
        // All columns of a file must have one row per time point. The exception is caught below
        // and so ends the run as a failed write.
        for (int c : _math)
            if (session().trace(c).size() != static_cast<std::size_t>(session().api->T()))
                throw std::runtime_error("math channel " + session().channels.get(c)->name() +
                                         " is no trace over the time axis");
        // Passes the same inputs the math channels were evaluated on.
        write_export(gather_export(_opt.format, channels, labels, &taken), _dir / name);
    } catch (const std::exception& e) {
        _finish(ExitCode::write_failed, "cannot write " + name + ": " + e.what());
        return false;
    }
    if (_written_file) _written_file(name);
    return true;
}

void CaptureSession::_report_progress() {
    if (_done || _opt.quiet) return;
    if (session().api->health() == backend::SamplerHealth::ended) return;  // the poll says so
    _progress << _state_text() << std::endl;
}

// Serves both the progress lines and the message of a timeout, so it must give a text in every
// state, even before the sampler is open.
std::string CaptureSession::_state_text() const {
    auto& api = *session().api;
    if (!api.cache) return "starting";
    std::ostringstream line;
    switch (api.health()) {
        case backend::SamplerHealth::none:
        case backend::SamplerHealth::starting:
            line << "waiting for the instrument";
            break;
        case backend::SamplerHealth::stalled:
            line << "the sampler is not answering";
            break;
        case backend::SamplerHealth::ended:
            line << "the sampler has ended";
            break;
        case backend::SamplerHealth::running: {
            if (api.link_health() == backend::LinkHealth::lost) {
                line << "the instrument is not answering; looking for it";
                break;
            }
            if (api.link_health() == backend::LinkHealth::slow) {
                line << "waiting for the instrument";
                break;
            }
            const int total = _opt.sweeps;
            // With --sweeps 3 and a target of 10 counting begins at 7: a count of 6 is still the
            // old sweep, 7 shows "sweep 1 of 3" and 9 "sweep 3 of 3". At 10 the poll writes the
            // files.
            const double first = _target - (_opt.stream ? 1 : _opt.sweeps);  // count where counting begins
            const double count = api.n_sweeps();
            if (count < first) {
                line << "finishing the sweep begun before the settings";
            } else {
                // A stream is numbered by its files, because skipped sweeps get none.
                const int number = _opt.stream ? _written + 1 : static_cast<int>(count - first) + 1;
                line << "sweep " << number;
                if (total > 0) line << " of " << total;
            }
            const int T = api.T();
            // An axis without points would divide by zero, so it shows 0.
            const double percent = T > 0 ? 100.0 * api.sweep_progress() / T : 0;
            // Rounded down, so that 99.9 shows as 99 and not as a finished sweep.
            line << ": " << static_cast<int>(std::floor(percent)) << " %";
            if (api.is_triggering())
                line << ", trigger rate " << trigger_rate_text(api.sample_rate());
            else
                line << ", no trigger";
            break;
        }
    }
    return line.str();
}

void CaptureSession::_finish(ExitCode code, const std::string& message) { _finish(static_cast<int>(code), message); }

// The first ending wins: a timeout or signal that comes after it changes neither code nor message.
// The timers are stopped so that none fires into a finished run, and the loop is left only if
// there is one, since an interrupt may come before run() or after it.
void CaptureSession::_finish(int code, const std::string& message) {
    if (_done) return;
    _done = true;
    _code = code;
    _poll_timer.stop();
    _progress_timer.stop();
    _timeout_timer.stop();
    if (!message.empty()) _progress << "zentrel capture: " << message << std::endl;
    session().acquisition.set_running(false);
    if (_loop) _loop->exit(code);
}

}  // namespace zn::app
