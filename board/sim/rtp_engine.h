#ifndef KELVORD_BOARD_SIM_RTP_ENGINE_H
#define KELVORD_BOARD_SIM_RTP_ENGINE_H

#include "board/rtp_driver.h"
#include "board/sim/device.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Board::Sim {

// "/dev/rtp": the RTP engine. Each open file holds at most one session:
// RTP_BEGIN_SESSION keeps its record, RTP_ADD_CHANNEL gives it a TDM channel
// (the first free one from FirstChannel when the caller sends -1, else the
// one asked for). The session's state follows the requests (input on or off,
// PD events on with their timeout, the stop steps seen); the session ends
// when the gateway closes its last descriptor. Events are 36-octet records
// read one per read; a test injects them by TDM channel, whole or cut short
// (an empty one reads as 0 octets).
class RtpEngine : public Device {
public:
    // Within the timeslots of the tone and voice-processing engines, which
    // serve the sessions' channels too.
    static constexpr uint32_t FirstChannel = 512;
    static constexpr uint32_t Channels = 256;

    struct Session {
        bool begun = false;
        rtp_connection_params params{};
        int32_t tdm = -1;
        uint32_t bss = 0;
        bool input = false;
        bool pd = false;
        uint32_t pdTimeout = 0;
        std::vector<RequestNumber> stops;  // the stop steps, in order
    };

    RtpEngine();

    // The sessions of the open files the gateway still holds, by TDM channel
    // (sessions without a channel are not shown).
    std::map<int32_t, Session> sessions();
    // Queues an event record for the session on the TDM channel; false when
    // there is none or its queue is full.
    bool event(int32_t tdm, uint32_t type, uint32_t value, uint32_t timeout);
    bool inject(int32_t tdm, const void* octets, size_t length);

protected:
    int serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long value) override;
    void reset() override;
    void closing(OpenFile& file) override;

private:
    OpenFile* fileOf(int32_t tdm);
    std::map<OpenFile*, Session> sessions_;
};

} // namespace Board::Sim

#endif
