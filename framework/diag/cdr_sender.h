#ifndef KELVORD_FRAMEWORK_DIAG_CDR_SENDER_H
#define KELVORD_FRAMEWORK_DIAG_CDR_SENDER_H

#include "framework/fd.h"

#include <string>

// Sends call records, texts prepared by the caller, as UDP datagrams.
namespace CDR_Sender {

class Sender {
public:
    // Opens the IPv4 datagram socket that every record leaves from.
    Sender();
    virtual ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Sends the record, whole and without a terminator, to each address of the
    // white-space separated list "a.b.c.d:port ...", in list order. A word that
    // is no address with a port is skipped with a line on the error stream; a
    // datagram that cannot be sent does not stop the others. False only when
    // the sender has no socket.
    bool SendTo(const std::string& record, const std::string& addresses);

private:
    Fd mSocket;
};

} // namespace CDR_Sender

#endif
