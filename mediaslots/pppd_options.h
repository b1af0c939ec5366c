#ifndef KELVORD_MEDIASLOTS_PPPD_OPTIONS_H
#define KELVORD_MEDIASLOTS_PPPD_OPTIONS_H

#include <string>
#include <vector>

// The PPP daemon's options a controller may give in `execargs`.
//
// pppd runs as root, so an option that starts a program (connect, pty,
// ip-up-script, ...), reads or writes a file (file, call, logfile, record,
// linkname, usepeerdns, ...) or loads code (plugin) hands the board to whoever
// names it. The list below holds only options that do none of that: the
// link, authentication, compression, address, timing and debug options of a
// dial-in gateway, each with its number of values, and each value a plain
// one (a number, a dotted quad, or a name without '/' that does not start
// with '-'). Options that detach pppd from the gateway (updetach) are left out
// too: a child the gateway no longer sees could outlive its slot.
namespace PppdOptions {

// The forms of a plain value.
enum class Value {
    Number,   // decimal digits
    Address,  // a dotted quad
    Name,     // no '/', not starting with '-', printable, no blank
};

struct Option {
    const char* name;
    unsigned values;  // 0 or 1
    Value value;      // with one value
};

// The allowed options, in no particular order.
const std::vector<Option>& allowed();
// The allowed option of that name; null when there is none.
const Option* find(const std::string& name);

// Options pppd knows that are refused unless the settings allow them by
// name ("execoption"), with their number of values; -1 for a name not known.
int refusedValues(const std::string& name);
// The refused options known, for the tests that judge them.
std::vector<std::string> refused();

bool plain(const std::string& text, Value form);
// pppd's own option forms without a name: "<local>:<remote>" with either
// address left out, and a bare number as the line speed.
bool addressPair(const std::string& text);
bool speed(const std::string& text);

} // namespace PppdOptions

#endif
