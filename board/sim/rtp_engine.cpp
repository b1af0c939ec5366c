/*
 * Simulates the RTP engine device, keeping one Session per open file in sessions_, keyed by the
 * OpenFile pointer. serve() creates the session on RTP_BEGIN_SESSION, assigns its TDM channel on
 * RTP_ADD_CHANNEL, and accepts input, stop and PD requests only once the session has begun. Tests
 * find a session by its channel through fileOf() and push event records to that file with event()
 * or inject(). closing() drops one file's session and reset() drops all of them.
 */
#include "board/sim/rtp_engine.h"

#include <cerrno>
#include <set>

namespace Board::Sim {

RtpEngine::RtpEngine()
    : Device("/dev/rtp", {
          {RTP_BEGIN_SESSION, "RTP_BEGIN_SESSION", Argument::Record,
           "dst_addr:x4 dst_port:u16 -:x2 src_addr:x4 src_port:u16 rx_pt:u16 tx_pt:u16 packet_factor:u16 "
           "vad:u8 crate:u8 -:x2 ssrc:u32 -:x8"},
          {RTP_ADD_CHANNEL, "RTP_ADD_CHANNEL", Argument::Record, "tdm:i32 dev_no:i32 chn:i32 bss:u32"},
          {RTP_STOP_2, "RTP_STOP_2", Argument::None, ""},
          {RTP_INPUT_ON, "RTP_INPUT_ON", Argument::None, ""},
          {RTP_INPUT_OFF, "RTP_INPUT_OFF", Argument::None, ""},
          {RTP_ATTACH_SESSION, "RTP_ATTACH_SESSION", Argument::Record, "fd_rtp:i32 pid_rtp:i32"},
          {RTP_STOP_1, "RTP_STOP_1", Argument::None, ""},
          {RTP_STOP_3, "RTP_STOP_3", Argument::None, ""},
          {RTP_SET_EVENT_PD, "RTP_SET_EVENT_PD", Argument::Record,
           "type:u32 -:x4 timeout:u32 -:x8 timeout2:u32 -:x12"},
          {RTP_RESET_EVENT_PD, "RTP_RESET_EVENT_PD", Argument::Record, "value:i32"},
      })
{
}

void RtpEngine::reset()
{
    sessions_.clear();
}

void RtpEngine::closing(OpenFile& file)
{
    sessions_.erase(&file);
}

std::map<int32_t, RtpEngine::Session> RtpEngine::sessions()
{
    reap();
    std::map<int32_t, Session> out;
    // Sessions still at tdm -1 are skipped; two sessions holding the same channel collapse into
    // one entry.
    for (const auto& [file, session] : sessions_)
        if (session.tdm >= 0)
            out[session.tdm] = session;
    return out;
}

OpenFile* RtpEngine::fileOf(int32_t tdm)
{
    reap();
    // A negative tdm never matches, so channel-less sessions cannot be targeted.
    for (const auto& [file, session] : sessions_)
        if (session.tdm == tdm && tdm >= 0)
            return file;
    return nullptr;
}

bool RtpEngine::event(int32_t tdm, uint32_t type, uint32_t value, uint32_t timeout)
{
    // The record is value-initialised, so fields not set here read as zero.
    rtp_event record{};
    record.type = type;
    record.value = value;
    record.timeout = timeout;
    return inject(tdm, &record, sizeof record);
}

bool RtpEngine::inject(int32_t tdm, const void* octets, size_t length)
{
    OpenFile* file = fileOf(tdm);
    // False both when no session holds the channel and when deliver() refuses the record.
    return file && deliver(*file, octets, length);
}

int RtpEngine::serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long)
{
    auto found = sessions_.find(&file);
    Session* session = found == sessions_.end() ? nullptr : &found->second;
    switch (request.number) {
    case RTP_BEGIN_SESSION:
        if (session && session->begun)
            return -EBUSY;
        // operator[] creates the entry on the first BEGIN; the busy check above keeps a second
        // BEGIN from overwriting the stored params.
        sessions_[&file].begun = true;
        sessions_[&file].params = *static_cast<const rtp_connection_params*>(record);
        return 0;
    case RTP_ADD_CHANNEL: {
        auto* info = static_cast<rtp_channel_info*>(record);
        // Entries exist only after BEGIN, so this needs a begun session with no channel yet: one
        // channel per session.
        if (!session || session->tdm >= 0)
            return -EINVAL;
        int32_t tdm = info->tdm;
        // A negative tdm asks for the first free channel, e.g. with 512 and 513 in use the scan
        // picks 514; with all of 512..767 in use it answers ENOSPC.
        if (tdm < 0) {
            reap();
            std::set<int32_t> used;
            for (const auto& [other, s] : sessions_)
                used.insert(s.tdm);
            tdm = -1;
            for (uint32_t c = FirstChannel; c < FirstChannel + Channels && tdm < 0; ++c)
                if (!used.count(int32_t(c)))
                    tdm = int32_t(c);
            if (tdm < 0)
                return -ENOSPC;
        }
        session->tdm = tdm;
        session->bss = info->bss;
        info->tdm = tdm;
        info->dev_no = 0;
        // chn is the offset from FirstChannel (tdm 514 gives chn 2), and dev_no is 0.
        info->chn = tdm - int32_t(FirstChannel);
        return 0;
    }
    // Accepted on any file, with or without a session, and nothing is stored.
    case RTP_ATTACH_SESSION:
        return 0;
    }
    // Everything below needs a begun session; without one, even an unknown request gets EINVAL
    // rather than ENOTTY.
    if (!session || !session->begun)
        return -EINVAL;
    switch (request.number) {
    case RTP_INPUT_ON:
    case RTP_INPUT_OFF:
        session->input = request.number == RTP_INPUT_ON;
        return 0;
    case RTP_STOP_1:
    case RTP_STOP_2:
    case RTP_STOP_3:
        // Stop steps are kept in arrival order, repeats included.
        session->stops.push_back(request.number);
        return 0;
    case RTP_SET_EVENT_PD: {
        const auto* pd = static_cast<const rtp_pd_params*>(record);
        // Only type 1 is accepted; words[2] is the timeout field of the record layout.
        if (pd->words[0] != 1)
            return -EINVAL;
        session->pd = true;
        session->pdTimeout = pd->words[2];
        return 0;
    }
    case RTP_RESET_EVENT_PD:
        if (*static_cast<const int32_t*>(record) != 1)
            return -EINVAL;
        session->pd = false;
        // The PD reset is logged with the stops, so tests see it in sequence with them.
        session->stops.push_back(request.number);
        return 0;
    }
    return -ENOTTY;
}

} // namespace Board::Sim
