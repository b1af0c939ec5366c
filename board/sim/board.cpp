#include "board/sim/board.h"

#include "board/sim/backend.h"
#include "board/sim/mixer.h"
#include "board/sim/modem_engine.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Board::Sim {

SimulatedBoard::SimulatedBoard()
    : hal_(&fit(std::make_unique<Hal>())),
      maintenance_(&fit(std::make_unique<Maintenance>())),
      cas_(&fit(std::make_unique<Cas>())),
      mcc_(&fit(std::make_unique<Mcc>())),
      tone_(&fit(std::make_unique<ToneEngine>())),
      voice_(&fit(std::make_unique<VoiceEngine>())),
      watchdog_(&fit(std::make_unique<Watchdog>())),
      rtpExt_(&fit(std::make_unique<RtpExt>())),
      rtp_(&fit(std::make_unique<RtpEngine>())),
      codecs_(&fit(std::make_unique<VoiceCodecs>()))
{
    // The parties of the TDM switch.
    mcc_->attachSwitch(*hal_);
    tone_->attachSwitch(*hal_);
    voice_->attachSwitch(*hal_);
}

SimulatedBoard::~SimulatedBoard()
{
    while (!devices_.empty())
        devices_.pop_back();
}

void SimulatedBoard::add(std::unique_ptr<Device> device)
{
    devices_.push_back(std::move(device));
}

Device* SimulatedBoard::device(const std::string& path) const
{
    for (auto it = devices_.rbegin(); it != devices_.rend(); ++it)
        if ((*it)->path() == path)
            return it->get();
    return nullptr;
}

std::vector<Device*> SimulatedBoard::devices() const
{
    std::vector<Device*> out;
    for (const auto& device : devices_)
        out.push_back(device.get());
    return out;
}

void SimulatedBoard::powerCycle()
{
    for (const auto& device : devices_) {
        device->closeAll();
        device->powerOn();
    }
}

