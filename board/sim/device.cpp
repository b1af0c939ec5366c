#include "board/sim/device.h"

#include "board/sim/board.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <sstream>

namespace Board::Sim {
namespace {

// One field of a record layout: "name:type".
struct Field {
    std::string name;
    char kind = 'x';  // u unsigned, i signed, f float, c characters, x hex octets
    size_t size = 0;
};

bool nextField(std::istringstream& in, Field& field)
{
    std::string word;
    if (!(in >> word))
        return false;
    size_t colon = word.find(':');
    field.name = word.substr(0, colon);
    std::string type = colon == std::string::npos ? "u32" : word.substr(colon + 1);
    field.kind = type.empty() ? 'x' : type[0];
    unsigned number = 0;
    for (size_t i = 1; i < type.size() && std::isdigit(static_cast<unsigned char>(type[i])); ++i)
        number = number * 10 + (type[i] - '0');
    // Integers and floats give their width in bits, characters and octets a count.
    field.size = (field.kind == 'u' || field.kind == 'i' || field.kind == 'f') ? number / 8 : number;
    return true;
}

// An integer field of the record as its own type reads it, in the host's
// byte order as the record holds it: the low bits of the result.
uint64_t readInteger(const uint8_t* octets, size_t size)
{
    switch (size) {
    case 1:
        return octets[0];
    case 2: {
        uint16_t value;
        std::memcpy(&value, octets, sizeof value);
        return value;
    }
    case 4: {
        uint32_t value;
        std::memcpy(&value, octets, sizeof value);
        return value;
    }
    case 8: {
        uint64_t value;
        std::memcpy(&value, octets, sizeof value);
        return value;
    }
    default:
        // No layout has an integer of another width.
        return 0;
    }
}

// The low `field.size` octets of `bits`, unsigned or sign-extended as the
// field's type says.
void putInteger(std::ostream& os, const Field& field, uint64_t bits)
{
    const int unused = field.size >= 1 && field.size <= 8 ? 64 - 8 * static_cast<int>(field.size) : 0;
    if (field.kind == 'i')
        os << (static_cast<int64_t>(bits << unused) >> unused);
    else
        os << ((bits << unused) >> unused);
}

void putField(std::ostream& os, const Field& field, const uint8_t* octets)
{
    if (field.name == "-")
        return;
    os << ' ' << field.name << '=';
    switch (field.kind) {
    case 'u':
    case 'i':
        putInteger(os, field, readInteger(octets, field.size));
        break;
    case 'f': {
        float value;
        std::memcpy(&value, octets, sizeof value);
        os << value;
        break;
    }
    case 'c':
        os << '"';
        for (size_t i = 0; i < field.size; ++i) {
            unsigned char c = octets[i];
            if (std::isprint(c) && c != '"' && c != '\\') {
                os << static_cast<char>(c);
            } else {
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                os << escaped;
            }
        }
        os << '"';
        break;
    default:
        for (size_t i = 0; i < field.size; ++i) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", octets[i]);
            os << hex;
        }
        break;
    }
}

} // namespace

size_t layoutSize(const char* layout)
{
    std::istringstream in(layout);
    Field field;
    size_t size = 0;
    while (nextField(in, field))
        size += field.size;
    return size;
}

std::string LoggedRequest::text() const
{
    std::ostringstream os;
    if (info) {
        os << info->name;
        if (info->argument == Argument::Value) {
            // The integer passed by value is read as its layout's type says
            // ("mask", a u32 by default; "previous:i32", where -1 reads -1),
            // whatever the width of the host's long.
            std::istringstream in(info->layout);
            Field field;
            if (nextField(in, field)) {
                os << ' ' << field.name << '=';
                putInteger(os, field, value);
            }
        } else if (info->argument == Argument::Record) {
            std::istringstream in(info->layout);
            Field field;
            size_t offset = 0;
            while (nextField(in, field) && offset + field.size <= record.size()) {
                putField(os, field, record.data() + offset);
                offset += field.size;
            }
        }
    } else {
        char number[16];
        std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(this->number));
        os << "request " << number;
    }
    os << " -> " << result;
    if (result == -1)
        os << " (" << std::strerror(error) << ')';
    return os.str();
}

