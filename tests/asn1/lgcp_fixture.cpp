/*
 * Defines the info records behind the LGCP fixture's classes: each class's static theInfo, with
 * its arrays of element infos, optional-field ids and names. A Message holds a PDU CHOICE, which
 * holds a Command or Response CHOICE, so values nest as message, pdu, command and alternative. The
 * tracer test walks that path down to the connect value, limited to 0..1023.
 */
#include "tests/asn1/lgcp_fixture.h"

#include <iterator>

namespace asn1test::LGCP {

using Info = ASN1::AbstractData::InfoType;

ASN1::NameEntry const ErrorCause_enum_names__[] = {
    {0, "invalidParams"},    {1, "insufficientResources"}, {2, "invalidSlot"},     {3, "slotNotExists"},
    {4, "unexpectedMsgType"}, {5, "internal"},             {6, "unsupported"},     {7, "reconnectionFail"},
    {8, "disconnectFail"},   {9, "connectFail"},           {10, "busError"},       {11, "slotIdBusy"},
    {12, "destroyInProgress"}};
// ErrorCause is extensible, with thirteen names for 0..12 and no gaps.
const ASN1::ENUMERATED::InfoType ErrorCause::theInfo = {{&ErrorCause::create, 10}, true, 12, ErrorCause_enum_names__, std::size(ErrorCause_enum_names__)};

Info const* const Response::selectionInfos[] = {&ASN1::Null::theInfo, &ErrorCause::theInfo};
char const* const Response::selectionNames[] = {"success", "error"};
// Response is not extensible: it is success (NULL) or error, and its counts of 2 and 2 leave no
// extension alternative.
const ASN1::CHOICE::InfoType Response::theInfo = {
    {&Response::create, 0}, false, selectionInfos, 2, 2, nullptr, selectionNames, nullptr};

Info const* const BpcTestParams::fieldInfos[] = {&Bus::theInfo, &ASN1::INTEGER::theInfo, &Timeslot::theInfo,
                                                 &Timeslot::theInfo};
// All four fields are mandatory; timeslot-start and timeslot-length share the Timeslot info.
int const BpcTestParams::fieldIds[] = {-1, -1, -1, -1};
char const* const BpcTestParams::fieldNames[] = {"bus", "seed", "timeslot-start", "timeslot-length"};
const ASN1::SEQUENCE::InfoType BpcTestParams::theInfo = {
    {&BpcTestParams::create, 16}, false, fieldInfos, fieldIds, 4, 0, 0, nullptr, nullptr, fieldNames, nullptr};

// Fifteen alternatives both in the root and in total, so although Command is extensible it has no
// extension alternative. Every alternative but testBpc, connect (0..1023) and userData is NULL.
Info const* const Command::selectionInfos[] = {
    &ASN1::Null::theInfo, &BpcTestParams::theInfo, &ASN1::Constrained_INTEGER<2, 0, 1023>::theInfo,
    &ASN1::Null::theInfo, &ASN1::Null::theInfo,    &ASN1::Null::theInfo,
    &ASN1::Null::theInfo, &ASN1::Null::theInfo,    &ASN1::OCTET_STRING::theInfo,
    &ASN1::Null::theInfo, &ASN1::Null::theInfo,    &ASN1::Null::theInfo,
    &ASN1::Null::theInfo, &ASN1::Null::theInfo,    &ASN1::Null::theInfo};
char const* const Command::selectionNames[] = {"query",    "testBpc",  "connect",  "disconnect", "create",
                                               "destroy",  "activate", "deactivate", "userData", "ioctl",
                                               "trunkCfg", "clockCfg", "ping",     "display",    "protoZurk"};
const ASN1::CHOICE::InfoType Command::theInfo = {
    {&Command::create, 0}, true, selectionInfos, 15, 15, nullptr, selectionNames, nullptr};

Info const* const PDU::selectionInfos[] = {&Command::theInfo, &Response::theInfo, &ASN1::Null::theInfo};
char const* const PDU::selectionNames[] = {"command", "response", "signal"};
const ASN1::CHOICE::InfoType PDU::theInfo = {
    {&PDU::create, 0}, false, selectionInfos, 3, 3, nullptr, selectionNames, nullptr};

Info const* const Message::fieldInfos[] = {&ASN1::INTEGER::theInfo, &Slot::theInfo, &PDU::theInfo};
// seq and slot are optional, with bits 0 and 1; pdu is mandatory.
int const Message::fieldIds[] = {0, 1, -1};
char const* const Message::fieldNames[] = {"seq", "slot", "pdu"};
const ASN1::SEQUENCE::InfoType Message::theInfo = {
    {&Message::create, 16}, false, fieldInfos, fieldIds, 3, 0, 2, nullptr, nullptr, fieldNames, nullptr};

Info const* const DualTone::fieldInfos[] = {&Frequency::theInfo, &Frequency::theInfo};
int const DualTone::fieldIds[] = {-1, -1};
char const* const DualTone::fieldNames[] = {"f1", "f2"};
const ASN1::SEQUENCE::InfoType DualTone::theInfo = {
    {&DualTone::create, 16}, false, fieldInfos, fieldIds, 2, 0, 0, nullptr, nullptr, fieldNames, nullptr};

Info const* const ToneList::fieldInfos[] = {&Tones::theInfo, &ASN1::IA5String::theInfo};
// label is optional with bit 0, and the record is extensible.
int const ToneList::fieldIds[] = {-1, 0};
char const* const ToneList::fieldNames[] = {"tones", "label"};
const ASN1::SEQUENCE::InfoType ToneList::theInfo = {
    {&ToneList::create, 16}, true, fieldInfos, fieldIds, 2, 0, 1, nullptr, nullptr, fieldNames, nullptr};

Info const* const MdmRequestUserAuth::fieldInfos[] = {&ASN1::IA5String::theInfo, &ASN1::IA5String::theInfo};
int const MdmRequestUserAuth::fieldIds[] = {-1, -1};
char const* const MdmRequestUserAuth::fieldNames[] = {"username", "password"};
// This array runs parallel to fieldNames. true marks password, whose characters the tracer masks
// as ***, while the other records pass nullptr in this place.
bool const MdmRequestUserAuth::secretFields[] = {false, true};
const ASN1::SEQUENCE::InfoType MdmRequestUserAuth::theInfo = {
    {&MdmRequestUserAuth::create, 16}, true, fieldInfos, fieldIds, 2, 0, 0, nullptr, nullptr, fieldNames, secretFields};

} // namespace asn1test::LGCP
