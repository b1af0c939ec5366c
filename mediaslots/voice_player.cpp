#include "mediaslots/voice_player.h"

#include "asn1/value.h"
#include "board/device.h"
#include "board/mcc_driver.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

namespace {

// A name of the list is a file of the phrase folder, never a way out of it.
bool safePhraseName(const std::string& name)
{
    return name != "." && name != ".." && name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

} // namespace

// ---- Common part

PlaySlotGeneric::PlaySlotGeneric(const Fd& channel)
    : timeslot(Board::ioctl(channel.lowlevel_fd(), MCC_TIMESLOT, nullptr)), device(channel)
{
}

bool PlaySlotGeneric::IBeforeDestroy()
{
    if (auto* factory = static_cast<VoiceFactory*>(GetSlotFactory()))
        factory->OnDestroy(this);
    return true;
}

int PlaySlotGeneric::IGetTransmitChannel()
{
    return timeslot;
}

const char* PlaySlotGeneric::GetName() const
{
    return "player";
}

void PlaySlotGeneric::PutHeader(std::ostream& os) const
{
    os << GetName() << "[" << timeslot << "]: ";
}

// ---- Network player

PlaySlotNetwork::PlaySlotNetwork(const Fd& channel, const LGCP::PlayerParams_network& params)
    : PlaySlotGeneric(channel), addr(dhost2str(params.get_host())), id(params.get_id().getValue())
{
}

void PlaySlotNetwork::PutAddr(std::ostream& os) const
{
    // The controller's text: a NUL ends it for the address check, not here.
    os << ASN1::logEscaped(addr);
}

bool PlaySlotNetwork::IOnOutputStream()
{
    if (state_ == Idle) {
        state_ = Connecting;
        connect = std::make_unique<ASync::Connect>();
        connect->Bind(&PlaySlotNetwork::OnConnect, this);
        // May report from inside Start, before the transmitter is announced.
        connect->Start(addr, ConnectTimeout);
    }
    OnChangeOutputStream(true);
    return IsTimeSlotValid();
}

void PlaySlotNetwork::OnConnect(ASync::Connect::Status::Type status, Fd socket)
{
    if (status != ASync::Connect::Status::Connected) {
        PutHeader(std::clog);
        std::clog << "connection to ";
        PutAddr(std::clog);
        std::clog << " fail." << std::endl;
        Release();
        return;
    }
    PutHeader(std::clog);
    std::clog << "connected to ";
    PutAddr(std::clog);
    std::clog << "." << std::endl;
    OnIoctlResponse(LGCP::IoctlResponse(LGCP::IoctlResponse::startPlaying::id, ASN1::Null()));
    state_ = Playing;
    connect.reset();
    copy = NewCopy(&PlaySlotNetwork::OnPlayComplete, this, 0);
    // The stream id goes first, as one unsigned 32-bit number in network
    // order; the fresh socket takes four octets at once. A failed send shows
    // as the peer's end of the stream.
    const uint32_t stream = uint32_t(id);
    const unsigned char record[4] = {static_cast<unsigned char>(stream >> 24), static_cast<unsigned char>(stream >> 16),
                                     static_cast<unsigned char>(stream >> 8), static_cast<unsigned char>(stream)};
    (void)::send(socket.lowlevel_fd(), record, sizeof record, MSG_NOSIGNAL);
    copy->Start(socket, device);
}

void PlaySlotNetwork::OnPlayComplete(ASync::Copy::Status::Type status)
{
    if (status == ASync::Copy::Status::Done) {
        PutHeader(std::clog);
        std::clog << "connection to ";
        PutAddr(std::clog);
        std::clog << " closed." << std::endl;
    } else {
        PutHeader(std::cerr);
        std::cerr << "play failed" << std::endl;
    }
    Release();
}

void PlaySlotNetwork::Release()
{
    state_ = Released;
    OnChangeOutputStream(false);
    // Either may be the caller: each completion call is its machine's last act.
    copy.reset();
    connect.reset();
    OnAbort(0);
}

// ---- File player

PlaySlotFile::PlaySlotFile(const Fd& channel, const LGCP::PlayerParams_file& params)
    : PlaySlotGeneric(channel), repeat(params.get_repeat().getValue())
{
    abortDpc.Bind(this, &PlaySlotFile::delayed_abort);
    for (const auto& name : params.get_name()) {
        names.push_back(name);
        if (!safePhraseName(name) && refusedNames.pass()) {
            PutHeader(std::clog);
            std::clog << "phrase name " << Slot::LogText(name) << " refused" << refusedNames.held() << std::endl;
        }
    }
}

Fd PlaySlotFile::OpenPhrase(const std::string& name)
{
    if (!safePhraseName(name))
        return Fd();
    Fd phrase(::open(Platform::path(Folder + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // A folder or a device would never end, or never start.
    struct stat status;
    if (!phrase || ::fstat(phrase.lowlevel_fd(), &status) != 0 || !S_ISREG(status.st_mode))
        return Fd();
    return phrase;
}

bool PlaySlotFile::IOnOutputStream()
{
    if (!started) {
        if (!restart()) {
            abortDpc.Activate();
            return false;
        }
        started = true;
    }
    OnChangeOutputStream(true);
    return IsTimeSlotValid();
}

bool PlaySlotFile::restart()
{
    current = 0;
    return next_phrase();
}

bool PlaySlotFile::next_phrase()
{
    for (; current < names.size(); ++current) {
        file = OpenPhrase(names[current]);
        if (file)
            break;
    }
    if (current >= names.size())
        return false;
    ::lseek(file.lowlevel_fd(), 0, SEEK_SET);
    // Past the name before the copy starts: a copy that fails at once
    // completes inside Start.
    ++current;
    copy = NewCopy(&PlaySlotFile::OnPlayComplete, this, ChunkSize);
    copy->Start(file, device);
    return true;
}

void PlaySlotFile::OnPlayComplete(ASync::Copy::Status::Type status)
{
    if (status != ASync::Copy::Status::Done) {
        Release();
        return;
    }
    if (next_phrase())
        return;
    // A negative count would only count down towards the end of int: it
    // plays endlessly, like 0, without being counted.
    if (repeat > 0 && --repeat == 0) {
        Release();
        return;
    }
    if (!restart()) {
        copy.reset();
        OnAbort(0);
    }
}

void PlaySlotFile::Release()
{
    OnChangeOutputStream(false);
    copy.reset();
    file.close();
    OnAbort(0);
}

void PlaySlotFile::delayed_abort()
{
    abortDpc.Deactivate();
    OnAbort(0);
}