OpenFile::OpenFile(Device& device, int deviceEnd, int flags, Key key)
    : device_(device), deviceEnd_(deviceEnd), flags_(flags), key_(key)
{
}

OpenFile::~OpenFile()
{
    if (board_)
        board_->forget(*this);
    ::close(deviceEnd_);
}

bool OpenFile::readable() const
{
    return (flags_ & O_ACCMODE) != O_WRONLY;
}

bool OpenFile::writable() const
{
    return (flags_ & O_ACCMODE) != O_RDONLY;
}

bool OpenFile::hungUp() const
{
    pollfd p{deviceEnd_, 0, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool OpenFile::send(const void* data, size_t length)
{
    return ::send(deviceEnd_, data, length, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

bool OpenFile::receive(std::vector<uint8_t>& frame)
{
    // A frame is never longer than the pair's queue; ask its size first, then
    // take it whole.
    ssize_t size = ::recv(deviceEnd_, nullptr, 0, MSG_DONTWAIT | MSG_PEEK | MSG_TRUNC);
    // Once the gateway has closed every descriptor of the file and its frames
    // are taken, the pair answers end of stream (0) on every call: no frame,
    // or the callers' loops that take frames until none is left never end.
    if (size < 0 || (size == 0 && hungUp()))
        return false;
    frame.resize(static_cast<size_t>(size));
    ssize_t got = ::recv(deviceEnd_, frame.data(), frame.size(), MSG_DONTWAIT);
    if (got < 0)
        return false;
    frame.resize(static_cast<size_t>(got));
    return true;
}

Device::Device(std::string path, std::vector<RequestInfo> requests)
    : path_(std::move(path)), table_(std::move(requests))
{
}

Device::~Device() = default;

const RequestInfo* Device::requestInfo(RequestNumber number) const
{
    for (const RequestInfo& info : table_)
        if (info.number == number)
            return &info;
    return nullptr;
}

const RequestInfo* Device::requestInfo(const std::string& name) const
{
    for (const RequestInfo& info : table_)
        if (name == info.name)
            return &info;
    return nullptr;
}

void Device::failRequest(RequestNumber request, int error, int times)
{
    requestFaults_[request] = Fault{error, times};
}

void Device::failRead(int error, int times)
{
    readFault_ = Fault{error, times};
}

void Device::failWrite(int error, int times)
{
    writeFault_ = Fault{error, times};
}

void Device::clearFaults()
{
    openError_ = 0;
    requestFaults_.clear();
    readFault_ = Fault{};
    writeFault_ = Fault{};
}

bool Device::Fault::strike()
{
    if (times == 0)
        return false;
    if (times > 0)
        --times;
    return true;
}

std::vector<LoggedRequest> Device::requests(RequestNumber number) const
{
    std::vector<LoggedRequest> out;
    for (const LoggedRequest& entry : log_)
        if (entry.number == number)
            out.push_back(entry);
    return out;
}

std::vector<std::string> Device::requestLines() const
{
    std::vector<std::string> lines;
    for (const LoggedRequest& entry : log_)
        lines.push_back(entry.text());
    return lines;
}

LoggedRequest* RequestLog::append()
{
    if (limit_ == 0)
        return nullptr;
    if (size_ < ring_.size()) {
        ++size_;
        return &ring_[(head_ + size_ - 1) % ring_.size()];
    }
    if (ring_.size() < limit_) {
        // Full but still growing towards the limit: the ring lies in order
        // (only a full ring at its limit turns), so the new entry goes last.
        ring_.emplace_back();
        ++size_;
        return &ring_.back();
    }
    LoggedRequest* oldest = &ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    return oldest;
}

void RequestLog::setLimit(size_t limit)
{
    std::vector<LoggedRequest> kept;
    size_t keep = size_ < limit ? size_ : limit;
    kept.reserve(keep);
    for (size_t i = size_ - keep; i < size_; ++i)
        kept.push_back((*this)[i]);
    ring_ = std::move(kept);
    head_ = 0;
    size_ = keep;
    limit_ = limit;
}

void Device::setRequestLogLimit(size_t limit)
{
    log_.setLimit(limit);
}

void Device::powerOn()
{
    clearFaults();
    log_.clear();
    log_.setLimit(defaultLogLimit);
    opens_ = 0;
    lost_ = 0;
    reset();
}

int Device::admitWrite(OpenFile&, const void*, size_t)
{
    return -EINVAL;
}

unsigned Device::broadcast(const void* record, size_t length)
{
    unsigned taken = 0;
    for (const auto& file : files_)
        if (file->readable() && deliver(*file, record, length))
            ++taken;
    return taken;
}

bool Device::deliver(OpenFile& file, const void* record, size_t length)
{
    if (file.send(record, length))
        return true;
    if (errno == EAGAIN || errno == ENOBUFS)
        ++lost_;
    return false;
}

OpenFile* Device::open(int deviceEnd, int flags, OpenFile::Key key)
{
    files_.push_back(std::make_unique<OpenFile>(*this, deviceEnd, flags, key));
    ++opens_;
    opened(*files_.back());
    return files_.back().get();
}

size_t Device::openFiles()
{
    reap();
    return files_.size();
}

void Device::reap()
{
    for (auto it = files_.begin(); it != files_.end();) {
        if ((*it)->hungUp()) {
            closing(**it);
            it = files_.erase(it);
        } else {
            ++it;
        }
    }
}

void Device::closeAll()
{
    for (const auto& file : files_)
        closing(*file);
    files_.clear();
}

int Device::request(OpenFile& file, RequestNumber number, Argument given, void* record, unsigned long value)
{
    LoggedRequest entry;
    entry.number = number;
    entry.info = requestInfo(number);
    int result;
    if (!entry.info) {
        result = -ENOTTY;
    } else if (entry.info->argument == Argument::Record && given != Argument::Record) {
        // A number where the driver expects a pointer: the driver could not
        // have copied the record.
        result = -EFAULT;
    } else if (entry.info->argument == Argument::Value && given != Argument::Value) {
        result = -EINVAL;
    } else {
        if (given == Argument::Record) {
            const uint8_t* octets = static_cast<const uint8_t*>(record);
            // A request number without a size (the modem engine's) is
            // logged with the octets its layout covers.
            size_t size = requestSize(number);
            entry.record.assign(octets, size ? size : layoutSize(entry.info->layout));
        }
        entry.value = value;
        auto fault = requestFaults_.find(number);
        if (fault != requestFaults_.end() && fault->second.strike())
            result = -fault->second.error;
        else
            result = serve(file, *entry.info, record, value);
    }
    entry.result = result < 0 ? -1 : result;
    entry.error = result < 0 ? -result : 0;
    if (LoggedRequest* logged = log_.append())
        *logged = entry;
    if (result < 0) {
        errno = -result;
        return -1;
    }
    return result;
}

ssize_t Device::read(OpenFile& file, int fd, void* buffer, size_t length)
{
    if (!file.readable()) {
        errno = EBADF;
        return -1;
    }
    if (readFault_.strike()) {
        if (readFault_.error == 0)
            return 0;
        errno = readFault_.error;
        return -1;
    }
    ssize_t n = ::read(fd, buffer, length);
    if (n > 0) {
        int saved = errno;
        taken(file);
        errno = saved;
    }
    return n;
}

ssize_t Device::write(OpenFile& file, int fd, const void* data, size_t length)
{
    if (!file.writable()) {
        errno = EBADF;
        return -1;
    }
    if (writeFault_.strike()) {
        errno = writeFault_.error;
        return -1;
    }
    int admitted = admitWrite(file, data, length);
    if (admitted < 0) {
        errno = -admitted;
        return -1;
    }
    ssize_t n = ::write(fd, data, length);
    if (n >= 0) {
        int saved = errno;
        written(file);
        errno = saved;
    }
    return n;
}

} // namespace Board::Sim
