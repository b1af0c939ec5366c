/*
 * Simulates the multi-channel HDLC controller device: MCC_ALLOCATE binds an open file to the
 * lowest free controller index, whose switch channel is FirstSwitchChannel plus that index.
 * Bindings live in a map keyed by index, and lookups by switch channel call reap() first. drain()
 * moves what the gateway wrote from the file into the channel's sent queue and onto the switch
 * through Hal::carry. Frames going the other way come through carried() from the switch, or
 * through receive() directly, and deliverTo() hands them to the file's reader, whole or in
 * packet-size blocks for a transparent channel. A held channel is not drained until it is
 * released.
 */
#include "board/sim/mcc.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>

namespace Board::Sim {

Mcc::Mcc()
    : Device("/dev/mcc/ctl", {
          {MCC_ALLOCATE, "MCC_ALLOCATE", Argument::Record,
           "type:u32 packet_size:u32 reserved:u32 rx_threshold:u32 tx_threshold:u32"},
          {MCC_TIMESLOT, "MCC_TIMESLOT", Argument::None, ""},
          {MCC_GET_RESOURCES, "MCC_GET_RESOURCES", Argument::Record, "data:u32 bri:u32 transparent:u32 -:u32"},
      })
{
}

Mcc::~Mcc()
{
    // Removes this Mcc as the switch listener of every channel still bound.
    for (const auto& [index, binding] : bindings_)
        listen(binding.channel.switchChannel, false);
}

void Mcc::reset()
{
    for (const auto& [index, binding] : bindings_)
        listen(binding.channel.switchChannel, false);
    bindings_.clear();
    // Capacity returns to the full Controllers, undoing any setCapacity().
    capacity_ = Controllers;
}

void Mcc::listen(uint32_t switchChannel, bool on)
{
    // Without an attached switch there is nothing to register with, so the call does nothing.
    if (hal_)
        hal_->listen(switchChannel, on ? this : nullptr);
}

Mcc::Binding* Mcc::binding(uint32_t switchChannel)
{
    reap();
    // Switch channels below FirstSwitchChannel belong to no controller channel; 12290 maps to
    // index 2.
    if (switchChannel < FirstSwitchChannel)
        return nullptr;
    auto it = bindings_.find(switchChannel - FirstSwitchChannel);
    return it == bindings_.end() ? nullptr : &it->second;
}

Mcc::Binding* Mcc::binding(const OpenFile& file)
{
    for (auto& [index, binding] : bindings_)
        if (binding.file == &file)
            return &binding;
    return nullptr;
}

std::vector<uint32_t> Mcc::channels()
{
    reap();
    std::vector<uint32_t> out;
    for (const auto& [index, binding] : bindings_)
        out.push_back(binding.channel.switchChannel);
    return out;
}

const Mcc::Channel* Mcc::channel(uint32_t switchChannel)
{
    Binding* b = binding(switchChannel);
    if (!b)
        return nullptr;
    // Draining first makes the returned sent queue and counts include writes not yet picked up.
    drain(*b);
    return &b->channel;
}

std::vector<Mcc::Frame> Mcc::takeSent(uint32_t switchChannel)
{
    Binding* b = binding(switchChannel);
    if (!b)
        return {};
    drain(*b);
    // The frames are copied out and the queue emptied, so each frame is taken once; frames already
    // pushed out by the KeptFrames limit are gone.
    std::vector<Frame> out(b->channel.sent.begin(), b->channel.sent.end());
    b->channel.sent.clear();
    return out;
}

bool Mcc::receive(uint32_t switchChannel, const Frame& frame)
{
    Binding* b = binding(switchChannel);
    return b && deliverTo(*b, frame);
}

bool Mcc::deliverTo(Binding& b, const Frame& frame)
{
    // An empty message would read as end of file.
    if (frame.empty() || !b.file->readable())
        return false;
    // A framed channel refuses a frame longer than packet_size whole, and does not count it.
    const size_t packet = b.channel.params.packet_size;
    if (b.channel.params.type != MCC_TYPE_TRANSPARENT) {
        if (frame.size() > packet || !deliver(*b.file, frame.data(), frame.size()))
            return false;
        ++b.channel.receivedCount;
        return true;
    }
    // A stream reaches its reader in blocks of the packet size.
    for (size_t at = 0; at < frame.size(); at += packet) {
        size_t length = frame.size() - at < packet ? frame.size() - at : packet;
        if (!deliver(*b.file, frame.data() + at, length))
            return false;
        ++b.channel.receivedCount;
    }
    return true;
}

std::vector<uint8_t> Mcc::takeOctets(uint32_t switchChannel)
{
    std::vector<uint8_t> octets;
    for (const Frame& frame : takeSent(switchChannel))
        octets.insert(octets.end(), frame.begin(), frame.end());
    return octets;
}

bool Mcc::endData(uint32_t switchChannel)
{
    Binding* b = binding(switchChannel);
    // Shutting the write side of the device end makes the reader see end of file once it has read
    // what is queued.
    return b && b->file->readable() && ::shutdown(b->file->deviceEnd(), SHUT_WR) == 0;
}

void Mcc::Pump::OnEvent(int, short revents)
{
    auto it = mcc.bindings_.find(index);
    if ((revents & POLLIN) && it != mcc.bindings_.end()) {
        if (it->second.channel.held)
            event.SetEvents(0);  // until released: the writer meets EAGAIN meanwhile
        else
            mcc.drain(it->second);  // what was written before a close too
    }
    // The gateway has closed the channel; the next look at the channels
    // reaps it. Polling a hung-up end would wake every pass.
    if (revents & (POLLHUP | POLLERR | POLLNVAL))
        event.Release();
}

void Mcc::carried(uint32_t output, const std::vector<uint8_t>& octets)
{
    // No reaping here: the frame may come from inside another channel's drain.
    if (output < FirstSwitchChannel)
        return;
    auto it = bindings_.find(output - FirstSwitchChannel);
    if (it != bindings_.end())
        deliverTo(it->second, octets);
}

void Mcc::hold(uint32_t switchChannel, bool held)
{
    if (Binding* b = binding(switchChannel)) {
        b->channel.held = held;
        // Releasing re-arms POLLIN on a transparent channel's pump, which OnEvent cleared while
        // held, then sends what queued meanwhile; when holding, drain() returns at once.
        if (b->pump && !held)
            b->pump->event.SetEvents(POLLIN);
        drain(*b);
    }
}

void Mcc::drain(Binding& b)
{
    if (b.channel.held)
        return;
    Frame frame;
    // Nothing comes empty but the end of a closed open (or a write of
    // nothing, which is dropped).
    while (b.file->receive(frame) && !frame.empty()) {
        b.channel.sent.push_back(frame);
        ++b.channel.sentCount;
        // Only the newest KeptFrames (1024) stay: the 1025th frame pushes out the oldest, while
        // sentCount still counts them all.
        if (b.channel.sent.size() > KeptFrames)
            b.channel.sent.pop_front();
        // carry may lead to carried() on another channel while this drain is running.
        if (hal_)
            hal_->carry(b.channel.switchChannel, frame);
    }
}

void Mcc::closing(OpenFile& file)
{
    for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
        if (it->second.file == &file) {
            listen(it->second.channel.switchChannel, false);
            // The loop returns right after erasing, since the iterator is then invalid; a file has
            // at most one binding.
            bindings_.erase(it);
            return;
        }
    }
}

