/*
 * Supplies the default behaviour of stack layers, lists and families: layer names print and
 * compare, and each flow moves by one step to a neighbouring layer or to the owning list. A call
 * on a layer moves to its lower (prev) or upper (next) neighbour, and the owning list gets the
 * call only at the end of the list. Each layer's `owner_` is set when a list adds it and is
 * cleared by the list's destructor. A family, when it is itself a layer, passes its calls into its
 * own top or bottom layer and passes the results back out through the base flows.
 */
#include "protocol/protocol.h"

#include <cstring>
#include <ostream>

void Protocol_name::out(std::ostream& os) const
{
    os << name();
}

std::ostream& operator<<(std::ostream& os, const Protocol_name& name)
{
    name.out(os);
    return os;
}

bool Protocol_name_str::compare(const Protocol_name& other) const
{
    // The kinds must match before the texts are compared, so a text name "(no name)" never equals
    // the null name, even though both print the same.
    return compatible(other) && std::strcmp(name(), other.name()) == 0;
}

void Protocol_info::out(std::ostream& os) const
{
    name().out(os);
}

std::ostream& operator<<(std::ostream& os, const Protocol_info& info)
{
    info.out(os);
    return os;
}

// ---- Protocol

Protocol::~Protocol()
{
    if (owner_)
        owner_->remove(this);
}

void Protocol::local_prepare_head(Packet& p)
{
    // Reserving 0 adds no room to a packet that has a buffer, but it takes a fresh buffer for a
    // null handle, so the layers above have a buffer to reserve on.
    p.reserve_head(0);
}

void Protocol::local_prepare_tail(Packet& p)
{
    p.reserve_tail(0);
}

Protocol_status Protocol::local_initialize()
{
    return new Protocol_status_success(this, "success");
}

void Protocol::local_activate()
{
    on_activate();
}

void Protocol::local_deactivate()
{
    on_deactivate(new Protocol_status_success(this, "success"));
}

void Protocol::transmit(Packet& p)
{
    if (Protocol* below = lower())
        below->message(p);
    else if (owner_)
        owner_->transmit(p);
}

void Protocol::on_message(Packet& p)
{
    if (Protocol* above = upper())
        above->receive(p);
    else if (owner_)
        owner_->on_message(p);
}

void Protocol::on_activate()
{
    if (Protocol* above = upper())
        above->local_activate();
    else if (owner_)
        owner_->on_activated(this);
}

void Protocol::on_deactivate(Protocol_status s)
{
    // A success status walks down, stopping each lower layer in turn. An error status instead
    // climbs, so the layers above learn of it.
    if (s->success()) {
        if (Protocol* below = lower())
            below->deactivate();
        else if (owner_)
            owner_->on_deactivated(this, s);
    } else {
        if (Protocol* above = upper())
            above->on_deactivate(s);
        else if (owner_)
            owner_->on_deactivated(this, s);
    }
}

void Protocol::on_status(Protocol_status s)
{
    if (Protocol* above = upper())
        above->on_status(s);
    else if (owner_)
        owner_->on_status(s);
}

void Protocol::message(Packet&) {}

void Protocol::receive(Packet&) {}

void Protocol::activate()
{
    // The call walks down to the bottom layer, which starts itself first. Each layer's
    // on_activate() then starts the layer above it.
    if (Protocol* below = lower())
        below->activate();
    else
        local_activate();
}

void Protocol::deactivate()
{
    local_deactivate();
}

void Protocol::protocol_info(std::ostream&) const {}

Protocol_status Protocol::initialize()
{
    if (Protocol* below = lower()) {
        Protocol_status s = below->initialize();
        // The first failing layer's status is returned, and no layer above it is initialised.
        if (!s->success())
            return s;
    }
    return local_initialize();
}

void Protocol::prepare_head(Packet& p)
{
    // The lower layers reserve their room before this one does, which keeps the rule that room is
    // reserved bottom layer first.
    descend_prepare_head(p);
    local_prepare_head(p);
}

void Protocol::prepare_tail(Packet& p)
{
    descend_prepare_tail(p);
    local_prepare_tail(p);
}

void Protocol::descend_prepare_head(Packet& p)
{
    if (Protocol* below = lower())
        below->prepare_head(p);
}

void Protocol::descend_prepare_tail(Packet& p)
{
    if (Protocol* below = lower())
        below->prepare_tail(p);
}

// ---- ProtocolsList

ProtocolsList::~ProtocolsList()
{
    while (Protocol* layer = remove_from_tail()) {
        // `owner_` is cleared first, so the layer's destructor does not try to remove it from a
        // list it has already left.
        layer->owner_ = nullptr;
        delete layer;
    }
}

void ProtocolsList::on_activated(Protocol*) {}

void ProtocolsList::on_deactivated(Protocol*, Protocol_status) {}

Protocol* ProtocolsList::add_protocol_head(Protocol* layer)
{
    insert_to_head(layer);
    layer->owner_ = this;
    return layer;
}

Protocol* ProtocolsList::add_protocol_tail(Protocol* layer)
{
    insert_to_tail(layer);
    layer->owner_ = this;
    return layer;
}

Protocol* ProtocolsList::search(const Protocol_name& n) const
{
    // `head` is the bottom layer, so the search runs from the bottom up.
    for (Protocol* layer = head; layer; layer = layer->upper())
        if (layer->compare_name(n))
            return layer;
    return nullptr;
}

// ---- ProtocolsFamily

void ProtocolsFamily::local_prepare_head(Packet& p)
{
    if (Protocol* t = top())
        t->prepare_head(p);
}

void ProtocolsFamily::local_prepare_tail(Packet& p)
{
    if (Protocol* t = top())
        t->prepare_tail(p);
}

Protocol_status ProtocolsFamily::local_initialize()
{
    if (Protocol* t = top())
        return t->initialize();
    return new Protocol_initialize_error(this);
}

void ProtocolsFamily::local_activate()
{
    if (Protocol* t = top())
        t->activate();
}

void ProtocolsFamily::local_deactivate()
{
    if (Protocol* t = top())
        t->deactivate();
}

void ProtocolsFamily::message(Packet& p)
{
    if (Protocol* t = top())
        t->message(p);
}

void ProtocolsFamily::receive(Packet& p)
{
    if (Protocol* b = bottom())
        b->receive(p);
}

void ProtocolsFamily::on_activated(Protocol* layer)
{
    // Only the top layer's report means the whole family is active. Any other layer reaching here
    // is ignored.
    if (layer && layer == top())
        on_activate();
}

void ProtocolsFamily::on_deactivated(Protocol*, Protocol_status s)
{
    // The family's own base on_deactivate then carries a success status down the outer stack, or
    // carries an error status up it.
    on_deactivate(s);
}
