/*
 * Declares hand-built message classes for a controller protocol, each a thin front over a Typed<>
 * base that receives the class's static record theInfo in every constructor. SEQUENCE classes
 * reach fields by position through field<>, and reach optional fields through includeField,
 * hasOptionalField and removeOptionalField. CHOICE classes compare currentSelection with their
 * nested id constants and switch alternatives through selectAlternative. Values are built by
 * chaining accessors from the outside in, as in m.set_pdu().select_response().select_error(...),
 * which walks Message, PDU, Response and ErrorCause. The per_test vectors pin the PER octets these
 * classes produce.
 */
#ifndef KELVORD_TESTS_ASN1_LGCP_FIXTURE_H
#define KELVORD_TESTS_ASN1_LGCP_FIXTURE_H

// A cut-down controller module, written by hand exactly as the generator emits
// one: classes over Typed<>, constant records in the source file. Alternatives
// whose real types live in other modules are NULL stand-ins here.

#include "asn1/asn1.h"

namespace asn1test::LGCP {

// Name table of ErrorCause, sized for the 13 NamedNumber values, invalidParams (0) to
// destroyInProgress (12).
extern ASN1::NameEntry const ErrorCause_enum_names__[13];

// ErrorCause ::= ENUMERATED { invalidParams, ..., destroyInProgress, ... }
class ErrorCause : public ASN1::Typed<ErrorCause, ASN1::ENUMERATED> {
public:
    // The values count up from 0 in declaration order, so invalidSlot is 2. With 13 root values
    // and an extension marker, PER writes one extension bit and then 4 bits, so invalidSlot
    // contributes 0 0010 to the Message vector in per_test.
    enum NamedNumber {
        invalidParams = 0, insufficientResources, invalidSlot, slotNotExists, unexpectedMsgType, internal,
        unsupported, reconnectionFail, disconnectFail, connectFail, busError, slotIdBusy, destroyInProgress
    };
    static const InfoType theInfo;

    ErrorCause() : Typed(&theInfo) {}
    // Both conversions go through setFromInt and asInt, so ErrorCause mixes with NamedNumber in
    // assignments and comparisons; the static_cast in operator NamedNumber does no range check.
    ErrorCause(NamedNumber v) : Typed(&theInfo) { setFromInt(v); }
    ErrorCause& operator=(NamedNumber v) { setFromInt(v); return *this; }
    operator NamedNumber() const { return static_cast<NamedNumber>(asInt()); }
};

// Response ::= CHOICE { success NULL, error ErrorCause }
class Response : public ASN1::Typed<Response, ASN1::CHOICE> {
public:
    static const InfoType theInfo;
    static ASN1::AbstractData::InfoType const* const selectionInfos[];
    static char const* const selectionNames[];
    // The ids are the alternatives' positions. With two alternatives PER spends one bit on the
    // choice: 0 for success and 1 for error.
    struct success { enum Id { id = 0 }; };
    struct error { enum Id { id = 1 }; };

    Response() : Typed(&theInfo) {}
    // Builds a Response whose error alternative is already selected and holds v, without a
    // separate select_error call.
    Response(error::Id id, ErrorCause::NamedNumber v)
        : Typed(&theInfo, id, makeAlternative<ErrorCause>(&theInfo, id, v)) {}

    bool success_isSelected() const { return currentSelection() == success::id; }
    ASN1::Null& select_success() { return selectAlternative<ASN1::Null>(success::id); }
    bool error_isSelected() const { return currentSelection() == error::id; }
    // Reads the error alternative without changing the selection, unlike select_error, which makes
    // error current.
    ErrorCause const& get_error() const { return alternative<ErrorCause>(error::id); }
    ErrorCause& select_error() { return selectAlternative<ErrorCause>(error::id); }
    ErrorCause& select_error(ErrorCause::NamedNumber v) { return selectAlternative<ErrorCause>(error::id, v); }
};

// BpcTestParams ::= SEQUENCE { bus INTEGER (0..15), seed INTEGER,
//     timeslot-start INTEGER (0..127), timeslot-length INTEGER (0..127) }
class BpcTestParams : public ASN1::Typed<BpcTestParams, ASN1::SEQUENCE> {
public:
    using Bus = ASN1::Constrained_INTEGER<2, 0, 15>;
    using Timeslot = ASN1::Constrained_INTEGER<2, 0, 127>;
    static const InfoType theInfo;
    static ASN1::AbstractData::InfoType const* const fieldInfos[];
    static int const fieldIds[];
    static char const* const fieldNames[];

