#ifndef KELVORD_MEDIASLOTS_RTP_FACTORY_H
#define KELVORD_MEDIASLOTS_RTP_FACTORY_H

#include "board/rtp_driver.h"
#include "messages/lgcp.h"
#include "messages/term.h"
#include "slots/slot_factory.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace IniFile {
class Section;
}

// The factory "RTP": an RtpSlot for a create of the alternative rtp without
// a radio request (those belong to the radio RTP factory). Per slot it binds
// the RTCP socket on the local RTP port + 1, begins the session on
// "/dev/rtp", adds a TDM channel, hands the socket to the slot (which sends
// its source description) and switches the echo canceller as asked. The
// resources report tells the voice engine's free channels per codec, as
// "/dev/voice" answers them.
class RtpFactory : public SlotFactory {
public:
    static RtpFactory& instance();
    RtpFactory();

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    void Query(LGCP::Resources& resources) override;

    // Asks the voice engine again; every counter starts from 0.
    void IQuery();
    // The RTP payload type of a payload; -1 for one without a number
    // (reserved, T.38).
    static int translateCodec(TERM::Payload::NamedNumber payload);
    // The override's number when it names plain G.711 other than the
    // payload, else the payload's.
    static int translateCodec(TERM::Payload::NamedNumber payload, TERM::Payload::NamedNumber override);
    void PutHeader(std::ostream& os) const;

    // Shared with the radio RTP factory, which starts its sessions the same way.
    // An IPv4 address text, network order; false for anything else (never
    // taken as 255.255.255.255).
    static bool dottedQuad(const std::string& text, uint32_t& address);
    // The BEGIN_SESSION record of a create, but for its SSRC, which each
    // factory draws itself when the create gives none.
    static rtp_connection_params sessionRecord(const LGCP::CreateRtpParams& create, TERM::Payload::NamedNumber payload,
                                               uint32_t dstAddr, uint32_t srcAddr);

    // The source-description texts from the section "rtcp" (cname, email,
    // phone); what is absent keeps its value.
    static void configure(IniFile::Section& section);

    uint32_t g729 = 0, g723 = 0, g711 = 0, g711mcc = 0, universal = 0;
};

#endif
