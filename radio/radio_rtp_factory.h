#ifndef KELVORD_RADIO_RADIO_RTP_FACTORY_H
#define KELVORD_RADIO_RADIO_RTP_FACTORY_H

#include "messages/lgcp.h"
#include "messages/term.h"
#include "slots/slot_factory.h"

#include <cstdint>
#include <iosfwd>

// The factory "RTP Ext ZURK": a gateway-end radio RTP slot for a create of
// the alternative rtp whose radio request has a zurk status. Per slot it
// binds the RTCP socket (local RTP port + 1, 16-bit: 65535 gives 0, any
// port), begins the session on "/dev/rtp", adds the TDM channel (BSS as the
// radio request asks), builds the slot with its radio control (extension
// attach with the status timer, or RTP attach for only-rtp), and hands over
// status, RTCP, echo, delays, BSS and noise gate. Every decline closes what
// it opened. The resources report tells the voice engine's free channels.
class RtpZURKFactory : public SlotFactory {
public:
    static RtpZURKFactory& instance();
    RtpZURKFactory();

    const char* GetName() const override;
    Slot* INewSlot(const LGCP::CreateParams& params) override;
    void Query(LGCP::Resources& resources) override;

    // Asks the voice engine again. G.729, G.723 and G.711 start from 0; the
    // multi-channel G.711 and universal counts keep their last positive
    // answer.
    void IQuery();
    void PutHeader(std::ostream& os) const;

    uint32_t g729 = 0, g723 = 0, g711 = 0, g711mcc = 0, universal = 0;
};

#endif
