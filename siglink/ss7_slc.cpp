/*
 * An SS7 MTP level 2 signalling link runs over an HDLC channel. Received frames lose their three
 * header octets (BSN/BIB, FSN/FIB, LI) and are handed, as FISU, LSSU or MSU by length, to the
 * state object `current` points at; the handlers here, overloaded on the state type, move the link
 * through idle, not aligned, aligned, proving, aligned ready and worked. In worked, outgoing MSUs
 * wait in the TB, go out with the header pushed on a private copy, and stay in the RTB, slotted by
 * their FSN, until a received BSN acknowledges them. An inverted BIB from the far end moves them
 * back to the TB to be sent again. Timers all run on the one `timer`, and next_state() must be the
 * last step of any handler.
 */
#include "siglink/ss7_slc.h"

#include "framework/clock.h"
#include "framework/diag/ext.h"

#include <iostream>

namespace SS7 {

namespace {

// The octets of a packet as " 0x.." each, for the traces.
struct Octets {
    const Packet& packet;
};

// A null packet prints nothing.
std::ostream& operator<<(std::ostream& os, const Octets& o)
{
    const Packet& p = o.packet;
    if (p.null())
        return os;
    const unsigned char* data = p.data();
    for (unsigned i = 0, n = p.length(); i < n; ++i)
        os << ' ' << ext::hex(data[i]);
    return os;
}

// The 7-bit sequence number in the low bits and the indicator bit as bit 8; for example, 5 with
// the bit set gives 0x85.
inline uint8_t octet(SLC::Seq n, bool bit)
{
    return uint8_t(unsigned(n) | (bit ? 0x80u : 0u));
}

} // namespace

// The first field is the time in milliseconds that set() arms `timer` with, so T1 is 45 s. T4 has
// a normal (8.2 s) and an emergency (0.5 s) value, chosen by `emergency_` when proving starts.
const SLC::TimerVal SLC::T1 = {45000, &SLC::on_T1};
const SLC::TimerVal SLC::T2 = {7000, &SLC::on_T2};
const SLC::TimerVal SLC::T3 = {1500, &SLC::on_T3};
const SLC::TimerVal SLC::T4n = {8200, &SLC::on_T4};
const SLC::TimerVal SLC::T4e = {500, &SLC::on_T4};
const SLC::TimerVal SLC::T5 = {100, &SLC::on_T5};
const SLC::TimerVal SLC::T6 = {4500, &SLC::on_T6};
const SLC::TimerVal SLC::T7 = {12000, &SLC::on_T7};

SLC::State::~State() = default;

// ---- texts

const char* SLC::state_name(unsigned type)
{
    // Indexed by the state id; an id of 6 or more gives "unknown".
    static const char* const names[] = {"idle", "not aligned", "aligned", "proving", "aligned ready", "worked"};
    return type < 6 ? names[type] : "unknown";
}

std::ostream& operator<<(std::ostream& os, SLC::Indication indication)
{
    switch (indication) {
    case SLC::SIO: return os << "out of alignment";
    case SLC::SIN: return os << "normal alignment";
    case SLC::SIE: return os << "emergency alignment";
    case SLC::SIOS: return os << "out of service";
    }
    return os << "unknown:" << ext::hex(unsigned(indication));
}

// Shows the sequence numbers and indicator bits last received.
std::ostream& operator<<(std::ostream& os, const SLC::DumpPtr& d)
{
    return os << " BSN=" << unsigned(d.slc->bsnr) << " BIB=" << int(d.slc->bibr) << " FSN=" << unsigned(d.slc->fsnr)
              << " FIB=" << int(d.slc->fibr);
}

void SLC::PutShortInfo(std::ostream& os) const
{
    os << "SS7/L2 " << "[" << "dpc=" << dpc_ << ", slc=" << slc_ << ", trunk=" << linkno_ << "]";
}

void SLC::PutHeader(std::ostream& os) const
{
    PutShortInfo(os);
    os << " " << "(" << state_name(current->get_state_id()) << ")" << ": ";
}

void SLC::protocol_info(std::ostream& os) const
{
    os << "MTP/L2";
}

bool SLC::may_log(std::ostream& os)
{
    if (!logLimit_.pass())
        return false;
    // The lines go out from many places: the count of the ones held back
    // before this one gets a line of its own rather than a tail on each.
    if (logLimit_.held().count > 0)
        os << ext::header(this) << "log lines" << logLimit_.held() << std::endl;
    return true;
}

// ---- construction and setting up

SLC::SLC() : last_congestion(Mux::milliseconds()) {}

SLC::~SLC() = default;

void SLC::local_prepare_head(Packet& p)
{
    p.reserve_head(HeaderOctets);
}

void SLC::local_prepare_tail(Packet& p)
{
    p.reserve_tail(0);
}

void SLC::local_activate()
{
    // Only idle starts an alignment; a worked link repeats its activation report, and the other
    // states ignore the request.
    if (current == &idle_) {
        if (trace.mtp_activate)
            std::clog << ext::header(this) << "local_activate: executing..." << std::endl;
        next_state(not_aligned_);
        return;
    }
    if (trace.mtp_activate)
        std::clog << ext::header(this) << "local_activate: ignored." << std::endl;
    if (current == &worked_)
        on_activate();
}

void SLC::local_deactivate()
{
    if (trace.mtp_activate)
        std::clog << ext::header(this) << "local_deactivate()" << std::endl;
    next_state(idle_);
}

void SLC::OnTrunkHardStatus(bool up)
{
    // Only a loss of the line matters, and only when the link is not already idle.
    if (up || current == &idle_)
        return;
    std::clog << ext::header(this) << " transport OFF by low level terminated" << std::endl;
    next_state(idle_);
}

void SLC::message(Packet& msu)
{
    if (trace.mtp_transmit)
        std::clog << ext::header(this) << " mtp tx" << Octets{msu} << std::endl;
    current->message(*this, msu);
}

// ---- the channel

void SLC::on_hdlc_receive(Packet& frame)
{
    receive(frame);
}

void SLC::on_hdlc_error(HDLC::Notify::Cause::Type cause)
{
    std::clog << ext::header(this) << "hdlc error [cause=" << unsigned(cause) << "]" << std::endl;
}

void SLC::on_hdlc_ready()
{
    std::clog << ext::header(this) << "hdlc ready" << std::endl;
    process_tb();
}

// ---- reception

void SLC::receive(Packet& frame)
{
    if (trace.raw_receive)
        std::clog << ext::header(this) << " rx raw" << Octets{frame} << std::endl;
    counters_.octetsRx += frame.length();
    // A frame shorter than the header is counted in the received octets but otherwise dropped.
    if (frame < HeaderOctets) {
        if (may_log(std::cerr))
            std::cerr << ext::header(this) << "ignore packet, length too small " << frame << std::endl;
        return;
    }
    // Taking the header off moves the frame's window: a frame someone else
    // still holds is copied first, and dropped when the pool has no buffer
    // for the copy.
    if (frame.use_count() > 1 && !frame.unshare())
        return;

    // The octets come off in the order send() pushes them on: BSN and BIB, then FSN and FIB, then
    // the length indicator.
    uint8_t o = frame.pull8();
    bsnr = o & 0x7F;
    bibr = (o & 0x80) != 0;
    o = frame.pull8();
    fsnr = o & 0x7F;
    fibr = (o & 0x80) != 0;
    li = frame.pull8();

    // LI holds at most 63, so longer contents are compared against 63.
    unsigned length = frame.length();
    unsigned lc = length > 63 ? 63 : length;
    if (li != lc) {
        bool log = may_log(std::cerr);
        if (log)
            std::cerr << ext::header(this) << "invalid packet length," << " expected = " << li
                      << ", received = " << length << std::endl;
        // When the frame is at least 63 octets long, the frame is kept as it is. Extra octets are
        // trimmed: LI 5 with 8 octets trims 3. A frame shorter than its LI is kept untrimmed.
        if (lc == 63) {
            if (log)
                std::cerr << "can't truncate signalling unit." << std::endl;
        } else if (li < lc) {
            if (log)
                std::cerr << ext::header(this) << "truncate " << lc - li << " octet(s) : " << frame << std::endl;
            frame.trim(lc - li);
        }
    }
    // From here on, `li` is the real content length, and it picks the kind of unit.
    li = frame.length();
    ++counters_.msuRxCount;

    // No contents is a FISU, one or two octets an LSSU whose first octet is the status indication,
    // anything longer an MSU.
    if (li == 0)
        current->fisu(*this);
    else if (li <= 2)
        current->lssu(*this, Indication(frame[0]));
    else
        current->msu(*this, frame);
}

// ---- state changes

void SLC::next_state(State& next)
{
    if (trace.state) {
        PutShortInfo(std::clog);
        std::clog << ": " << "change state from " << ext::quoted(state_name(current->get_state_id())) << " to "
                  << ext::quoted(state_name(next.get_state_id())) << std::endl;
    }
    // `current` changes before the entry actions, so whatever they call already sees the new
    // state.
    current->on_leave(*this);
    current = &next;
    // The entry actions may report upwards, and the owner may delete the
    // engine in that report: nothing may follow them.
    next.on_enter(*this);
}

void SLC::on_enter(IdleState&)
{
    // Clearing the RTB and sequence numbers first means a later alignment starts from fresh
    // numbers. SIOS then tells the far end, and the report upwards comes last.
    reset();
    sios();
    on_deactivate(new Protocol_status_error(this, "impossible phasing"));
}

void SLC::on_enter(NotAlignedState&)
{
    // Sequence state is reset, T2 bounds the wait for the far end, and SIO starts the alignment.
    reset();
    set(T2);
    sio();
}

void SLC::on_enter(AlignedState&)
{
    set(T3);
    if (trace.timers)
        std::clog << ext::header(this) << "set T3" << std::endl;
    // The status sent, emergency or normal, matches the proving period that will follow.
    if (emergency_)
        sie();
    else
        sin();
}

void SLC::on_enter(ProvingState&)
{
    if (emergency_) {
        set(T4e);
        sie();
    } else {
        set(T4n);
        sin();
    }
    if (trace.timers)
        std::clog << ext::header(this) << "set T4" << std::endl;
}

// T1 bounds the wait in aligned ready, and a FISU shows the far end that this side has finished
// proving.
void SLC::on_enter(AlignedReadyState&)
{
    set(T1);
    fisu();
}

void SLC::on_enter(WorkedState&)
{
    // MSUs queued before the link worked are dropped, not sent with stale numbers.
    if (!tb.empty()) {
        std::cerr << ext::header(this) << "discard " << tb.count() << " msu in TB" << std::endl;
        Packet dropped;
        while (tb.get(&dropped))
            dropped.clear();
    }
    // Numbering restarts, the FISU announces it, and process_tb() sends anything queued since; the
    // activation report comes last.
    reset();
    fisu();
    process_tb();
    on_activate();
}

// ---- received LSSUs, FISUs and MSUs outside worked

// The far end's alignment starts or joins ours, also from idle.
void SLC::lssu(IdleState&, Indication indication)
{
    // SIO from the far end means it is still aligning, so this side counts as aligned. SIN or SIE
    // means it is already proving, so proving starts here too; other statuses change nothing.
    if (indication == SIO)
        next_state(aligned_);
    else if (indication == SIN || indication == SIE)
        next_state(proving_);
}

void SLC::lssu(NotAlignedState&, Indication indication)
{
    lssu(idle_, indication);
}

void SLC::lssu(AlignedState&, Indication indication)
{
    if (indication == SIN || indication == SIE)
        next_state(proving_);
}

void SLC::lssu(ProvingState&, Indication indication)
{
    // During proving, any status other than normal or emergency alignment ends the attempt.
    if (indication != SIN && indication != SIE)
        next_state(idle_);
}

void SLC::fisu(ProvingState&)
{
    // Any FISU or MSU during proving means the far end works, so the link goes to worked at once.
    next_state(worked_);
}

void SLC::msu(ProvingState&, Packet&)
{
    next_state(worked_);
}

void SLC::lssu(WorkedState&, Indication indication)
{
    // An LSSU on a working link means the far end has left service, so the link goes idle.
    std::cerr << ext::header(this) << "receive lssu: " << indication << " " << dump() << std::endl;
    next_state(idle_);
}

// ---- timers

void SLC::set(const TimerVal& value)
{
    // Every timer arms the same `timer` with its own time and handler.
    timer.set(value.ms, value.handler, this);
}

void SLC::expired(const char* text, State& next)
{
    if (trace.timers)
        std::clog << ext::header(this) << text << std::endl;
    next_state(next);
}

void SLC::on_T1(Timer*)
{
    expired("T1 expired", idle_);
}

void SLC::on_T2(Timer*)
{
    expired("T2 expired", idle_);
}

void SLC::on_T3(Timer*)
{
    expired("T3 expired", idle_);
}

void SLC::on_T4(Timer*)
{
    // T4 ending without a failure means proving passed, so the link moves on to aligned ready.
    expired("T4 expired.", aligned_ready_);
}

void SLC::on_T7(Timer*)
{
    // T7 runs while MSUs wait in the RTB unacknowledged; its expiry takes the link out of service.
    if (trace.timers)
        std::clog << ext::header(this) << "T7 expired: " << rtb_count << " packets in RTB." << std::endl;
    next_state(idle_);
}

// ---- sending

void SLC::lssu(Indication indication)
{
    if (!hdlc_)
        return;
    Packet p;
    prepare_head(p);
    if (p.null() || p.headroom() < HeaderOctets)
        return;
    // The status is the one content octet, LI is 1, and both sequence octets are 0xFF, all ones
    // with both indicator bits set.
    p.put8(uint8_t(indication));
    p.push8(1);
    p.push8(0xFF);
    p.push8(0xFF);
    hdlc_->hdlc_transmit(p);
}

bool SLC::fisu()
{
    Packet p;
    // An empty packet with head room gives a FISU: send() adds the header with LI 0.
    prepare_head(p);
    if (p.null())
        return false;
    return send(p);
}

bool SLC::send(Packet payload)
{
    if (!hdlc_) {
        if (may_log(std::clog))
            std::clog << ext::header(this) << "no HDLC interface attached!!!" << std::endl;
        return false;
    }
    // The header goes on a private copy: the payload kept in the TB or the
    // RTB stays without one, to be sent again with the sequence numbers of
    // then. A payload without head room is copied into a packet with some.
    Packet frame;
    // With head room, the frame shares the payload and is made private before the header goes on;
    // without it, the contents are copied into a fresh packet that has room.
    if (payload.headroom() >= HeaderOctets) {
        frame = payload;
        if (!frame.unshare())
            return false;
    } else {
        prepare_head(frame);
        if (frame.null() || frame.headroom() < HeaderOctets)
            return false;
        frame.put(payload);
    }
    unsigned length = frame.length();
    // LI carries the length up to 62 and 63 for anything longer, as receive() reads it.
    frame.push8(uint8_t(length <= 62 ? length : 63));
    frame.push8(octet(fsnt, fibt));
    frame.push8(octet(bsnt, bibt));
    // A refused frame counts nowhere, and the caller sees false: process_tb() then keeps the MSU
    // in the TB.
    if (!hdlc_->hdlc_transmit(frame)) {
        if (trace.raw_transmit)
            std::clog << ext::header(this) << " tx full!" << std::endl;
        return false;
    }
    if (trace.raw_transmit)
        std::clog << ext::header(this) << " tx raw" << Octets{frame} << std::endl;
    ++counters_.msuTxCount;
    counters_.octetsTx += frame.length();
    return true;
}

bool SLC::send_msu(Packet& msu)
{
    if (msu.empty()) {
        if (trace.msu_processing)
            std::cerr << ext::header(this) << "fail to send msu (bad packet)" << std::endl;
        return false;
    }
    return send(msu);
}

bool SLC::CoutCongestion()
{
    uint32_t now = Mux::milliseconds();
    // Unsigned subtraction keeps this right across the counter's wrap. With last_congestion 1000,
    // now 1500 gives 500 and returns true; now 2000 gives 1000, returns false and restarts the
    // second.
    if (uint32_t(now - last_congestion) <= 999)
        return true;
    last_congestion = now;
    return false;
}

// ---- worked: buffers

void SLC::clear_rtb()
{
    // Slots are freed in sending order from the oldest.
    while (rtb_count > 0) {
        rtb[rtb_first].clear();
        ++rtb_first;
        --rtb_count;
    }
    rtb_first = 0;
    // rtb_last one slot behind rtb_first marks the empty RTB, so the next MSU takes FSN rtb_last +
    // 1 and lands in slot rtb_first.
    rtb_last = 127;
    rtb_count = 0;
}

void SLC::reset()
{
    clear_rtb();
    nack_pending = false;
    bad_bsn = false;
    bad_fib = false;
    // Sequence numbers and indicator bits go back to the values a new link starts with, so the
    // first MSU after a reset carries FSN 0.
    bsnt = 127;
    fsnt = 127;
    bibt = true;
    fibt = true;
}

const SLC::Counters* SLC::statistics() const
{
    // The RTB fill is read when the statistics are asked for, not tracked on every change.
    counters_.rtbSize = uint32_t(rtb_count);
    return &counters_;
}

void SLC::message(WorkedState&, Packet& p)
{
    // Fewer than 3 octets would go out looking like a FISU or an LSSU, and
    // an LSSU takes the far end out of service.
    if (p < HeaderOctets) {
        if (may_log(std::cerr))
            std::cerr << ext::header(this) << "msu too short, ignoring msu: " << p << std::endl;
        return;
    }
    put_to_tb(p);
    process_tb();
}

void SLC::put_to_tb(Packet& msu)
{
    // A full TB drops the new MSU and counts the overflow; MSUs already queued are kept.
    if (tb.count() >= TBUpperLimit) {
        ++counters_.overflowCntr;
        if (may_log(std::cerr))
            std::cerr << ext::header(this) << "no space in TB buffer," << " TB=" << tb.count()
                      << " RTB=" << rtb_count << " ignoring msu: " << msu << std::endl;
        return;
    }
    tb.put(msu);
}

void SLC::process_tb()
{
    if (current != &worked_)
        return;
    // With nothing to send, a FISU still goes out, carrying the current BSN and BIB.
    if (tb.empty()) {
        fisu();
        return;
    }
    Packet head;
    // preview() leaves the MSU in the TB, so a send the channel refuses loses nothing. The loop
    // stops when MaxOutstanding MSUs await acknowledgement.
    while (rtb_count < int32_t(MaxOutstanding) && tb.preview(&head)) {
        // The FSN is taken only once the MSU is written: a FISU that follows
        // a refused MSU carries the FSN of the last MSU actually sent.
        Seq sent = fsnt;
        fsnt = rtb_last + Seq(1);
        if (!send(head)) {
            fsnt = sent;
            return;
        }
        tb.get(&head);
        rtb_last = fsnt;
        rtb[rtb_last] = head;
        head.clear();
        // T7 starts when the RTB goes from empty to one MSU; later MSUs do not restart it.
        if (++rtb_count == 1)
            set(T7);
    }
}

// ---- worked: judging received FISUs and MSUs

void SLC::make_expected()
{
    // The expected FSN is the last one accepted (the BSN this side sends), and the far end's FIB
    // should match the BIB this side sends.
    fsnx = bsnt;
    bibx = bibt;
    fibx = fibt;
}

void SLC::fisu(WorkedState&)
{
    make_expected();
    // A matching FIB clears any pending NACK. The BSN is then processed, and a FSN other than the
    // last accepted means MSUs were lost, so they are asked for again.
    if (fibr == bibx) {
        nack_pending = false;
        bad_fib = false;
        if (!process_bsnr())
            return;
        if (fsnr != fsnx)
            nack();
        return;
    }
    fib_mismatch();
}

void SLC::fib_mismatch()
{
    // While a NACK is pending, a mismatched FIB is expected until the far end retransmits, so only
    // the acknowledgements are taken. Outside that, a first mismatch is only noted and a second
    // one in a row takes the link out of service.
    if (nack_pending) {
        process_bsnr();
        return;
    }
    if (bad_fib) {
        if (trace.msu_processing)
            std::cerr << ext::header(this) << "bad start of a retransmission: " << dump() << std::endl;
        next_state(idle_);
        return;
    }
    bad_fib = true;
}

void SLC::msu(WorkedState&, Packet& p)
{
    make_expected();
    // An FSN equal to the last one accepted is a repeat and is dropped before anything else is
    // checked.
    if (fsnr == fsnx) {
        if (trace.msu_processing)
            std::clog << ext::header(this) << "discard msu due to 5.2.2/i Q.702" << " fsnr=" << unsigned(fsnr)
                      << " fsnx=" << unsigned(fsnx) << std::endl;
        return;
    }
    if (fibr != bibx) {
        fib_mismatch();
        return;
    }
    nack_pending = false;
    bad_fib = false;
    if (!process_bsnr())
        return;
    // Only the FSN right after the last accepted is delivered; a gap drops the MSU and sends a
    // NACK.
    if (fsnr != fsnx + Seq(1)) {
        if (trace.msu_processing)
            std::clog << ext::header(this) << "discard msu due to 5.2.2/ii Q.702" << " fsnr=" << unsigned(fsnr)
                      << " fsnx=" << unsigned(fsnx) << std::endl;
        nack();
        return;
    }
    // The acknowledgement goes out before the MSU is handed up.
    ack();
    if (trace.mtp_receive)
        std::clog << ext::header(this) << " mtp rx" << Octets{p} << std::endl;
    on_message(p);
}

bool SLC::process_bsnr()
{
    Seq before = rtb_first - Seq(1);
    if (!((before <= bsnr) <= rtb_last)) {
        // A first BSN outside the RTB is only noted and frees nothing; a second in a row takes the
        // link out of service.
        if (!bad_bsn) {
            bad_bsn = true;
            return true;
        }
        if (trace.msu_processing)
            std::cerr << ext::header(this) << "bad su acknowledgement received: " << dump() << std::endl;
        next_state(idle_);
        return false;
    }
    bad_bsn = false;
    // Every MSU up to and including bsnr is freed. With rtb_first 5, three MSUs (5, 6, 7) and bsnr
    // 6, slots 5 and 6 go and rtb_first becomes 7 with one left.
    Seq end = bsnr + Seq(1);
    bool freed = rtb_first != end;
    // Any acknowledgement restarts T7; an empty RTB stops the timer.
    if (freed)
        set(T7);
    while (rtb_first != end) {
        rtb[rtb_first].clear();
        ++rtb_first;
        --rtb_count;
    }
    if (rtb_count == 0)
        timer.reset();
    // A BIB different from the FIB sent is the far end's negative acknowledgement.
    if (bibr != fibx)
        retransmit();
    else if (freed && !tb.empty())
        // Room freed in the RTB lets the MSUs waiting in the TB go at once.
        process_tb();
    return true;
}

void SLC::retransmit()
{
    if (trace.msu_processing)
        std::cerr << ext::header(this) << "retransmit" << " rtb=" << rtb_count << std::endl;
    ++counters_.repeatCntr;
    // FSN numbering restarts just before the oldest unacknowledged MSU, and FIB follows the far
    // end's new BIB.
    fsnt = rtb_first - Seq(1);
    fibt = bibr;
    // Newest first to the front of the TB, so that the oldest goes first.
    while (rtb_count > 0) {
        tb.append(rtb[rtb_last]);
        rtb[rtb_last].clear();
        --rtb_last;
        --rtb_count;
    }
    // With rtb_last at fsnt, process_tb() gives the MSUs their old numbers again. RTB holding 7
    // and 8 sets fsnt to 6, puts 7 then 8 at the TB front, and sends them as 7 and 8.
    rtb_last = fsnt;
    rtb_count = 0;
    process_tb();
}

void SLC::ack()
{
    // The BSN sent is now the FSN just accepted, and the FISU carries it to the far end.
    bsnt = fsnr;
    if (trace.msu_processing)
        std::cerr << "ack!" << std::endl;
    fisu();
}

void SLC::nack()
{
    // Inverting BIB is the negative acknowledgement; bibx follows it so that the far end's
    // retransmission, with its FIB inverted to match, is recognised as in sequence.
    bibt = !bibt;
    bibx = bibt;
    nack_pending = true;
    fisu();
    ++counters_.badSeqCntr;
    if (trace.msu_processing)
        std::cerr << "nack!" << std::endl;
}

} // namespace SS7
