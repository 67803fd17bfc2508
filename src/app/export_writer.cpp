/*
 * Runs each export on a thread of its own and posts the outcome to this object's event loop. A
 * finished thread stays joinable until the next start, wait or destruction joins it.
 */
#include "app/export_writer.h"

#include <QMetaObject>

#include <exception>

namespace zn::app {

ExportWriter::~ExportWriter() { wait(); }

void ExportWriter::wait() {
    if (_thread.joinable()) _thread.join();
}

bool ExportWriter::start(ExportPayload payload, std::filesystem::path path, Done done) {
    if (_busy) return false;
    // The previous thread has finished its write but may still be joinable, and assigning over a
    // joinable std::thread would end the program.
    wait();
    _busy = true;
    _thread = std::thread([this, payload = std::move(payload), path = std::move(path), done = std::move(done)] {
        std::string error;
        try {
            write_export(payload, path);
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Cleared before the outcome is posted, so the callback can start the next write itself.
        _busy = false;
        // Back on the GUI thread; dropped if this writer is gone by then.
        QMetaObject::invokeMethod(
            this, [done, error] { done(error); }, Qt::QueuedConnection);
    });
    return true;
}

}  // namespace zn::app
