#ifndef KELVORD_PROTOCOL_PROTOCOL_STATUS_H
#define KELVORD_PROTOCOL_PROTOCOL_STATUS_H

#include "protocol/smart_pointer.h"

#include <iosfwd>
#include <string>

class Protocol_info;

// The outcome of a step of a protocol stack: a layer deactivated, initialised,
// or failed, with the layer that says so and a text. A status is created with
// new, wrapped at once in a Smart_pointer, shared by every layer it passes and
// deleted when the last one lets go. Its direction follows success(): a
// success walks down the stack, an error climbs it.
class Internal_protocol_status {
public:
    explicit Internal_protocol_status(const Protocol_info* source) : source_(source) {}
    Internal_protocol_status(const Internal_protocol_status&) = delete;
    Internal_protocol_status& operator=(const Internal_protocol_status&) = delete;
    virtual ~Internal_protocol_status() = default;

    virtual bool success() const = 0;
    virtual std::string message() const = 0;
    virtual void out(std::ostream& os) const = 0;

    // The layer (or stack) that made the status. Not a reference: the status
    // may outlive it, so nothing here reads through it.
    const Protocol_info* source() const { return source_; }

private:
    template <class> friend class Smart_pointer;

    const Protocol_info* source_;
    unsigned ref_count = 0;
};

using Protocol_status = Smart_pointer<Internal_protocol_status>;

// A status carrying a text, which is all that message() and out() show.
class Protocol_status_text : public Internal_protocol_status {
public:
    Protocol_status_text(const Protocol_info* source, const std::string& text)
        : Internal_protocol_status(source), text_(text)
    {
    }
    std::string message() const override { return text_; }
    // The text alone, no line end.
    void out(std::ostream& os) const override;

private:
    std::string text_;
};

class Protocol_status_success : public Protocol_status_text {
public:
    using Protocol_status_text::Protocol_status_text;
    bool success() const override { return true; }
};

class Protocol_status_error : public Protocol_status_text {
public:
    using Protocol_status_text::Protocol_status_text;
    bool success() const override { return false; }
};

// What an empty family answers when asked to initialise: an error "error".
class Protocol_initialize_error : public Protocol_status_error {
public:
    explicit Protocol_initialize_error(const Protocol_info* source)
        : Protocol_status_error(source, "error")
    {
    }
};

std::ostream& operator<<(std::ostream& os, const Internal_protocol_status& status);

#endif
