/*
 * Builds voice slots for the controller's create requests. A record create gets a read-only
 * channel and a recorder that streams to its peer; a player create gets a write-only channel and
 * either a network or a file player. OpenChannel opens and allocates a transparent channel of the
 * multi-channel controller and reads back its switch timeslot. CheckAddress declines peers the
 * asynchronous connect could not parse. Each slot made stays in its list until its IBeforeDestroy
 * calls OnDestroy.
 */
#include "mediaslots/voice_factory.h"

#include "board/device.h"
#include "board/mcc_driver.h"
#include "framework/error.h"
#include "mediaslots/voice_player.h"
#include "mediaslots/voice_recorder.h"

#include <arpa/inet.h>

#include <fcntl.h>

#include <algorithm>
#include <iostream>

namespace {

const char* const mccDevice = "/dev/mcc/ctl";
// Both directions use a transparent channel of 1024-octet blocks.
const uint32_t voicePacketSize = 1024;
// Recording uses this as the receive threshold and playing as the transmit threshold; the unused
// direction gets 0.
const uint32_t voiceThreshold = 5;

template <class T>
void forget(std::vector<T*>& list, T* slot)
{
    // Erase-remove drops every copy of the pointer; a pointer not in the list leaves it unchanged.
    list.erase(std::remove(list.begin(), list.end(), slot), list.end());
}

} // namespace

std::string dhost2str(const TERM::HostAddress& host)
{
    return host.get_iaddr() + ":" + std::to_string(host.get_port().getValue());
}

VoiceFactory& VoiceFactory::instance()
{
    static VoiceFactory factory;
    return factory;
}

const char* VoiceFactory::GetName() const
{
    return "Voice/mcc";
}

void VoiceFactory::PutHeader(std::ostream& os) const
{
    os << "voice/mcc[" << number << "]: ";
}

void VoiceFactory::Query(LGCP::Resources&)
{
}

// The asynchronous connect reads only a dotted quad; a host name or any other
// text would only fail later, when the stream is due, so the create is
// declined now, where the controller learns of it.
bool VoiceFactory::CheckAddress(const TERM::HostAddress& host)
{
    in_addr address{};
    // inet_pton returns 1 only for a valid IPv4 text; the parsed address itself is discarded, only
    // the check matters.
    if (inet_pton(AF_INET, host.get_iaddr().c_str(), &address) == 1)
        return true;
    PutHeader(std::clog);
    std::clog << "voice slot do not created: address " << Slot::LogText(host.get_iaddr())
              << " is not a dotted quad" << std::endl;
    return false;
}

Slot* VoiceFactory::INewSlot(const LGCP::CreateParams& params)
{
    const LGCP::VoiceParams* voice = params.find_voice();
    if (!voice)
        return nullptr;
    // A record takes precedence: when both a record and a player are given, only the recorder is
    // made.
    if (const TERM::HostAddress* record = voice->find_record())
        return CheckAddress(*record) ? CreateRecord(dhost2str(*record)) : nullptr;
    if (const LGCP::PlayerParams* player = voice->find_player()) {
        const LGCP::PlayerParams_network* network = player->find_network();
        // Only the network form has a peer to check; a file player goes straight on.
        if (network && !CheckAddress(network->get_host()))
            return nullptr;
        return CreatePlay(*player);
    }
    return nullptr;
}

Fd VoiceFactory::OpenChannel(int flags, const char* direction, uint32_t rxThreshold, uint32_t txThreshold,
                             int& timeslot)
{
    // The channel is always opened non-blocking, whatever `flags` asks.
    Fd fd(Board::open(mccDevice, flags | O_NONBLOCK));
    if (!fd) {
        // Errno is captured before any logging can change errno.
        Errno error;
        PutHeader(std::cerr);
        std::cerr << "fail to open /dev/mcc/ctl device for " << direction << ": " << error << std::endl;
        return Fd();
    }
    mcc_alloc_params alloc{MCC_TYPE_TRANSPARENT, voicePacketSize, 0, rxThreshold, txThreshold};
    if (Board::ioctl(fd.lowlevel_fd(), MCC_ALLOCATE, &alloc) < 0) {
        Errno error;
        PutHeader(std::cerr);
        std::cerr << "MCC_ALLOCATE fail: " << error << std::endl;
        return Fd();
    }
    // The ioctl's result is the timeslot itself; a negative value means failure.
    timeslot = Board::ioctl(fd.lowlevel_fd(), MCC_TIMESLOT, nullptr);
    if (timeslot < 0) {
        PutHeader(std::cerr);
        std::cerr << "MCC_TIMESLOT request failed." << std::endl;
        return Fd();
    }
    return fd;
}

Slot* VoiceFactory::CreatePlay(const LGCP::PlayerParams& params)
{
    int timeslot;
    Fd fd = OpenChannel(O_WRONLY, "writing", 0, voiceThreshold, timeslot);
    if (!fd)
        return nullptr;
    PlaySlotGeneric* player = nullptr;
    if (const LGCP::PlayerParams_network* network = params.find_network())
        player = new PlaySlotNetwork(fd, *network);
    else if (const LGCP::PlayerParams_file* file = params.find_file())
        player = new PlaySlotFile(fd, *file);
    // When the player gives neither a network nor a file form, no slot is made and nothing is
    // listed.
    if (!player)
        return nullptr;
    players_.push_back(player);
    return player;
}

Slot* VoiceFactory::CreateRecord(const std::string& address)
{
    int timeslot;
    Fd fd = OpenChannel(O_RDONLY, "reading", voiceThreshold, 0, timeslot);
    if (!fd)
        return nullptr;
    RecordSlot* recorder = new RecordSlot(address, timeslot, fd);
    recorders_.push_back(recorder);
    return recorder;
}

void VoiceFactory::OnDestroy(RecordSlot* slot)
{
    forget(recorders_, slot);
}

void VoiceFactory::OnDestroy(PlaySlotGeneric* slot)
{
    forget(players_, slot);
}
