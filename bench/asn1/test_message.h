#ifndef KELVORD_BENCH_ASN1_TEST_MESSAGE_H
#define KELVORD_BENCH_ASN1_TEST_MESSAGE_H

// The controller message the ASN.1 benchmarks measure: a hardware-test command
// with sequence and slot numbers.

#include "tests/asn1/lgcp_fixture.h"

namespace asn1bench {

inline asn1test::LGCP::Message testMessage()
{
    asn1test::LGCP::Message message;
    message.set_seq(7);
    message.set_slot(12);
    asn1test::LGCP::BpcTestParams& test = message.set_pdu().select_command().select_testBpc();
    test.set_bus(3);
    test.set_seed(12345);
    test.set_timeslot_start(4);
    test.set_timeslot_length(8);
    return message;
}

} // namespace asn1bench

#endif
