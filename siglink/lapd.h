#ifndef KELVORD_SIGLINK_LAPD_H
#define KELVORD_SIGLINK_LAPD_H

#include "board/hdlc.h"
#include "framework/timer.h"
#include "messages/acp.h"
#include "protocol/clean_queue.h"
#include "protocol/protocol.h"
#include "framework/log_rate_limit.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

// The Q.921 data link (LAPD) under the Q.931 messages of one ISDN D channel:
// one layer of a protocol stack, bottom layer, and the listener of the HDLC
// channel that carries its frames.
//
// What flows where:
//
//   layer above --message()--> outgoing queue (135 information fields, no
//                              headers) --queued_up--> 4 header octets on a
//                              copy --xmit--> carrier (GenericHDLC)
//                              |
//                              +-> acknowledge queue (7 fields sent and not
//                                  acknowledged, oldest = V(A) at the head)
//   carrier --on_hdlc_receive--> receive(): address and control octets, then
//              one handler per frame type (on_SABME, on_DISC, on_UA, on_DM,
//              on_FRMR, on_RR, on_RNR, on_REJ, on_ICOM, on_UI)
//              --on_message()--> layer above (in-sequence I fields and
//              broadcast UI fields)
//   after every frame, timer expiry, non-empty DL-DATA and carrier-ready:
//   local_events(): drop acknowledged frames, move unacknowledged ones back
//   to the head of the outgoing queue when a retransmission was asked for,
//   send what the window (k = 7) allows, send an owed RR, end congestion.
//
// The side (user or network) decides only the C/R bit of the frames it sends
// and which received frames are commands. One data link, SAPI 0 and one TEI;
// on a basic-rate link (change_to_bri) the user side filters received frames
// by TEI and runs TEI management over UI frames on SAPI 63 (T202, N202 = 5
// identity requests).
//
// Timers: ONE timer object serves T200 (1000 ms), T202 (2000 ms) and T203
// (10000 ms); three flags say which of them it serves. Starting one while
// another is flagged reports a conflict text upwards (on_status) and goes on;
// the object then serves the new one while the old flag stays set. This is
// how the link has always behaved and the conflict texts are part of what
// the controller sees, so it is kept.
//
// States (the numbers the controller's link records carry):
//   0 TEI unassigned, 1 Assign awaiting TEI, 2 Establish awaiting TEI,
//   3 TEI assigned (initial, TEI 0), 4 Awaiting establishment,
//   5 Awaiting release, 6 Multiple frame established, 7 Timer recovery.
//
// Every legal (event, state) pair is one row of the transition table in
// lapd.cpp, with the handler for exactly that pair; a row whose handler is
// `ignore` is an event the link takes and does nothing with, a pair without
// a row cannot act in that state. Names of states and events for traces sit
// beside it.
//
// Management errors are reported upwards as status texts (on_status) with
// the codes of the Q.921 management error conditions; releases and losses
// of the link go up with on_deactivate, establishment with on_activate.
namespace ISDN {

struct Side {
    enum type { user = 0, network = 1 };
};

std::ostream& operator<<(std::ostream& os, Side::type side);

// The text of a state; "(unknown)" beyond 7.
const char* statetext(unsigned char state);

// A sequence number modulo 128.
using Seq = Cyclic<unsigned int, 127u>;

// The protocol variables, copied as a whole into status objects.
struct LAPDFullState {
    uint32_t state = 3;
    int ownTEI = 0;
    int ownSAPI = 0;
    int peerTEI = 0;
    int peerSAPI = 0;
    int RC = 0;
    bool peerBusy = false;
    bool ownBusy = false;  // nothing sets it: this side never sends RNR
    bool RejectException = false;
    bool L3Initiated = false;
    bool Establishable = true;  // nothing clears it
    bool QueuedUp = false;
    bool RetrRQ = false;
    bool AckRQ = false;
    bool T200running = false;
    bool T202running = false;
    bool T203running = false;
    Seq VS;
    Seq VA;
    Seq VR;

    // Seven lines, each begun by a line end and "   - ".
    void out(std::ostream& os) const;
};

std::ostream& operator<<(std::ostream& os, const LAPDFullState& state);

class LAPD : public Protocol, private LAPDFullState, public HDLC::Notify {
public:
    static constexpr unsigned k = 7;
    static constexpr unsigned N200 = 3;
    static constexpr unsigned N202 = 5;
    static constexpr unsigned T200ms = 1000;
    static constexpr unsigned T202ms = 2000;
    static constexpr unsigned T203ms = 10000;
    static constexpr unsigned OutQueueSize = 135;
    static constexpr unsigned AckQueueSize = 7;
    // A DL-DATA request finding more than this many waiting is dropped.
    static constexpr unsigned MaxWaiting = 127;
    // Congested when more than this many wait right after queuing ...
    static constexpr unsigned CongestedAbove = 88;
    // ... normal again once no more than this many wait.
    static constexpr unsigned NormalAtMost = 64;