    BpcTestParams() : Typed(&theInfo) {}

    // Each setter assigns through the field's own constrained type and returns that field; Bus and
    // Timeslot carry the ranges 0..15 and 0..127 from the ASN.1 above.
    Bus& set_bus(unsigned v) { return field<Bus>(0) = v; }
    ASN1::INTEGER& set_seed(int v) { return field<ASN1::INTEGER>(1) = v; }
    Timeslot const& get_timeslot_start() const { return field<Timeslot>(2); }
    Timeslot& set_timeslot_start(unsigned v) { return field<Timeslot>(2) = v; }
    Timeslot& set_timeslot_length(unsigned v) { return field<Timeslot>(3) = v; }
};

// Command ::= CHOICE { query NULL, testBpc BpcTestParams, connect INTEGER (0..1023),
//     disconnect NULL, create, destroy NULL, activate, deactivate NULL,
//     userData OCTET STRING, ioctl, trunkCfg, clockCfg, ping NULL, display,
//     protoZurk, ... }
class Command : public ASN1::Typed<Command, ASN1::CHOICE> {
public:
    static const InfoType theInfo;
    static ASN1::AbstractData::InfoType const* const selectionInfos[];
    static char const* const selectionNames[];
    // Ids are positions in Command's alternative list in the order of the comment above: testBpc
    // 1, connect 2, userData 8, ping 12.
    struct testBpc { enum Id { id = 1 }; };
    struct connect { enum Id { id = 2 }; };
    struct userData { enum Id { id = 8 }; };
    struct ping { enum Id { id = 12 }; };

    Command() : Typed(&theInfo) {}

    BpcTestParams const& get_testBpc() const { return alternative<BpcTestParams>(testBpc::id); }
    BpcTestParams& select_testBpc() { return selectAlternative<BpcTestParams>(testBpc::id); }
    // Selects connect and stores v in one expression; the alternative's type carries the 0..1023
    // range.
    ASN1::Constrained_INTEGER<2, 0, 1023>& select_connect(unsigned v)
    {
        return selectAlternative<ASN1::Constrained_INTEGER<2, 0, 1023>>(connect::id) = v;
    }
    ASN1::OCTET_STRING& select_userData(std::vector<char> const& v)
    {
        return selectAlternative<ASN1::OCTET_STRING>(userData::id) = v;
    }
    bool ping_isSelected() const { return currentSelection() == ping::id; }
    ASN1::Null& select_ping() { return selectAlternative<ASN1::Null>(ping::id); }
};

// PDU ::= CHOICE { command Command, response Response, signal NULL }
class PDU : public ASN1::Typed<PDU, ASN1::CHOICE> {
public:
    static const InfoType theInfo;
    static ASN1::AbstractData::InfoType const* const selectionInfos[];
    static char const* const selectionNames[];
    // command is alternative 0 and response is 1 of three, so PER writes a two-bit index, and 01
    // selects response.
    struct command { enum Id { id = 0 }; };
    struct response { enum Id { id = 1 }; };

    PDU() : Typed(&theInfo) {}

    bool command_isSelected() const { return currentSelection() == command::id; }
    Command const& get_command() const { return alternative<Command>(command::id); }
    Command& select_command() { return selectAlternative<Command>(command::id); }
    // Reaches command through alternative<> rather than selectAlternative, so it leaves the
    // current selection as it is.
    Command& ref_command() { return alternative<Command>(command::id); }
    Response const& get_response() const { return alternative<Response>(response::id); }
    Response& select_response() { return selectAlternative<Response>(response::id); }
    // Selects response and passes v to selectAlternative to fill it.
    Response& select_response(Response const& v) { return selectAlternative<Response>(response::id, v); }
};

// Message ::= SEQUENCE { seq INTEGER OPTIONAL, slot INTEGER (0..1023) OPTIONAL, pdu PDU }
class Message : public ASN1::Typed<Message, ASN1::SEQUENCE> {
public:
    using Slot = ASN1::Constrained_INTEGER<2, 0, 1023>;
    static const InfoType theInfo;
    static ASN1::AbstractData::InfoType const* const fieldInfos[];
    static int const fieldIds[];
    static char const* const fieldNames[];

