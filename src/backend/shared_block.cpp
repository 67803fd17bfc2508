/*
 * Gives POSIX shared memory a single, movable owner. create() makes and sizes a new object,
 * attach() opens an existing one, and both get their address from map(). Destruction only unmaps;
 * the name lasts until remove() unlinks it. Errors are thrown with the text for errno, so cleanup
 * calls must not disturb that value.
 */
#include "backend/shared_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace zn::backend {

namespace {

std::string os_name(const std::string& name) { return "/" + name; }

[[noreturn]] void fail(const std::string& what, const std::string& name) {
    throw std::runtime_error(what + " " + name + ": " + std::strerror(errno));
}

// Takes over fd and closes it on success and failure alike; a mapping stays valid without its
// descriptor.
void* map(int fd, std::size_t bytes, const std::string& name) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int err = errno;
    ::close(fd);
    errno = err;
    if (p == MAP_FAILED) fail("cannot map shared block", name);
    return p;
}

}  // namespace

SharedBlock SharedBlock::create(const std::string& name, std::size_t bytes) {
    const int fd = ::shm_open(os_name(name).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd < 0) fail("cannot create shared block", name);
    // A new object of the requested length reads as zeros everywhere.
    if (::ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        // close and shm_unlink may overwrite errno, which fail() still has to report.
        const int err = errno;
        ::close(fd);
        ::shm_unlink(os_name(name).c_str());
        errno = err;
        fail("cannot size shared block", name);
    }
    void* p = nullptr;
    // map() has closed fd by now, but the name would remain and make the next create() fail on
    // O_EXCL.
    try {
        p = map(fd, bytes, name);
    } catch (...) {
        ::shm_unlink(os_name(name).c_str());
        throw;
    }
    return SharedBlock(name, p, bytes);
}

SharedBlock SharedBlock::attach(const std::string& name, std::size_t bytes) {
    const int fd = ::shm_open(os_name(name).c_str(), O_RDWR, 0);
    if (fd < 0) fail("cannot attach shared block", name);
    struct stat st {};
    // Touching pages beyond the object's end would raise SIGBUS, so a short block is refused
    // before mapping.
    if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < bytes) {
        ::close(fd);
        errno = EINVAL;
        fail("shared block too small", name);
    }
    return SharedBlock(name, map(fd, bytes, name), bytes);
}

bool SharedBlock::remove(const std::string& name) { return ::shm_unlink(os_name(name).c_str()) == 0; }

SharedBlock::SharedBlock(SharedBlock&& other) noexcept
    : _name(std::move(other._name)), _data(std::exchange(other._data, nullptr)), _size(std::exchange(other._size, 0)) {}

SharedBlock& SharedBlock::operator=(SharedBlock&& other) noexcept {
    if (this != &other) {
        // Releases the current mapping before its address is overwritten; without the self-check,
        // a self-move would unmap the block.
        detach();
        _name = std::move(other._name);
        _data = std::exchange(other._data, nullptr);
        _size = std::exchange(other._size, 0);
    }
    return *this;
}

SharedBlock::~SharedBlock() { detach(); }

void SharedBlock::detach() {
    if (_data) ::munmap(_data, _size);
    _data = nullptr;
    _size = 0;
}

}  // namespace zn::backend
