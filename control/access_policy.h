#ifndef KELVORD_CONTROL_ACCESS_POLICY_H
#define KELVORD_CONTROL_ACCESS_POLICY_H

#include "framework/inet4.h"

#include <iosfwd>
#include <vector>

namespace IniFile {
class File;
}

namespace Control {

// Where the controller port listens and whom it takes. The default is every
// local address and any peer.
struct AccessPolicy {
    // The local address to listen on; 0.0.0.0 is every one. Its port is not used.
    INet4::Addr bind;
    // When set, only peers whose address is in `allowed` are taken (an empty
    // list refuses every peer).
    bool restricted = false;
    // Compared by address only: a controller connects from any port.
    std::vector<INet4::Addr> allowed;

    bool Allows(const INet4::Addr& peer) const;
};

// Reads the section "controller" of the configuration file:
//
//     [controller]
//     bind = 192.168.10.2
//     allow = 192.168.10.1, 192.168.10.9
//
// "bind" is one IPv4 address without a port, given once; "allow" a list of
// IPv4 addresses separated by commas or blanks, and may be given on several
// lines. Problems (a value that does not parse, a "bind" given again, an
// "allow" that leaves no valid address) are written to `log`, one line each,
// and make the result false, with a policy that refuses every peer: the
// caller is to stop rather than listen for anybody (start-up does). A file
// without the section gives the default (and true).
bool ReadAccessPolicy(IniFile::File& file, AccessPolicy& policy, std::ostream& log);

} // namespace Control

#endif
