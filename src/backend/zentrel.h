#pragma once
// The real instrument over its USB virtual serial port: text commands, CDF
// frames, reconnection, and the instrument side of firmware update. The
// pieces live in files of their own: the session here (zentrel.cpp), the
// commands (zentrel_commands.cpp), the direct-query fallback
// (direct_queries.cpp), the firmware update (firmware_update), and the pure
// codec of frames and answers (frame_codec).

#include "backend/firmware_update.h"
#include "backend/frame_codec.h"
#include "backend/instrument.h"
#include "backend/sample_cache.h"
#include "backend/serial.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace zn::backend {

inline constexpr int USB_VENDOR_ID = 0x10C4;
inline constexpr int USB_PRODUCT_ID = 0xEA63;
inline constexpr int BAUD_RATE = 921600;

// One CDF frame (or "NO TRIG" answer) from the link: by the length its
// header states, else up to the device tag.
std::string read_cdf_frame(SerialLink& link, std::size_t per_point);

// True for a port that carries the instrument's USB identity.
bool is_instrument_port(const PortInfo& port);

// The identification query of the device selection dialog: "\r", discard
// what comes back, "*IDN?", the trimmed answer.
std::string probe_identity(SerialSystem& system, const std::string& path);

struct ZentrelOptions {
    SerialSystem* system = nullptr;      // QtSerialPort when absent
    std::function<bool()> should_abort;  // the sampler's close request
    std::chrono::milliseconds read_timeout{5000};
    std::chrono::milliseconds open_settle{200};
    std::chrono::milliseconds found_settle{300};
    std::chrono::milliseconds none_found_wait{500};
    std::chrono::milliseconds jump_wait{1000};
    std::optional<std::uint64_t> seed;  // bound jitter; entropy when absent
    int max_packet_resends = 20;
};

class Zentrel : public Instrument {
public:
    Zentrel(std::string port, SampleCache cache, int channels, ZentrelOptions options = {});

    double trigger_level() const override { return _trigger_level; }
    void set_trigger_level(double volts) override;
    std::string trigger_edge() const override { return _trigger_edge; }
    void set_trigger_edge(const std::string& edge) override;
    double trigger_holdoff() const override { return _trigger_holdoff; }
    void set_trigger_holdoff(double ns) override;
    void set_fast_mode(bool on) override { fast_mode = on; }

    void set_nmin(double nmin, double nmax, double k) override;
    CdfSet get_cdf(double delay, std::span<const ChannelBounds> bounds, std::optional<double> next_t) override;
    CdfSet get_cdf_unsync(std::optional<std::span<const ChannelBounds>> bounds) override;
    void calibrate_timebase() override;
    void dfu(std::span<double> status) override;
    void reset_settings() override;

    // Protocol pieces.
    // True once the link is open and handshaken; false after a search that
    // found no instrument (the caller carries on).
    bool _init_conn();
    void _init_handshake();
    std::string _query(std::string_view command);
    void _assertq(std::string_view command, std::string_view expected);
    // Writes, reopening the link as often as needed. `after_reopen` runs on
    // every new link before the bytes go out again: what the request relies
    // on (its delay, free-running mode) was lost with the old one.
    // Tells the GUI (through the cache) whether the link is being searched for.
    void _set_link_lost(bool lost) const;
    // During a firmware update a broken link ends the update instead.
    void _refuse_reopen_while_updating() const;
    bool _updating = false;
    void _write(std::string_view bytes, const std::function<void()>& after_reopen = {});
    CdfSet _get_cdf(std::optional<std::span<const ChannelBounds>> bounds, std::optional<double> next_t,
                    const std::function<void()>& prepare = {});
    CdfSet _direct_queries(std::optional<std::span<const ChannelBounds>> bounds,
                           const std::function<void()>& prepare = {});
    void _send_dfu_packet(char command, std::uint32_t address, std::string_view payload);
    std::string delay_command(double delay) const;

    std::unique_ptr<SerialLink> _conn;
    std::string _port;
    double _trigger_level = 0;
    std::string _trigger_edge = "rising";
    double _trigger_holdoff = 50;
    bool _force_write = false;
    int _n_channels;
    long long _nmin = 0, _nmax = 0, _k = 30;
    std::vector<double> _scales;
    bool fast_mode = false;
    std::optional<double> _pred_t;
    SampleCache _api_cache;

private:
    struct Codes {
        std::vector<double> low, high;
    };
    Codes _codes(std::optional<std::span<const ChannelBounds>> bounds);
    std::vector<std::pair<double, double>> _direct_request(const std::vector<long long>& codes,
                                                           const std::function<void()>& prepare);
    void _read_identity();
    void _check_abort() const;
    void _pause(std::chrono::milliseconds d) const;

    SerialSystem& _system;
    ZentrelOptions _opt;
    std::mt19937_64 _rng;
    bool _opening = false;
};

}  // namespace zn::backend
