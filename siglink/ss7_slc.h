#ifndef KELVORD_SIGLINK_SS7_SLC_H
#define KELVORD_SIGLINK_SS7_SLC_H

#include "board/hdlc.h"
#include "framework/timer.h"
#include "protocol/clean_queue.h"
#include "protocol/protocol.h"
#include "framework/log_rate_limit.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

// The level-2 engine of one SS7 signalling link (MTP level 2 signal units
// over one HDLC channel): one layer of a protocol stack, bottom layer, and
// the listener of the HDLC channel that carries its signal units.
//
// Signal units (the channel adds and checks the frame check sequence):
//
//   octet 0   BSN (bits 0-6), BIB (bit 7)
//   octet 1   FSN (bits 0-6), FIB (bit 7)
//   octet 2   LI: octets that follow, 63 when more than 62
//   3..       nothing (FISU, LI 0), one status octet (LSSU, LI 1 or 2),
//             SIO and SIF (MSU, LI 3 and more)
//
// Every LSSU this side sends is FF FF 01 and the status, whatever the
// sequence state.
//
// What flows where:
//
//   layer above --message()--> state's message(): only worked takes it
//       --put_to_tb--> TB (at most 200 from above, 327 slots: a
//       retransmission puts up to 127 back in front)
//       --process_tb--> header on a copy --send--> channel (GenericHDLC)
//                        \-> RTB: 128 slots indexed by FSN, the MSUs sent
//                            and not acknowledged (at most 127)
//   channel --on_hdlc_receive--> receive(): header, LI check, then the
//       state's fisu / lssu / msu
//       worked: FSN/FIB judge the MSU (accept, ack and pass up; or drop and
//       NACK by inverting BIB); BSN/BIB free the RTB and, when the far end
//       inverted its BIB, move the whole RTB back to the head of the TB to be
//       sent again with the same FSNs
//
// FISUs go out only on events (an acknowledgement, a NACK, entering worked,
// a drain that finds the TB empty): there is no continuous fill-in stream,
// no alignment or signal-unit error rate monitoring, no proving abort and no
// handling of SIB or SIPO. Any failure ends in idle, which sends SIOS and
// reports "impossible phasing" upwards; the link never realigns by itself.
//
// Timers: ONE timer object serves T1, T2, T3, T4 and T7 (at most one runs in
// any state); leaving a state stops it. T5 and T6 are defined and never armed.
//
// States and what moves them (the handler sets by state are in ss7_slc.cpp,
// one overload per state and event, resolved by double dispatch; aligned
// ready derives from proving and so takes proving's fisu, lssu and msu):
//
//   state          event                         next
//   idle           activation                    not aligned
//   idle           SIO                           aligned
//   idle           SIN, SIE                      proving
//   not aligned    SIO                           aligned
//   not aligned    SIN, SIE                      proving
//   not aligned    T2 (7000 ms)                  idle
//   aligned        SIN, SIE                      proving
//   aligned        T3 (1500 ms)                  idle
//   proving        FISU, MSU                     worked
//   proving        LSSU but SIN, SIE             idle
//   proving        T4 (8200 ms; 500 emergency)   aligned ready
//   aligned ready  FISU, MSU                     worked
//   aligned ready  LSSU but SIN, SIE             idle
//   aligned ready  T1 (45000 ms)                 idle
//   worked         any LSSU                      idle
//   worked         T7 (12000 ms), bad BSN twice,
//                  bad FIB twice                 idle
//   any but idle   trunk down                    idle
//   any            deactivation                  idle
//
// Everything else is ignored in its state. Entry actions: idle resets the
// sequence state and the RTB, sends SIOS, reports down; not aligned resets,
// arms T2, sends SIO; aligned arms T3, sends SIN (SIE in emergency); proving
// arms T4, sends SIN or SIE; aligned ready arms T1 and sends a FISU; worked
// discards the TB, resets, sends two FISUs and reports up.
namespace SS7 {

class SLC : public Protocol, public HDLC::Notify {
public:
    using Seq = Cyclic<unsigned int, 127u>;

    // The LSSU status octet.
    enum Indication : unsigned { SIO = 0, SIN = 1, SIE = 2, SIOS = 3 };

    // The eight trace switches, in the order of the controller's record.
    struct Trace {
        bool state = false;
        bool raw_receive = false;
        bool raw_transmit = false;
        bool mtp_transmit = false;
        bool mtp_receive = false;
        bool mtp_activate = false;
        bool timers = false;
        bool msu_processing = false;
    };

