#ifndef KELVORD_SIGLINK_LAPD_NT_H
#define KELVORD_SIGLINK_LAPD_NT_H

#include "framework/timer.h"
#include "protocol/clean_queue.h"
#include "protocol/protocol.h"
#include "framework/log_rate_limit.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

// The network side of LAPD on a basic-rate D channel: up to eight terminals
// on one bus, each with an automatic TEI (64-126) and a data link of its own.
//
// What flows where:
//
//   line --receive()--> address octets
//     TEI 127, UI, SAPI 63 --> on_tei_procedure(): identity request, check
//                              response, verify; identity assigned / denied /
//                              remove back on TEI 127
//     TEI 127, UI, SAPI 0  --> the Q.931 message goes up (on_message)
//     any other TEI        --> the user holding it (one is adopted while a
//                              user is free, else two identity removes)
//                              --> LAPD_NT_user::receive(): one handler per
//                              frame type (on_I, on_RR, on_RNR, on_REJ,
//                              on_SABME, on_DISC, on_DM, on_FRMR, on_XID)
//   layer above --message()--> SETUP (type 05): one UI frame on TEI 127 to
//                              every terminal
//                              anything else: the user whose last received
//                              call reference matches --> busy_queue (held
//                              while the terminal is busy or the window is
//                              full, at most 128, oldest dropped) --> I frame
//                              --> window (7 frames sent and not yet
//                              acknowledged, kept with their headers)
//
// Timers: the layer checks every TEI each 60000 ms (one identity check
// request, answers awaited 2000 ms per user by its `check_timer`). Each user
// has a `link_timer`: 10000 ms of idle supervision while assigned (then a
// poll), 1000 ms while an answer is awaited; four silent rounds unassign it.
//
// Per user states and what moves them:
//
//   state        entered by                            left by
//   unassigned   construction, DISC, DM, FRMR, bad     assign (identity
//                N(R), link timer giving up, missed     request, frame or check
//                check, duplicated TEI, deactivation    response for a free TEI)
//   assigned     assign (SABME sent), an                10000 ms expiry: poll,
//                acknowledgement of every frame sent,   wait_answer
//                unbusy with nothing held
//   wait_answer  an I frame sent, a poll, a REJ,        an acknowledgement of
//                unbusy sending held messages, an       every frame sent
//                acknowledgement leaving frames         (assigned); the fourth
//                outstanding                            1000 ms expiry
//                                                       (unassigned)
//
// Acknowledgements are checked against the Q.921 window V(A) <= N(R) <=
// V(S) modulo 128; a frame that fails it unassigns the terminal. Every I
// frame sent stays in the window until acknowledged: none is sent while
// seven wait, the message is held in `busy_queue` until there is room.
//
// Recovery, as Q.921's timer recovery: while frames wait for their
// acknowledgement the 1000 ms answer wait runs on (an acknowledgement that
// leaves frames outstanding restarts it only when it acknowledges something
// new); its expiry polls (RR command, P = 1) and holds new I frames back
// until the answer; the answer (a response with F = 1) sends again
// everything from its N(R) on. A REJ does the same outside a poll. A plain
// acknowledgement of part of the window sends nothing again.
namespace ISDN {

class LAPD_NT;

class LAPD_NT_user {
public:
    enum State : uint32_t { unassigned = 0, assigned = 1, wait_answer = 2 };
    static constexpr unsigned LinkTimerMs = 10000;
    static constexpr unsigned AnswerTimerMs = 1000;
    static constexpr unsigned CheckTimerMs = 2000;
    static constexpr unsigned MaxRetries = 3;
    static constexpr unsigned MaxHeld = 128;
    static constexpr unsigned WindowSize = 7;
    // No message has a call reference value above 127: matches nothing.
    static constexpr uint8_t NoCallRef = 0xFF;

    LAPD_NT_user() = default;
    LAPD_NT_user(const LAPD_NT_user&) = delete;
    LAPD_NT_user& operator=(const LAPD_NT_user&) = delete;

    void set_lapd(LAPD_NT* lapd) { lapd_ = lapd; }
    void set_log(unsigned log) { log_ = log; }
    uint8_t get_Tei() const { return tei_; }
    void set_Tei(uint8_t tei) { tei_ = tei; }
    bool is_check() const { return check_; }
    bool is_assigned() const { return state_ != unassigned; }

    void assign();
    void unassign();
    void checking();
    // A frame for this TEI, after its address octets; `cr` is the frame's
    // C/R bit (0 from a terminal: a command).
    void receive(Packet& frame, bool cr);
    // A Q.931 message from above: false when it is not for this link.
    bool message(Packet& msg);
    // The Ri kept for this TEI; `known` false while no request or check
    // response has given one.
    void set_ri(uint16_t ri) { ri_ = ri, riKnown_ = true; }

    // "LAPD_user(NT BRI)[Tei=<n>,assigned,check,busy]:"
    void PutHeader(std::ostream& os) const;

