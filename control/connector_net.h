#ifndef KELVORD_CONTROL_CONNECTOR_NET_H
#define KELVORD_CONTROL_CONNECTOR_NET_H

#include "control/connector.h"
#include "control/service.h"

#include <string>

namespace Control {

// A link that connects out to a TCP peer and keeps trying (RetrySchedule):
//
//   Activate()               quick retries := 7, first attempt
//   connect fails at once    "can't connect to ..."; retry after 1000 or 20000 ms
//   error/hang-up meanwhile  "fail to connect to ..."; retry after 1000 or 15000 ms
//   completes with an error  "fail to connect to ..."; retry after 1000 or 12000 ms
//   completes                "connected to ..."; the link takes the socket
//   link ends (reported)     next attempt after 10000 ms
//   local socket calls fail  a line, the connector stops: Idle until activated
//                            again (Activate() gives false when the first fails)
//   Deactivate()             everything stopped, a standing connection closed silently
//
// Attempts never block: the connect is non-blocking and its end is awaited
// through the loop. The address is an IPv4 dotted quad, never looked up; a
// host text that is not one (a host name) stops the connector with a line
// instead of connecting to this host's any-address.
class ConnectorNet : public Connector<ServiceNet> {
public:
    // The host text may carry ":port", which then wins over `port`.
    ConnectorNet(const std::string& host, unsigned short port);
    // "a.b.c.d" or "a.b.c.d:port" (port 0 when the text has none).
    explicit ConnectorNet(const std::string& address);
    // No peer: every activation stops at once.
    ConnectorNet();
    ~ConnectorNet() override;

    bool TryConnect() override;

protected:
    void OnSocketEvent(int fd, short revents) override;
    // The connect call itself: its result, errno set. Tests replace it to
    // play a peer that cannot be reached.
    virtual int ConnectSocket(int fd, const INet4::Addr& peer);

private:
    // The peer of an attempt; false, with a line, when the host text is no address.
    bool PeerAddress(INet4::Addr& peer) const;

    unsigned short port_ = 0;
    std::string host_;
    // The peer of the attempt under way, for its lines.
    INet4::Addr attempt_;
};

} // namespace Control

#endif
