#ifndef KELVORD_BOARD_SIM_BOARD_H
#define KELVORD_BOARD_SIM_BOARD_H

#include "board/sim/device.h"
#include "board/sim/e1.h"
#include "board/sim/hal.h"
#include "board/sim/mcc.h"
#include "board/sim/rtp_ext.h"
#include "board/sim/rtp_engine.h"
#include "board/sim/tone_engine.h"
#include "board/sim/voice_codecs.h"
#include "board/sim/voice_engine.h"
#include "board/sim/watchdog.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Board::Sim {

// The simulated board: its devices, each answering to its system path, and
// the open files the gateway holds on them. One per process (board()); the
// seam's simulated backend opens and finds devices here, and tests reach the
// devices' own interface through it to set the scene, inject events, set
// faults and read the request logs.
//
// A request must cost what a driver call costs, not a search: the switch
// refresh alone issues 256 of them a loop pass. The board therefore finds the
// open file behind a descriptor in its index by descriptor number, with no
// system call; a descriptor not yet indexed (a duplicate) is looked up once
// by the socket's identity and then indexed too. The index learns of a
// number's reuse when the board gives the number out again at an open, when
// the open file ends (a power cycle, its last descriptor closed), and on
// every read and write, which confirm the identity because they make a system
// call anyway. A driver request on a number whose descriptor the caller has
// already closed is a fault on any board; here it may still reach the old
// device.
class SimulatedBoard {
public:
    SimulatedBoard();
    // The devices go newest first: a device fitted later may hold on to one
    // fitted before it (the switch's parties to the switch).
    ~SimulatedBoard();

    Hal& hal() { return *hal_; }
    Maintenance& maintenance() { return *maintenance_; }
    Cas& cas() { return *cas_; }
    Mcc& mcc() { return *mcc_; }
    ToneEngine& toneEngine() { return *tone_; }
    VoiceEngine& voiceEngine() { return *voice_; }
    Watchdog& watchdog() { return *watchdog_; }
    RtpExt& rtpExt() { return *rtpExt_; }
    RtpEngine& rtpEngine() { return *rtp_; }
    VoiceCodecs& voiceCodecs() { return *codecs_; }

    // Fits another device (the RTP engine, the mixer, ...); it answers to its
    // path from now on, shadowing a device fitted before on the same path
    // (which stays, so that references to it remain valid).
    template <class D>
    D& fit(std::unique_ptr<D> device)
    {
        D& fitted = *device;
        add(std::move(device));
        return fitted;
    }
    // The device answering to the system path; null when none.
    Device* device(const std::string& path) const;
    std::vector<Device*> devices() const;

    // A power cycle: every open file ends (its reader sees end of file, its
    // descriptor is no device any more) and every device is as after
    // power-on.
    void powerCycle();

    // The seam's calls (board/sim/backend.h).
    int open(const char* path, int flags);
    int ioctl(int fd, unsigned long request, void* record);
    int ioctlValue(int fd, unsigned long request, unsigned long value);
    ssize_t read(int fd, void* buffer, size_t length);
    ssize_t write(int fd, const void* buffer, size_t length);

    // The open file behind a descriptor; null (with errno) when it is none.
    OpenFile* file(int fd);

private:
    friend class OpenFile;

    struct KeyHash {
        size_t operator()(const OpenFile::Key& key) const
        {
            return std::hash<unsigned long long>()((static_cast<unsigned long long>(key.device) << 32) ^ key.inode);
        }
    };

    void add(std::unique_ptr<Device> device);
    // The open file by the socket's identity, indexed under `fd`; null (with
    // errno) when it is none.
    OpenFile* lookUp(int fd);
    // The open file behind a descriptor that a read or write is about to use,
    // its identity confirmed.
    OpenFile* confirmed(int fd);
    void index(int fd, OpenFile& file);
    // An open file ends: it leaves the index.
    void forget(OpenFile& file);


    // The index goes after the devices, whose open files leave it as they end.
    std::vector<OpenFile*> byDescriptor_;
    std::unordered_map<OpenFile::Key, OpenFile*, KeyHash> byIdentity_;
    std::vector<std::unique_ptr<Device>> devices_;
    Hal* hal_;
    Maintenance* maintenance_;
    Cas* cas_;
    Mcc* mcc_;
    ToneEngine* tone_;
    VoiceEngine* voice_;
    Watchdog* watchdog_;
    RtpExt* rtpExt_;
    RtpEngine* rtp_;
    VoiceCodecs* codecs_;
};

// The process's simulated board, built on first use; it lasts until the
// process is gone.
SimulatedBoard& board();

} // namespace Board::Sim

#endif
