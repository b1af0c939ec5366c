/*
 * Connect builds the hardware path before it changes the logical graph, so a failed switch leaves
 * the receiver's logical source as it was. On that failure it undoes only the stream announcements
 * it made itself. Disconnect tears down the hardware first, because llDisconnect finds the path
 * through the receiver's recorded source. The ll functions pick which slot does the hardware work
 * by priority, and the Mux functions are the plain switch variant of that work.
 */
#include "slots/connect.h"

#include "board/hwmux.h"
#include "slots/slot.h"

#include <iostream>

bool Connect(Slot& source, Slot& receiver)
{
    // An existing link returns at once, so no stream hook runs twice for it.
    if (receiver.GetSource() == &source)
        return true;

    // Only a source's first receiver announces its output stream; a source that already has
    // receivers has it open.
    if (source.GetReceivers().empty()) {
        if (!source.IOnOutputStream()) {
            std::cerr << "slot " << source << " don't have output stream to " << receiver << std::endl;
            return false;
        }
        source.OnChangeOutputStream(true);
    }

    // The old source is kept so that, after the new path stands, it can be unlinked and release
    // its output if this was its last receiver.
    Slot* oldSource = receiver.GetSource();
    if (!oldSource) {
        if (!receiver.IOnInputStream()) {
            std::cerr << "slot " << receiver << " don't have input stream from " << source << std::endl;
            return false;
        }
        receiver.OnChangeInputStream(true);
    } else {
        // The old path goes first: the receiver's switch output is taken over.
        llDisconnect(receiver);
    }

    // A failed switch releases only what this call announced: the receiver's input if it had no
    // source, and the source's output if it still has no receivers.
    if (!llConnect(source, receiver)) {
        if (!receiver.GetSource())
            receiver.IOnInputRelease();
        if (source.GetReceivers().empty())
            source.IOnOutputRelease();
        return false;
    }

    // The logical move happens only after the hardware succeeded.
    if (oldSource) {
        receiver.LogicalDisconnect();
        if (oldSource->GetReceivers().empty())
            oldSource->IOnOutputRelease();
    }
    receiver.LogicalConnect(source);
    return true;
}

bool Disconnect(Slot& receiver)
{
    Slot* source = receiver.GetSource();
    if (!source)
        return true;
    // This must run before LogicalDisconnect, which clears the source it reads.
    bool freed = llDisconnect(receiver);
    receiver.LogicalDisconnect();
    receiver.IOnInputRelease();
    if (source->GetReceivers().empty())
        source->IOnOutputRelease();
    return freed;
}

bool llConnect(Slot& source, Slot& receiver)
{
    int sourcePriority = source.GetConnectionPriority();
    int receiverPriority = receiver.GetConnectionPriority();
    // With equal priorities, for example 1 and 1, the receiver builds the path.
    if (sourcePriority <= receiverPriority)
        return receiver.IHwConnectReceiver(source);
    return source.IHwConnectTransmitter(receiver);
}

bool llDisconnect(Slot& receiver)
{
    Slot* source = receiver.GetSource();
    if (!source)
        return false;
    int receiverPriority = receiver.GetConnectionPriority();
    int sourcePriority = source->GetConnectionPriority();
    // Here equal priorities give the work to the source, the other way round from llConnect.
    if (receiverPriority <= sourcePriority)
        return source->IHwDisconnectTransmitter(receiver);
    return receiver.IHwDisconnectReceiver(*source);
}

bool MuxConnect(Slot& source, Slot& receiver)
{
    int input = source.IGetTransmitChannel();
    int output = receiver.IGetReceiveChannel();
    if (!HwMux::instance().Connect(input, output))
        return false;
    std::clog << "mux: slot " << source << " [" << input << "] -> " << receiver << " [" << output << "]" << std::endl;
    return true;
}

bool MuxDisconnect(Slot& receiver)
{
    int output = receiver.IGetReceiveChannel();
    if (!HwMux::instance().Disconnect(output))
        return false;
    std::clog << "mux: disconnect slot " << receiver << " [" << output << "]" << std::endl;
    return true;
}
