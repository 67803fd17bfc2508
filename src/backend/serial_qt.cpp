/*
 * Blocking serial I/O on top of QSerialPort, for callers that write a command and then read the
 * answer. Received bytes pass through one buffer: fill() moves what has arrived into _pending, and
 * take() moves the wanted part on to the result, so bytes behind a line end or terminator wait for
 * the next read. Each read or write works against a single deadline set when it starts. A read
 * that runs out of time returns what it has, while a write throws SerialError.
 */
#include "backend/serial.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <unistd.h>

namespace zn::backend {

namespace {

using Clock = std::chrono::steady_clock;

class QtSerialLink : public SerialLink {
public:
    QtSerialLink(const std::string& path, int baud, std::chrono::milliseconds timeout) : _timeout(timeout) {
        _port.setPortName(QString::fromStdString(path));
        if (!_port.open(QIODevice::ReadWrite)) throw SerialError(open_failure(path));
        // The line settings are applied to the open port. If one is refused, the throw leaves the
        // constructor and the already built _port member closes the port as it is destroyed.
        if (!_port.setBaudRate(baud) || !_port.setDataBits(QSerialPort::Data8) ||
            !_port.setParity(QSerialPort::NoParity) || !_port.setStopBits(QSerialPort::OneStop) ||
            !_port.setFlowControl(QSerialPort::NoFlowControl))
            throw SerialError("could not configure port " + path + ": " + _port.errorString().toStdString());
    }

    void write(std::string_view bytes) override {
        check_open();
        check_broken();
        qint64 done = 0;
        const auto deadline = Clock::now() + _timeout;
        // QSerialPort::write only queues bytes in Qt's buffer; the loop after this one pushes them
        // out to the system.
        while (done < static_cast<qint64>(bytes.size())) {
            const qint64 n = _port.write(bytes.data() + done, static_cast<qint64>(bytes.size()) - done);
            if (n < 0) fail("write");
            done += n;
        }
        while (_port.bytesToWrite() > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The remaining time is cut to whole milliseconds, so less than 1 ms counts as
            // expired. The test comes first because Qt takes a negative timeout as waiting without
            // limit.
            if (left.count() <= 0 || !_port.waitForBytesWritten(static_cast<int>(left.count()))) {
                if (_port.error() != QSerialPort::NoError && _port.error() != QSerialPort::TimeoutError) fail("write");
                if (left.count() <= 0) throw SerialError("write timed out");
            }
        }
        // Qt may hand the bytes to the system at once and only record that
        // the device went away.
        check_broken();
    }

    std::string read(std::size_t n) override {
        std::string buf;
        // One deadline covers the whole call, so a slow trickle of bytes cannot prolong it. With n
        // = 8 and only 5 bytes in time, the result has 5 bytes.
        const auto deadline = Clock::now() + _timeout;
        while (buf.size() < n && fill(deadline)) take(buf, std::min(_pending.size(), n - buf.size()));
        return buf;
    }

    std::string read_line(std::size_t max) override {
        std::string buf;
        const auto deadline = Clock::now() + _timeout;
        while (buf.size() < max && (buf.empty() || buf.back() != '\n') && fill(deadline)) {
            const auto nl = _pending.find('\n');
            // Takes the line feed too, but never beyond max. With "OK\r\nT0" pending, nl is 3, so
            // 4 bytes are taken and "T0" stays for the next call.
            take(buf, std::min(nl == std::string::npos ? _pending.size() : nl + 1, max - buf.size()));
        }
        return buf;
    }

    std::string read_until(std::string_view terminator) override {
        std::string buf;
        const auto deadline = Clock::now() + _timeout;
        while (!buf.ends_with(terminator) && fill(deadline)) {
            // The terminator may straddle what we have and what just came.
            const std::size_t keep = std::min(buf.size(), terminator.size() - 1);
            // For the terminator "\r\n" with "\r" already in buf and "\nX" pending, keep is 1, the
            // window is "\r\nX" and pos is 0. So 0 + 2 - 1 = 1 byte is taken and "X" stays
            // pending.
            const std::string window = buf.substr(buf.size() - keep) + _pending;
            const auto pos = window.find(terminator);
            take(buf, pos == std::string::npos ? _pending.size() : pos + terminator.size() - keep);
        }
        return buf;
    }