    // Read access for tests and the fuzz target.
    State state() const { return State(state_); }
    uint8_t vr() const { return vr_; }
    uint8_t va() const { return va_; }
    uint8_t vs() const { return vs_; }
    unsigned rc() const { return rc_; }
    uint8_t call_ref() const { return call_ref_; }
    bool busy() const { return busy_; }
    bool polled() const { return polled_; }
    uint16_t ri() const { return ri_; }
    bool ri_known() const { return riKnown_; }
    unsigned held() const { return busy_queue_.count(); }
    unsigned unacknowledged() const { return window_.count(); }
    bool link_timer_armed() const { return link_timer_.is_running(); }
    bool check_timer_armed() const { return check_timer_.is_running(); }

private:
    using Handler = void (LAPD_NT_user::*)();
    struct FrameType {
        uint8_t control;  // the first control octet, P/F masked off for U frames
        bool supervisory;
        int commandOnly;  // 1 commands only, 0 responses only, -1 either
        Handler handler;
    };
    static const FrameType frameTypes[];

    // One handler per received frame type.
    void on_I();
    void on_RR();
    void on_RNR();
    void on_REJ();
    void on_SABME();
    void on_DISC();
    void on_DM();
    void on_FRMR();
    void on_XID();

    void on_timer();
    bool ack_queue(uint8_t nr);
    // After a valid acknowledgement (`from` is V(A) before it); `answer`: it
    // is the answer to our poll.
    void acknowledged(uint8_t from, bool answer);
    // The frame being handled answers our poll: a response with F = 1 while
    // one is awaited.
    bool poll_answered() const { return polled_ && !command_ && pf_; }
    void poll();
    void retransmit();
    void set_busy();
    void unbusy();
    void set_unbusy();
    // Sends held messages while the terminal is not busy and the window has
    // room; the number sent.
    unsigned send_held();
    void hold(Packet& msg);
    void wait_for_answer();
    void set_state(State s, unsigned ms);

    bool tx_I(Packet& msg);
    void tx_S(uint8_t control, bool command, bool pf);
    void tx_U(uint8_t control, bool command);
    void transmit(Packet& frame);

    // Whether a line may be written now: with `log` above 1, within the
    // layer's line limit (a terminal's frames come at the line's pace).
    bool tracing() const;
    std::ostream& trace() const;

    // Fields in the order the link keeps them.
    bool check_ = false;
    LAPD_NT* lapd_ = nullptr;
    uint8_t vr_ = 0;
    uint8_t va_ = 0;
    uint8_t vs_ = 0;
    uint8_t tei_ = 0;
    uint32_t state_ = unassigned;
    Timer link_timer_;
    Timer check_timer_;
    uint32_t rc_ = 0;
    uint8_t call_ref_ = NoCallRef;
    bool busy_ = false;
    unsigned log_ = 0;
    CleanQueue<Packet, 135> busy_queue_;
    CleanQueue<Packet, WindowSize> window_;
    uint16_t ri_ = 0;
    bool riKnown_ = false;
    // An RR poll awaits its answer; I frames wait until it comes.
    bool polled_ = false;

    // The fields of the frame being handled, for its handler.
    Packet* frame_ = nullptr;
    bool command_ = false;
    bool pf_ = false;
    uint8_t ns_ = 0;
    uint8_t nr_ = 0;
};

class LAPD_NT : public Protocol {
public:
    static constexpr unsigned Users = 8;
    static constexpr unsigned CheckPeriodMs = 60000;
    static constexpr uint8_t BroadcastTEI = 127;
    static constexpr uint8_t FirstAutomaticTEI = 64;
    static constexpr uint8_t LastAutomaticTEI = 126;

    LAPD_NT();
    ~LAPD_NT() override;

    void set_log(unsigned log);
    unsigned log() const { return log_; }

    // Protocol layer.
    const Protocol_name& name() const override { return name_; }
    void local_prepare_head(Packet& p) override;
    void local_prepare_tail(Packet& p) override;
    void local_activate() override;
    void local_deactivate() override;
    void message(Packet& msg) override;
    void receive(Packet& frame) override;

    void send_to_layer3(Packet& p) { on_message(p); }
    void send_to_layer1(Packet& p) { transmit(p); }
    void tx_identity(unsigned short ri, int ai, unsigned char type);
    LAPD_NT_user* find_Tei(unsigned tei);
    LAPD_NT_user* find_free_Tei(unsigned tei);

    // "LAPD(NT BRI):"
    void PutHeader(std::ostream& os) const;

    // Read access for tests and the fuzz target.
    const LAPD_NT_user& user(unsigned i) const { return users_[i]; }
    bool check_timer_armed() const { return timer_.is_running(); }

private:
    friend class LAPD_NT_user;

    void receive_frame(Packet& frame);
    void check_all_Tei();
    void on_tei_procedure(Packet& rest);
    void on_identity_request(uint16_t ri, unsigned ai);
    void on_check_response(uint16_t ri, unsigned ai);
    void remove_twice(unsigned tei);

    bool tracing() const { return log_ != 0; }
    std::ostream& trace() const;
    // For the lines a frame from the line causes: true when the line may go
    // now (see LogRateLimit).
    bool may_log();

    // Cleared when the layer dies: a user that passes a message up looks at
    // it before it touches anything again.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Timer timer_;
    LAPD_NT_user users_[Users];
    unsigned log_ = 0;
    LogRateLimit logLimit_;
    // Whether the lines of the unit of work under way go: not decided yet
    // (Pending); outside a unit (None) each line asks the limit.
    enum class FrameLog { None, Pending, Passed, Held };
    class LogUnit;
    FrameLog frameLog_ = FrameLog::None;
    Protocol_name_str name_{"ISDN::LAPD_NT"};
};

} // namespace ISDN

#endif