    // The link counters, in the order of the controller's link record;
    // never reset.
    struct Counters {
        uint32_t msuTxCount = 0;    // FISUs and MSUs written, retransmissions too
        uint32_t msuRxCount = 0;    // received signal units of 3 octets or more
        uint32_t octetsTx = 0;      // octets of those FISUs and MSUs
        uint32_t octetsRx = 0;      // octets of every received frame
        uint32_t overflowCntr = 0;  // MSUs refused because the TB was full
        uint32_t rtbSize = 0;       // rtb_count when last read
        uint32_t repeatCntr = 0;    // retransmissions started
        uint32_t badSeqCntr = 0;    // negative acknowledgements sent
    };

    struct TimerVal {
        unsigned ms;
        void (SLC::*handler)(Timer*);
    };
    static const TimerVal T1, T2, T3, T4n, T4e, T5, T6, T7;

    static constexpr unsigned TBSize = 327;
    // How many MSUs the layer above may have waiting in the TB.
    static constexpr unsigned TBUpperLimit = 200;
    static constexpr unsigned RTBSize = 128;
    static constexpr unsigned MaxOutstanding = 127;
    static constexpr unsigned HeaderOctets = 3;

    // A state: its number (the controller's link state) and the operations
    // that hand each event to the engine's handler for exactly this state.
    class State {
    public:
        enum type { idle = 0, not_aligned = 1, aligned = 2, proving = 3, aligned_ready = 4, worked = 5 };
        virtual ~State();
        virtual void on_enter(SLC& slc) = 0;
        virtual void on_leave(SLC& slc) = 0;
        virtual void fisu(SLC& slc) = 0;
        virtual void lssu(SLC& slc, Indication indication) = 0;
        virtual void msu(SLC& slc, Packet& p) = 0;
        virtual void message(SLC& slc, Packet& p) = 0;
        virtual type get_state_id() const = 0;
    };

    // A state of type T over Base: each operation calls the engine's overload
    // for this class, or, where there is none, the one for the nearest base.
    template <State::type T, class Base>
    class TState : public Base {
    public:
        void on_enter(SLC& slc) override { slc.on_enter(*this); }
        void on_leave(SLC& slc) override { slc.on_leave(*this); }
        void fisu(SLC& slc) override { slc.fisu(*this); }
        void lssu(SLC& slc, Indication indication) override { slc.lssu(*this, indication); }
        void msu(SLC& slc, Packet& p) override { slc.msu(*this, p); }
        void message(SLC& slc, Packet& p) override { slc.message(*this, p); }
        State::type get_state_id() const override { return T; }
    };

    using IdleState = TState<State::idle, State>;
    using NotAlignedState = TState<State::not_aligned, State>;
    using AlignedState = TState<State::aligned, State>;
    using ProvingState = TState<State::proving, State>;
    using AlignedReadyState = TState<State::aligned_ready, ProvingState>;
    using WorkedState = TState<State::worked, State>;

    // The received header, for log lines: " BSN=.. BIB=.. FSN=.. FIB=..".
    struct DumpPtr {
        const SLC* slc;
    };

    SLC();
    ~SLC() override;

    Trace trace;

    void set_linkno(unsigned int linkno) { linkno_ = linkno; }
    void set_slc(unsigned int slc) { slc_ = slc; }
    void set_dpc(unsigned int dpc) { dpc_ = dpc; }
    void set_opc(unsigned int opc) { opc_ = opc; }
    void set_emergency(bool on) { emergency_ = on; }
    // The channel signal units are written to (not owned).
    void hdlc(GenericHDLC* channel) { hdlc_ = channel; }

    // Protocol layer.
    const Protocol_name& name() const override { return name_; }
    void local_prepare_head(Packet& p) override;
    void local_prepare_tail(Packet& p) override;
    void local_activate() override;
    void local_deactivate() override;
    void message(Packet& msu) override;
    void receive(Packet& frame) override;
    void protocol_info(std::ostream& os) const override;

    // HDLC listener.
    void on_hdlc_receive(Packet& frame) override;
    void on_hdlc_error(HDLC::Notify::Cause::Type cause) override;
    void on_hdlc_ready() override;

    // The trunk's state changed; up is its normal state.
    void OnTrunkHardStatus(bool up);

    // Writes a non-empty MSU at once, past both buffers.
    bool send_msu(Packet& msu);
    // True when the last congestion was less than 1000 ms ago; otherwise
    // remembers now as the last congestion.
    bool CoutCongestion();

    unsigned get_bsn() const { return bsnt; }
    State::type get_state_id() const { return current->get_state_id(); }
    const Counters* statistics() const;

    // "SS7/L2 [dpc=.., slc=.., trunk=..] (state): "
    void PutHeader(std::ostream& os) const;
    // "SS7/L2 [dpc=.., slc=.., trunk=..]"
    void PutShortInfo(std::ostream& os) const;
    DumpPtr dump() const { return DumpPtr{this}; }

