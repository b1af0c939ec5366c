#ifndef KELVORD_CONTROL_TPKT_TRACER_H
#define KELVORD_CONTROL_TPKT_TRACER_H

#include "framework/event.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"

#include <poll.h>

#include <cstdint>
#include <list>

// A small TCP server for trace clients, apart from the message links (own
// sockets and events, no protocol stack). It accepts any number of clients:
//
// - Send() writes one TPKT frame to every client, or, when called while the
//   receiver handles a client's frame, to that client only, so the owner can
//   answer requests;
// - each complete frame a client sends (body 1 to 512 octets) goes to the
//   receiver; a frame without body is skipped.
//
// A new client is logged, at most one line a second. While accept finds no
// descriptor or memory the listening socket is not polled for 5000 ms, as the
// waiting client would make the loop spin.
//
// A client is dropped, silently, when it breaks the framing (version octet
// not 3, reserved octet not 0, length below 4), announces a body over 512
// octets, closes, fails, or cannot take a whole frame at once: nothing is
// queued, so a slow client never holds up the loop nor costs memory.
class TPKTTracer {
public:
    static constexpr unsigned max_body = 512;
    // The most a frame's 16-bit length field describes besides its header.
    static constexpr unsigned max_send = 0xFFFF - 4;
    static constexpr unsigned accept_pause = 5000;

    // Gets the body of every complete, non-empty frame of any client; the
    // octets are valid only during the call.
    class Receiver {
    public:
        virtual ~Receiver() = default;
        virtual void OnFrame(const unsigned char* body, unsigned length) = 0;
    };

    struct Connection {
        bool reading_header = true;
        uint32_t wanted = 4;
        uint32_t received = 0;
        // The tracer's only handle on the client's socket.
        Event event;
        unsigned char buffer[max_body];
    };
    using Connections = std::list<Connection*>;

    TPKTTracer();
    // Closes every client and the listening socket, silently.
    ~TPKTTracer();
    TPKTTracer(const TPKTTracer&) = delete;
    TPKTTracer& operator=(const TPKTTracer&) = delete;

    void SetReceiver(Receiver* receiver) { receiver_ = receiver; }

    // Listens on `port` of every local address; false on any failure, with
    // nothing left open.
    bool Listen(unsigned short port);
    // The port listened on (what the system chose for 0); 0 when not listening.
    unsigned short ListeningPort() const;

    // One frame with the given body. A body over max_send cannot be framed:
    // it is refused with a line.
    void Send(const void* data, unsigned length);

    unsigned ConnectionCount() const { return unsigned(connections_.size()); }

    void OnEvent(int fd, short revents);
    void OnDataEvent(int fd, short revents);

private:
    void CloseConnection(Connections::iterator where);
    Connections::iterator FindConnection(int fd);
    // Reads what the client holds; false once it has been dropped.
    bool Serve(Connections::iterator where);
    // Whether the client took the whole frame; drops it otherwise.
    void SendTo(Connections::iterator where, const unsigned char* header, const void* data, unsigned length);

    void OnResume(Timer*) { listen_.SetEvents(POLLIN); }

    Receiver* receiver_ = nullptr;
    Event listen_;
    Timer resume_;
    LogRateLimit lines_;
    Connections connections_;
    Connections::iterator current_;
};

#endif