int SimulatedBoard::open(const char* path, int flags)
{
    Device* device = path ? this->device(path) : nullptr;
    if (!device) {
        errno = ENOENT;
        return -1;
    }
    // Opens are rare: the time to forget the opens of every device whose
    // descriptors the gateway has all closed, so that their numbers leave
    // the index.
    for (const auto& each : devices_)
        each->reap();
    if (device->openError_) {
        errno = device->openError_;
        return -1;
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    int gateway = ends[0];
    int own = ends[1];
    struct stat identity;
    if ((flags & O_NONBLOCK && fcntl(gateway, F_SETFL, O_NONBLOCK) != 0) || fcntl(own, F_SETFL, O_NONBLOCK) != 0
        || fstat(gateway, &identity) != 0) {
        int saved = errno;
        ::close(gateway);
        ::close(own);
        errno = saved;
        return -1;
    }
    // An older open whose socket had this identity was reaped above: its
    // socket is gone, or the identity would not have been given again.
    OpenFile::Key key{identity.st_dev, identity.st_ino};
    OpenFile* file = device->open(own, flags, key);
    file->board_ = this;
    byIdentity_[key] = file;
    index(gateway, *file);
    return gateway;
}

void SimulatedBoard::index(int fd, OpenFile& file)
{
    if (fd < 0)
        return;
    if (size_t(fd) >= byDescriptor_.size())
        byDescriptor_.resize(size_t(fd) + 64, nullptr);
    // The number named another open before: that one no longer has it.
    if (OpenFile* before = byDescriptor_[size_t(fd)]) {
        auto& numbers = before->descriptors_;
        numbers.erase(std::remove(numbers.begin(), numbers.end(), fd), numbers.end());
    }
    byDescriptor_[size_t(fd)] = &file;
    file.descriptors_.push_back(fd);
}

void SimulatedBoard::forget(OpenFile& file)
{
    for (int fd : file.descriptors_)
        if (size_t(fd) < byDescriptor_.size() && byDescriptor_[size_t(fd)] == &file)
            byDescriptor_[size_t(fd)] = nullptr;
    file.descriptors_.clear();
    auto at = byIdentity_.find(file.key());
    if (at != byIdentity_.end() && at->second == &file)
        byIdentity_.erase(at);
}

OpenFile* SimulatedBoard::file(int fd)
{
    if (fd >= 0 && size_t(fd) < byDescriptor_.size())
        if (OpenFile* file = byDescriptor_[size_t(fd)])
            return file;
    return lookUp(fd);
}

OpenFile* SimulatedBoard::lookUp(int fd)
{
    struct stat identity;
    if (fstat(fd, &identity) != 0)
        return nullptr;
    if (!S_ISSOCK(identity.st_mode)) {
        errno = ENOTTY;
        return nullptr;
    }
    auto at = byIdentity_.find(OpenFile::Key{identity.st_dev, identity.st_ino});
    // The gateway's end is alive (it was just looked at), so an open file
    // whose peer has gone is an older socket that had the same inode.
    if (at == byIdentity_.end() || at->second->hungUp()) {
        errno = ENOTTY;
        return nullptr;
    }
    index(fd, *at->second);
    return at->second;
}

OpenFile* SimulatedBoard::confirmed(int fd)
{
    OpenFile* file = fd >= 0 && size_t(fd) < byDescriptor_.size() ? byDescriptor_[size_t(fd)] : nullptr;
    struct stat identity;
    if (file && fstat(fd, &identity) == 0 && file->key() == OpenFile::Key{identity.st_dev, identity.st_ino})
        return file;
    if (file) {
        // The number was closed and given to something else since.
        auto& numbers = file->descriptors_;
        numbers.erase(std::remove(numbers.begin(), numbers.end(), fd), numbers.end());
        byDescriptor_[size_t(fd)] = nullptr;
    }
    return lookUp(fd);
}

int SimulatedBoard::ioctl(int fd, unsigned long request, void* record)
{
    OpenFile* file = this->file(fd);
    if (!file)
        return -1;
    Argument given = record ? Argument::Record : Argument::None;
    return file->device().request(*file, static_cast<RequestNumber>(request), given, record, 0);
}

int SimulatedBoard::ioctlValue(int fd, unsigned long request, unsigned long value)
{
    OpenFile* file = this->file(fd);
    if (!file)
        return -1;
    return file->device().request(*file, static_cast<RequestNumber>(request), Argument::Value, nullptr, value);
}

ssize_t SimulatedBoard::read(int fd, void* buffer, size_t length)
{
    OpenFile* file = confirmed(fd);
    return file ? file->device().read(*file, fd, buffer, length) : ::read(fd, buffer, length);
}

ssize_t SimulatedBoard::write(int fd, const void* buffer, size_t length)
{
    OpenFile* file = confirmed(fd);
    return file ? file->device().write(*file, fd, buffer, length) : ::write(fd, buffer, length);
}

SimulatedBoard& board()
{
    // Never destroyed: objects that outlive main's return (the command
    // server, singletons built earlier) may still make requests while the
    // process ends, and the board must still be there to answer them.
    static SimulatedBoard* instance = new SimulatedBoard;
    return *instance;
}

int open(const char* path, int flags)
{
    // The engines fitted on use are there from the board's start, as on the
    // board itself: a gateway counting its modems at construction finds them.
    static const bool engines = (modemEngine(), mixerEngine(), true);
    (void)engines;
    return board().open(path, flags);
}

int ioctl(int fd, unsigned long request, void* record)
{
    return board().ioctl(fd, request, record);
}

int ioctlValue(int fd, unsigned long request, unsigned long value)
{
    return board().ioctlValue(fd, request, value);
}

ssize_t read(int fd, void* buffer, size_t length)
{
    return board().read(fd, buffer, length);
}

ssize_t write(int fd, const void* buffer, size_t length)
{
    return board().write(fd, buffer, length);
}

bool hungUp(int fd)
{
    return board().file(fd) == nullptr;
}

} // namespace Board::Sim