int Mcc::admitWrite(OpenFile& file, const void*, size_t length)
{
    Binding* b = binding(file);
    // An empty write is refused outright, as is a write on a file without a channel.
    if (!b || length == 0)
        return -EINVAL;
    // A transparent channel takes up to MaxBlock (65536) octets whatever the packet size; others
    // at most packet_size, e.g. 300 octets on a 256-octet channel give EMSGSIZE.
    if (b->channel.params.type == MCC_TYPE_TRANSPARENT ? length > MaxBlock : length > b->channel.params.packet_size)
        return -EMSGSIZE;
    return 0;
}

void Mcc::written(OpenFile& file)
{
    if (Binding* b = binding(file))
        drain(*b);
}

int Mcc::serve(OpenFile& file, const RequestInfo& request, void* record, unsigned long)
{
    switch (request.number) {
    case MCC_ALLOCATE: {
        const auto* params = static_cast<const mcc_alloc_params*>(record);
        // One channel per open file: a second MCC_ALLOCATE on it gets EBUSY.
        if (binding(file))
            return -EBUSY;
        if (params->type > MCC_TYPE_SS7 || params->packet_size == 0 || params->packet_size > MaxPacketSize
            || params->reserved != 0)
            return -EINVAL;
        reap();
        if (bindings_.size() >= capacity_)
            return -ENOSPC;
        // Lowest free index: with 0, 1 and 3 bound, the new channel takes index 2 and switch
        // channel 12290.
        unsigned index = 0;
        while (bindings_.count(index))
            ++index;
        Binding& b = bindings_[index];
        b.file = &file;
        b.channel.switchChannel = FirstSwitchChannel + index;
        b.channel.params = *params;
        listen(b.channel.switchChannel, true);
        // Only a writable transparent open gets a pump, which watches a duplicate of the device
        // end so the gateway's plain writes are drained from the event loop.
        if (params->type == MCC_TYPE_TRANSPARENT && file.writable()) {
            b.pump = std::make_unique<Pump>(*this, index);
            b.pump->event.Bind("Mcc::Pump", &Pump::OnEvent, b.pump.get());
            b.pump->event.Schedule(Fd(::fcntl(file.deviceEnd(), F_DUPFD_CLOEXEC, 0)), POLLIN);
        }
        return 0;
    }
    case MCC_TIMESLOT: {
        Binding* b = binding(file);
        if (!b)
            return -EINVAL;
        // The request returns the switch channel itself, e.g. 12288 for index 0.
        return static_cast<int>(b->channel.switchChannel);
    }
    case MCC_GET_RESOURCES: {
        // Every kind comes from the same pool of controller channels.
        reap();
        // E.g. a capacity of 128 with 5 bound reports 123 in each of the first three words; the
        // fourth is set to zero.
        uint32_t free = bindings_.size() < capacity_ ? uint32_t(capacity_ - bindings_.size()) : 0;
        auto* words = static_cast<uint32_t*>(record);
        words[0] = words[1] = words[2] = free;
        words[3] = 0;
        return 0;
    }
    }
    // Request numbers not handled above give ENOTTY.
    return -ENOTTY;
}

} // namespace Board::Sim