    // The counters, never reset.
    struct Stats {
        uint32_t T200 = 0;
        uint32_t T202 = 0;
        uint32_t T203 = 0;
        uint32_t errors = 0;  // stays 0
        uint32_t retrains = 0;
        uint32_t outOverflows = 0;
        uint32_t ackOverflows = 0;
        uint32_t txCount = 0;
        uint32_t rxCount = 0;
        uint32_t emptyRequests = 0;
        uint32_t rejected = 0;
        uint32_t badConfirm = 0;

        // Three lines, each begun by a line end.
        void out(std::ostream& os) const;
    };

    struct FlowStatus {
        enum Type { normal = 0, congested = 1 };
    };

    class Notify {
    public:
        virtual ~Notify();
        virtual void OnLAPD_FlowStatusChange(LAPD* lapd) = 0;
    };

    // An error status with a copy of the protocol variables at the time.
    class Status : public Protocol_status_error, private LAPDFullState {
    public:
        Status(const LAPD* lapd, const std::string& text);
        // The text, then the full-state text of the copy.
        void out(std::ostream& os) const override;
        const LAPDFullState& variables() const { return *this; }
    };

    // The events of the transition table.
    enum Event {
        DlEstablish,
        DlRelease,
        RxSABME,
        RxDISC,
        RxUA,
        RxDM,
        RxFRMR,
        RxRR,
        RxRNR,
        RxREJ,
        RxI,
        T200Expiry,
        T202Expiry,
        T203Expiry,
        MdlRemove,
        EventCount
    };
    static const char* eventName(Event event);

    LAPD(Side::type side, unsigned int log);
    ~LAPD() override;

    void set_side(Side::type side) { side_ = side; }
    void set_linkno(unsigned int linkno) { linkno_ = linkno; }
    void set_log(unsigned int log) { log_ = log; }
    void hdlc(GenericHDLC* carrier) { carrier_ = carrier; }
    void BindNotify(Notify* notify) { notify_ = notify; }
    void change_to_bri() { bri_ = true; }
    // The reference numbers of identity requests come from a generator of
    // this engine; a test or a fuzz run may fix its seed.
    void seed_ri(uint32_t seed);
    FlowStatus::Type GetFlowStatus() const { return flow_; }

    // Protocol layer.
    const Protocol_name& name() const override { return name_; }
    void local_prepare_head(Packet& p) override;
    void local_prepare_tail(Packet& p) override;
    void local_activate() override;    // DL-ESTABLISH request
    void local_deactivate() override;  // DL-RELEASE request
    void message(Packet& msg) override;  // DL-DATA request
    void receive(Packet& frame) override;

    // HDLC listener.
    void on_hdlc_receive(Packet& frame) override;
    void on_hdlc_error(HDLC::Notify::Cause::Type cause) override;
    void on_hdlc_ready() override;

    // Management.
    virtual void mdl_assign(unsigned char tei);
    virtual void on_mdl_assign() {}
    virtual void mdl_remove();
    virtual void on_error(unsigned int code);
    void on_error(const char* text);
    static const char* error_text(unsigned int code);

    // Information.
    bool GetInfo(ACP::IsdnLinkInfo& info) const;
    Protocol_status status() const;
    void show_stat();
    const char* state_text() const { return statetext(uint8_t(state)); }
    // "LAPD[<link>] (<state>): "
    void PutHeader(std::ostream& os) const;

    // Read access for tests, benchmarks and the link records.
    const Stats& statistics() const { return stats_; }
    const LAPDFullState& variables() const { return *this; }
    unsigned outgoing() const { return outQueue_.count(); }
    unsigned unacknowledged() const { return ackQueue_.count(); }
    uint16_t ri() const { return Ri_; }
    unsigned int log() const { return log_; }
    Side::type side() const { return side_; }
    bool bri() const { return bri_; }

private:
    using Handler = void (LAPD::*)();
    struct Transition {
        Event event;
        uint8_t states;  // bit n: state n
        Handler handler;
        const char* what;
    };
    static const Transition transitions[];
    // One handler per (event, state), built from the table on first use.
    static const Transition* const* lookup();
    void dispatch(Event event);
    void ignore() {}

    // Frame parsing and sending.
    bool is_command(uint8_t octet1) const;
    bool tx_cmd_resp(uint8_t type, bool pf, bool command);
    bool tx_cmd(uint8_t type, bool pf) { return tx_cmd_resp(type, pf, true); }
    bool tx_response(uint8_t type, bool pf) { return tx_cmd_resp(type, pf, false); }
    bool tx_iframe(const Packet& info, bool p);
    bool xmit(Packet& frame);
    void trace_frame(const Packet& frame, bool sent) const;

