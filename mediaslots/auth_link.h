#ifndef KELVORD_MEDIASLOTS_AUTH_LINK_H
#define KELVORD_MEDIASLOTS_AUTH_LINK_H

#include "framework/event.h"
#include "framework/fd.h"
#include "framework/inet4.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"

#include <cstdint>
#include <string>
#include <vector>

// The authentication link of the local dial-in server.
//
// The dial-in server connects to the modem factory's listener and exchanges
// fixed records with the gateway: a dial-in user's name and password (REQUEST)
// and accounting figures (ACCOUNTING) come in; the acceptance (ACCEPT) and the
// user's IP settings (IP) go out. Both ends run on the same host, so every
// field is a 32-bit integer in host byte order:
//
//     octets 0-3   length, the whole record, header included (12..512)
//     octets 4-7   type
//     octets 8-11  session id: the modem id of the slot concerned
//     octets 12..  payload by type
//
// A record of 4 to 11 octets has no complete header: it ends the connection
// like any length outside the accepted range, so that no word is ever taken
// from octets that belong to no record.
namespace ModemAuth {

enum Type : uint32_t {
    ATTR_AUTH_REQUEST = 1,
    ATTR_AUTH_ACCEPT = 2,
    ATTR_AUTH_IP = 3,
    ATTR_ACCOUNTING = 4,
};

constexpr unsigned headerSize = 12;
constexpr unsigned recordMax = 512;
constexpr unsigned requestSize = 140;
constexpr unsigned acceptSize = 16;
constexpr unsigned ipSize = 36;
constexpr unsigned accountingSize = 64;
constexpr unsigned nameField = 64;

// One complete record as read or to be written; always holds its header.
class Record {
public:
    Record(const unsigned char* octets, unsigned length) : octets_(octets, octets + length) {}
    explicit Record(std::vector<unsigned char> octets) : octets_(std::move(octets)) {}
    // The length field; equal to size() for every record built or read here.
    uint32_t length() const { return word(0); }
    uint32_t type() const { return word(4); }
    int32_t session() const { return int32_t(word(8)); }
    // The host-order word at `offset`; 0 past the end.
    uint32_t word(unsigned offset) const;
    // The text of a field of `width` octets at `offset`: up to its first NUL
    // octet or the end of the field.
    std::string text(unsigned offset, unsigned width) const;
    const std::vector<unsigned char>& octets() const { return octets_; }
    unsigned size() const { return unsigned(octets_.size()); }

private:
    std::vector<unsigned char> octets_;
};

// The ACCEPT record {16, 2, session, 1}.
Record acceptRecord(int32_t session);

// The user's IP settings, the addresses in network byte order.
struct IpSettings {
    uint32_t remoteAddr;
    uint32_t netmask;
    uint32_t gateway;
    uint32_t dns;
    int32_t mtu;
};
// The IP record {36, 3, session, 0, addresses, mtu}.
Record ipRecord(int32_t session, const IpSettings& settings);

// A record in the layout of the dial-in server: the tests' client builds
// REQUEST and ACCOUNTING records with it. `payload` holds host-order words.
Record makeRecord(uint32_t type, int32_t session, const std::vector<uint32_t>& payload);
// A REQUEST with name and password copied into their 64-octet fields (longer
// texts cut, shorter ones padded with NUL).
Record requestRecord(int32_t session, const std::string& user, const std::string& password);

} // namespace ModemAuth

// Counts the nested operations of an object and calls its `Check` when the
// outermost one returns, so that an object which may end itself (a closed
// connection) is deleted only after every operation of its own has left it.
// `Check` is the last thing the guard does and may delete the object.
template <class T, void (T::*Check)(), int T::*Level>
class RecursiveGuard {
public:
    explicit RecursiveGuard(T& object) : object_(object) { ++(object_.*Level); }
    ~RecursiveGuard()
    {
        if (--(object_.*Level) == 0)
            (object_.*Check)();
    }
    RecursiveGuard(const RecursiveGuard&) = delete;
    RecursiveGuard& operator=(const RecursiveGuard&) = delete;

private:
    T& object_;
};

// One accepted connection of the dial-in server.
//
// Every record is read in two steps, its 4 length octets and then the rest,
// so the buffer never holds octets of the next record; a record may arrive in
// any number of segments, and any number of records in one. There is no send
// queue: a record that does not fit into the socket at once ends the
// connection (the dial-in server reads at once, and a stalled server must not
// hold the loop).
//
// A connection that completes no record within the idle time-out after its
// start or its last complete record is closed: an idle or trickling local
// program must not hold a connection, and its descriptors, for good.
class AuthClient {
public:
    // Where complete records go and who deletes a client whose connection has
    // ended (the modem factory).
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void OnAuth(AuthClient& client, const ModemAuth::Record& record) = 0;
        // The client's connection has ended and its outermost operation has
        // returned: the owner deletes it now.
        virtual void OnAuthSocketDisconnect(AuthClient* client) = 0;
    };

    // `lines` limits the lines of every client of the owner together: a
    // flood of connections writes no more than one does. `idleTimeout` in
    // ms; 0 keeps an idle connection open.
    AuthClient(Fd connection, const INet4::Addr& peer, Owner& owner, LogRateLimit& lines, unsigned idleTimeout);
    AuthClient(const AuthClient&) = delete;
    AuthClient& operator=(const AuthClient&) = delete;

    // Registers the connection with the loop for reading and starts the idle
    // time-out; false when the loop could not take the descriptor (none left
    // for its duplicate).
    bool Activate();
    void OnSocketEvent(int fd, short revents);
    // Writes one record; false when the connection is or becomes closed.
    bool Send(const ModemAuth::Record& record);
    // Closes the connection and ends the registration; the deletion follows
    // when the outermost operation returns.
    void OnDisconnect();
    void CheckDisconnect();

    bool IsConnected() const { return connection_.is_valid(); }
    const INet4::Addr& GetAddr() const { return peer_; }
    // The session id of the last complete record received; -1 before any.
    int32_t GetSessionId() const { return sessionId_; }
    // Records of 12..512 octets read and passed on so far.
    unsigned records() const { return records_; }

    // Reads bounded per event: the rest waits for the next pass of the loop.
    static constexpr unsigned readsPerEvent = 256;

private:
    void readRecords();
    void OnIdle(Timer*);

    Event event_;
    Fd connection_;
    INet4::Addr peer_;
    int mRecursionLevel = 0;
    unsigned char buffer_[ModemAuth::recordMax];
    unsigned readPos_ = 0;
    unsigned readEnd_ = 4;
    Owner& owner_;
    int32_t sessionId_ = -1;
    unsigned records_ = 0;
    bool handedOver_ = false;
    LogRateLimit& lines_;
    unsigned idleTimeout_;
    Timer idle_;

    using Guard = RecursiveGuard<AuthClient, &AuthClient::CheckDisconnect, &AuthClient::mRecursionLevel>;
};

#endif