    Message() : Typed(&theInfo) {}

    ASN1::INTEGER const& get_seq() const { return field<ASN1::INTEGER>(0); }
    // includeField makes the optional field present and returns it. The pair of arguments is
    // (optional position, field position), as in ToneList's (0, 1) for label; here both are 0.
    // With seq and slot present the preamble is two 1 bits, the C0 that opens the Message vectors.
    ASN1::INTEGER& set_seq() { return includeField<ASN1::INTEGER>(0, 0); }
    ASN1::INTEGER& set_seq(int v) { return set_seq() = v; }
    bool seq_isPresent() const { return hasOptionalField(0); }
    void omit_seq() { removeOptionalField(0); }

    Slot const& get_slot() const { return field<Slot>(1); }
    // slot has optional position 1 and field position 1; the set_slot(unsigned) overload assigns
    // after this step.
    Slot& set_slot() { return includeField<Slot>(1, 1); }
    Slot& set_slot(unsigned v) { return set_slot() = v; }
    bool slot_isPresent() const { return hasOptionalField(1); }
    void omit_slot() { removeOptionalField(1); }

    PDU const& get_pdu() const { return field<PDU>(2); }
    // pdu is mandatory, so its setter uses field<> and has no presence step.
    PDU& set_pdu() { return field<PDU>(2); }
};

// DualTone ::= SEQUENCE { f1 INTEGER (0..4095), f2 INTEGER (0..4095) }
class DualTone : public ASN1::Typed<DualTone, ASN1::SEQUENCE> {
public:
    using Frequency = ASN1::Constrained_INTEGER<2, 0, 4095>;
    static const InfoType theInfo;
    static ASN1::AbstractData::InfoType const* const fieldInfos[];
    static int const fieldIds[];
    static char const* const fieldNames[];

    DualTone() : Typed(&theInfo) {}
    // Fields 0 and 1 are f1 and f2. In PER each 0..4095 value takes two aligned octets, so
    // DualTone(350, 440) encodes as 015E 01B8.
    DualTone(unsigned f1, unsigned f2) : Typed(&theInfo)
    {
        field<Frequency>(0) = f1;
        field<Frequency>(1) = f2;
    }
    Frequency const& get_f1() const { return field<Frequency>(0); }
};

// ToneList ::= SEQUENCE { tones SEQUENCE OF DualTone, label IA5String OPTIONAL }
class ToneList : public ASN1::Typed<ToneList, ASN1::SEQUENCE> {
public:
    using Tones = ASN1::SEQUENCE_OF<DualTone>;
    static const InfoType theInfo;
    static ASN1::AbstractData::InfoType const* const fieldInfos[];
    static int const fieldIds[];
    static char const* const fieldNames[];

    ToneList() : Typed(&theInfo) {}
    Tones const& get_tones() const { return field<Tones>(0); }
    Tones& set_tones() { return field<Tones>(0); }
    // label is the first optional field but sits at field position 1, hence includeField(0, 1).
    ASN1::IA5String& set_label(std::string const& v) { return includeField<ASN1::IA5String>(0, 1) = v; }
};

// MdmRequestUserAuth ::= SEQUENCE { username IA5String, password IA5String }
// with password marked secret.
class MdmRequestUserAuth : public ASN1::Typed<MdmRequestUserAuth, ASN1::SEQUENCE> {
public:
    static const InfoType theInfo;
    static ASN1::AbstractData::InfoType const* const fieldInfos[];
    static int const fieldIds[];
    static char const* const fieldNames[];
    // Holds one flag per field, in field order.
    static bool const secretFields[];

    MdmRequestUserAuth() : Typed(&theInfo) {}
    ASN1::IA5String& set_username(std::string const& v) { return field<ASN1::IA5String>(0) = v; }
    ASN1::IA5String& set_password(std::string const& v) { return field<ASN1::IA5String>(1) = v; }
};

} // namespace asn1test::LGCP

#endif
