#ifndef KELVORD_FRAMEWORK_INET4_H
#define KELVORD_FRAMEWORK_INET4_H

#include <netinet/in.h>
#include <sys/socket.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace INet4 {

// An IPv4 socket address, read from "a.b.c.d" or "a.b.c.d:port".
//
// A text that is not a dotted quad of four decimal numbers, or whose port is
// not a decimal number in 1..65535, is a parse failure: Assign returns false,
// writes a line to the error stream, and the address reads as not valid
// (IsValid) until a later assignment succeeds. Callers check that before they
// connect: the all-zero address that such a text used to leave behind would
// connect to this host.
class Addr {
public:
    Addr() { Reset(); }
    Addr(const Addr&) = default;
    Addr& operator=(const Addr&) = default;
    explicit Addr(const sockaddr_in& address);
    // Reset(), then Assign(text).
    explicit Addr(const std::string& text);
    Addr& operator=(const std::string& text);

    // 0.0.0.0, port 0, valid: the any-address of a listener.
    void Reset();

    // Reads the address and, after a ":", the port. `port` receives the port
    // read, or -1 when the text has none (the stored port is then kept) or
    // when the text does not parse (nothing is stored then).
    bool Assign(const char* text, int* port = nullptr);
    bool Assign(const std::string& text, int* port = nullptr) { return Assign(text.c_str(), port); }
    // Stores the value in the address field as it is (network byte order).
    void Assign(unsigned long address);

    bool IsValid() const { return valid_; }

    unsigned short port() const { return ntohs(address_.sin_port); }
    void port(unsigned short p) { address_.sin_port = htons(p); }

    bool IsEqual(const Addr& other) const;
    bool operator==(const Addr& other) const { return IsEqual(other); }
    bool operator!=(const Addr& other) const { return !IsEqual(other); }

    // The dotted quad, in the system's static buffer until the next such call.
    const char* GetStrAddr() const;
    // "a.b.c.d:port"
    std::string GetString() const;
    // The four address octets in network byte order.
    std::vector<char> GetVector() const;
    void Put(std::ostream& os) const;

    // For bind, connect and accept; the length to pass is size().
    operator sockaddr*() { return reinterpret_cast<sockaddr*>(&address_); }
    operator const sockaddr*() const { return reinterpret_cast<const sockaddr*>(&address_); }
    socklen_t size() const { return sizeof address_; }
    const sockaddr_in& address() const { return address_; }

private:
    sockaddr_in address_;
    bool valid_ = true;
};

std::ostream& operator<<(std::ostream& os, const Addr& address);

} // namespace INet4

#endif