    static const char* state_name(unsigned type);

    // Read access for tests, benchmarks and fuzzing.
    unsigned tb_count() const { return tb.count(); }
    unsigned outstanding() const { return unsigned(rtb_count); }
    bool timer_running() const { return timer.is_running(); }
    unsigned send_fsn() const { return fsnt; }
    bool send_fib() const { return fibt; }
    bool send_bib() const { return bibt; }

private:
    template <State::type, class>
    friend class TState;
    friend std::ostream& operator<<(std::ostream& os, const DumpPtr& d);

    // The handlers, one overload per state that has its own; the overloads
    // on State do nothing.
    void on_enter(State&) {}
    void on_enter(IdleState&);
    void on_enter(NotAlignedState&);
    void on_enter(AlignedState&);
    void on_enter(ProvingState&);
    void on_enter(AlignedReadyState&);
    void on_enter(WorkedState&);
    void on_leave(State&) {}
    void on_leave(NotAlignedState&) { timer.reset(); }
    void on_leave(AlignedState&) { timer.reset(); }
    void on_leave(ProvingState&) { timer.reset(); }
    void on_leave(WorkedState&) { timer.reset(); }
    void fisu(State&) {}
    void fisu(ProvingState&);
    void fisu(WorkedState&);
    void lssu(State&, Indication) {}
    void lssu(IdleState&, Indication indication);
    void lssu(NotAlignedState&, Indication indication);
    void lssu(AlignedState&, Indication indication);
    void lssu(ProvingState&, Indication indication);
    void lssu(WorkedState&, Indication indication);
    void msu(State&, Packet&) {}
    void msu(ProvingState&, Packet&);
    void msu(WorkedState&, Packet& p);
    void message(State&, Packet&) {}
    void message(WorkedState&, Packet& p);

    void next_state(State& next);

    // Timers.
    void set(const TimerVal& value);
    void expired(const char* text, State& next);
    void on_T1(Timer*);
    void on_T2(Timer*);
    void on_T3(Timer*);
    void on_T4(Timer*);
    void on_T5(Timer*) {}
    void on_T6(Timer*) {}
    void on_T7(Timer*);

    // Sending.
    void lssu(Indication indication);
    void sio() { lssu(SIO); }
    void sin() { lssu(SIN); }
    void sie() { lssu(SIE); }
    void sios() { lssu(SIOS); }
    bool fisu();
    bool send(Packet payload);

    // Worked: buffers and error correction.
    void reset();
    void clear_rtb();
    void put_to_tb(Packet& msu);
    void process_tb();
    void make_expected();
    // Steps 2 to 4 of judging a FISU, also for an MSU with a mismatched FIB.
    void fib_mismatch();
    // False when the link has left worked (the engine may be gone then).
    bool process_bsnr();
    void retransmit();
    void ack();
    void nack();

    // For the unswitched lines a peer or the layer above can repeat once per
    // signal unit: true when the line may go now.
    bool may_log(std::ostream& os);

    // Received header.
    Seq bsnr;
    bool bibr = false;
    Seq fsnr;
    bool fibr = false;
    uint32_t li = 0;
    // Send state.
    Seq bsnt;
    bool bibt = true;
    Seq fsnt;
    bool fibt = true;
    // Expected values for judging one received FISU or MSU.
    Seq fsnx;
    bool bibx = true;
    bool fibx = true;
    // Error correction.
    bool nack_pending = false;
    bool bad_bsn = false;
    bool bad_fib = false;
    // Retransmission buffer: payloads by FSN.
    Packet rtb[RTBSize];
    Seq rtb_first;
    Seq rtb_last{127};
    int32_t rtb_count = 0;
    CleanQueue<Packet, TBSize> tb;

    uint32_t linkno_ = 0;
    Timer timer;
    IdleState idle_;
    NotAlignedState not_aligned_;
    AlignedState aligned_;
    ProvingState proving_;
    AlignedReadyState aligned_ready_;
    WorkedState worked_;
    State* current = &idle_;
    bool emergency_ = false;
    Protocol_name_str name_{"MTP/L2"};
    uint32_t last_congestion;
    uint32_t slc_ = 0;
    uint32_t dpc_ = 0;
    uint32_t opc_ = 0;
    mutable Counters counters_;
    GenericHDLC* hdlc_ = nullptr;
    LogRateLimit logLimit_;
};

std::ostream& operator<<(std::ostream& os, SLC::Indication indication);
std::ostream& operator<<(std::ostream& os, const SLC::DumpPtr& d);

} // namespace SS7

#endif
