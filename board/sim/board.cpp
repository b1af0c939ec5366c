#include "board/sim/board.h"

#include "board/sim/backend.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Board::Sim {

SimulatedBoard::SimulatedBoard()
    : hal_(&fit(std::make_unique<Hal>())),
      maintenance_(&fit(std::make_unique<Maintenance>())),
      cas_(&fit(std::make_unique<Cas>())),
      mcc_(&fit(std::make_unique<Mcc>())),
      tone_(&fit(std::make_unique<ToneEngine>())),
      voice_(&fit(std::make_unique<VoiceEngine>())),
      watchdog_(&fit(std::make_unique<Watchdog>()))
{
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
    device->reap();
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
    device->open(own, flags, OpenFile::Key{identity.st_dev, identity.st_ino});
    return gateway;
}

OpenFile* SimulatedBoard::file(int fd) const
{
    struct stat identity;
    if (fstat(fd, &identity) != 0)
        return nullptr;
    if (!S_ISSOCK(identity.st_mode)) {
        errno = ENOTTY;
        return nullptr;
    }
    OpenFile::Key key{identity.st_dev, identity.st_ino};
    for (const auto& device : devices_) {
        OpenFile* file = device->find(key);
        // The gateway's end is alive (it was just looked at), so an open file
        // whose peer has gone is an older socket that had the same inode.
        if (file && !file->hungUp())
            return file;
    }
    errno = ENOTTY;
    return nullptr;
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
    OpenFile* file = this->file(fd);
    return file ? file->device().read(*file, fd, buffer, length) : ::read(fd, buffer, length);
}

ssize_t SimulatedBoard::write(int fd, const void* buffer, size_t length)
{
    OpenFile* file = this->file(fd);
    return file ? file->device().write(*file, fd, buffer, length) : ::write(fd, buffer, length);
}

SimulatedBoard& board()
{
    static SimulatedBoard instance;
    return instance;
}

int open(const char* path, int flags)
{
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

} // namespace Board::Sim
