#include "siglink/lapd_nt.h"

#include "framework/clock.h"
#include "framework/diag/ext.h"

#include <iostream>
#include <memory>

namespace ISDN {

namespace {

// Control octets (U frames with P/F cleared).
enum : uint8_t { RR = 0x01, RNR = 0x05, REJ = 0x09 };
enum : uint8_t { UI = 0x03, DM = 0x0F, DISC = 0x43, UA = 0x63, SABME = 0x6F, FRMR = 0x87, XID = 0xAF };
constexpr uint8_t PF = 0x10;

// Address octet 1 of the frames this side sends: SAPI 0 (63 for TEI
// management), C/R 1 in commands.
constexpr uint8_t CommandSapi0 = 0x02;
constexpr uint8_t ResponseSapi0 = 0x00;
constexpr uint8_t ManagementSapi = 63;

// TEI management.
constexpr uint8_t ManagementEntity = 0x0F;
enum : uint8_t { IdentityRequest = 1, IdentityAssigned = 2, IdentityDenied = 3, IdentityCheckRequest = 4,
                 IdentityCheckResponse = 5, IdentityRemove = 6, IdentityVerify = 7 };

constexpr uint8_t Setup = 0x05;

// Drops every value of a queue now, so that held buffers go back to the pool.
template <class Q>
void empty(Q& queue)
{
    Packet dropped;
    while (queue.get(&dropped))
        dropped.clear();
}

} // namespace

// ---- one terminal's data link

// The frame types a terminal may send, by first control octet (P/F masked
// off for U frames); `commandOnly` says which C/R the type is taken with.
// UA, UI and anything not here are dropped.
const LAPD_NT_user::FrameType LAPD_NT_user::frameTypes[] = {
    {RR, true, -1, &LAPD_NT_user::on_RR},
    {RNR, true, -1, &LAPD_NT_user::on_RNR},
    {REJ, true, -1, &LAPD_NT_user::on_REJ},
    {SABME, false, 1, &LAPD_NT_user::on_SABME},
    {DISC, false, 1, &LAPD_NT_user::on_DISC},
    {DM, false, 0, &LAPD_NT_user::on_DM},
    {FRMR, false, 0, &LAPD_NT_user::on_FRMR},
    {XID, false, -1, &LAPD_NT_user::on_XID},
};

void LAPD_NT_user::PutHeader(std::ostream& os) const
{
    os << "LAPD_user(NT BRI)[";
    if (state_ == unassigned) {
        os << "unassigned]:";
        return;
    }
    os << "Tei=" << unsigned(tei_) << (state_ == assigned ? ",assigned" : ",wait_answer");
    if (check_)
        os << ",check";
    if (busy_)
        os << ",busy";
    os << "]";
}

bool LAPD_NT_user::tracing() const
{
    return log_ > 1 && lapd_->may_log();
}

std::ostream& LAPD_NT_user::trace() const
{
    return std::clog << ext::header(this);
}

void LAPD_NT_user::set_state(State s, unsigned ms)
{
    state_ = s;
    link_timer_.set(ms, &LAPD_NT_user::on_timer, this);
}

void LAPD_NT_user::assign()
{
    if (check_ && state_ != unassigned) {
        // The terminal answered a TEI check: it keeps its link as it is.
        if (tracing())
            trace() << "checked" << std::endl;
        check_ = false;
        check_timer_.reset();
        return;
    }
    state_ = assigned;
    if (tracing())
        trace() << "assigned" << std::endl;
    vr_ = va_ = vs_ = 0;
    tx_U(SABME | PF, true);
    busy_ = false;
    check_ = false;
    check_timer_.reset();
    empty(busy_queue_);
    empty(window_);
    rc_ = 0;
    polled_ = false;
    // A new terminal owns no call of an earlier one, and has given no Ri yet.
    call_ref_ = NoCallRef;
    riKnown_ = false;
    set_state(assigned, LinkTimerMs);
}

void LAPD_NT_user::unassign()
{
    if (tracing())
        trace() << "unassigned" << std::endl;
    state_ = unassigned;
    polled_ = false;
    link_timer_.reset();
    check_timer_.reset();
}

void LAPD_NT_user::checking()
{
    if (state_ == unassigned)
        return;
    if (tracing())
        trace() << "checking started" << std::endl;
    check_ = true;
    check_timer_.set(CheckTimerMs, &LAPD_NT_user::unassign, this);
}

void LAPD_NT_user::receive(Packet& frame, bool cr)
{
    if (frame.length() < 1)
        return;
    frame_ = &frame;
    command_ = !cr;
    uint8_t c1 = frame.pull8();
    if (!(c1 & 0x01)) {
        if (!command_ || frame.length() < 1)
            return;
        uint8_t c2 = frame.pull8();
        ns_ = c1 >> 1;
        nr_ = c2 >> 1;
        pf_ = c2 & 0x01;
        on_I();
        return;
    }
    bool supervisory = (c1 & 0x03) == 0x01;
    if (supervisory) {
        if (frame.length() < 1)
            return;
        uint8_t c2 = frame.pull8();
        nr_ = c2 >> 1;
        pf_ = c2 & 0x01;
    } else {
        pf_ = (c1 & PF) != 0;
        c1 = uint8_t(c1 & ~PF);
    }
    for (const FrameType& type : frameTypes) {
        if (type.control != c1 || type.supervisory != supervisory)
            continue;
        if (type.commandOnly >= 0 && command_ != (type.commandOnly == 1))
            return;
        (this->*type.handler)();
        return;
    }
}

void LAPD_NT_user::on_I()
{
    if (tracing())
        trace() << "received I frame" << std::endl;
    if (ns_ == vr_) {
        vr_ = (vr_ + 1) & 0x7F;
        if (pf_)
            tx_S(RR, false, true);
        // A field too short for a Q.931 message carries nothing worth an
        // acknowledgement either.
        if (frame_->length() < 4)
            return;
        const Packet& message = *frame_;
        call_ref_ = message[2] & 0x7F;
        // The layer above may answer at once, release the link or delete
        // the whole layer before this returns.
        std::shared_ptr<bool> alive = lapd_->alive_;
        lapd_->send_to_layer3(*frame_);
        if (!*alive || state_ == unassigned)
            return;
    } else {
        tx_S(REJ, false, pf_);
    }
    uint8_t from = va_;
    if (ack_queue(nr_))
        acknowledged(from, false);
    else
        unassign();
}

void LAPD_NT_user::on_RR()
{
    if (tracing())
        trace() << "received RR frame" << std::endl;
    if (command_ && pf_)
        tx_S(RR, false, true);
    uint8_t from = va_;
    if (!ack_queue(nr_)) {
        unassign();
        return;
    }
    unbusy();
    acknowledged(from, poll_answered());
}

void LAPD_NT_user::on_RNR()
{
    if (tracing())
        trace() << "received RNR frame" << std::endl;
    set_busy();
    if (command_ && pf_)
        tx_S(RR, false, true);
    uint8_t from = va_;
    if (ack_queue(nr_))
        acknowledged(from, poll_answered());
    else
        unassign();
}

void LAPD_NT_user::on_REJ()
{
    if (tracing())
        trace() << "received REJ frame" << std::endl;
    if (command_ && pf_)
        tx_S(RR, false, true);
    bool answer = poll_answered();
    uint8_t from = va_;
    // N(R) acknowledges what comes before it; the window then starts with
    // the frame N(R), which goes again with all after it.
    if (!ack_queue(nr_)) {
        unassign();
        return;
    }
    if (polled_ && !answer) {
        // The answer to the poll, still on its way, says what goes again: a
        // REJ sent before the terminal saw the poll only acknowledges, lest
        // the frames go twice.
        unbusy();
        acknowledged(from, false);
        return;
    }
    polled_ = false;
    retransmit();
    set_unbusy();
    rc_ = 0;
    set_state(wait_answer, AnswerTimerMs);
}

void LAPD_NT_user::on_SABME()
{
    if (tracing())
        trace() << "received SABME frame" << std::endl;
    vr_ = va_ = vs_ = 0;
    if (pf_)
        tx_U(UA | PF, false);
    empty(window_);
    polled_ = false;
    set_unbusy();
}

void LAPD_NT_user::on_DISC()
{
    if (tracing())
        trace() << "received DISC frame" << std::endl;
    if (pf_)
        tx_U(UA | PF, false);
    unassign();
}

void LAPD_NT_user::on_DM()
{
    if (tracing())
        trace() << "received DM frame" << std::endl;
    unassign();
}

void LAPD_NT_user::on_FRMR()
{
    if (tracing())
        trace() << "received FRMR frame" << std::endl;
    unassign();
}

void LAPD_NT_user::on_XID()
{
    if (tracing())
        trace() << "received XID frame" << std::endl;
}

bool LAPD_NT_user::ack_queue(uint8_t nr)
{
    if (tracing())
        trace() << "ack queue" << std::endl;
    // V(A) <= N(R) <= V(S), counting forward from V(A) modulo 128.
    unsigned outstanding = unsigned(vs_ - va_) & 0x7F;
    unsigned acknowledged = unsigned(nr - va_) & 0x7F;
    if (acknowledged > outstanding)
        return false;
    Packet done;
    for (unsigned i = 0; i < acknowledged && window_.get(&done); ++i)
        done.clear();
    va_ = nr & 0x7F;
    return true;
}

void LAPD_NT_user::acknowledged(uint8_t from, bool answer)
{
    bool progress = va_ != from;
    if (answer) {
        polled_ = false;
        // The terminal has everything before N(R) and nothing after: the
        // rest goes again, ahead of anything held.
        if (!busy_)
            retransmit();
    }
    if (va_ == vs_)
        polled_ = false;
    send_held();
    if (va_ == vs_) {
        rc_ = 0;
        set_state(assigned, LinkTimerMs);
        return;
    }
    // Frames wait for their acknowledgement: the answer wait runs on and
    // starts again only when the terminal got further, so that a terminal
    // that keeps sending without acknowledging a lost frame meets the poll.
    if (progress || answer) {
        rc_ = 0;
        wait_for_answer();
    } else if (state_ != wait_answer) {
        wait_for_answer();
    }
}

void LAPD_NT_user::poll()
{
    tx_S(RR, true, true);
    polled_ = true;
}

void LAPD_NT_user::wait_for_answer()
{
    set_state(wait_answer, AnswerTimerMs);
}

void LAPD_NT_user::retransmit()
{
    if (tracing())
        trace() << "retransmit queue" << std::endl;
    Packet frame;
    for (unsigned n = window_.count(); n > 0 && window_.get(&frame); --n) {
        // The frame goes with today's N(R): the one it was stored with may
        // lie behind what the terminal has since had acknowledged, which
        // it would take for an N(R) error. Without a buffer for the copy
        // it goes as stored.
        Packet again = frame;
        if (again.length() >= 4 && again.unshare())
            again[3] = uint8_t(vr_ * 2 + 1);
        lapd_->send_to_layer1(again);
        window_.put(frame);
    }
}

void LAPD_NT_user::set_busy()
{
    if (!busy_ && tracing())
        trace() << "set busy" << std::endl;
    busy_ = true;
}

void LAPD_NT_user::unbusy()
{
    if (busy_ && tracing())
        trace() << "set unbusy" << std::endl;
    busy_ = false;
}

void LAPD_NT_user::set_unbusy()
{
    unbusy();
    if (busy_queue_.empty()) {
        set_state(assigned, LinkTimerMs);
        return;
    }
    send_held();
    rc_ = 0;
    wait_for_answer();
}

unsigned LAPD_NT_user::send_held()
{
    unsigned sent = 0;
    Packet msg;
    while (!busy_ && !polled_ && window_.count() < WindowSize && busy_queue_.get(&msg)) {
        if (tx_I(msg))
            ++sent;
        msg.clear();
    }
    return sent;
}

void LAPD_NT_user::hold(Packet& msg)
{
    if (busy_queue_.count() >= MaxHeld) {
        Packet oldest;
        busy_queue_.get(&oldest);
    }
    busy_queue_.put(msg);
}

bool LAPD_NT_user::message(Packet& msg)
{
    const Packet& m = msg;
    if (state_ == unassigned || m.length() < 3 || call_ref_ != (m[2] & 0x7F))
        return false;
    // Held behind earlier ones, so that the order stays, and sent at once
    // when the terminal is ready, no poll is awaited and the window has
    // room. An answer wait already running runs on.
    hold(msg);
    if (send_held() > 0 && state_ != wait_answer)
        wait_for_answer();
    return true;
}

bool LAPD_NT_user::tx_I(Packet& msg)
{
    Packet frame;
    if (msg.headroom() >= 4) {
        frame = msg;
        if (!frame.unshare())
            return false;
    } else {
        if (!frame.reserve_head(4))
            return false;
        frame.put(msg);
    }
    frame.push8(uint8_t(vr_ * 2 + 1));
    frame.push8(uint8_t(vs_ * 2));
    frame.push8(uint8_t(tei_ * 2 + 1));
    frame.push8(CommandSapi0);
    window_.put(frame);
    vs_ = (vs_ + 1) & 0x7F;
    if (tracing())
        trace() << "transmit I frame" << std::endl;
    transmit(frame);
    return true;
}

void LAPD_NT_user::tx_S(uint8_t control, bool command, bool pf)
{
    Packet p;
    lapd_->prepare_head(p);
    if (p.null())
        return;
    p.put8(command ? CommandSapi0 : ResponseSapi0);
    p.put8(uint8_t(tei_ * 2 + 1));
    p.put8(control);
    p.put8(uint8_t(vr_ * 2 + (pf ? 1 : 0)));
    if (tracing())
        trace() << "transmit S frame" << std::endl;
    transmit(p);
}

void LAPD_NT_user::tx_U(uint8_t control, bool command)
{
    Packet p;
    lapd_->prepare_head(p);
    if (p.null())
        return;
    p.put8(command ? CommandSapi0 : ResponseSapi0);
    p.put8(uint8_t(tei_ * 2 + 1));
    p.put8(control);
    if (tracing())
        trace() << "transmit U frame" << std::endl;
    transmit(p);
}

void LAPD_NT_user::transmit(Packet& frame)
{
    // The line gets a handle of its own: the window's copy stays as stored
    // whatever the layers below do with theirs.
    Packet out = frame;
    lapd_->send_to_layer1(out);
}

void LAPD_NT_user::on_timer()
{
    switch (state_) {
    case assigned:
        state_ = wait_answer;
        poll();
        rc_ = 0;
        set_state(wait_answer, AnswerTimerMs);
        break;
    case wait_answer:
        if (rc_ >= MaxRetries) {
            if (tracing())
                trace() << "T200 expiried N200 times" << std::endl;
            unassign();
            break;
        }
        // A poll, also with frames unacknowledged: its answer says from
        // where they go again.
        ++rc_;
        poll();
        set_state(wait_answer, AnswerTimerMs);
        break;
    default:
        break;
    }
}

// ---- the layer

LAPD_NT::LAPD_NT()
{
    for (LAPD_NT_user& user : users_)
        user.set_lapd(this);
}

LAPD_NT::~LAPD_NT()
{
    *alive_ = false;
}

void LAPD_NT::set_log(unsigned log)
{
    log_ = log;
    for (LAPD_NT_user& user : users_)
        user.set_log(log);
}

void LAPD_NT::PutHeader(std::ostream& os) const
{
    os << "LAPD(NT BRI):";
}

std::ostream& LAPD_NT::trace() const
{
    return std::clog << ext::header(this);
}

bool LAPD_NT::may_log()
{
    if (!tracing())
        return false;
    // The lines of one unit of work go or are held back together: the
    // first decides for the rest (see LogUnit).
    if (frameLog_ != FrameLog::Pending && frameLog_ != FrameLog::None)
        return frameLog_ == FrameLog::Passed;
    bool pass = logLimit_.pass();
    if (frameLog_ == FrameLog::Pending)
        frameLog_ = pass ? FrameLog::Passed : FrameLog::Held;
    if (!pass)
        return false;
    // The lines go out from many places: the count of the ones held back
    // before this one gets a line of its own rather than a tail on each.
    if (logLimit_.held().count > 0)
        trace() << "log lines" << logLimit_.held() << std::endl;
    return true;
}

void LAPD_NT::local_prepare_head(Packet& p)
{
    p.reserve_head(4);
}

void LAPD_NT::local_prepare_tail(Packet& p)
{
    p.reserve_tail(0);
}

void LAPD_NT::local_activate()
{
    if (tracing())
        trace() << "activate" << std::endl;
    check_all_Tei();
    on_activate();
}

void LAPD_NT::local_deactivate()
{
    if (tracing())
        trace() << "deactivate" << std::endl;
    timer_.reset();
    for (LAPD_NT_user& user : users_)
        user.unassign();
}

void LAPD_NT::message(Packet& msg)
{
    const Packet& m = msg;
    if (m.length() < 4)
        return;
    if (m[3] == Setup) {
        // Every terminal on the bus may take the call: one UI frame on the
        // broadcast TEI.
        Packet frame;
        if (msg.headroom() >= 3) {
            frame = msg;
            if (!frame.unshare())
                return;
        } else {
            if (!frame.reserve_head(3))
                return;
            frame.put(msg);
        }
        frame.push8(UI);
        frame.push8(uint8_t(BroadcastTEI * 2 + 1));
        frame.push8(CommandSapi0);
        send_to_layer1(frame);
        return;
    }
    for (LAPD_NT_user& user : users_)
        if (user.message(msg))
            return;
}

// One unit of work (a received frame, a TEI check): its lines go or are held
// back together. Units may nest; the outermost decides. A user that passes a
// message up may end the layer meanwhile.
class LAPD_NT::LogUnit {
public:
    explicit LogUnit(LAPD_NT& nt) : nt_(nt), alive_(nt.alive_), outer_(nt.frameLog_ == FrameLog::None)
    {
        if (outer_)
            nt_.frameLog_ = FrameLog::Pending;
    }
    ~LogUnit()
    {
        if (outer_ && *alive_)
            nt_.frameLog_ = FrameLog::None;
    }
    LogUnit(const LogUnit&) = delete;
    LogUnit& operator=(const LogUnit&) = delete;

private:
    LAPD_NT& nt_;
    std::shared_ptr<bool> alive_;
    bool outer_;
};

void LAPD_NT::receive(Packet& frame)
{
    LogUnit unit(*this);
    receive_frame(frame);
}

void LAPD_NT::receive_frame(Packet& frame)
{
    if (frame.length() < 3)
        return;
    // Parsing moves the frame's window: a frame someone else still holds
    // is copied first, and dropped when the pool has no buffer for the copy.
    if (frame.use_count() > 1 && !frame.unshare())
        return;
    uint8_t a1 = frame.pull8();
    uint8_t a2 = frame.pull8();
    if ((a1 & 0x01) || !(a2 & 0x01))
        return;
    unsigned sapi = a1 >> 2;
    bool cr = (a1 & 0x02) != 0;
    unsigned tei = a2 >> 1;
    if (tei == BroadcastTEI) {
        if (frame.pull8() != UI)
            return;
        if (sapi == ManagementSapi)
            on_tei_procedure(frame);
        else
            send_to_layer3(frame);
        return;
    }
    LAPD_NT_user* user = find_Tei(tei);
    if (!user) {
        user = find_free_Tei(tei);
        if (!user) {
            if (may_log())
                trace() << "recieved packet with unassigned TEI=" << tei << ",removed" << std::endl;
            remove_twice(tei);
            return;
        }
        if (may_log())
            trace() << "Warning:recieved packet with unassigned TEI=" << tei << std::endl;
        user->assign();
    }
    user->receive(frame, cr);
}

void LAPD_NT::on_tei_procedure(Packet& rest)
{
    const Packet& r = rest;
    if (r.length() <= 4 || r[0] != ManagementEntity)
        return;
    rest.pull8();
    uint16_t ri = rest.pull16_l();
    uint8_t type = rest.pull8();
    unsigned ai = rest.pull8() >> 1;
    switch (type) {
    case IdentityRequest:
        on_identity_request(ri, ai);
        break;
    case IdentityCheckResponse:
        on_check_response(ri, ai);
        break;
    case IdentityVerify:
        if (may_log())
            trace() << "recieved verify request" << std::endl;
        check_all_Tei();
        break;
    default:
        break;
    }
}

void LAPD_NT::on_identity_request(uint16_t ri, unsigned ai)
{
    if (ai < FirstAutomaticTEI) {
        if (may_log())
            trace() << "recieved identity request with wrong Ai=" << ai << ",ignored" << std::endl;
        return;
    }
    if (ai <= LastAutomaticTEI) {
        if (may_log())
            trace() << "recieved identity request with wrong Ai=" << ai << ",denied" << std::endl;
        tx_identity(ri, int(ai), IdentityDenied);
        return;
    }
    LAPD_NT_user* user = find_free_Tei(BroadcastTEI);
    if (!user) {
        if (may_log())
            trace() << "recieved identity request, but all TEI values is ussigned" << std::endl;
        tx_identity(ri, BroadcastTEI, IdentityDenied);
        return;
    }
    if (may_log())
        trace() << "recieved identity request,TEI assigned:" << unsigned(user->get_Tei()) << std::endl;
    tx_identity(ri, user->get_Tei(), IdentityAssigned);
    user->assign();
    user->set_ri(ri);
}

void LAPD_NT::on_check_response(uint16_t ri, unsigned ai)
{
    if (ai == BroadcastTEI) {
        // No terminal holds TEI 127: a remove for it would take every
        // terminal's TEI away on the strength of one odd frame.
        if (may_log())
            trace() << "recieved check response with wrong Ai=" << ai << ",ignored" << std::endl;
        return;
    }
    LAPD_NT_user* user = find_Tei(ai);
    if (user) {
        if (user->is_check()) {
            if (may_log())
                trace() << "TEI " << ai << " checked" << std::endl;
            user->assign();
            user->set_ri(ri);
        } else if (!user->ri_known()) {
            // A TEI taken over from a frame has no Ri to compare yet.
            user->set_ri(ri);
        } else if (user->ri() != ri) {
            if (may_log())
                trace() << "recieved check response with dublicated Ai=" << ai << ",removed" << std::endl;
            user->unassign();
            remove_twice(ai);
        }
        return;
    }
    user = find_free_Tei(ai);
    if (!user) {
        if (may_log())
            trace() << "recieved check response with wrong Ai=" << ai << ",removed" << std::endl;
        remove_twice(ai);
        return;
    }
    if (may_log())
        trace() << "TEI " << ai << " checked" << std::endl;
    user->assign();
    user->set_ri(ri);
}

void LAPD_NT::remove_twice(unsigned tei)
{
    tx_identity(0, int(tei), IdentityRemove);
    tx_identity(0, int(tei), IdentityRemove);
}

void LAPD_NT::check_all_Tei()
{
    LogUnit unit(*this);
    if (tracing())
        trace() << "Checking Tei values...." << std::endl;
    timer_.reset();
    for (LAPD_NT_user& user : users_)
        user.checking();
    tx_identity(0, BroadcastTEI, IdentityCheckRequest);
    timer_.set(CheckPeriodMs, &LAPD_NT::check_all_Tei, this);
}

void LAPD_NT::tx_identity(unsigned short ri, int ai, unsigned char type)
{
    Packet p;
    prepare_head(p);
    if (p.null())
        return;
    p.put8(ManagementSapi << 2 | 0x02);
    p.put8(BroadcastTEI * 2 + 1);
    p.put8(UI);
    p.put8(ManagementEntity);
    p.put16(ri);  // least significant octet first: a request's two octets come back as they were
    p.put8(type);
    p.put8(uint8_t(ai * 2 + 1));
    send_to_layer1(p);
}

LAPD_NT_user* LAPD_NT::find_Tei(unsigned tei)
{
    for (LAPD_NT_user& user : users_)
        if (user.is_assigned() && user.get_Tei() == tei)
            return &user;
    return nullptr;
}

LAPD_NT_user* LAPD_NT::find_free_Tei(unsigned tei)
{
    LAPD_NT_user* free = nullptr;
    for (LAPD_NT_user& user : users_) {
        if (!user.is_assigned()) {
            free = &user;
            break;
        }
    }
    if (!free)
        return nullptr;
    if (tei != BroadcastTEI) {
        free->set_Tei(uint8_t(tei));
        return free;
    }
    for (unsigned value = FirstAutomaticTEI; value <= LastAutomaticTEI; ++value) {
        if (!find_Tei(value)) {
            free->set_Tei(uint8_t(value));
            break;
        }
    }
    return free;
}

} // namespace ISDN
