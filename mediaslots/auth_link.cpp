/*
 * Builds and reads the fixed, host-order records of the dial-in authentication link, and runs one
 * accepted connection of that link. Record holds a record's octets and reads words and NUL-ended
 * text fields at given offsets. makeRecord lays out the length, type and session header and then
 * the payload words; the ACCEPT, IP and REQUEST builders all go through it. AuthClient reads each
 * record in two steps, first its 4 length octets and then the rest, into one buffer, and passes
 * complete records to its Owner. It writes outgoing records directly and closes the connection on
 * error, hang-up or idle time-out. Every entry point holds a Guard, so the owner is told to delete
 * the client only after the outermost call has returned.
 */
#include "mediaslots/auth_link.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <sys/socket.h>
#include <unistd.h>

namespace ModemAuth {

uint32_t Record::word(unsigned offset) const
{
    // A word that lies only partly inside the record reads as 0. For example, offset 10 in a
    // 12-octet record fails because 14 > 12.
    if (offset + 4 > octets_.size())
        return 0;
    uint32_t value;
    // memcpy rather than a cast, because the offset need not be aligned for uint32_t.
    std::memcpy(&value, octets_.data() + offset, 4);
    return value;
}

std::string Record::text(unsigned offset, unsigned width) const
{
    if (offset >= octets_.size())
        return std::string();
    // The field is clamped to the record's end: offset 12 with width 64 in a 20-octet record reads
    // octets 12..19.
    unsigned end = std::min<unsigned>(offset + width, unsigned(octets_.size()));
    const unsigned char* begin = octets_.data() + offset;
    const void* nul = std::memchr(begin, 0, end - offset);
    // With no NUL inside the field, the whole clamped width is taken, so a full 64-octet name
    // needs no terminator.
    unsigned length = nul ? unsigned(static_cast<const unsigned char*>(nul) - begin) : end - offset;
    return std::string(reinterpret_cast<const char*>(begin), length);
}

Record makeRecord(uint32_t type, int32_t session, const std::vector<uint32_t>& payload)
{
    // The length counts the header: 3 payload words give 12 + 12 = 24. The session is stored by
    // its bit pattern.
    std::vector<uint32_t> words{uint32_t(headerSize + 4 * payload.size()), type, uint32_t(session)};
    words.insert(words.end(), payload.begin(), payload.end());
    std::vector<unsigned char> octets(words.size() * 4);
    std::memcpy(octets.data(), words.data(), octets.size());
    return Record(std::move(octets));
}

Record acceptRecord(int32_t session)
{
    return makeRecord(ATTR_AUTH_ACCEPT, session, {1});
}

Record ipRecord(int32_t session, const IpSettings& settings)
{
    return makeRecord(ATTR_AUTH_IP, session,
                      {0, settings.remoteAddr, settings.netmask, settings.gateway, settings.dns,
                       uint32_t(settings.mtu)});
}

Record requestRecord(int32_t session, const std::string& user, const std::string& password)
{
    // 32 zero words are 128 octets, room for two 64-octet text fields, so the record is 140 octets
    // and unused text stays zero-padded.
    std::vector<unsigned char> octets = makeRecord(ATTR_AUTH_REQUEST, session, std::vector<uint32_t>(32)).octets();
    std::memcpy(octets.data() + 12, user.data(), std::min<size_t>(user.size(), nameField));
    // The password field starts at octet 76, right after the name field.
    std::memcpy(octets.data() + 12 + nameField, password.data(), std::min<size_t>(password.size(), nameField));
    return Record(std::move(octets));
}

} // namespace ModemAuth

AuthClient::AuthClient(Fd connection, const INet4::Addr& peer, Owner& owner, LogRateLimit& lines,
                       unsigned idleTimeout)
    : connection_(std::move(connection)), peer_(peer), owner_(owner), lines_(lines), idleTimeout_(idleTimeout)
{
    event_.Bind("AuthClient::OnSocketEvent", &AuthClient::OnSocketEvent, this);
}

