/*
 * Runs two non-blocking machines on the event loop: Copy moves octets from a source descriptor to
 * a destination through one buffer, and Connect opens a TCP connection under a time-out. Copy
 * keeps a member-function pointer, step_, naming its next action; Progress calls steps until one
 * returns false, meaning it waits on an event or has completed. The two Event objects are switched
 * so that only the side the current step needs is polled. Both machines end through their
 * Complete, which closes what they hold and calls the bound handler once per run.
 */
#include "framework/async.h"

#include "framework/inet4.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ASync {
namespace {

// Taken when Start finds no buffer, as on the first Start or after set_bufsize(0).
const unsigned defaultBufferSize = 1024;
// Reported by poll whatever was asked for, so the event handlers check them apart from the data
// masks.
const short errorEvents = POLLERR | POLLHUP | POLLNVAL;

bool wouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK;
}

} // namespace

void Copy::Start(Fd src, Fd dst)
{
    status_ = Status::Running;
    source_ = std::move(src);
    destination_ = std::move(dst);
    sourceEvent_.Release();
    destinationEvent_.Release();
    sourceEvent_.Bind("Copy::OnSrcEvent", &Copy::OnSrcEvent, this);
    destinationEvent_.Bind("Copy::OnDstEvent", &Copy::OnDstEvent, this);
    if (!buffer_) {
        bufsize_ = defaultBufferSize;
        buffer_.reset(new char[bufsize_]);
    }
    // Registered with no events; the first SrcReady, run at once through Progress, sets the masks
    // it needs.
    sourceEvent_.Schedule(source_, 0);
    destinationEvent_.Schedule(destination_, 0);
    // Counts this run only; SrcReady uses 0 to tell a failure before any data from one after.
    total_ = 0;
    step_ = &Copy::SrcReady;
    Progress();
}

void Copy::Stop()
{
    // A draining or flushing copy is already past its source.
    if (status_ == Status::Running)
        GoFlush();
}

void Copy::set_events(const EventsParams& params)
{
    masks_ = params;
    // Ends a copy in progress with Reset so the new masks take effect from the next Start; on an
    // idle or finished copy it does nothing.
    Complete(Status::Reset);
}

// A size of 0 leaves no buffer, so that the next Start takes the default size
// instead of reading nothing and taking that for the end of the source.
void Copy::set_bufsize(unsigned size)
{
    bufsize_ = size;
    buffer_.reset(size ? new char[size] : nullptr);
    Complete(Status::Reset);
}

// Nothing of the copy is touched once a step has returned false: the
// completion callback may have destroyed it.
void Copy::Progress()
{
    while ((this->*step_)()) {
    }
}

bool Copy::SrcReady()
{
    errno = 0;
    ssize_t count = read(source_.lowlevel_fd(), buffer_.get(), bufsize_);
    if (count > 0) {
        writePosition_ = buffer_.get();
        dataEnd_ = writePosition_ + count;
        // Returns true so the write is tried at once rather than after a poll.
        GoWriting();
        return true;
    }
    if (count == 0)
        return GoFlush();
    if (errno == EINTR)
        return true;
    // Nothing to read yet: poll the source only and leave the step loop.
    if (wouldBlock(errno)) {
        sourceEvent_.SetEvents(masks_.source);
        destinationEvent_.SetEvents(0);
        return false;
    }
    // A failure after data went through ends the source like its end.
    if (total_ == 0) {
        Complete(Status::Failed);
        return false;
    }
    return GoFlush();
}

bool Copy::DstReady()
{
    // Writes what is left of the buffer; with 1024 read and 600 written, 424 remain and this step
    // repeats until all is out or EAGAIN.
    ssize_t count = write(destination_.lowlevel_fd(), writePosition_, dataEnd_ - writePosition_);
    if (count > 0) {
        total_ += count;
        writePosition_ += count;
        if (writePosition_ != dataEnd_)
            return true;
        // The source ended while this buffer was half written; now that it is out, move on to the
        // flush wait.
        if (status_ == Status::Draining)
            return GoFlushDst();
        GoReading();
        return true;
    }
    if (count < 0 && errno == EINTR)
        return true;
    if (count < 0 && wouldBlock(errno)) {
        sourceEvent_.SetEvents(0);
        destinationEvent_.SetEvents(masks_.destination);
        return false;
    }
    Complete(Status::Failed);
    return false;
}

