#ifndef KELVORD_CONTROL_LOCAL_LINKS_H
#define KELVORD_CONTROL_LOCAL_LINKS_H

#include "control/acceptor.h"
#include "control/connector.h"
#include "control/service.h"
#include "framework/fd.h"

#include <string>

// Message links over local stream sockets named by a path: the same link,
// framing and owner interface as over TCP, with these differences: no socket
// options; the acceptor names a peer by its socket path (empty for an
// unnamed one) and clears a stale socket file before each bind; the
// connector takes every failed connect alike (1000 or 20000 ms), watches the
// socket once after a connect instead of before it, and may bind a path of
// its own first.
//
// A path longer than 107 characters is cut to its first 107.
namespace Control {

class ServiceUnix : public Service {
public:
    using Peer = std::string;

    // A connected socket and the text naming its peer; ignored while Deactivating.
    void Connected(Fd socket, const std::string& peer) { Take(std::move(socket), peer); }
};

class AcceptorUnix : public Acceptor<ServiceUnix> {
public:
    AcceptorUnix();
    explicit AcceptorUnix(const std::string& path);

    const std::string& GetPath() const { return path_; }

protected:
    int OpenSocket() override;
    int BindTo(int fd) override;
    Fd AcceptPeer(int fd, std::string& peer) override;

private:
    std::string path_;
};

class ConnectorUnix : public Connector<ServiceUnix> {
public:
    ConnectorUnix();
    explicit ConnectorUnix(const std::string& peer_path);
    // `own_path`, when not empty, is bound before each connect.
    ConnectorUnix(const std::string& peer_path, const std::string& own_path);
    ~ConnectorUnix() override;

    bool TryConnect() override;

    const std::string& GetPeerPath() const { return peer_path_; }

protected:
    void OnSocketEvent(int fd, short revents) override;

private:
    std::string peer_path_;
    std::string own_path_;
};

} // namespace Control

#endif
