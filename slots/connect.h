#ifndef KELVORD_SLOTS_CONNECT_H
#define KELVORD_SLOTS_CONNECT_H

class Slot;

// The only way slots are linked. Each keeps two things in step: the logical
// graph (a receiver's source and the source's receivers) and the hardware
// path of the link, with the stream and release hooks of the slots around it.
//
// The hardware path is the business of the slot with the higher connection
// priority, so that a slot kind whose path is not a plain switch connection
// (priority 1: it runs an HDLC channel of its own) does the work itself.
// Ties are broken differently in the two directions, and both are relied on:
//
//   llConnect      source priority <= receiver priority: receiver.IHwConnectReceiver(source)
//                  else                                   source.IHwConnectTransmitter(receiver)
//   llDisconnect   receiver priority <= source priority: source.IHwDisconnectTransmitter(receiver)
//                  else                                   receiver.IHwDisconnectReceiver(source)
//
// The default hooks are MuxConnect and MuxDisconnect: one TDM switch
// connection from the source's transmit channel into the receiver's receive
// channel, freed to the idle octet.

// Makes `source` the source of `receiver`, moving the receiver from an old
// source if it has one. True on success or when the link stands already.
// A first receiver announces the source's output stream and a receiver
// without a source its input stream; a slot that has no such stream is
// refused with a line on the error stream.
bool Connect(Slot& source, Slot& receiver);
// Cuts `receiver` from its source; the logical link goes even when the
// hardware teardown fails. True when it had none or the path was freed.
bool Disconnect(Slot& receiver);

bool llConnect(Slot& source, Slot& receiver);
// False when the receiver has no source.
bool llDisconnect(Slot& receiver);

bool MuxConnect(Slot& source, Slot& receiver);
bool MuxDisconnect(Slot& receiver);

#endif