void Copy::GoReading()
{
    sourceEvent_.SetEvents(masks_.source);
    destinationEvent_.SetEvents(0);
    step_ = &Copy::SrcReady;
}

void Copy::GoWriting()
{
    sourceEvent_.SetEvents(0);
    destinationEvent_.SetEvents(masks_.destination);
    step_ = &Copy::DstReady;
}

bool Copy::GoFlush()
{
    sourceEvent_.Release();
    source_.close();
    // With a buffer still being written the copy becomes Draining and DstReady finishes it.
    if (step_ == &Copy::DstReady) {
        status_ = Status::Draining;
        return true;
    }
    return GoFlushDst();
}

bool Copy::GoFlushDst()
{
    // A flush mask of 0 means Done straight after the last write.
    if (masks_.flush != 0) {
        destinationEvent_.SetEvents(masks_.flush);
        step_ = &Copy::NotReady;
        status_ = Status::Flushing;
        return true;
    }
    Complete(Status::Done);
    return false;
}

void Copy::OnSrcEvent(int, short revents)
{
    if (revents & masks_.source) {
        Progress();
    } else if (revents & errorEvents) {
        // A source that keeps reporting an error would wake every pass.
        sourceEvent_.Release();
        // The read that follows reports the error or the end, choosing Failed or the flush.
        Progress();
    }
}

void Copy::OnDstEvent(int, short revents)
{
    if (revents & errorEvents) {
        Complete(Status::Failed);
        return;
    }
    switch (status_) {
    case Status::Running:
    case Status::Draining:
        if (revents & masks_.destination)
            Progress();
        break;
    case Status::Flushing:
        if (revents & masks_.flush)
            Complete(Status::Done);
        break;
    default:
        break;
    }
}

void Copy::Complete(Status::Type status)
{
    // Only a copy in progress completes, so a second call does nothing.
    if (status_ != Status::Running && status_ != Status::Draining && status_ != Status::Flushing)
        return;
    sourceEvent_.UnBind();
    destinationEvent_.UnBind();
    status_ = status;
    sourceEvent_.Release();
    destinationEvent_.Release();
    source_.close();
    destination_.close();
    // NotReady returns false, ending any Progress loop still running.
    step_ = &Copy::NotReady;
    // Called last: the handler may destroy the copy.
    if (handler_)
        handler_->Invoke(status);
}

void Connect::Start(const std::string& address, unsigned ms)
{
    // A restart abandons the connect in progress.
    event_.Release();
    timer_.reset();
    status_ = Status::Connecting;
    socket_ = Fd(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!socket_ || !socket_.NonBlock()) {
        Complete(Status::Failed);
        return;
    }
    // A text that does not parse leaves an address that is not valid; never
    // connect to the all-zero address it would otherwise stand for.
    INet4::Addr peer(address);
    if (!peer.IsValid()) {
        Complete(Status::Failed);
        return;
    }
    // A connect that completes at once calls the handler from inside Start.
    if (connect(socket_.lowlevel_fd(), peer, peer.size()) == 0) {
        Complete(Status::Connected);
        return;
    }
    if (errno != EINPROGRESS) {
        Complete(Status::Failed);
        return;
    }
    event_.Schedule(socket_, POLLOUT);
    event_.Bind("Connect::OnSocketEvent", &Connect::OnSocketEvent, this);
    // Whichever fires first, socket event or time-out, calls Complete, which cancels the other.
    timer_.set(ms, &Connect::OnTimeOut, this);
}

void Connect::OnSocketEvent(int fd, short revents)
{
    if (revents & errorEvents) {
        Complete(Status::Failed);
        return;
    }
    if (!(revents & POLLOUT))
        return;
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only says the attempt ended; SO_ERROR tells success from failure.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        Complete(Status::Failed);
    else
        Complete(Status::Connected);
}

void Connect::OnTimeOut(Timer*)
{
    Complete(Status::Failed);
}

void Connect::Complete(Status::Type status)
{
    // Only a connect in progress completes, so the later of socket event and time-out is ignored.
    if (status_ != Status::Connecting)
        return;
    status_ = status;
    Fd result;
    // On success the socket goes to the handler; on any other outcome it is closed here.
    if (status == Status::Connected)
        result = std::move(socket_);
    socket_.close();
    event_.Release();
    event_.UnBind();
    timer_.reset();
    if (handler_)
        handler_->Invoke(status, std::move(result));
}

} // namespace ASync
