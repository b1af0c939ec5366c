#ifndef KELVORD_LINEIF_CHANNEL_H
#define KELVORD_LINEIF_CHANNEL_H

// One end of the line-interface protocol on one serial line. The channel does
// no input or output and never blocks; its owner moves bytes and records:
//
//   line bytes --proto_chan_write_input--> received bytes --parse--> received records
//                                                 --proto_chan_read_output--> owner
//   owner --proto_chan_write_output--> send records --frame--> encoded bytes
//                                                 --proto_chan_read_input--> line
//   framed records (with their framing status) --proto_chan_read_written_output--> owner
//
// Every parse attempt leaves one record in the received-record queue carrying
// the attempt's status (CONVERT_OK with the decoded message, or the failure);
// the owner uses only records with CONVERT_OK. Three queues of 64 records,
// two byte buffers of 16384 bytes and the scratch in which frames are built
// are allocated at open and released at close.
//
// Receiving. The receiver hunts for the sync word 2D AB E5 E4 (keeping the
// last 3 bytes when none is found) and, once the buffer starts with one and
// holds a whole header (16 bytes), makes parse attempts:
//
//   attempt's status               frame removed  then
//   NOT_ENOUGHT_RAW_DATA           no             stay synchronised, wait for bytes
//   OK                             yes            hunt (the next sync word is at the start)
//   BAD_START, BAD_LENGHT, BAD_CRC no             drop the first byte, hunt
//   any decoding failure           yes            hunt from the byte after the frame
//   (BAD_ID, BAD_SEQNUM, BAD_ADDR, the converters' statuses)
//
// Attempts are made only while the received-record queue has room, since a
// single piece of input may complete far more attempts than it holds (a
// false start waits for up to 1554 bytes, and then it and every frame behind
// it complete together). Before each attempt:
//
//   received-record queue  input not yet buffered  then
//   has room               -                       make the attempt
//   full                   none                    pause: the bytes wait in the buffer
//   full                   more than it holds      drop the oldest queued record, make
//                                                  the attempt
//
// proto_chan_read_output parses on after taking records, but only on a
// channel that paused: one waiting for the rest of a frame has its waiting
// record queued already and makes no new attempt. So an owner that calls
// proto_chan_write_input and then proto_chan_read_output until it gives 0
// gets every record, in order; records are lost, the oldest first, only for
// an owner that leaves more input unread than the byte buffer holds, so that
// such an owner never wedges the line. proto_chan_input2output, a single
// attempt, gives QUEUE_FULL when its record finds no room.
//
// A frame is decoded by the recv table of the channel's mode and the frame's
// own version field: no entry is BAD_ID; with the sequence check on, a number
// other than the expected one is BAD_SEQNUM (and the expectation moves past
// it); a destination mask that does not include this side (8 analog board, 4
// digital board, 3 either gateway) is BAD_ADDR.
//
// Sending. proto_chan_read_input frames up to 65 queued records, each by the
// trans table of the channel's mode and the record's stateProtocol, and hands
// out the encoded bytes; each framed record goes to the written-record queue
// with its status, sequence number and length. A frame takes the next number
// of its dispatch entry only when it is built in full. The sequence counters
// live in the channel's own copy of the dispatch tables.

#include "lineif/dispatch.h"
#include "lineif/proto.h"
#include "lineif/record.h"

#include <cstdint>
#include <vector>

namespace lineif {

constexpr int PROTO_BUFFER_SIZE = 16384;
constexpr int PROTO_QUEUE_SIZE = 64;
constexpr int PROTO_SCRATCH_STEP = 16384;
constexpr int PROTO_MAX_FRAMING_STEPS = 65;

struct s_proto_bytes {
    std::vector<unsigned char> data; // capacity bytes while open, empty when closed
    int size = 0;                    // capacity
    int count = 0;                   // bytes held
    unsigned char flag = 0;          // received bytes: synchronised on a frame
};

// A ring of records, oldest at `head`.
struct s_proto_queue {
    std::vector<s_data_cmd> records; // size records while open, empty when closed
    int size = 0;
    int count = 0;
    int head = 0;
};

struct s_proto_scratch {
    int initialised = 0;
    int size = 0;
    std::vector<unsigned char> data;
};

struct s_proto_ctrl {
    int mode = PROTO_MODE_GATEWAY;
    std::uint16_t reserved[4] = {};
    s_proto_bytes encoded;         // finished frames not yet taken by the owner
    int crc_failures = 0;          // frames failing the checksum since the last decoded one
    int sequence_check_off = 0;    // opened with a level above 0
    int second_level = 0;          // opened with a level above 1
    s_proto_bytes received;        // line bytes not yet parsed
    int paused = 0;                // parsing stopped on a full received-record queue
    s_proto_queue received_records;
    s_proto_queue send_records;
    s_proto_queue written_records;
    s_proto_scratch scratch;
    s_proto_dispatch dispatch{};   // the dispatch tables with this channel's counters
};

// Opens the channel in PROTO_MODE_GATEWAY; a level above 0 turns the sequence
// check off. A null channel is left alone. 0.
int proto_chan_open(s_proto_ctrl* channel, int level);
// Releases the buffers, queues and scratch; the channel may be opened again. 0.
int proto_chan_close(s_proto_ctrl* channel);

// Appends bytes read from the line and parses the complete frames while the
// received-record queue has room. 0.
int proto_chan_write_input(s_proto_ctrl* channel, const unsigned char* bytes, int count);
// Moves up to `maximum` received records into the array and, when a full
// queue had paused parsing, parses on into the room made; the number moved.
int proto_chan_read_output(s_proto_ctrl* channel, s_data_cmd* records, int maximum);
// Queues as many records to send as fit and empties the written-record queue;
// the number taken.
int proto_chan_write_output(s_proto_ctrl* channel, const s_data_cmd* records, int count);
// Frames the queued records, then moves up to `room` encoded bytes into the
// buffer; the number moved.
int proto_chan_read_input(s_proto_ctrl* channel, unsigned char* bytes, int room);
// Moves up to `maximum` framed records into the array; the number moved.
int proto_chan_read_written_output(s_proto_ctrl* channel, s_data_cmd* records, int maximum);

// Steps of the above, exposed for tests.
int proto_chan_input2output(s_proto_ctrl* channel);
int convert_event_recv(s_proto_ctrl* channel, const s_protov2_header* header,
                       unsigned char* payload, s_data_cmd* record);
int proto_chan_output2input(s_proto_ctrl* channel);
s_proto_transiver_event* find_event_trans(s_proto_ctrl* channel, std::uint16_t msgID,
                                          int version);
int convert_event_trans(s_proto_ctrl* channel, s_proto_transiver_event* entry,
                        s_data_cmd* record);

// The scratch in which frames are built.
void init_safe_packets(s_proto_ctrl* channel);
unsigned char* get_safe_packets(s_proto_ctrl* channel, int* size);
unsigned char* resize_safe_packets(s_proto_ctrl* channel, int* size);
void close_safe_packets(s_proto_ctrl* channel);

} // namespace lineif

#endif
