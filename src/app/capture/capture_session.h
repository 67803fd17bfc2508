#pragma once
// One headless capture: opens the instrument (or the emulation), applies a
// settings document to the state models, waits for complete sweeps and
// writes them in the export formats. Runs on the event loop of a
// QCoreApplication, so no display is needed; the sampler is the same second
// process the window uses.

#include "app/capture/capture_options.h"
#include "app/export_job.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

class QEventLoop;

namespace zn::app {

class CaptureSession : public QObject {
    Q_OBJECT
public:
    // Relative names in `options` are taken from `working_dir`. `written` is
    // told each file's name (as the user wrote it) once the file is
    // complete; `progress` receives the progress lines and the closing
    // message.
    CaptureSession(CaptureOptions options, std::filesystem::path working_dir,
                   std::function<void(const std::string&)> written, std::ostream& progress);

    // Acquires and writes; returns the exit status. The engine stays open
    // (stopped) afterwards, so the data can still be rendered.
    int run();

    // Ends the capture as soon as the event loop gets to it.
    void interrupt(int signo);

private:
    bool _start();
    void _poll();
    void _report_progress();
    // Where the capture stands: the instrument's state, or the sweep and how
    // far it got, with the trigger rate.
    std::string _state_text() const;
    // Why the instrument counts as gone (its link lost for a while, or no
    // complete answer for several read timeouts), or nothing.
    std::optional<std::string> _instrument_gone();
    void _sweep_completed(double count);
    bool _write(const std::string& name);
    // The --math channels and --measure entries; false (finished) on a bad one.
    bool _add_math_and_measures();
    std::optional<int> _channel_labelled(const std::string& label) const;
    // The --measurements table, evaluated now.
    bool _write_measurements();
    // --mask: the analysis set up on its channel (false, finished, on a bad
    // mask), and after the sweeps its summary written; the exit status.
    bool _set_up_mask();
    void _finish_with_mask();
    std::string _next_stream_name();
    void _finish(ExitCode code, const std::string& message = {});
    void _finish(int code, const std::string& message);

    CaptureOptions _opt;
    std::filesystem::path _dir;
    std::function<void(const std::string&)> _written_file;
    std::ostream& _progress;
    int _channels = 4;
    QTimer _poll_timer, _progress_timer, _timeout_timer;
    QElapsedTimer _clock;
    QElapsedTimer _lost_since;  // running while the link is lost
    static constexpr qint64 LINK_LOST_LIMIT_MS = 2000;
    // Two of the link's read timeouts with nothing complete at all.
    static constexpr double NO_ANSWER_LIMIT_S = 11;
    QEventLoop* _loop = nullptr;
    int _code = 0;
    std::vector<int> _math;  // the --math channels' indices
    bool _done = false;
    double _target = 0;  // sweep count at which the next file is due
    int _written = 0;    // files (or sweeps, once) written
    StreamNames _stream_names;
};

}  // namespace zn::app
