#include "siglink/lapd.h"

#include "framework/diag/ext.h"
#include "siglink/q931_decoder.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace ISDN {

namespace {

// Frame types as the control octet gives them (U frames with P/F cleared).
enum : uint8_t { RR = 0, RNR = 1, REJ = 2 };
// Control octets of U frames with P/F cleared; receive compares them after masking PF out.
enum : uint8_t { UI = 0x03, DM = 0x0F, DISC = 0x43, UA = 0x63, SABME = 0x6F, FRMR = 0x87, XID = 0xAF };
constexpr uint8_t PF = 0x10;

// TEI management.
constexpr uint8_t ManagementEntity = 0x0F;
// Sent as the Ai of every identity request, and let through by the receive filter on the BRI user
// side together with the own TEI.
constexpr int BroadcastTEI = 127;
// Message types inside a TEI management UI frame, read by on_UI and written by tx_identity.
enum : uint8_t { IdentityRequest = 1, IdentityAssigned = 2, IdentityDenied = 3, IdentityCheckRequest = 4,
                 IdentityCheckResponse = 5, IdentityRemove = 6 };

// Each id picks a row of startConflicts and stopConflicts and a flag through running().
enum TimerId { T200 = 0, T202 = 1, T203 = 2 };

// The bit of state s in Transition::states, so S(6) | S(7) is 0xC0 and covers both established
// states.
constexpr uint8_t S(unsigned s) { return uint8_t(1u << s); }

// The seed of an engine's reference numbers: from the kernel's seeded
// source, so that two terminals, two engines or two gateways started alike
// do not ask with the same numbers. It never waits: before the kernel's
// pool is ready its unready output serves, and only a kernel without the
// call leaves it to the clock.
uint32_t randomSeed()
{
#ifdef GRND_INSECURE
    // Tried in order: GRND_NONBLOCK fails rather than waits while the pool is not ready, and
    // GRND_INSECURE then returns the unready output.
    const unsigned flags[] = {GRND_NONBLOCK, GRND_INSECURE};
#else
    const unsigned flags[] = {GRND_NONBLOCK};
#endif
    for (unsigned f : flags) {
        uint32_t seed = 0;
        ssize_t n;
        // An interrupted call is retried; any other failure or short read moves on to the next
        // flag.
        do
            n = ::getrandom(&seed, sizeof seed, f);
        while (n < 0 && errno == EINTR);
        if (n == ssize_t(sizeof seed))
            return seed;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Nanoseconds, seconds shifted up by 20 and the process id are mixed, so two processes started
    // in the same instant still differ.
    return uint32_t(now.tv_nsec) ^ (uint32_t(now.tv_sec) << 20) ^ uint32_t(::getpid());
}

} // namespace

// Holds the engine's liveness token for one entry: the destructor clears the
// token when the engine dies inside the entry, so that the entry returns
// without touching it again.
class LAPD::Liveness {
public:
    // Copying the shared_ptr keeps the flag readable after the engine is gone; the engine's
    // destructor writes false into it.
    explicit Liveness(const LAPD& lapd) : token_(lapd.alive_) {}
    bool alive() const { return *token_; }

private:
    // Shared with the engine's alive_, so it outlives the engine.
    std::shared_ptr<bool> token_;
};

// ---- the transition table

// Every (event, state) pair the link acts on, with the handler for exactly
// that pair. Rows with `ignore` are pairs the link takes and does nothing
// with; SABME and UA first reset V(S), V(A), V(R) and the acknowledge queue
// in every state, before their row runs (on_SABME, on_UA).
const LAPD::Transition LAPD::transitions[] = {
    {DlEstablish, S(0), &LAPD::establish_in_unassigned, "assign a TEI"},
    {DlEstablish, S(1), &LAPD::establish_in_assign_awaiting, "establish once assigned"},
    {DlEstablish, S(2) | S(5), &LAPD::ignore, "already under way"},
    {DlEstablish, S(3), &LAPD::establish_in_assigned, "SABME"},
    {DlEstablish, S(4), &LAPD::establish_in_awaiting_establishment, "discard queue"},
    {DlEstablish, S(6) | S(7), &LAPD::establish_in_established, "re-establish"},

    {DlRelease, S(0) | S(1) | S(2) | S(5), &LAPD::ignore, "nothing to release"},
    {DlRelease, S(3), &LAPD::release_in_assigned, "released"},
    {DlRelease, S(4), &LAPD::release_in_awaiting_establishment, "DISC, released"},
    {DlRelease, S(6), &LAPD::release_in_established, "DISC"},
    {DlRelease, S(7), &LAPD::release_in_timer_recovery, "DISC"},

    {RxSABME, S(0) | S(1) | S(2), &LAPD::ignore, "no TEI"},
    {RxSABME, S(3), &LAPD::sabme_in_assigned, "UA, established"},
    {RxSABME, S(4), &LAPD::sabme_in_awaiting_establishment, "UA"},
    {RxSABME, S(5), &LAPD::sabme_in_awaiting_release, "DM"},
    {RxSABME, S(6) | S(7), &LAPD::sabme_in_established, "UA, peer re-established"},

    {RxDISC, S(0) | S(1) | S(2), &LAPD::ignore, "no TEI"},
    {RxDISC, S(3) | S(4), &LAPD::disc_answer_dm, "DM"},
    {RxDISC, S(5), &LAPD::disc_in_awaiting_release, "UA"},
    {RxDISC, S(6) | S(7), &LAPD::disc_in_established, "UA, released by peer"},

    {RxUA, S(0) | S(1) | S(2), &LAPD::ignore, "no TEI"},
    {RxUA, S(3) | S(6) | S(7), &LAPD::ua_unexpected, "MDL error C/D"},
    {RxUA, S(4), &LAPD::ua_in_awaiting_establishment, "established"},
    {RxUA, S(5), &LAPD::ua_in_awaiting_release, "released"},

    {RxDM, S(0) | S(1) | S(2), &LAPD::ignore, "no TEI"},
    {RxDM, S(3), &LAPD::dm_in_assigned, "establish"},
    {RxDM, S(4), &LAPD::dm_in_awaiting_establishment, "refused"},
    {RxDM, S(5), &LAPD::dm_in_awaiting_release, "released"},
    {RxDM, S(6), &LAPD::dm_in_established, "MDL error B/E"},
    {RxDM, S(7), &LAPD::dm_in_timer_recovery, "MDL error B/E, re-establish"},

    {RxFRMR, S(0) | S(1) | S(2) | S(3) | S(4) | S(5), &LAPD::ignore, "not established"},
    {RxFRMR, S(6) | S(7), &LAPD::frmr_in_established, "re-establish"},

    {RxRR, S(0) | S(1) | S(2) | S(3) | S(4) | S(5), &LAPD::ignore, "not established"},
    {RxRR, S(6), &LAPD::rr_in_established, "acknowledge"},
    {RxRR, S(7), &LAPD::rr_in_timer_recovery, "acknowledge, recover"},
    {RxREJ, S(0) | S(1) | S(2) | S(3) | S(4) | S(5), &LAPD::ignore, "not established"},
    {RxREJ, S(6), &LAPD::rej_in_established, "retransmit"},
    {RxREJ, S(7), &LAPD::rej_in_timer_recovery, "retransmit, recover"},
    {RxRNR, S(0) | S(1) | S(2) | S(3) | S(4) | S(5), &LAPD::ignore, "not established"},
    {RxRNR, S(6), &LAPD::rnr_in_established, "peer busy"},
    {RxRNR, S(7), &LAPD::rnr_in_timer_recovery, "peer busy, recover"},

    {RxI, S(0) | S(1) | S(2) | S(3) | S(4) | S(5), &LAPD::ignore, "dropped"},
    {RxI, S(6) | S(7), &LAPD::i_in_established, "receive"},

    {T200Expiry, S(0) | S(1) | S(2) | S(3), &LAPD::ignore, "nothing waits"},
    {T200Expiry, S(4), &LAPD::t200_in_awaiting_establishment, "SABME again"},
    {T200Expiry, S(5), &LAPD::t200_in_awaiting_release, "DISC again"},
    {T200Expiry, S(6), &LAPD::t200_in_established, "enquiry"},
    {T200Expiry, S(7), &LAPD::t200_in_timer_recovery, "enquiry again"},

    {T202Expiry, S(0) | S(3) | S(4) | S(5) | S(6) | S(7), &LAPD::ignore, "no request out"},
    {T202Expiry, S(1) | S(2), &LAPD::t202_in_awaiting_tei, "identity request again"},

    {T203Expiry, S(0) | S(1) | S(2) | S(3) | S(4) | S(5) | S(7), &LAPD::ignore, "not idle"},
    {T203Expiry, S(6), &LAPD::t203_in_established, "enquiry"},

    {MdlRemove, S(0) | S(1) | S(2), &LAPD::ignore, "no TEI"},
    {MdlRemove, S(3), &LAPD::remove_in_assigned, "TEI removed"},
    {MdlRemove, S(4), &LAPD::remove_in_awaiting_establishment, "TEI removed, down"},
    {MdlRemove, S(5), &LAPD::remove_in_awaiting_release, "TEI removed, down"},
    {MdlRemove, S(6), &LAPD::remove_in_established, "TEI removed, down"},
    {MdlRemove, S(7), &LAPD::remove_in_timer_recovery, "TEI removed, down"},
};

// The names follow the order of the Event values; a value outside the range gives "?".
const char* LAPD::eventName(Event event)
{
    static const char* const names[EventCount] = {
        "DL-ESTABLISH", "DL-RELEASE", "SABME", "DISC", "UA", "DM", "FRMR", "RR",
        "RNR", "REJ", "I", "T200", "T202", "T203", "MDL-REMOVE",
    };
    return unsigned(event) < EventCount ? names[event] : "?";
}

// Builds on first call a flat table of EventCount × 8 pointers, slot event * 8 + state. A pair
// that no row covers stays null, so dispatch does nothing for it; if two rows covered one pair,
// the later row would win.
const LAPD::Transition* const* LAPD::lookup()
{
    static const Transition* table[EventCount * 8] = {};
    static bool built = false;
    if (!built) {
        for (const Transition& t : transitions)
            for (unsigned s = 0; s < 8; ++s)
                if (t.states & S(s))
                    table[t.event * 8 + s] = &t;
        built = true;
    }
    return table;
}

// For event e in state 6 the slot read is e * 8 + 6; a state above 7 or an empty slot leaves the
// event unhandled.
void LAPD::dispatch(Event event)
{
    unsigned s = uint8_t(state);
    if (s >= 8)
        return;
    if (const Transition* t = lookup()[event * 8 + s])
        (this->*(t->handler))();
}

// ---- texts

std::ostream& operator<<(std::ostream& os, Side::type side)
{
    return os << (side == Side::user ? "user" : "network");
}

// The index is the state number used everywhere in this file: 3 is TEI assigned, 6 multiple frame
// established, 7 timer recovery.
const char* statetext(unsigned char state)
{
    static const char* const texts[] = {
        "TEI unassigned", "Assign awaiting TEI", "Establish awaiting TEI", "TEI assigned",
        "Awaiting establishment", "Awaiting release", "Multiple frame established", "Timer recovery",
    };
    return state < 8 ? texts[state] : "(unknown)";
}

void LAPDFullState::out(std::ostream& os) const
{
    auto run = [](bool r) { return r ? "running" : "stopped"; };
    os << "\n   - state: " << statetext(uint8_t(state))
       << "\n   - self: TEI=" << ownTEI << ", SAPI=" << ownSAPI << ", busy=" << int(ownBusy)
       << "\n   - peer: TEI=" << peerTEI << ", SAPI=" << peerSAPI << ", busy=" << int(peerBusy)
       << "\n   - counters: VS=" << unsigned(VS) << ", VA=" << unsigned(VA) << ", VR=" << unsigned(VR)
       << ", RC=" << RC
       << "\n   - internal signals: AckRQ=" << int(AckRQ) << ", RetrRQ=" << int(RetrRQ)
       << ", QueuedUp=" << int(QueuedUp)
       << "\n   - flags: L3Initiated=" << int(L3Initiated) << ", Establishable=" << int(Establishable)
       << ", RejectException=" << int(RejectException)
       << "\n   - timers: T200 " << run(T200running) << ", T202 " << run(T202running) << ", T203 "
       << run(T203running);
}

std::ostream& operator<<(std::ostream& os, const LAPDFullState& state)
{
    state.out(os);
    return os;
}

void LAPD::Stats::out(std::ostream& os) const
{
    os << "\n   - timers expire count: T200: " << T200 << ", T202: " << T202 << ", T203: " << T203
       << "\n   - errors: " << errors << ", retrains: " << retrains
       << "\n   - queue overflows: out: " << outOverflows << ", ack: " << ackOverflows;
}

std::ostream& operator<<(std::ostream& os, const LAPD::Stats& stats)
{
    stats.out(os);
    return os;
}

LAPD::Notify::~Notify() = default;

// Takes a snapshot of the engine's variables at the moment the status is made; without an engine
// the default state is shown.
LAPD::Status::Status(const LAPD* lapd, const std::string& text)
    : Protocol_status_error(lapd, text), LAPDFullState(lapd ? lapd->variables() : LAPDFullState())
{
}

void LAPD::Status::out(std::ostream& os) const
{
    os << message();
    LAPDFullState::out(os);
}

// Each known code is a single bit; any other value, combined bits included, falls through to the
// last text.
const char* LAPD::error_text(unsigned int code)
{
    switch (code) {
    case 1: return "Supervisory (F = 1)";
    case 2: return "DM (F = 1)";
    case 4: return "UA (F = 1)";
    case 8: return "UA (F = 0)";
    case 16: return "Receipt of DM response (F = 0)";
    case 32: return "Peer initiated re-establishment - SABME";
    case 64: return "Unsuccessful retransmission (N200 times) - SABME";
    case 128: return "Unsuccessful retransmission (N200 times) - DISC";
    case 256: return "Unsuccessful retransmission (N200 times) - Status enquiry";
    case 512: return "Other - N(R) error";
    case 1024: return "Other - Receipt of FRMR response";
    case 2048: return "Other - Receipt of undefined frame";
    case 4096: return "Other - Receipt of I field not permitted";
    case 8192: return "Other - Receipt of frame with wrong size";
    case 16384: return "Other - N201 error";
    case 32768: return "Tei Assign - Tei denied";
    }
    return "Other - Unknown";
}

void LAPD::PutHeader(std::ostream& os) const
{
    os << "LAPD[" << linkno_ << "] (" << state_text() << "): ";
}

std::ostream& LAPD::trace() const
{
    return std::clog << ext::header(this);
}

// False while the rate limit holds lines back; the first line that passes is preceded by the count
// of those held.
bool LAPD::may_log()
{
    if (!logLimit_.pass())
        return false;
    // The lines go out from many places: the count of the ones held back
    // before this one gets a line of its own rather than a tail on each.
    if (logLimit_.held().count > 0)
        trace() << "log lines" << logLimit_.held() << std::endl;
    return true;
}

// ---- construction and setting up

LAPD::LAPD(Side::type side, unsigned int log) : alive_(std::make_shared<bool>(true)), side_(side), log_(log)
{
    // A seed per engine, so reference numbers of different engines do not run alike.
    seed_ri(randomSeed());
    // Starts both queues empty.
    discard_queue();
}

// Entries still up the stack hold the token and see false, so they return without touching the
// freed engine.
LAPD::~LAPD()
{
    *alive_ = false;
}

void LAPD::seed_ri(uint32_t seed)
{
    // xorshift32 must not start at 0.
    riState_ = seed ? seed : 0x9E3779B9u;
}

// One xorshift32 step with shifts 13, 17 and 5; bits 8 to 23 of the new state become the 16-bit
// reference number.
uint16_t LAPD::next_ri()
{
    riState_ ^= riState_ << 13;
    riState_ ^= riState_ >> 17;
    riState_ ^= riState_ << 5;
    return uint16_t(riState_ >> 8);
}

void LAPD::local_prepare_head(Packet& p)
{
    // Four octets of headroom: two address octets and two control octets, which tx_iframe pushes
    // in front of the stored field.
    p.reserve_head(4);
}

void LAPD::local_prepare_tail(Packet& p)
{
    p.reserve_tail(0);
}

// ---- sending

bool LAPD::is_command(uint8_t octet1) const
{
    // The C/R bit is 0x02; the user side reads a set bit as a command, the network side a cleared
    // one, mirroring how tx_cmd_resp sets it.
    bool cr = (octet1 & 0x02) != 0;
    return side_ == Side::user ? cr : !cr;
}

// Builds a three-octet U frame or a four-octet S frame. Example: an RR response with F = 1 from
// the user side, SAPI 0, TEI 64, V(R) 5 gives 0x02, 0x81, 0x01, 0x0B. False when the pool has no
// buffer or xmit refuses.
bool LAPD::tx_cmd_resp(uint8_t type, bool pf, bool command)
{
    Packet p;
    prepare_head(p);
    if (p.null())
        return false;
    // The user side sends commands with C/R 0, the network side with C/R 1.
    bool cr = (side_ == Side::network) == command;
    // SAPI in bits 2 to 7, C/R in bit 1, EA bit 0 cleared to say another address octet follows.
    p.put8(uint8_t(ownSAPI * 4 + (cr ? 2 : 0)));
    // TEI in bits 1 to 7 with EA set: the last address octet.
    p.put8(uint8_t(ownTEI * 2 + 1));
    // Types 0 to 2 (RR, RNR, REJ) make an S frame, 0x01 with the type in bits 2 and 3, followed by
    // N(R) and P/F; every other type is taken as a U frame control octet.
    if (type <= REJ) {
        p.put8(uint8_t(type * 4 + 1));
        p.put8(uint8_t(unsigned(VR) * 2 + (pf ? 1 : 0)));
    } else {
        p.put8(uint8_t(type | (pf ? PF : 0)));
    }
    return xmit(p);
}

bool LAPD::tx_iframe(const Packet& info, bool p)
{
    // The stored field stays without header: the header goes on a private
    // copy, so that a later retransmission carries the N(S) and N(R) of then.
    Packet frame;
    // With headroom already there, the copy shares the stored buffer; unshare gives it its own
    // before pushing, and failing that nothing is sent. Without headroom a fresh packet with
    // reserved head gets the field copied in.
    if (info.headroom() >= 4) {
        frame = info;
        if (!frame.unshare())
            return false;
    } else {
        prepare_head(frame);
        if (frame.null())
            return false;
        frame.put(info);
    }
    frame.push8(uint8_t(unsigned(VR) * 2 + (p ? 1 : 0)));
    frame.push8(uint8_t(unsigned(VS) * 2));
    frame.push8(uint8_t(ownTEI * 2 + 1));
    frame.push8(uint8_t(ownSAPI * 4 + (side_ == Side::network ? 2 : 0)));
    return xmit(frame);
}

// False when no carrier is attached or the carrier does not take the frame; queued_up and
// ack_pending then keep their request for the next round.
bool LAPD::xmit(Packet& frame)
{
    if (!carrier_) {
        if (tracing(4))
            trace() << "no HDLC device attached!!!" << std::endl;
        return false;
    }
    if (!carrier_->hdlc_transmit(frame)) {
        if (may_log())
            trace() << "tx full" << std::endl;
        return false;
    }
    if (tracing(3))
        trace_frame(frame, true);
    return true;
}

// dlogframe decodes the frame into logbuf, which is then written out.
void LAPD::trace_frame(const Packet& frame, bool sent) const
{
    // A frame sent by the network side or received by the user side goes
    // from the network to the user.
    bool netToUser = sent == (side_ == Side::network);
    const Packet& f = frame;
    dlogframe(f.data(), f.length(), netToUser ? 1 : 0, logbuf);
    trace() << (sent ? "tx: " : "rx:") << logbuf << std::flush;
}

// ---- reception

void LAPD::on_hdlc_receive(Packet& frame)
{
    receive(frame);
}

void LAPD::on_hdlc_error(HDLC::Notify::Cause::Type) {}

// The carrier can take frames again: the queues are worked.
void LAPD::on_hdlc_ready()
{
    Liveness live(*this);
    local_events();
}

// Frames under two octets are dropped before any trace. The first address octet must have EA clear
// and the second EA set, otherwise the frame goes no further.
void LAPD::receive(Packet& frame)
{
    if (frame.length() < 2)
        return;
    if (tracing(3))
        trace_frame(frame, false);

    // Parsing moves the frame's window: a frame someone else still holds
    // is copied first, and dropped when the pool has no buffer for the copy.
    if (frame.use_count() > 1 && !frame.unshare())
        return;
    Liveness live(*this);
    uint8_t a1 = frame.pull8();
    command_ = is_command(a1);
    peerSAPI = a1 / 4;
    if (a1 & 0x01)
        return;
    uint8_t a2 = frame.pull8();
    peerTEI = a2;
    if (!(a2 & 0x01))
        return;
    peerTEI = a2 / 2;
    // On a BRI user side, frames for other terminals' TEIs are ignored; broadcast frames pass.
    if (bri_ && side_ == Side::user && peerTEI != ownTEI && peerTEI != BroadcastTEI)
        return;

    uint8_t control = frame.pull8();
    // The low control bits tell the kind: 01 is S, 11 is U, a clear bit 0 is I.
    if ((control & 0x03) == 0x01) {
        // Second octet of an S frame: N(R) in bits 1 to 7, P/F in bit 0.
        uint8_t octet = frame.pull8();
        pf_ = octet & 0x01;
        nr_ = octet >> 1;
        // The supervisory type sits in bits 2 and 3; the fourth value is ignored.
        switch ((control >> 2) & 0x03) {
        case RR: on_RR(); break;
        case RNR: on_RNR(); break;
        case REJ: on_REJ(); break;
        default: break;
        }
    } else if ((control & 0x03) == 0x03) {
        pf_ = (control & PF) != 0;
        // XID and unknown U frames fall through unhandled.
        switch (uint8_t(control & ~PF)) {
        case SABME: on_SABME(); break;
        case DISC: on_DISC(); break;
        case UA: on_UA(); break;
        case DM: on_DM(); break;
        case FRMR: on_FRMR(); break;
        case UI: on_UI(frame); break;
        default: break;
        }
    } else {
        // N(S) is in bits 1 to 7 of the first control octet; what is left of the frame after the
        // second octet is the information field.
        ns_ = control >> 1;
        uint8_t octet = frame.pull8();
        pf_ = octet & 0x01;
        nr_ = octet >> 1;
        on_ICOM(frame);
    }
    // The queues are worked only if no handler destroyed the engine.
    if (live.alive())
        local_events();
}

void LAPD::trace_received(const char* name, bool withPf) const
{
    if (!tracing(4))
        return;
    std::ostream& os = trace() << name << (command_ ? "command" : "response");
    if (withPf)
        os << " pf=" << int(pf_);
    os << std::endl;
}

void LAPD::on_SABME()
{
    trace_received("SABME ", false);
    reset_sequence();
    dispatch(RxSABME);
}

void LAPD::on_DISC()
{
    trace_received("DISC ", false);
    dispatch(RxDISC);
}

void LAPD::on_UA()
{
    trace_received("UA ", false);
    reset_sequence();
    dispatch(RxUA);
}

void LAPD::on_DM()
{
    trace_received("DM ", false);
    dispatch(RxDM);
}

void LAPD::on_FRMR()
{
    trace_received("FRMR ", true);
    dispatch(RxFRMR);
}

// The three supervisory frames act only in states 6 and 7, and each first
// tells whether the peer is busy.
void LAPD::on_supervisory(const char* name, bool busy, Event event)
{
    trace_received(name, true);
    // REJ and RR set peerBusy back to false and RNR sets it, only in states 6 and 7 and before the
    // row runs, so the handler sees the new value.
    if (state == 6 || state == 7)
        peerBusy = busy;
    dispatch(event);
}

void LAPD::on_RR()
{
    on_supervisory("RR ", false, RxRR);
}

void LAPD::on_REJ()
{
    on_supervisory("REJ ", false, RxREJ);
}

void LAPD::on_RNR()
{
    on_supervisory("RNR ", true, RxRNR);
}

void LAPD::on_ICOM(Packet& info)
{
    if (tracing(4))
        trace() << "I-Command" << " pf=" << int(pf_) << std::endl;
    // info_ points at the frame only while the row runs; i_in_established reads it from there.
    info_ = &info;
    dispatch(RxI);
    info_ = nullptr;
}

// ---- layer-3 requests

void LAPD::local_activate()
{
    if (tracing(1))
        trace() << "DL-ESTABLISH" << std::endl;
    Liveness live(*this);
    dispatch(DlEstablish);
}

void LAPD::local_deactivate()
{
    if (tracing(2))
        trace() << "DL-RELEASE" << std::endl;
    Liveness live(*this);
    dispatch(DlRelease);
}

void LAPD::message(Packet& msg)
{
    // Every request is counted, empty ones too, which are then only counted again and dropped.
    ++stats_.txCount;
    if (msg.empty()) {
        ++stats_.emptyRequests;
        return;
    }
    Liveness live(*this);
    // A message is dropped only when the count is already above MaxWaiting, so the queue can hold
    // MaxWaiting + 1.
    if (outQueue_.count() > MaxWaiting) {
        if (may_log())
            trace() << "discard outgoing message: buffer overflow" << std::endl;
        ++stats_.outOverflows;
    } else {
        if (tracing(3)) {
            trace() << "outgoing queue size = " << outQueue_.size() << " tx counter = " << stats_.txCount
                    << std::endl;
            trace() << "add to tx queue: " << msg << std::endl;
        }
        outQueue_.put(msg);
        QueuedUp = true;
    }
    // The message is queued even without a TEI; outside the BRI user side state 1 is taken
    // directly.
    if (state == 0) {
        // A message to send needs a TEI: ask for one now, rather than wait
        // in state 1 for an identity remove that may never come.
        if (bri_ && side_ == Side::user)
            BeginTeiAssignProcedure();
        else
            change_state(1);
    }
    if (!live.alive())
        return;
    // Above CongestedAbove the flow goes congested; local_events puts it back to normal only at
    // NormalAtMost or below.
    if (outQueue_.count() > CongestedAbove)
        change_flowstatus(FlowStatus::congested);
    if (live.alive())
        local_events();
}

// State 2 is set before the procedure starts, so BeginTeiAssignProcedure keeps it and mdl_assign
// then goes on to establish.
void LAPD::establish_in_unassigned()
{
    RC = 0;
    on_mdl_assign();
    change_state(2);
    BeginTeiAssignProcedure();
}

void LAPD::establish_in_assign_awaiting()
{
    // State 2 makes mdl_assign send SABME once the TEI arrives.
    change_state(2);
}

void LAPD::establish_in_assigned()
{
    // L3Initiated marks an establishment asked by layer 3; in state 4 queued_up drops the send
    // request in that case and keeps it otherwise.
    establish_dl();
    L3Initiated = true;
    change_state(4);
}

void LAPD::establish_in_awaiting_establishment()
{
    // The SABME exchange already running goes on; only queued and unacknowledged frames are
    // dropped.
    discard_queue();
    L3Initiated = true;
}

void LAPD::establish_in_established()
{
    // Queued and unacknowledged frames are dropped before SABME goes out, so nothing old is sent
    // on the new link.
    discard_queue();
    establish_dl();
    L3Initiated = true;
    change_state(4);
}

void LAPD::release_in_assigned()
{
    // The state stays 3; only layer 3 is told.
    report_down_success("success (deactivated locally)");
}

void LAPD::release_in_awaiting_establishment()
{
    // DISC goes out and T200 starts, yet the state goes straight to 3 and layer 3 is told at once.
    discard_queue();
    RC = 0;
    tx_cmd(DISC, true);
    stop_timer(T203);
    stop_timer(T202);
    start_timer(T200);
    change_state(3);
    report_down_success("success (deactivated locally)");
}

void LAPD::release_in_established()
{
    discard_queue();
    RC = 0;
    // State 5 waits for UA or DM; each T200 expiry repeats DISC through repeat_or_give_up.
    tx_cmd(DISC, true);
    stop_timer(T203);
    start_timer(T200);
    change_state(5);
}

void LAPD::release_in_timer_recovery()
{
    discard_queue();
    RC = 0;
    tx_cmd(DISC, true);
    start_timer(T200);
    change_state(5);
}

// ---- unnumbered frames

void LAPD::sabme_in_assigned()
{
    // With Establishable false the peer is refused with DM and the state stays 3.
    if (!Establishable) {
        tx_response(DM, pf_);
        return;
    }
    tx_response(UA, pf_);
    clear_exception();
    start_timer(T203);
    change_state(6);
    report_up();
}

void LAPD::sabme_in_awaiting_establishment()
{
    // A SABME crossing our own is answered with UA; the state stays 4 until the peer's UA arrives.
    tx_response(UA, pf_);
}

void LAPD::sabme_in_awaiting_release()
{
    tx_response(DM, pf_);
}

void LAPD::sabme_in_established()
{
    // on_error and report_up call out and may destroy the engine, so the timers are touched only
    // if it lives.
    Liveness live(*this);
    tx_response(UA, pf_);
    clear_exception();
    on_error(32);
    change_state(6);
    report_up();
    if (!live.alive())
        return;
    stop_timer(T200);
    start_timer(T203);
}

void LAPD::disc_answer_dm()
{
    tx_response(DM, pf_);
}

void LAPD::disc_in_awaiting_release()
{
    tx_response(UA, pf_);
}

void LAPD::disc_in_established()
{
    discard_queue();
    tx_response(UA, pf_);
    stop_timer(T200);
    // T203 runs only in state 6; in state 7 T200 is the one running.
    if (state == 6)
        stop_timer(T203);
    change_state(3);
    report_down_error("remote error (DISC received)");
}

void LAPD::ua_unexpected()
{
    // The conditions C and D together: a code of its own without a text.
    on_error(4 | 8);
}

void LAPD::ua_in_awaiting_establishment()
{
    // A UA without F = 1 is reported as error 8 and otherwise ignored.
    if (!pf_) {
        on_error(8);
        return;
    }
    change_state(6);
    stop_timer(T200);
    start_timer(T203);
    report_up();
}

void LAPD::ua_in_awaiting_release()
{
    if (!pf_) {
        on_error(8);
        return;
    }
    stop_timer(T200);
    change_state(3);
    report_down_success("success (UA received)");
}

void LAPD::dm_in_assigned()
{
    // Only a DM response with F = 0 starts establishment, and only when Establishable; it counts
    // as asked by layer 3.
    if (command_ || pf_ || !Establishable)
        return;
    establish_dl();
    L3Initiated = true;
    change_state(4);
}

void LAPD::dm_in_awaiting_establishment()
{
    // Only a DM response with F = 1 counts as the refusal of our SABME; any other DM is ignored.
    if (command_ || !pf_)
        return;
    discard_queue();
    stop_timer(T200);
    change_state(3);
    report_down_error("error (DM received)");
}

void LAPD::dm_in_awaiting_release()
{
    if (command_ || !pf_)
        return;
    stop_timer(T200);
    change_state(3);
    report_down_error("error (DM received)");
}

void LAPD::dm_in_established()
{
    // A DM response with F = 1 is only reported; any other DM (command, or F = 0) re-establishes
    // with code 16.
    if (!command_ && pf_) {
        on_error(2);
        return;
    }
    reestablish(16);
}

void LAPD::dm_in_timer_recovery()
{
    // In timer recovery both kinds re-establish; the condition only picks the code and its text.
    reestablish(!command_ && pf_ ? 2 : 16);
}

void LAPD::frmr_in_established()
{
    reestablish(1024);
}

// ---- supervisory frames

void LAPD::rr_in_established()
{
    // A poll is answered with an enquiry response; a solicited response is only traced.
    if (pf_) {
        if (command_)
            tx_enquiry_response();
        else if (tracing(4))
            trace() << "receive RR (solicited response) in MFE_EST" << std::endl;
    }
    if (!nr_valid(nr_)) {
        nr_error();
        return;
    }
    // Example with V(A) 2 and V(S) 5: N(R) 5 acknowledges everything, so T200 stops and T203
    // starts; N(R) 3 acknowledges some, so T200 restarts; N(R) 2 changes nothing.
    if (nr_ == unsigned(VS)) {
        VA = nr_;
        stop_timer(T200);
        start_timer(T203);
    } else if (nr_ != unsigned(VA)) {
        VA = nr_;
        start_timer(T200);
    }
}

void LAPD::rr_in_timer_recovery()
{
    supervisory_in_timer_recovery(false, true);
}

// REJ and RNR with P/F set in state 6: a poll is answered, a final bit is a
// management error. False when the engine died meanwhile.
bool LAPD::supervisory_poll()
{
    Liveness live(*this);
    if (pf_) {
        if (command_)
            tx_enquiry_response();
        else
            on_error(1);
    }
    return live.alive();
}

void LAPD::rej_in_established()
{
    if (!supervisory_poll())
        return;
    if (!nr_valid(nr_)) {
        nr_error();
        return;
    }
    // The frames from N(R) on are sent again by local_events, which retransmission flags.
    stop_timer(T200);
    start_timer(T203);
    retransmission(nr_);
}

void LAPD::rej_in_timer_recovery()
{
    supervisory_in_timer_recovery(false, false);
}

void LAPD::rnr_in_established()
{
    if (!supervisory_poll())
        return;
    if (!nr_valid(nr_)) {
        nr_error();
        return;
    }
    // A busy peer is polled later: T203 stops and T200 starts, so its expiry sends an enquiry.
    VA = nr_;
    stop_timer(T203);
    start_timer(T200);
}

void LAPD::rnr_in_timer_recovery()
{
    supervisory_in_timer_recovery(true, false);
}

// RR, REJ and RNR in state 7: the answer to the enquiry (a response with
// F = 1) ends the recovery and sends the unacknowledged frames again; any
// other frame only moves V(A). The peer that answers busy keeps T200 running.
void LAPD::supervisory_in_timer_recovery(bool busy, bool traceOutOfOrder)
{
    // A response with F = 1 answers our enquiry and ends recovery.
    if (!command_ && pf_) {
        if (!nr_valid(nr_)) {
            nr_error();
            return;
        }
        if (!busy) {
            stop_timer(T200);
            start_timer(T203);
        } else {
            start_timer(T200);
        }
        retransmission(nr_);
        change_state(6);
        return;
    }
    if (command_ && pf_)
        tx_enquiry_response();
    // Any other frame with a valid N(R) only moves V(A); the state stays 7.
    if (nr_valid(nr_)) {
        VA = nr_;
        return;
    }
    if (traceOutOfOrder && tracing(4))
        trace() << "receive RR with out of order N(R)" << std::endl;
    nr_error();
}

// ---- information frames

void LAPD::i_in_established()
{
    if (ownBusy) {
        if (pf_) {
            tx_response(RNR, true);
            AckRQ = false;
        }
        return;
    }
    Liveness live(*this);
    // Example with V(R) 4: N(S) 6 sends one REJ and sets RejectException; a following N(S) 7 sends
    // nothing unless it polls, and then gets RR.
    if (ns_ != unsigned(VR)) {
        ++stats_.rejected;
        if (!RejectException) {
            RejectException = true;
            tx_response(REJ, pf_);
            AckRQ = false;
        } else if (pf_) {
            tx_response(RR, true);
            AckRQ = false;
        }
    } else {
        ++VR;
        RejectException = false;
        ++stats_.rxCount;
        if (pf_) {
            AckRQ = false;
            tx_response(RR, true);
        } else {
            AckRQ = true;
        }
        // Layer 3 may destroy the engine inside on_message.
        on_message(*info_);
        if (!live.alive())
            return;
    }
    if (!nr_valid(nr_)) {
        nr_error();
        return;
    }
    // The timer rules are those of RR, applied only in state 6 with the peer not busy; V(A) moves
    // in any case.
    if (!peerBusy && state == 6) {
        if (nr_ == unsigned(VS)) {
            stop_timer(T200);
            start_timer(T203);
        } else if (nr_ != unsigned(VA)) {
            start_timer(T200);
        }
    }
    VA = nr_;
}

// ---- timers

// What starting or stopping a timer says about each of the other two when
// it is flagged running, in the order the texts go up.
struct LAPD::Conflict {
    // Id of the other timer looked at, and the management error text when it runs.
    int other;
    const char* text;
};

// Rows indexed by the timer being started.
const LAPD::Conflict LAPD::startConflicts[3][2] = {
    {{T202, "trying to start T200 while T202 running"}, {T203, "trying to start T200 while T203 running"}},
    {{T200, "trying to start T202 while T200 running"}, {T203, "trying to start T202 while T203 running"}},
    {{T200, "trying to start T203 while T200 running"}, {T202, "trying to start T203 while T202 running"}},
};
// Rows indexed by the timer being stopped.
const LAPD::Conflict LAPD::stopConflicts[3][2] = {
    {{T203, "trying to stop T200 while T203 running"}, {T202, "trying to stop T200 while T202 running"}},
    {{T200, "trying to stop T202 while T200 running"}, {T203, "trying to stop T202 while T203 running"}},
    {{T200, "trying to stop T203 while T200 running"}, {T202, "trying to stop T203 while T202 running"}},
};

bool& LAPD::running(int which)
{
    // Any id other than T200 and T202 gives T203's flag.
    return which == T200 ? T200running : which == T202 ? T202running : T203running;
}

// Every conflicting timer that runs gives its own management error; false as soon as the engine
// has died from one.
bool LAPD::report_conflicts(const Conflict (&conflicts)[2])
{
    Liveness live(*this);
    for (const Conflict& c : conflicts) {
        if (running(c.other)) {
            on_error(c.text);
            if (!live.alive())
                return false;
        }
    }
    return true;
}

void LAPD::start_timer(int which)
{
    // Conflicts are reported but do not stop the start.
    if (!report_conflicts(startConflicts[which]))
        return;
    running(which) = true;
    // All three timers share timer_; the flags tell which one is meant to run.
    switch (which) {
    case T200: timer_.set(T200ms, &LAPD::on_T200, this); break;
    case T202: timer_.set(T202ms, &LAPD::on_T202, this); break;
    default: timer_.set(T203ms, &LAPD::on_T203, this); break;
    }
}

void LAPD::stop_timer(int which)
{
    // Stopping a timer whose flag is down does nothing and reports nothing.
    if (!running(which) || !report_conflicts(stopConflicts[which]))
        return;
    running(which) = false;
    timer_.reset();
}

// An expiry: the flag goes, the count goes up, the state's row runs, then
// the queues are looked at.
void LAPD::expired(bool& running, uint32_t& count, Event event)
{
    Liveness live(*this);
    // The flag is cleared before the row runs, so a row that starts the same timer again sets it
    // afresh.
    running = false;
    ++count;
    // T203 expiries are traced at any trace level.
    if (event == T203Expiry)
        trace() << "T203." << std::endl;
    dispatch(event);
    if (live.alive())
        local_events();
}

void LAPD::on_T200(Timer*)
{
    expired(T200running, stats_.T200, T200Expiry);
}

void LAPD::on_T202(Timer*)
{
    expired(T202running, stats_.T202, T202Expiry);
}

void LAPD::on_T203(Timer*)
{
    expired(T203running, stats_.T203, T203Expiry);
}

void LAPD::t200_in_awaiting_establishment()
{
    // At the last try the queues are dropped before repeat_or_give_up gives the link up.
    if (RC == int(N200))
        discard_queue();
    repeat_or_give_up(SABME, 64);
}

void LAPD::t200_in_awaiting_release()
{
    repeat_or_give_up(DISC, 128);
}

// SABME or DISC unanswered: sent again up to N200 times, then the link is
// given up with the management error and reported down.
void LAPD::repeat_or_give_up(uint8_t command, unsigned int code)
{
    // RC counts repeats after the first frame: with N200 = 3 the frame goes out four times and the
    // fourth expiry gives up.
    if (RC == int(N200)) {
        Liveness live(*this);
        on_error(code);
        if (!live.alive())
            return;
        change_state(3);
        report_down_error("link error (T200 expired N200 times)");
        return;
    }
    ++RC;
    tx_cmd(command, true);
    start_timer(T200);
}

void LAPD::t200_in_established()
{
    RC = 0;
    tx_enquiry();
    // The enquiry just sent counts as the first try: with N200 = 3, the expiries in state 7 send
    // two more and the third re-establishes.
    RC = 1;
    if (tracing(2))
        trace() << "ack expired" << std::endl;
    change_state(7);
}

void LAPD::t200_in_timer_recovery()
{
    // Reached from T203, RC starts at 0, so one more enquiry goes out than when recovery began
    // from T200.
    if (RC == int(N200)) {
        if (tracing(2))
            trace() << "ack error !!!" << std::endl;
        reestablish(256);
        return;
    }
    if (tracing(2))
        trace() << "ack timeout expired RC=" << RC << std::endl;
    tx_enquiry();
    ++RC;
}

void LAPD::t203_in_established()
{
    tx_enquiry();
    // RC reset after the enquiry: recovery entered from an idle link counts its enquiries from 0.
    RC = 0;
    change_state(7);
}

// ---- common actions

void LAPD::discard_queue()
{
    if (tracing(1))
        trace() << "discard queue " << " OutData=" << outQueue_.size() << " AckData=" << ackQueue_.size()
                << std::endl;
    outQueue_.clear();
    ackQueue_.clear();
}

void LAPD::clear_exception()
{
    peerBusy = false;
    ownBusy = false;
    RejectException = false;
    AckRQ = false;
}

void LAPD::establish_dl()
{
    clear_exception();
    // RC restarts so T200 expiries in state 4 count SABME repeats afresh.
    RC = 0;
    Liveness live(*this);
    tx_cmd(SABME, true);
    stop_timer(T203);
    // T200 starts only if the engine survived the timer conflict reports.
    if (live.alive())
        start_timer(T200);
}

void LAPD::tx_enquiry()
{
    if (tracing(4))
        trace() << "tx_enquiry, ownBusy=" << int(ownBusy) << std::endl;
    // An enquiry is a command with P = 1, RNR while busy; T200 waits for the answer.
    tx_cmd(ownBusy ? RNR : RR, true);
    AckRQ = false;
    start_timer(T200);
}

void LAPD::tx_enquiry_response()
{
    if (tracing(4))
        trace() << "tx_enquiry_response" << std::endl;
    tx_response(ownBusy ? RNR : RR, true);
    AckRQ = false;
}

void LAPD::retransmission(unsigned nr)
{
    // Nothing is sent here: ack_queue_refresh sets V(S) back to V(A) and moves the unacknowledged
    // frames back to the outgoing queue.
    VA = nr;
    RetrRQ = true;
    QueuedUp = true;
}

bool LAPD::nr_valid(unsigned nr) const
{
    return (VA <= Seq(nr)) <= VS;
}

void LAPD::nr_error()
{
    // Counted, then the link is re-established with code 512.
    ++stats_.badConfirm;
    reestablish(512);
}

// A peer error or an unanswered enquiry: the management error goes up and
// the link is set up again without telling the layer above.
void LAPD::reestablish(unsigned int code)
{
    Liveness live(*this);
    on_error(code);
    if (!live.alive())
        return;
    establish_dl();
    // Layer 3 did not ask, so in state 4 queued_up keeps the send request pending.
    L3Initiated = false;
    change_state(4);
}

void LAPD::reset_sequence()
{
    // The outgoing queue is kept; only frames sent under the old numbering are dropped.
    VS = 0;
    VA = 0;
    VR = 0;
    ackQueue_.clear();
}

void LAPD::report_up()
{
    on_activate();
}

void LAPD::report_down(Protocol_status status)
{
    on_deactivate(status);
}

void LAPD::report_down_success(const char* text)
{
    report_down(new Protocol_status_success(this, text));
}

void LAPD::report_down_error(const char* text)
{
    report_down(new Status(this, text));
}

void LAPD::change_state(unsigned char s)
{
    // The same state again is no change and is not traced.
    if (s == state)
        return;
    bool recovery = (state == 6 && s == 7) || (state == 7 && s == 6);
    // Moves between 6 and 7 are traced only at level 4, other moves at level 2.
    if (tracing(recovery ? 4 : 2))
        std::clog << "LAPD[" << linkno_ << "] : " << "change state " << ext::quoted(statetext(uint8_t(state)))
                  << " -> " << ext::quoted(statetext(s)) << std::endl;
    state = s;
}

// ---- management errors

void LAPD::on_error(unsigned int code)
{
    on_error(error_text(code));
}

void LAPD::on_error(const char* text)
{
    // The status carries a snapshot of the variables at the time of the error.
    on_status(new Status(this, text));
}

// ---- TEI management

void LAPD::BeginTeiAssignProcedure()
{
    // Only the BRI user side asks for a TEI; elsewhere message and establish_in_unassigned move
    // the state on their own.
    if (!bri_ || side_ != Side::user)
        return;
    // An establishment asked for meanwhile (state 2) still follows the
    // assignment.
    if (state != 2)
        change_state(1);
    on_mdl_assign();
    // A new reference number per request; on_UI ignores replies that carry another one.
    Ri_ = next_ri();
    tx_identity(Ri_, BroadcastTEI, IdentityRequest);
    // RC counts the T202 repeats of this procedure.
    RC = 0;
    Liveness live(*this);
    // Each later step runs only if the engine lived through the previous one.
    stop_timer(T200);
    if (live.alive())
        stop_timer(T203);
    if (live.alive())
        start_timer(T202);
}

void LAPD::tx_identity(unsigned short ri, int ai, unsigned char type)
{
    // TEI management runs only on a BRI link.
    if (!bri_)
        return;
    Packet p;
    prepare_head(p);
    if (p.null())
        return;
    // The frame is: two address octets, UI, the management entity, Ri, message type, then Ai with
    // EA set, so Ai 127 goes out as 255.
    p.put8(side_ == Side::user ? 0xFC : 0xFE);
    p.put8(0xFF);
    p.put8(UI);
    p.put8(ManagementEntity);
    p.put16(ri);  // least significant octet first
    p.put8(type);
    p.put8(uint8_t(ai * 2 + 1));
    xmit(p);
}

void LAPD::t202_in_awaiting_tei()
{
    // RC counts the requests repeated after the first: the fifth expiry
    // finds it above 3.
    if (RC > 3) {
        // Five requests unanswered: give up until the next activation.
        state = 0;
        report_down_error("link error (T202 expired N202 times)");
        return;
    }
    // Each repeat carries a fresh reference number.
    Ri_ = next_ri();
    tx_identity(Ri_, BroadcastTEI, IdentityRequest);
    start_timer(T202);
    ++RC;
}

void LAPD::on_UI(Packet& info)
{
    // UI frames are taken only on a BRI link and only with an information field.
    if (!bri_ || info.empty())
        return;
    if (tracing(4))
        trace() << "on_UI()" << std::endl;
    // A UI frame whose first octet is not the management entity is a layer-3 message.
    if (static_cast<const Packet&>(info)[0] != ManagementEntity) {
        // A Q.931 message to every terminal: it also wakes a user side that
        // waits for its link.
        Liveness live(*this);
        if (side_ == Side::user) {
            // A user side in state 4 drops back to 3 and activates from there, sending SABME anew.
            if (state == 4)
                change_state(3);
            if (state == 3)
                local_activate();
            if (!live.alive())
                return;
        }
        on_message(info);
        return;
    }
    // A management message needs five octets: entity, two of Ri, type and Ai.
    if (info.length() <= 4)
        return;
    info.pull8();
    // Read in the octet order that tx_identity writes it.
    uint16_t ri = info.pull16();
    uint8_t type = info.pull8();
    int ai = info.pull8() / 2;
    if (tracing(4))
        trace() << "on_UI() type=" << unsigned(type) << " Ai=" << ai << std::endl;
    switch (type) {
    case IdentityDenied:
        // A denial counts only in state 1 and for our own Ri; in state 2 it is ignored.
        if (state != 1 || ri != Ri_)
            return;
        if (may_log()) {
            if (ai == BroadcastTEI)
                trace() << "ASP returned: All TEI's used" << std::endl;
            else
                trace() << "ASP returned: TEI " << ai << " denied" << std::endl;
        }
        on_error(32768);
        return;
    case IdentityAssigned: {
        // Accepted in states 1 and 2; mdl_assign then goes to 3 or starts establishment, and the
        // request timer gives way to T200.
        if ((state != 1 && state != 2) || ri != Ri_)
            return;
        Liveness live(*this);
        mdl_assign(uint8_t(ai));
        if (live.alive())
            stop_timer(T202);
        if (live.alive())
            start_timer(T200);
        return;
    }
    case IdentityCheckRequest:
        // Answered in any state with a TEI, 3 to 7, for a check of our TEI or of all.
        if (state >= 3 && state <= 7 && (ai == BroadcastTEI || ai == ownTEI))
            tx_identity(Ri_, ownTEI, IdentityCheckResponse);
        return;
    case IdentityRemove:
        // The TEI goes through the MdlRemove row, and a new one is asked for at once.
        if (ai == BroadcastTEI || ai == ownTEI) {
            Liveness live(*this);
            mdl_remove();
            if (live.alive())
                BeginTeiAssignProcedure();
        }
        return;
    default:
        return;
    }
}

void LAPD::mdl_assign(unsigned char tei)
{
    if (tracing(2))
        trace() << "MDL-ASSIGN" << " (tei=" << unsigned(tei) << ")" << std::endl;
    ownTEI = tei;
    // In state 2 establishment was asked meanwhile, so SABME follows the assignment at once.
    if (state == 2) {
        establish_dl();
        L3Initiated = true;
        change_state(4);
    } else {
        change_state(3);
    }
}

void LAPD::mdl_remove()
{
    if (may_log())
        trace() << "MDL-REMOVE" << std::endl;
    // Runs the MdlRemove row for the current state; all of them lead to state 0.
    dispatch(MdlRemove);
}

void LAPD::remove_in_assigned()
{
    // State 3 has nothing running and nothing to report: only the queues go.
    discard_queue();
    change_state(0);
}

void LAPD::remove_in_awaiting_establishment()
{
    discard_queue();
    stop_timer(T200);
    change_state(0);
    report_down_error("error (MDL-REMOVE received)");
}

void LAPD::remove_in_awaiting_release()
{
    stop_timer(T200);
    change_state(0);
    report_down_error("error (MDL-REMOVE received)");
}

void LAPD::remove_in_established()
{
    discard_queue();
    stop_timer(T200);
    stop_timer(T203);
    change_state(0);
    report_down_error("error (MDL-REMOVE received)");
}

void LAPD::remove_in_timer_recovery()
{
    discard_queue();
    stop_timer(T200);
    change_state(0);
    report_down_error("error (MDL-REMOVE received)");
}

// ---- queue work

void LAPD::local_events()
{
    ack_queue_refresh();
    queued_up();
    ack_pending();
    if (outQueue_.count() <= NormalAtMost)
        change_flowstatus(FlowStatus::normal);
}

void LAPD::ack_queue_refresh()
{
    // Frames beyond V(S) − V(A) are acknowledged: with V(S) 5, V(A) 3 and four frames held, two
    // are removed.
    unsigned outstanding = unsigned(VS - VA);
    unsigned dropped = 0;
    Packet acknowledged;
    while (ackQueue_.count() > outstanding && ackQueue_.get(acknowledged))
        ++dropped;
    // Releases the last removed buffer.
    acknowledged.clear();
    if (dropped > 0 && tracing(3))
        trace() << "acknowledge " << dropped << " frames" << " VS=" << unsigned(VS) << " VA=" << unsigned(VA)
                << std::endl;
    if (tracing(3) && outQueue_.empty())
        trace() << "outgoing queue empty." << std::endl;
    if (RetrRQ) {
        if (tracing(1) && !ackQueue_.empty())
            trace() << "retransmission " << " VS=" << unsigned(VS) << " VA=" << unsigned(VA) << std::endl;
        VS = VA;
        Packet frame;
        while (ackQueue_.get_last(&frame)) {
            // The outgoing ring keeps 7 places above the waiting limit for
            // exactly these frames.
            outQueue_.append(frame);
            ++stats_.retrains;
        }
        RetrRQ = false;
    }
}

void LAPD::queued_up()
{
    while (QueuedUp) {
        QueuedUp = false;
        switch (state) {
        case 6: {
            // The window is full when V(S) is k ahead of V(A): with k 7 and V(A) 2, sending stops
            // at V(S) 9.
            if (peerBusy || VS == VA + Seq(k)) {
                QueuedUp = true;
                return;
            }
            Packet head;
            // The head is only peeked, so a frame the carrier refuses stays queued.
            if (!outQueue_.preview(&head))
                return;
            Liveness live(*this);
            if (!tx_iframe(head, false)) {
                if (live.alive())
                    QueuedUp = true;
                return;
            }
            if (!live.alive())
                return;
            outQueue_.get(head);
            if (!ackQueue_.put(head)) {
                if (may_log())
                    trace() << "ack queue overflow!" << std::endl;
                ++stats_.ackOverflows;
            }
            ++VS;
            AckRQ = false;
            // T200 starts with the first outstanding frame and runs on for later ones; T203 stops
            // while frames wait for acknowledgement.
            if (!T200running) {
                stop_timer(T203);
                if (!live.alive())
                    return;
                start_timer(T200);
                if (!live.alive())
                    return;
            }
            if (!outQueue_.empty())
                QueuedUp = true;
            break;
        }
        // Timer recovery keeps the request pending until state 6 returns.
        case 7:
            QueuedUp = true;
            return;
        case 4:
            if (!L3Initiated)
                QueuedUp = true;
            return;
        default:
            return;
        }
    }
}

void LAPD::ack_pending()
{
    // AckRQ stays set when the RR cannot go out, so the next call tries again.
    if (AckRQ && (state == 6 || state == 7)) {
        if (tx_response(RR, false))
            AckRQ = false;
    }
}

void LAPD::change_flowstatus(FlowStatus::Type t)
{
    if (t == flow_)
        return;
    flow_ = t;
    // The listener hears only of real changes.
    if (notify_)
        notify_->OnLAPD_FlowStatusChange(this);
}

// ---- information

bool LAPD::GetInfo(ACP::IsdnLinkInfo& info) const
{
    info.set_msuTxCount(int(stats_.txCount));
    info.set_msuRxCount(int(stats_.rxCount));
    info.set_mT200(int(stats_.T200));
    info.set_mT203(int(stats_.T203));
    info.set_errors(int(stats_.errors));
    info.set_retrains(int(stats_.retrains));
    info.set_rejected(int(stats_.rejected));
    info.set_badconfirm(int(stats_.badConfirm));
    info.set_outOverflows(int(stats_.outOverflows));
    info.set_ackOverflows(int(stats_.ackOverflows));
    // Masked to the eight states the field can name.
    info.set_lapdState(ACP::LAPDState::NamedNumber(uint8_t(state) & 7));
    info.set_rc(RC);
    info.set_peerBusy(peerBusy);
    info.set_ownBusy(ownBusy);
    info.set_rejException(RejectException);
    info.set_ackPending(false);
    info.set_l3Initiated(L3Initiated);
    info.set_establishable(Establishable);
    info.set_queuedUpRQ(QueuedUp);
    info.set_retrRQ(RetrRQ);
    info.set_ackRQ(AckRQ);
    info.set_t200run(T200running);
    info.set_t203run(T203running);
    info.set_vs(int(unsigned(VS)));
    info.set_va(int(unsigned(VA)));
    info.set_vr(int(unsigned(VR)));
    info.set_queueOut(int(outQueue_.count()));
    info.set_queueAck(int(ackQueue_.count()));
    if (info == lastInfo_)
        return false;
    lastInfo_ = info;
    return true;
}

Protocol_status LAPD::status() const
{
    // A fresh status carrying a snapshot of the current variables.
    return new Status(this, "current status");
}

void LAPD::show_stat()
{
    std::cout << " - current state: " << variables() << std::endl;
    std::cout << " - statistics: " << stats_ << std::endl;
}

} // namespace ISDN
