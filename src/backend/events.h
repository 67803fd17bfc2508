/*
 * Lets processes signal each other through atomic flags laid out in shared memory. An Event is
 * only a pointer to one flag, while SharedEvents holds the block and offers a handle for each
 * flag.
 */
#pragma once
// The inter-process events: boolean flags in a small shared block of their
// own. Both processes poll them; nobody waits on one.

#include "backend/shared_block.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace zn::backend {

// Must be bound to a flag before set, clear or is_set is called. The release store pairs with the
// acquire load, so whoever sees the flag set also sees what was written before it.
class Event {
public:
    Event() = default;
    explicit Event(std::atomic<std::uint32_t>* flag) : _flag(flag) {}
    void set() const { _flag->store(1, std::memory_order_release); }
    void clear() const { _flag->store(0, std::memory_order_release); }
    bool is_set() const { return _flag->load(std::memory_order_acquire) != 0; }

private:
    std::atomic<std::uint32_t>* _flag = nullptr;
};

// This is the layout of the block itself, so both processes must agree on the order and size of
// its fields.
struct EventFlags {
    std::atomic<std::uint32_t> shm_write;
    std::atomic<std::uint32_t> update;
    std::atomic<std::uint32_t> close;
    std::atomic<std::uint32_t> auto_setup;
    std::atomic<std::uint32_t> dfu;
};
// An atomic that needs a lock could keep it in memory private to one process.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "events must work across processes");

class SharedEvents {
public:
    SharedEvents() = default;
    static SharedEvents create(const std::string& name);
    static SharedEvents attach(const std::string& name);

    Event shm_write_event, update_event, close_event, auto_setup_event, dfu_event;
    const std::string& name() const { return _block.name(); }
    explicit operator bool() const { return static_cast<bool>(_block); }

private:
    explicit SharedEvents(SharedBlock block);
    SharedBlock _block;
};

}  // namespace zn::backend