    // Handlers by received frame type; each finds its row for the state.
    void on_SABME();
    void on_DISC();
    void on_UA();
    void on_DM();
    void on_FRMR();
    void trace_received(const char* name, bool withPf) const;
    void on_supervisory(const char* name, bool busy, Event event);
    void on_RR();
    void on_RNR();
    void on_REJ();
    void on_ICOM(Packet& info);
    void on_UI(Packet& info);

    // The rows of the transition table.
    void establish_in_unassigned();
    void establish_in_assign_awaiting();
    void establish_in_assigned();
    void establish_in_awaiting_establishment();
    void establish_in_established();
    void release_in_assigned();
    void release_in_awaiting_establishment();
    void release_in_established();
    void release_in_timer_recovery();
    void sabme_in_assigned();
    void sabme_in_awaiting_establishment();
    void sabme_in_awaiting_release();
    void sabme_in_established();
    void disc_answer_dm();
    void disc_in_awaiting_release();
    void disc_in_established();
    void ua_unexpected();
    void ua_in_awaiting_establishment();
    void ua_in_awaiting_release();
    void dm_in_assigned();
    void dm_in_awaiting_establishment();
    void dm_in_awaiting_release();
    void dm_in_established();
    void dm_in_timer_recovery();
    void frmr_in_established();
    void rr_in_established();
    void rr_in_timer_recovery();
    void rej_in_established();
    void rej_in_timer_recovery();
    void rnr_in_established();
    void rnr_in_timer_recovery();
    bool supervisory_poll();
    void supervisory_in_timer_recovery(bool busy, bool traceOutOfOrder);
    void i_in_established();
    void t200_in_awaiting_establishment();
    void t200_in_awaiting_release();
    void repeat_or_give_up(uint8_t command, unsigned int code);
    void t200_in_established();
    void t200_in_timer_recovery();
    void t202_in_awaiting_tei();
    void t203_in_established();
    void remove_in_assigned();
    void remove_in_awaiting_establishment();
    void remove_in_awaiting_release();
    void remove_in_established();
    void remove_in_timer_recovery();

    // Common actions.
    void discard_queue();
    void clear_exception();
    void establish_dl();
    void tx_enquiry();
    void tx_enquiry_response();
    void retransmission(unsigned nr);
    bool nr_valid(unsigned nr) const;
    void nr_error();
    void reestablish(unsigned int code);
    void reset_sequence();
    void report_up();
    void report_down(Protocol_status status);
    void report_down_success(const char* text);
    void report_down_error(const char* text);
    void change_state(unsigned char s);

    // Timers.
    struct Conflict;
    static const Conflict startConflicts[3][2];
    static const Conflict stopConflicts[3][2];
    bool& running(int which);
    bool report_conflicts(const Conflict (&conflicts)[2]);
    void start_timer(int which);
    void stop_timer(int which);
    void expired(bool& running, uint32_t& count, Event event);
    void on_T200(Timer*);
    void on_T202(Timer*);
    void on_T203(Timer*);

    // TEI management.
    void BeginTeiAssignProcedure();
    void tx_identity(unsigned short ri, int ai, unsigned char type);
    uint16_t next_ri();

    // Queue work.
    void local_events();
    void ack_queue_refresh();
    void queued_up();
    void ack_pending();
    void change_flowstatus(FlowStatus::Type t);

    bool tracing(unsigned level) const { return log_ >= level; }
    std::ostream& trace() const;
    // For the lines written at every level once per frame or request: true
    // when the line may go now (see LogRateLimit).
    bool may_log();

    // An owner may delete the engine from inside a report (the slot tears
    // down its stack when the link falls); the entries check this flag before
    // they touch the engine again.
    std::shared_ptr<bool> alive_;
    class Liveness;

    Side::type side_;
    Stats stats_;
    Notify* notify_ = nullptr;
    FlowStatus::Type flow_ = FlowStatus::normal;
    mutable ACP::IsdnLinkInfo lastInfo_;
    unsigned int linkno_ = 0;
    unsigned int log_;
    bool bri_ = false;
    uint16_t Ri_ = 0;
    uint32_t riState_;
    Timer timer_;
    LogRateLimit logLimit_;
    CleanQueue<Packet, OutQueueSize> outQueue_;
    CleanQueue<Packet, AckQueueSize> ackQueue_;
    Protocol_name_str name_{"ISDN::LAPD"};
    GenericHDLC* carrier_ = nullptr;

    // The fields of the frame being handled, for its handler.
    bool command_ = false;
    bool pf_ = false;
    unsigned nr_ = 0;
    unsigned ns_ = 0;
    Packet* info_ = nullptr;
};

std::ostream& operator<<(std::ostream& os, const LAPD::Stats& stats);

} // namespace ISDN

#endif