bool AuthClient::Activate()
{
    // The loop may fail to take the descriptor, and that shows only through IsActive.
    event_.Schedule(connection_, POLLIN);
    if (!event_.IsActive())
        return false;
    if (idleTimeout_ > 0)
        idle_.set(idleTimeout_, &AuthClient::OnIdle, this);
    return true;
}

void AuthClient::OnIdle(Timer*)
{
    Guard guard(*this);
    if (lines_.pass())
        std::cerr << "auth client " << peer_ << ": no complete record within " << idleTimeout_
                  << " ms, connection closed" << lines_.held() << std::endl;
    OnDisconnect();
}

void AuthClient::OnSocketEvent(int, short revents)
{
    Guard guard(*this);
    // Error and hang-up are tested before POLLIN, so data still unread on a failed socket is not
    // read.
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
        OnDisconnect();
        return;
    }
    if (revents & POLLIN)
        readRecords();
}

void AuthClient::readRecords()
{
    // The is_valid test stops the loop once OnAuth or a Send inside it has closed the connection.
    for (unsigned reads = 0; connection_.is_valid() && reads < readsPerEvent; ++reads) {
        ssize_t got = ::read(connection_.lowlevel_fd(), buffer_ + readPos_, readEnd_ - readPos_);
        // A partial record stays in buffer_, with readPos_ kept, until the next readiness.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (got <= 0) {
            OnDisconnect();
            return;
        }
        readPos_ += unsigned(got);
        // readEnd_ is 4 while the length is being read, and the record's length after that.
        if (readPos_ < readEnd_)
            continue;
        uint32_t length;
        std::memcpy(&length, buffer_, 4);
        // This is checked before the length becomes readEnd_, so buffer_ (recordMax octets) is
        // never overrun and the header words always exist.
        if (length < ModemAuth::headerSize || length > ModemAuth::recordMax) {
            if (lines_.pass())
                std::cerr << "auth client " << peer_ << ": bad record length " << length
                          << ", connection dropped" << lines_.held() << std::endl;
            OnDisconnect();
            return;
        }
        // Length is at least 12 and only 4 octets are in, so a record always passes here once. For
        // example, length 140 sets readEnd_ = 140 and the next reads ask for 136 octets.
        if (readPos_ < length) {
            readEnd_ = length;
            continue;
        }
        readPos_ = 0;
        readEnd_ = 4;
        // The timer restarts only on a complete record, so a peer that trickles octets still times
        // out.
        if (idleTimeout_ > 0)
            idle_.set(idleTimeout_, &AuthClient::OnIdle, this);
        // The record copies the octets out of buffer_ before the owner can cause any further read.
        ModemAuth::Record record(buffer_, length);
        sessionId_ = record.session();
        ++records_;
        owner_.OnAuth(*this, record);
    }
}

bool AuthClient::Send(const ModemAuth::Record& record)
{
    // When Send runs inside OnAuth, the level is above 1, so a close here hands the client over
    // only once readRecords' event returns.
    Guard guard(*this);
    const unsigned char* octets = record.octets().data();
    unsigned left = record.size();
    while (connection_.is_valid() && left > 0) {
        // No SIGPIPE when the server has gone: the error ends the connection.
        ssize_t put = ::send(connection_.lowlevel_fd(), octets, left, MSG_NOSIGNAL);
        // A send of 0 octets also ends the connection. Partial writes loop on.
        if (put <= 0) {
            OnDisconnect();
            break;
        }
        octets += put;
        left -= unsigned(put);
    }
    return connection_.is_valid() && left == 0;
}

void AuthClient::OnDisconnect()
{
    connection_.close();
    event_.Release();
    idle_.reset();
}

void AuthClient::CheckDisconnect()
{
    // handedOver_ keeps the owner from being told twice when more guarded calls run after the
    // close.
    if (connection_.is_valid() || handedOver_)
        return;
    handedOver_ = true;
    owner_.OnAuthSocketDisconnect(this);
}
