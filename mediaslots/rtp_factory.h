#ifndef KELVORD_MEDIASLOTS_RTP_FACTORY_H
#define KELVORD_MEDIASLOTS_RTP_FACTORY_H

#include "board/rtp_driver.h"
#include "framework/fd.h"
#include "messages/lgcp.h"
#include "messages/term.h"
#include "slots/slot_factory.h"

#include <netinet/in.h>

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

    // What a create of an RTP session has opened once its slot can be built:
    // the RTCP socket, the device with the session begun and the channel
    // added, and the far end's RTCP address.
    struct OpenedSession {
        Fd socket;
        Fd device;
        rtp_connection_params params{};
        rtp_channel_info channel{};
        sockaddr_in peer{};
    };
    // The steps the RTP and the radio RTP factory share, each line of their
    // log under `header`: the payload and the addresses checked (a text that
    // is no dotted quad is refused, never taken as 255.255.255.255), the RTCP
    // socket bound to the local RTP port + 1 (16 bits: 65535 gives any
    // port), "/dev/rtp" opened, the session begun (with `drawSsrc()` where
    // the create gives no SSRC) and a channel added with `bss`. False when a
    // step fails; what was opened is closed then.
    static bool openSession(const LGCP::CreateRtpParams& create, const std::string& header, uint32_t (*drawSsrc)(),
                            bool reuseAddress, uint32_t bss, OpenedSession& out);
    // The voice engine's free channels of each codec, asked on "/dev/voice":
    // a counter whose codec gets no positive answer keeps its value.
    static void askCapacity(const std::string& header, uint32_t& g729, uint32_t& g723, uint32_t& g711,
                            uint32_t& g711mcc, uint32_t& universal);

    // The source-description texts from the section "rtcp" (cname, email,
    // phone); what is absent keeps its value.
    static void configure(IniFile::Section& section);

    uint32_t g729 = 0, g723 = 0, g711 = 0, g711mcc = 0, universal = 0;
};

#endif
