#include "framework/diag/cdr_sender.h"

#include "framework/inet4.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <iostream>
#include <sstream>

namespace CDR_Sender {

Sender::Sender() : mSocket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}

Sender::~Sender()
{
    close(mSocket);
}

bool Sender::SendTo(const std::string& record, const std::string& addresses)
{
    if (!mSocket.is_valid())
        return false;
    std::istringstream words(addresses);
    for (std::string word; words >> word;) {
        INet4::Addr address;
        int port = -1;
        // A word that does not parse, or names no port, names no receiver.
        if (!address.Assign(word, &port) || port <= 0) {
            std::cerr << "cdr: address \"" << word << "\" skipped" << std::endl;
            continue;
        }
        // A failed datagram is dropped: the record still goes to the others.
        ::sendto(mSocket.lowlevel_fd(), record.data(), record.size(), 0,
                 static_cast<const sockaddr*>(address), address.size());
    }
    return true;
}

} // namespace CDR_Sender
