// The device link's session: opening the port, the handshake, reading the
// identity, and writing and querying with reconnection.
#include "backend/zentrel.h"

#include "backend/firmware_update.h"
#include "backend/frame_codec.h"
#include "backend/link_text.h"
#include "core/log.h"

#include <thread>

namespace zn::backend {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

bool is_instrument_port(const PortInfo& p) {
    return p.has_usb_ids && p.vendor_id == USB_VENDOR_ID && p.product_id == USB_PRODUCT_ID &&
        p.serial_number.starts_with(DEVICE_TAG);
}

std::string probe_identity(SerialSystem& system, const std::string& path) {
    auto link = system.open(path, BAUD_RATE, std::chrono::milliseconds(100));
    link->write("\r");
    link->read(8192);
    link->write("*IDN?\r");
    return trim(link->read(8192));
}

Zentrel::Zentrel(std::string port, SampleCache cache, int channels, ZentrelOptions options)
    : _port(std::move(port)),
      _n_channels(channels),
      _api_cache(cache),
      _system(options.system ? *options.system : qt_serial_system()),
      _opt(std::move(options)),
      _rng(_opt.seed ? *_opt.seed
                     : (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}()) {
    // Nothing is asked of an instrument that has not passed the handshake.
    while (!_init_conn()) {
    }
    _force_write = false;
    _read_identity();
}

void Zentrel::_check_abort() const {
    if (_opt.should_abort && _opt.should_abort()) throw CloseRequested();
}

void Zentrel::_pause(std::chrono::milliseconds d) const {
    // Sleep in short steps so a close request is noticed promptly.
    const auto end = Clock::now() + d;
    while (Clock::now() < end) {
        _check_abort();
        std::this_thread::sleep_for(std::min<Clock::duration>(end - Clock::now(), std::chrono::milliseconds(50)));
    }
}

void Zentrel::_read_identity() {
    const Identity id = parse_identity(_query("^"), _n_channels);
    _firmware_revision = id.firmware_revision;
    _serial = id.serial;
    _offsets = id.offsets_mv;
    _scales = id.scales;
    log_line("Device initialized (FW Revision " + std::to_string(_firmware_revision) + ").");
    fast_mode = false;
    _pred_t.reset();
}

bool Zentrel::_init_conn() {
    bool retrying = false;
    while (true) {
        _check_abort();
        log_line("[SERIAL] Establishing connection to " + _port);
        try {
            _conn.reset();
            _opening = true;
            _conn = _system.open(_port, BAUD_RATE, _opt.read_timeout);
            // A read may wait seconds for a slow instrument: the sampler stays
            // seen as alive, and a close request ends the wait.
            _conn->set_wait_hook([this] { _check_abort(); });
            _pause(_opt.open_settle);
            _conn->discard_input();
            _conn->discard_output();
            _init_handshake();
            _opening = false;
            // Whatever the instrument was told for the next request is gone
            // with the old link.
            _pred_t.reset();
            log_line("[SERIAL] Established connection.");
            if (retrying) log_line("[SERIAL] Success!");
            _set_link_lost(false);
            return true;
        } catch (const CloseRequested&) {
            _opening = false;
            throw;
        } catch (const std::exception& e) {
            _opening = false;
            // A link whose handshake failed is not one to use.
            _conn.reset();
            log_line(std::string("[SERIAL] Reconnect failed, searching... ") + e.what());
            _set_link_lost(true);
        }
        std::optional<std::string> found;
        for (const PortInfo& p : _system.list_ports()) {
            if (is_instrument_port(p)) {
                found = p.path;
                break;
            }
        }
        if (!found) {
            log_line("[SERIAL] No device found...");
            _pause(_opt.none_found_wait);
            return false;
        }
        _port = *found;
        log_line("[SERIAL] Found device on " + _port);
        _pause(_opt.found_settle);
        log_line("[SERIAL] Attempting reconnect...");
        retrying = true;
    }
}

void Zentrel::_refuse_reopen_while_updating() const {
    if (_updating) throw_update_broken(UpdateFailure::disconnected);
}

void Zentrel::_set_link_lost(bool lost) const {
    if (!_api_cache) return;
    _api_cache.set(cell::LINK_LOST, lost ? 1 : 0);
    if (!lost) _api_cache.set(cell::LAST_ANSWER, steady_seconds());
}

void Zentrel::_init_handshake() {
    _assertq("T0", "POST passed");
    calibrate_timebase();
    log_line("[SERIAL] POST passed");
    _force_write = true;
    set_trigger_holdoff(_trigger_holdoff);
    set_trigger_edge(_trigger_edge);
    set_trigger_level(_trigger_level);
    _assertq("%10000", "OK 0.01");
    _force_write = false;
    log_line("[SERIAL] Initialized.");
}

void Zentrel::_write(std::string_view bytes, const std::function<void()>& after_reopen) {
    // A failed write means the link broke: open it again (searching other
    // ports if needed) and repeat, until it goes through or the sampler
    // closes. The first attempt is made even while closing, so the reset
    // at exit still reaches a connected instrument.
    for (bool first = true;; first = false) {
        if (!first) _check_abort();
        try {
            if (!_conn) throw SerialError("serial port is not open");
            _conn->write(bytes);
            return;
        } catch (const SerialError&) {
            if (_opening) throw;
            _refuse_reopen_while_updating();
            if (_init_conn() && after_reopen) after_reopen();
        }
    }
}

std::string Zentrel::_query(std::string_view command) {
    try {
        if (!_conn) throw SerialError("serial port is not open");
        _conn->discard_input();
    } catch (const SerialError& e) {
        log_line(e.what());
        if (_opening) throw;
        _refuse_reopen_while_updating();
        _init_conn();
    }
    _write(std::string(command) + "\r");
    if (!_conn) return {};
    return trim(_conn->read_line(8192));
}

void Zentrel::_assertq(std::string_view command, std::string_view expected) {
    const std::string answer = _query(command);
    if (!answer.starts_with(expected))
        // The instrument names a delay it cannot reach; the sampler skips that point.
        throw LinkError(
            answer.find("Delay underflow") != std::string::npos ? LinkFault::delay_underflow : LinkFault::rejected,
            std::string(command) + ": " + answer + " (expected " + std::string(expected) + ")");
}

}  // namespace zn::backend
