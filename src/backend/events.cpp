/*
 * Binds each Event handle to its flag in one shared block, which one process creates and another
 * attaches to by the same name.
 */
#include "backend/events.h"

namespace zn::backend {

SharedEvents::SharedEvents(SharedBlock block) : _block(std::move(block)) {
    // The handles keep raw pointers into the mapping, so they are usable only while it exists.
    auto* flags = static_cast<EventFlags*>(_block.data());
    shm_write_event = Event(&flags->shm_write);
    update_event = Event(&flags->update);
    close_event = Event(&flags->close);
    auto_setup_event = Event(&flags->auto_setup);
    dfu_event = Event(&flags->dfu);
}

SharedEvents SharedEvents::create(const std::string& name) {
    // A fresh block is zero-filled: every event starts clear.
    return SharedEvents(SharedBlock::create(name, sizeof(EventFlags)));
}

SharedEvents SharedEvents::attach(const std::string& name) {
    return SharedEvents(SharedBlock::attach(name, sizeof(EventFlags)));
}

}  // namespace zn::backend
