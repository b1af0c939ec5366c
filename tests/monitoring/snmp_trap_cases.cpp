// Traps made by the trap builder, for snmp_trap_oracle_test.py, one line each:
//
//   trap <TAB> name <TAB> message in hex <TAB> request id <TAB> binding names
//        <TAB> the snmptrap arguments of the same trap, after the address
//
// Names are dotted, separated by ","; the arguments are separated by 0x1F
// (none for a trap snmptrap cannot make). Every trap carries sysUpTime.0 and
// snmpTrapOID.0 first, as RFC 3416 asks.

#include "monitoring/snmp_trap.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One variable binding in two forms: the type and raw octets handed to trap_pack_add, and the type
// letter and text that snmptrap would take for the same value.
struct Binding {
    std::string name;
    unsigned type;
    std::vector<unsigned char> value; // as the builder takes it
    std::string refType;              // snmptrap's type letter; empty: none
    std::string refValue;
};

std::vector<int> arcs(const std::string& dotted)
{
    // Parses into an array of maxArcs entries, then shrinks it to the count parse_oid returns.
    std::vector<int> out(SnmpTrap::maxArcs);
    out.resize(size_t(parse_oid(out.data(), int(out.size()), dotted.c_str())));
    return out;
}

template <class T>
std::vector<unsigned char> raw(const T& value)
{
    // Copies the value's bytes in host order, which is how the builder's value pointer is filled.
    std::vector<unsigned char> out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

Binding counter(const std::string& name, unsigned type, uint32_t value, const char* letter)
{
    return {name, type, raw(value), letter, std::to_string(value)};
}
Binding integer(const std::string& name, int32_t value)
{
    return {name, SnmpTrap::typeInteger, raw(value), "i", std::to_string(value)};
}
Binding oid(const std::string& name, const std::string& dotted)
{
    // Each arc is stored as four octets, so the byte count is a whole number of arcs. An empty arc
    // list yields no octets and skips the copy.
    std::vector<int> value = arcs(dotted);
    std::vector<unsigned char> octets(value.size() * 4);
    if (!value.empty())
        std::memcpy(octets.data(), value.data(), octets.size());
    return {name, SnmpTrap::typeObjectId, octets, "o", dotted};
}
Binding string(const std::string& name, const std::string& text, unsigned type = SnmpTrap::typeOctetString,
               const char* letter = "s", std::string refValue = "")
{
    // snmptrap's value defaults to the text itself; IP addresses and hex strings pass their own
    // readable form instead.
    return {name, type, std::vector<unsigned char>(text.begin(), text.end()), letter,
            refValue.empty() ? text : refValue};
}

const std::string enterprise = "1.3.6.1.4.1.99999.";

std::string hex(const unsigned char* data, size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

bool emit(trap_ctx& ctx, const std::string& name, const std::string& trapOid, const std::vector<Binding>& bindings,
          bool reference = true)
{
    // A fixed uptime makes every output line the same from run to run.
    uint32_t upTime = 4711;
    std::vector<Binding> all = {counter("1.3.6.1.2.1.1.3.0", SnmpTrap::typeTimeTicks, upTime, ""),
                                oid("1.3.6.1.6.3.1.1.4.1.0", trapOid)};
    all.insert(all.end(), bindings.begin(), bindings.end());

    // Each trap starts afresh with the default community, while the request id keeps advancing
    // from the seed set once in main.
    trap_init(&ctx, nullptr);
    if (trap_pack_begin(&ctx) != 0)
        return false;
    // snmptrap takes the uptime and the trap OID as its first two arguments, without names, so the
    // argument list starts with those two values.
    std::string names, args = std::to_string(upTime) + "\x1f" + trapOid;
    for (const Binding& b : all) {
        std::vector<int> n = arcs(b.name);
        if (trap_pack_add(&ctx, n.data(), unsigned(n.size()), b.type, b.value.empty() ? nullptr : b.value.data(),
                          unsigned(b.value.size()))
            != 0) {
            std::cerr << name << ": binding " << b.name << " refused" << std::endl;
            return false;
        }
        names += (names.empty() ? "" : ",") + b.name;
        // From the third binding on, each adds its name, letter and value. A single binding
        // without a letter clears reference, and the line then carries no arguments.
        if (&b - all.data() >= 2) {
            if (b.refType.empty())
                reference = false;
            args += "\x1f" + b.name + "\x1f" + b.refType + "\x1f" + b.refValue;
        }
    }
    if (trap_pack_end(&ctx) != 0)
        return false;
    // Fields are separated by tabs; the message is the finished buffer in upper-case hex.
    std::cout << "trap\t" << name << "\t" << hex(ctx.buffer, ctx.length) << "\t" << ctx.request_id << "\t" << names
              << "\t" << (reference ? args : "") << "\n";
    return true;
}

} // namespace

int main()
{
    trap_ctx ctx{};
    snmp_session_seed(&ctx, 0);
    bool ok = true;
    const std::string e = enterprise;

    // Values around each BER length step: 128 and 0x8000 need a leading zero octet, while
    // 0x80000000 and 0xFFFFFFFF need five content octets.
    ok &= emit(ctx, "counters", e + "0.1",
               {counter(e + "1.1", SnmpTrap::typeCounter32, 128, "c"),
                counter(e + "1.2", SnmpTrap::typeCounter32, 0x8000, "c"),
                counter(e + "1.3", SnmpTrap::typeCounter32, 0x7FFFFF, "c"),
                counter(e + "1.4", SnmpTrap::typeCounter32, 0x80000000u, "c"),
                counter(e + "1.5", SnmpTrap::typeCounter32, 0xFFFFFFFFu, "c"),
                counter(e + "1.6", SnmpTrap::typeGauge32, 0x80000000u, "u"),
                counter(e + "1.7", SnmpTrap::typeTimeTicks, 0xFFFFFFFFu, "t"),
                counter(e + "1.8", SnmpTrap::typeCounter32, 0, "c")});
    // Signed values at the edges of one to four content octets; 128 and -129 are the first values
    // that need two.
    ok &= emit(ctx, "integers", e + "0.2",
               {integer(e + "2.1", -1), integer(e + "2.2", 128), integer(e + "2.3", 0),
                integer(e + "2.4", INT32_MIN), integer(e + "2.5", INT32_MAX), integer(e + "2.6", -129)});
    // Arcs at each base-128 width step and the largest 32-bit arc. Also a first arc of 2 with a
    // second arc above 39, and a value of 0.39, the largest second arc that a first arc of 0
    // allows.
    ok &= emit(ctx, "oids", e + "0.3",
               {oid(e + "3.1", "1.3.128.16384.2097152.268435456.4294967295"), oid(e + "3.2", "2.999.1"),
                oid(e + "3.3", "1.3.6.1"), oid(e + "16384.128.2097151", "0.39")});
    ok &= emit(ctx, "strings", e + "0.4",
               {string(e + "4.1", "hello world"), string(e + "4.2", ""), string(e + "4.3", std::string(300, 'z')),
                string(e + "4.4", std::string("\x0A\x01\x02\x03", 4), SnmpTrap::typeIpAddress, "a", "10.1.2.3"),
                string(e + "4.5", std::string("\xDE\xAD", 2), SnmpTrap::typeOctetString, "x", "DEAD")});
    // None of these types has a snmptrap letter, so this line carries no arguments.
    ok &= emit(ctx, "others", e + "0.5",
               {{e + "5.1", SnmpTrap::typeNull, {}, "", ""},
                counter(e + "5.2", SnmpTrap::typeUInteger32, 0x80000000u, ""),
                string(e + "5.3", std::string("\x11\x22", 2), SnmpTrap::typeOpaque, "", "")});
    ok &= emit(ctx, "no-extras", e + "0.6", {});
    return ok ? 0 : 1;
}
