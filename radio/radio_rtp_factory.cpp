/*
 * Builds the gateway-end radio RTP slot for a create request and reports free voice-engine
 * capacity. INewSlot returns nullptr unless the create holds rtp parameters whose radio request
 * has a zurk status. It then opens the session through RtpFactory::openSession, chooses the attach
 * kind, builds the slot, and hands it the status, RTCP, echo, delay, BSS and noise-gate settings.
 * The capacity counts are refreshed by IQuery at construction and on every Query.
 */
#include "radio/radio_rtp_factory.h"

#include "board/rtp_driver.h"
#include "board/rtp_ext_driver.h"
#include "mediaslots/rtp_factory.h"
#include "radio/radio_rtp_slot.h"

#include <sys/random.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <sstream>

namespace {

// SSRC values of sessions whose controller gave none: from the kernel's
// seeded source, so that two gateways never start the same sequence.
uint32_t newSsrc()
{
    uint32_t value;
    // getrandom with GRND_NONBLOCK can fail or return fewer octets before the kernel pool is
    // ready. Only a full four-octet read is used.
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) == ssize_t(sizeof value))
        return value;
    // The fallback generator is seeded once, from random_device, on its first use.
    static std::mt19937 generator{std::random_device{}()};
    return uint32_t(generator());
}

} // namespace

RtpZURKFactory& RtpZURKFactory::instance()
{
    // A function-local static, built on the first call. C++ guarantees that its initialisation
    // happens once.
    static RtpZURKFactory factory;
    return factory;
}

RtpZURKFactory::RtpZURKFactory()
{
    IQuery();
}

const char* RtpZURKFactory::GetName() const
{
    return "RTP Ext ZURK";
}

void RtpZURKFactory::PutHeader(std::ostream& os) const
{
    os << "rtp ext ZURK[" << g723 << "," << g729 << "," << g711 << "," << universal << "]: ";
}

Slot* RtpZURKFactory::INewSlot(const LGCP::CreateParams& params)
{
    const LGCP::CreateRtpParams* create = params.find_rtp();
    if (!create)
        return nullptr;
    const TERM::RtpParams& rtp = create->get_codecRTP();
    const TERM::RtpRadioRequest* radio = rtp.find_radio();
    // A radio request without a zurk status declines, just as a missing rtp create does.
    const TERM::ZurkRadioStatus* status = radio ? radio->get_status().find_zurk() : nullptr;
    if (!status)
        return nullptr;
    std::ostringstream header;
    PutHeader(header);
    std::clog << header.str() << "do create rtp ext ZURK: " << Slot::LogText(rtp) << std::endl;

    const auto* bss = radio->find_bss_enable();
    RtpFactory::OpenedSession opened;
    // newSsrc is passed as a function, to be used when the create gives no SSRC. BSS counts as 1
    // only when bss_enable is present and true.
    if (!RtpFactory::openSession(*create, header.str(), newSsrc, false, bss && bool(*bss) ? 1u : 0u, opened))
        return nullptr;

    RtpZURKRadioGWSlot* slot;
    const TERM::RtpE2M* e2m = rtp.find_rtp_e2m();
    const auto* mode = e2m ? e2m->find_mode() : nullptr;
    // An only-rtp description attaches to another process's session by its descriptor and process
    // id, without the status timer. Otherwise the extension attach runs with the timer on.
    if (const TERM::RtpExtDescription* other = mode ? mode->find_only_rtp() : nullptr) {
        rtp_attach_session_params attach{};
        attach.fd_rtp = int32_t(other->get_fd().getValue());
        attach.pid_rtp = int32_t(other->get_pid().getValue());
        slot = new RtpZURKRadioGWSlot(opened.channel.tdm, opened.device, opened.params, attach);
    } else {
        rtp_ext_init_params init{};
        init.etype = rtp_ext_gateway_etype;
        // The slot puts its own session descriptor into the record.
        rtp_ext_attach_session_params attach{};
        attach.fd_rtp = opened.device.lowlevel_fd();
        attach.pid_rtp = int32_t(::getpid());
        slot = new RtpZURKRadioGWSlot(opened.channel.tdm, opened.device, opened.params, attach, init, true);
    }
    // The status must be set before IAfterCreate, which sends it to the control.
    slot->SetRadioStatus(*status);

    slot->startRTPC(opened.socket, opened.peer);

    if (const TERM::RtpEcho* echo = rtp.find_echo(); echo && bool(echo->get_suppressor()))
        slot->echoCancel(bool(echo->get_canceller()));
    const auto* rxDelay = radio->find_rx_delay();
    const auto* txDelay = radio->find_tx_delay();
    // Delays are configured only when at least one is given, and the missing one becomes 0.
    if (rxDelay || txDelay)
        slot->configureDelays(rxDelay ? unsigned(rxDelay->getValue()) : 0, txDelay ? unsigned(txDelay->getValue()) : 0);
    if (bss)
        slot->enableBSS(bool(*bss));
    if (const auto* ng = radio->find_ng_enable())
        slot->enableNG(bool(*ng));
    return slot;
}

void RtpZURKFactory::IQuery()
{
    // The three counts start from 0 so that a failed ask reports none of them.
    g729 = g723 = g711 = 0;
    std::ostringstream header;
    PutHeader(header);
    RtpFactory::askCapacity(header.str(), g729, g723, g711, g711mcc, universal);
}

void RtpZURKFactory::Query(LGCP::Resources& resources)
{
    IQuery();
    resources.set_rtp_g729(int(g729));
    resources.set_rtp_g723(int(g723));
    resources.set_rtp_g711(int(g711));
    resources.set_rtp_g711mcc(int(g711mcc));
    resources.set_universal(int(universal));
}
