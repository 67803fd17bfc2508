/*
 * Builds the device list by filtering the serial ports on USB ids and serial number prefix, then
 * asking each remaining port for its name through the probe. Answers that contain "zentrel" in any
 * case go into a cache keyed by serial number, so later scans skip the probe for them. The cache
 * holds the trimmed answer as received; the display form is made from a copy on every scan.
 */
#include "app/device_scanner.h"

#include "backend/zentrel.h"
#include "core/log.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace zn::app {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The search resumes behind the inserted text, so a replacement that itself contains the searched
// word, as the trademark form does, is not matched again without end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}

// The answer must be valid UTF-8, like any text the instrument sends.
std::string checked_utf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(QByteArray::fromStdString(bytes));
    if (decoder.hasError()) throw std::runtime_error("identification answer is not valid UTF-8");
    return text.trimmed().toStdString();
}

}  // namespace

DeviceScanner::DeviceScanner(backend::SerialSystem& system, Probe probe) : _system(system), _probe(std::move(probe)) {}

std::vector<DeviceEntry> DeviceScanner::ports() {
    std::vector<DeviceEntry> out{{std::nullopt, "Demo Mode", std::nullopt}};
    for (const backend::PortInfo& p : _system.list_ports()) {
        if (!p.has_usb_ids || p.vendor_id != backend::USB_VENDOR_ID || p.product_id != backend::USB_PRODUCT_ID)
            continue;
        log_line("port " + p.path + " SN " + p.serial_number);
        if (!p.serial_number.starts_with(backend::DEVICE_TAG)) continue;
        std::string name;
        if (const auto it = _idn_cache.find(p.serial_number); it != _idn_cache.end()) {
            name = it->second;
        } else {
            // An exception from the probe or the UTF-8 check leaves the whole scan, but names
            // cached for earlier ports stay.
            name = checked_utf8(_probe(p.path));
            log_line("Found Device: " + p.serial_number + " " + name);
            // An answer without the name is not cached, so that port is probed again on the next
            // scan.
            if (names_zentrel(name)) _idn_cache[p.serial_number] = name;
        }
        name = replace_all(name, "Zentrel", "Zentrel\u2122 ");
        if (name.starts_with("Zentrel")) {
            const std::string& sn = p.serial_number;
            // "AB123456" is shown as "3456"; a serial number shorter than four characters is kept
            // whole.
            out.push_back({p.path, name, sn.substr(sn.size() >= 4 ? sn.size() - 4 : 0)});
        }
    }
    return out;
}

bool names_zentrel(const std::string& identity) { return lower(identity).find("zentrel") != std::string::npos; }

int channel_count(const std::string& name) { return name.find("7810") != std::string::npos ? 8 : 4; }

int channel_count(const DeviceEntry& entry) { return channel_count(entry.name); }

}  // namespace zn::app
