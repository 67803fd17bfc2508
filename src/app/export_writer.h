#pragma once
// Writes export files off the GUI thread, one at a time, so a slow disk never
// holds up the display; the outcome comes back on the GUI thread.

#include "app/export_job.h"

#include <QObject>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace zn::app {

class ExportWriter : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const std::string& error)>;  // empty when written

    explicit ExportWriter(QObject* parent = nullptr) : QObject(parent) {}
    // Waits for a write in progress: a file is never abandoned half-way.
    ~ExportWriter() override;

    bool busy() const { return _busy; }
    // Starts writing unless a write is in progress (then false, nothing done).
    bool start(ExportPayload payload, std::filesystem::path path, Done done);
    // Blocks until no write is in progress.
    void wait();

private:
    std::thread _thread;
    std::atomic<bool> _busy{false};
};

}  // namespace zn::app
