#ifndef KELVORD_BOARD_SIM_BOARD_H
#define KELVORD_BOARD_SIM_BOARD_H

#include "board/sim/device.h"
#include "board/sim/e1.h"
#include "board/sim/hal.h"
#include "board/sim/mcc.h"
#include "board/sim/tone_engine.h"
#include "board/sim/voice_engine.h"
#include "board/sim/watchdog.h"

#include <memory>
#include <string>
#include <vector>

namespace Board::Sim {

// The simulated board: its devices, each answering to its system path, and
// the open files the gateway holds on them. One per process (board()); the
// seam's simulated backend opens and finds devices here, and tests reach the
// devices' own interface through it to set the scene, inject events, set
// faults and read the request logs.
class SimulatedBoard {
public:
    SimulatedBoard();

    Hal& hal() { return *hal_; }
    Maintenance& maintenance() { return *maintenance_; }
    Cas& cas() { return *cas_; }
    Mcc& mcc() { return *mcc_; }
    ToneEngine& toneEngine() { return *tone_; }
    VoiceEngine& voiceEngine() { return *voice_; }
    Watchdog& watchdog() { return *watchdog_; }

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
    OpenFile* file(int fd) const;

private:
    void add(std::unique_ptr<Device> device);

    std::vector<std::unique_ptr<Device>> devices_;
    Hal* hal_;
    Maintenance* maintenance_;
    Cas* cas_;
    Mcc* mcc_;
    ToneEngine* tone_;
    VoiceEngine* voice_;
    Watchdog* watchdog_;
};

// The process's simulated board, built on first use.
SimulatedBoard& board();

} // namespace Board::Sim

#endif
