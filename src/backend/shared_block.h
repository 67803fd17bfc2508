#pragma once
// A named POSIX shared-memory block mapped into this process. The mapping is
// released with the object; the name is removed only when asked to.

#include <cstddef>
#include <string>

namespace zn::backend {

class SharedBlock {
public:
    SharedBlock() = default;
    // Creates a new zero-filled block; fails if the name exists already.
    static SharedBlock create(const std::string& name, std::size_t bytes);
    // Maps an existing block of at least `bytes` bytes.
    static SharedBlock attach(const std::string& name, std::size_t bytes);
    // Removes a name; false when there was none.
    static bool remove(const std::string& name);

    SharedBlock(SharedBlock&& other) noexcept;
    SharedBlock& operator=(SharedBlock&& other) noexcept;
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    ~SharedBlock();

    void detach();
    void* data() const { return _data; }
    std::size_t size() const { return _size; }
    const std::string& name() const { return _name; }
    explicit operator bool() const { return _data != nullptr; }

private:
    SharedBlock(std::string name, void* data, std::size_t size) : _name(std::move(name)), _data(data), _size(size) {}
    std::string _name;
    void* _data = nullptr;
    std::size_t _size = 0;
};

}  // namespace zn::backend
