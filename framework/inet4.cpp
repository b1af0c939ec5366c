/*
 * Turns IPv4 text into a sockaddr_in and formats it back. Assign splits the text at the first
 * colon, checks the address part with inet_pton and the port part with a strict decimal reader,
 * and stores both only when both pass. A failed parse therefore leaves the stored address and port
 * unchanged and only marks the object not valid. Output goes through inet_ntoa, and GetString
 * copies its static buffer at once.
 */
#include "framework/inet4.h"

#include <arpa/inet.h>

#include <cstring>
#include <iostream>

namespace INet4 {
namespace {

// Four decimal numbers of 0..255 joined by dots: the only form a peer or a
// setting may give. inet_pton takes exactly that; inet_aton would also take
// "10", "10.1" or "0x0a.1", which no configuration means.
bool readDottedQuad(const std::string& text, in_addr& out)
{
    return inet_pton(AF_INET, text.c_str(), &out) == 1;
}

// Rejects an empty text, any non-digit (a sign or a space included) and 0. The check inside the
// loop stops at the first digit that passes 65535, so "70000" fails at its fifth digit and no run
// of digits can overflow.
bool readPort(const char* text, unsigned short& out)
{
    unsigned long value = 0;
    if (*text == '\0')
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        value = value * 10 + unsigned(*text - '0');
        if (value > 65535)
            return false;
    }
    if (value == 0)
        return false;
    out = static_cast<unsigned short>(value);
    return true;
}

} // namespace

Addr::Addr(const sockaddr_in& address) : address_(address) {}

Addr::Addr(const std::string& text)
{
    // Reset sets the family and a zero port first, so a text without a port gives port 0.
    Reset();
    Assign(text);
}

Addr& Addr::operator=(const std::string& text)
{
    Assign(text);
    return *this;
}

void Addr::Reset()
{
    std::memset(&address_, 0, sizeof address_);
    address_.sin_family = AF_INET;
    valid_ = true;
}

bool Addr::Assign(const char* text, int* port)
{
    if (port)
        *port = -1;
    const char* colon = std::strchr(text, ':');
    in_addr address;
    if (!readDottedQuad(colon ? std::string(text, colon) : std::string(text), address)) {
        std::cerr << "inet4: not an IPv4 address: \"" << text << "\"" << std::endl;
        valid_ = false;
        return false;
    }
    unsigned short number = 0;
    // The port is checked before anything is stored, so a bad port also leaves the old address in
    // place.
    if (colon && !readPort(colon + 1, number)) {
        std::cerr << "inet4: bad port in \"" << text << "\"" << std::endl;
        valid_ = false;
        return false;
    }
    if (colon) {
        this->port(number);
        if (port)
            *port = number;
    }
    address_.sin_addr = address;
    valid_ = true;
    return true;
}

void Addr::Assign(unsigned long address)
{
    address_.sin_addr.s_addr = static_cast<in_addr_t>(address);
    // Setting valid_ here clears an earlier parse failure.
    valid_ = true;
}

bool Addr::IsEqual(const Addr& other) const
{
    // Only the address and port are compared. Family and validity are not, so an invalid address
    // can equal a valid one.
    return address_.sin_addr.s_addr == other.address_.sin_addr.s_addr &&
           address_.sin_port == other.address_.sin_port;
}

const char* Addr::GetStrAddr() const
{
    return inet_ntoa(address_.sin_addr);
}

std::string Addr::GetString() const
{
    return std::string(GetStrAddr()) + ":" + std::to_string(port());
}

std::vector<char> Addr::GetVector() const
{
    const char* octets = reinterpret_cast<const char*>(&address_.sin_addr.s_addr);
    return std::vector<char>(octets, octets + 4);
}

void Addr::Put(std::ostream& os) const
{
    os << GetString();
}

std::ostream& operator<<(std::ostream& os, const Addr& address)
{
    address.Put(os);
    return os;
}

} // namespace INet4
