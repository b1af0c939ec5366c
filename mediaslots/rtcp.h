#ifndef KELVORD_MEDIASLOTS_RTCP_H
#define KELVORD_MEDIASLOTS_RTCP_H

#include <cstdint>
#include <string>
#include <vector>

// The RTCP packets an RTP slot sends its peer (RFC 3550): one source
// description when the session starts and one BYE when it ends. Each packet
// goes alone in its datagram; no sender or receiver reports are made, so the
// packets are not compound ones.
//
// Layout, big-endian:
//
//   0     0x80 | count   version 2, no padding bit
//   1     packet type    202 SDES, 203 BYE
//   2-3   length         the packet's 32-bit words minus one
//   4-7   SSRC
//   8...  the rest of the body, zero octets up to a multiple of four
//
// SDES (one chunk): items {type, length L, L octets} in the order added, each
// text cut to 255 octets; an item that does not fit ends the list there; then
// a zero octet and zero padding. Without items (or without room for one) the
// chunk is the SSRC alone. BYE: the SSRC, then the reason {L, L octets} when
// not empty, padded.
namespace RTPC {

class Msg {
public:
    virtual ~Msg() = default;
    virtual uint8_t pt() const = 0;
    virtual uint8_t count() const = 0;
    // Writes the body; its length, 0 when `size` is below 4.
    virtual unsigned encode_body(char* buffer, unsigned size) const = 0;

    // Writes the whole packet; its length (a multiple of four), 0 when `size`
    // is below 8.
    unsigned encode(char* buffer, unsigned size) const;
};

class SDES : public Msg {
public:
    class Item {
    public:
        // The SDES item types this system sends.
        enum Type : uint8_t { CNAME = 1, EMAIL = 3, PHONE = 4 };
        Item(Type type, std::string text) : type_(type), text_(std::move(text)) {}
        Type type() const { return type_; }
        const std::string& text() const { return text_; }

    private:
        Type type_;
        std::string text_;
    };

    explicit SDES(uint32_t ssrc) : ssrc_(ssrc) {}
    void add(Item::Type type, const std::string& text) { items_.emplace_back(type, text); }

    uint8_t pt() const override { return 202; }
    uint8_t count() const override { return 1; }
    unsigned encode_body(char* buffer, unsigned size) const override;

private:
    uint32_t ssrc_;
    std::vector<Item> items_;
};

class BYE : public Msg {
public:
    BYE(uint32_t ssrc, std::string reason) : ssrc_(ssrc), reason_(std::move(reason)) {}

    uint8_t pt() const override { return 203; }
    uint8_t count() const override { return 1; }
    unsigned encode_body(char* buffer, unsigned size) const override;

private:
    uint32_t ssrc_;
    std::string reason_;
};

} // namespace RTPC

#endif