    void discard_input() override {
        check_open();
        // These bytes have already left Qt's buffer, so clearing the port alone would let an old
        // answer be read as the reply to the next command.
        _pending.clear();
        if (!_port.clear(QSerialPort::Input)) fail("discard input");
    }

    void discard_output() override {
        check_open();
        if (!_port.clear(QSerialPort::Output)) fail("discard output");
    }

    void set_wait_hook(std::function<void()> hook) override { _wait_hook = std::move(hook); }

private:
    // Qt reports a port another program holds as a permission error while
    // locking it: say which of the two it is.
    std::string open_failure(const std::string& path) const {
        if (_port.error() == QSerialPort::PermissionError) {
            if (::access(path.c_str(), R_OK | W_OK) == 0) return "port " + path + " is in use by another program";
            return "no permission to use port " + path + " (is your account in the plugdev group?)";
        }
        return "could not open port " + path + ": " + _port.errorString().toStdString();
    }

    [[noreturn]] void fail(const char* what) {
        throw SerialError(std::string("serial ") + what + " failed: " + _port.errorString().toStdString());
    }
    void check_open() {
        if (!_port.isOpen()) throw SerialError("serial port is not open");
    }
    // A device that was unplugged stays failed: every later write fails too.
    void check_broken() {
        // Looks at the last error the port recorded. A TimeoutError left by an earlier read does
        // not count as a broken link.
        const auto err = _port.error();
        if (err == QSerialPort::ResourceError || err == QSerialPort::WriteError) fail("write");
    }

    // Makes sure some received bytes are pending; false once the deadline
    // passes (or the port fails) with nothing new.
    bool fill(Clock::time_point deadline) {
        while (_pending.empty()) {
            // Reading comes before the deadline test, so bytes that have already arrived are still
            // delivered when the time is up.
            _pending = _port.readAll().toStdString();
            if (!_pending.empty()) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !_port.isOpen()) return false;
            // The hook may throw to end the wait. _pending is empty here, but what the calling
            // read had already collected is lost.
            if (_wait_hook) _wait_hook();
            // Waits one slice at most, so that the hook runs again soon. A slice that ends without
            // data leaves TimeoutError, and the loop goes on until the real deadline.
            if (!_port.waitForReadyRead(static_cast<int>(std::min(left, WAIT_SLICE).count()))) {
                const auto err = _port.error();
                // A port failure ends the read early instead of throwing: the caller gets a short
                // or empty answer.
                if (err != QSerialPort::NoError && err != QSerialPort::TimeoutError) return false;
            }
        }
        return true;
    }

    void take(std::string& buf, std::size_t n) {
        buf.append(_pending, 0, n);
        _pending.erase(0, n);
    }

    QSerialPort _port;
    std::chrono::milliseconds _timeout;
    // Bytes taken from Qt but not yet returned; they survive from one read call to the next.
    std::string _pending;
    std::function<void()> _wait_hook;
};

class QtSerialSystem : public SerialSystem {
public:
    std::unique_ptr<SerialLink> open(const std::string& path, int baud, std::chrono::milliseconds timeout) override {
        return std::make_unique<QtSerialLink>(path, baud, timeout);
    }
    std::vector<PortInfo> list_ports() override {
        std::vector<PortInfo> out;
        for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) {
            PortInfo info;
            info.path = p.systemLocation().toStdString();
            // Qt gives 0 for an identifier it does not know, so the flag has to be checked before
            // the two numbers mean anything.
            info.has_usb_ids = p.hasVendorIdentifier() && p.hasProductIdentifier();
            info.vendor_id = p.vendorIdentifier();
            info.product_id = p.productIdentifier();
            info.serial_number = p.serialNumber().toStdString();
            out.push_back(std::move(info));
        }
        return out;
    }
};

}  // namespace

SerialSystem& qt_serial_system() {
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid for links and sessions that hold it.
    static QtSerialSystem system;  // stateless
    return system;
}

}  // namespace zn::backend
