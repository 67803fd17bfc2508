/*
 * Bytes travel through a TempFile object, whose destructor removes the file unless commit has run.
 * The order is construction, write_all, then commit: write_all flushes and closes the file, so the
 * rename puts complete contents in place. A failing step throws FileWriteError, and unwinding does
 * the cleanup.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zn {

namespace {

// The temporary file's descriptor and name; removed unless committed.
class TempFile {
public:
    explicit TempFile(const std::filesystem::path& target) {
        // The name stays in the target's directory because rename cannot cross file systems.
        _name = target.string() + ".XXXXXX";
        _fd = mkstemp(_name.data());
        if (_fd < 0) fail("cannot create a file beside " + target.string());
        // mkstemp makes it private (0600); an export is an ordinary file,
        // readable by others as files usually are.
        fchmod(_fd, 0644);
    }
    ~TempFile() {
        if (_fd >= 0) close(_fd);
        if (!_committed) unlink(_name.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    void write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(_fd, bytes.data(), bytes.size());
            // A signal before any byte was written only repeats the call; a partial write
            // continues with the remainder.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) fail("cannot write " + _name);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        if (fsync(_fd) != 0) fail("cannot write " + _name);
        const int fd = _fd;
        // Cleared before close, so the destructor does not close the same descriptor again if fail
        // throws.
        _fd = -1;
        if (close(fd) != 0) fail("cannot write " + _name);
    }
    void commit(const std::filesystem::path& target) {
        if (std::rename(_name.c_str(), target.c_str()) != 0) fail("cannot replace " + target.string());
        _committed = true;
    }

private:
    [[noreturn]] static void fail(const std::string& what) { throw FileWriteError(what + ": " + std::strerror(errno)); }
    std::string _name;
    int _fd = -1;
    bool _committed = false;
};

}  // namespace

void write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    TempFile temp(path);
    temp.write_all(bytes);
    temp.commit(path);
}

}  // namespace zn
