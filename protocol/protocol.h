#ifndef KELVORD_PROTOCOL_PROTOCOL_H
#define KELVORD_PROTOCOL_PROTOCOL_H

#include "framework/dual_list.h"
#include "protocol/packet.h"
#include "protocol/protocol_status.h"

#include <iosfwd>
#include <string>

// Protocol stacks.
//
// A stack (`ProtocolsList`) is an ordered list of layers (`Protocol`) over
// packets: its head is the BOTTOM layer (next to the socket or the channel),
// its tail the TOP layer (next to the stack's user). A `ProtocolsFamily` is a
// stack that behaves as one layer, so stacks nest.
//
// For a layer L: the lower layer is L's prev link, the upper layer its next
// link, the owner the list that holds L. Everything moves by direct calls:
//
//   down      message(p) -> transmit(p) -> lower->message(p) | owner->transmit(p)
//   up        receive(p) -> on_message(p) -> upper->receive(p) | owner->on_message(p)
//   activate  activate() walks down to the bottom layer; each layer, once
//             ready, calls on_activate(), which starts the layer above; the top
//             layer reports owner->on_activated(top)
//   deactivate deactivate() stops this layer; its success status walks down
//             (lower->deactivate()), reaching owner->on_deactivated(bottom, s);
//             an error status climbs (upper->on_deactivate(s)), reaching
//             owner->on_deactivated(top, s)
//   status    on_status(s) climbs until someone overrides it
//   room      prepare_head(p) reserves the head room of every layer from the
//             bottom up to this one, bottom first; prepare_tail likewise
//   init      initialize() initialises bottom up, stopping at the first failure
//
// A family forwards activation, deactivation, messages and room reservation to
// its top layer, received packets to its bottom layer, and turns its top
// layer's on_activated into its own on_activate() and any layer's
// on_deactivated into its own on_deactivate(), so the flows continue in the
// outer stack. A family with no layers ignores all of them.

// A protocol's name.
class Protocol_name {
public:
    virtual ~Protocol_name() = default;
    // 0 for a null name, 1 for a text name.
    virtual unsigned kind() const = 0;
    virtual const char* name() const = 0;
    virtual bool compare(const Protocol_name& other) const = 0;

    bool compatible(const Protocol_name& other) const { return kind() == other.kind(); }
    void out(std::ostream& os) const;
};

std::ostream& operator<<(std::ostream& os, const Protocol_name& name);

// No name: "(no name)", equal to every other null name.
class Protocol_name_null : public Protocol_name {
public:
    unsigned kind() const override { return 0; }
    const char* name() const override { return "(no name)"; }
    bool compare(const Protocol_name& other) const override { return compatible(other); }
};

// A text name ("StrmProtocol", "TPKT", "ISDN::LAPD"); equal to a text name
// with the same characters.
class Protocol_name_str : public Protocol_name {
public:
    // A null text is taken as "(no name)".
    explicit Protocol_name_str(const char* text) : text_(text ? text : "(no name)") {}
    unsigned kind() const override { return 1; }
    const char* name() const override { return text_.c_str(); }
    bool compare(const Protocol_name& other) const override;

private:
    std::string text_;
};

// What identifies a layer in a status or a log line. A layer prints as its
// name(), which is the null name unless the layer overrides it.
class Protocol_info {
public:
    virtual ~Protocol_info() = default;
    virtual bool compare_name(const Protocol_name&) const { return false; }
    virtual const Protocol_name& name() const { return null_name_; }

    void out(std::ostream& os) const;

private:
    Protocol_name_null null_name_;
};

std::ostream& operator<<(std::ostream& os, const Protocol_info& info);

class ProtocolsList;

class Protocol : public Protocol_info, public F_dual_list_item<Protocol> {
public:
    Protocol() = default;
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;
    // A layer still in a list takes itself out, linking its neighbours.
    ~Protocol() override;

    // Room: the base reserves nothing but still takes a buffer for a null packet.
    virtual void local_prepare_head(Packet& p);
    virtual void local_prepare_tail(Packet& p);
    // A new "success" status of this layer.
    virtual Protocol_status local_initialize();
    // Starts the layer; the base is ready at once and calls on_activate().
    virtual void local_activate();
    // Stops the layer; the base reports a new "success" status at once.
    virtual void local_deactivate();

    virtual void transmit(Packet& p);
    virtual void on_message(Packet& p);
    virtual void on_activate();
    virtual void on_deactivate(Protocol_status s);
    virtual void on_status(Protocol_status s);

    // A layer processes an outgoing packet and calls transmit(); the bottom
    // layer writes it to its device instead. The base does nothing.
    virtual void message(Packet& p);
    // A layer processes an incoming packet and calls on_message(). The base
    // does nothing.
    virtual void receive(Packet& p);

    virtual void activate();
    virtual void deactivate();
    virtual void protocol_info(std::ostream& os) const;

    Protocol_status initialize();
    void prepare_head(Packet& p);
    void prepare_tail(Packet& p);
    void descend_prepare_head(Packet& p);
    void descend_prepare_tail(Packet& p);

    Protocol* lower() const { return get_prev(); }
    Protocol* upper() const { return get_next(); }
    ProtocolsList* owner() const { return owner_; }

private:
    friend class ProtocolsList;
    ProtocolsList* owner_ = nullptr;
};

class ProtocolsList : public Protocol, private F_dual_list<Protocol> {
public:
    ProtocolsList() = default;
    // Deletes the layers still in the list, the top one first.
    ~ProtocolsList() override;

    // Activation has run through the top layer.
    virtual void on_activated(Protocol* layer);
    // A deactivation or an error has run off the end of the list.
    virtual void on_deactivated(Protocol* layer, Protocol_status s);
    // The layer (made with new, in no list) becomes the new bottom (top) layer;
    // the list owns it from now on.
    virtual Protocol* add_protocol_head(Protocol* layer);
    virtual Protocol* add_protocol_tail(Protocol* layer);

    // The first layer from the bottom whose compare_name(n) holds, or null.
    Protocol* search(const Protocol_name& n) const;

    Protocol* bottom() const { return head; }
    Protocol* top() const { return tail; }
    unsigned layers() const { return count(); }

private:
    friend class Protocol;
};

class ProtocolsFamily : public ProtocolsList {
public:
    void local_prepare_head(Packet& p) override;
    void local_prepare_tail(Packet& p) override;
    // The top layer's initialize(); an empty family answers Protocol_initialize_error.
    Protocol_status local_initialize() override;
    void local_activate() override;
    void local_deactivate() override;
    void message(Packet& p) override;
    void receive(Packet& p) override;
    void on_activated(Protocol* layer) override;
    void on_deactivated(Protocol* layer, Protocol_status s) override;
};

#endif
