#include "lineif/channel.h"

#include "lineif/convert_support.h"

#include <algorithm>
#include <cstring>

namespace lineif {

using detail::get16;
using detail::get32;
using detail::put16;
using detail::put32;

namespace {

void open_bytes(s_proto_bytes& b)
{
    b.data.assign(PROTO_BUFFER_SIZE, 0);
    b.size = PROTO_BUFFER_SIZE;
    b.count = 0;
    b.flag = 0;
}

void open_queue(s_proto_queue& q)
{
    q.records.assign(PROTO_QUEUE_SIZE, s_data_cmd{});
    q.size = PROTO_QUEUE_SIZE;
    q.count = 0;
    q.head = 0;
}

void free_bytes(s_proto_bytes& b)
{
    std::vector<unsigned char>().swap(b.data);
}

void free_queue(s_proto_queue& q)
{
    std::vector<s_data_cmd>().swap(q.records);
}

bool is_open(const s_proto_bytes& b)
{
    return !b.data.empty();
}

bool is_open(const s_proto_queue& q)
{
    return !q.records.empty();
}

// Takes the first n bytes off the front.
void consume(s_proto_bytes& b, int n)
{
    n = std::min(n, b.count);
    std::memmove(b.data.data(), b.data.data() + n, b.count - n);
    b.count -= n;
}

// The queues are rings, so that taking or dropping the oldest record moves
// no other record: a burst of failed attempts on a full queue costs one
// record copy each, not the whole queue.
s_data_cmd& record_at(s_proto_queue& q, int i)
{
    return q.records[(q.head + i) % q.size];
}

// Moves up to `maximum` records off the head of a queue into an array, in
// at most two runs of whole records.
int take_records(s_proto_queue& q, s_data_cmd* records, int maximum)
{
    const int n = std::min(maximum, q.count);
    const int first = std::min(n, q.size - q.head);
    std::memcpy(static_cast<void*>(records), &q.records[q.head], sizeof(s_data_cmd) * first);
    std::memcpy(static_cast<void*>(records + first), q.records.data(),
                sizeof(s_data_cmd) * (n - first));
    q.head = (q.head + n) % q.size;
    q.count -= n;
    return n;
}

bool push_record(s_proto_queue& q, const s_data_cmd& record)
{
    if (q.count >= q.size)
        return false;
    record_at(q, q.count++) = record;
    return true;
}

void drop_oldest(s_proto_queue& q)
{
    if (q.count == 0)
        return;
    q.head = (q.head + 1) % q.size;
    --q.count;
}

// The address mask that a received frame must include to be for this side.
unsigned receive_mask(int mode)
{
    switch (mode) {
    case PROTO_MODE_ANALOG: return PROTO_ADDR_ALI;
    case PROTO_MODE_DIGITAL: return PROTO_ADDR_DLI;
    default: return PROTO_ADDR_LGW | PROTO_ADDR_RGW;
    }
}

bool starts_with_sync(const s_proto_bytes& b)
{
    return b.count >= sizeStart && std::memcmp(b.data.data(), msgStart, sizeStart) == 0;
}

// Hunting: drops the bytes before the first sync word, or keeps only the
// last three bytes (a sync word may begin there) when there is none.
bool hunt(s_proto_bytes& b)
{
    const unsigned char* begin = b.data.data();
    const unsigned char* end = begin + b.count;
    const unsigned char* at = std::search(begin, end, msgStart, msgStart + sizeStart);
    if (at != end) {
        consume(b, int(at - begin));
        return true;
    }
    consume(b, std::max(0, b.count - (sizeStart - 1)));
    return false;
}

// One parse attempt on a buffer that starts at a sync word. Leaves the
// attempt's own status in `own`; returns it, or CONVERT_QUEUE_FULL when the
// attempt's record found no room.
int parse_attempt(s_proto_ctrl* ch, int& own)
{
    s_proto_bytes& in = ch->received;
    s_data_cmd record{};
    record.cmdStatus = CONVERT_ERROR;
    const unsigned char* frame = in.data.data();

    if (!starts_with_sync(in)) {
        record.cmdStatus = CONVERT_BAD_START;
    } else if (in.count < PROTO_HEADER_SIZE) {
        record.cmdStatus = CONVERT_NOT_ENOUGHT_RAW_DATA;
    } else if (get16(frame + 4) > PROTO_MAX_WORDS) {
        record.cmdStatus = CONVERT_BAD_LENGHT;
    } else {
        const int words = get16(frame + 4);
        const int frame_size = PROTO_FRAME_OVERHEAD + 2 * words;
        if (in.count < frame_size) {
            record.cmdStatus = CONVERT_NOT_ENOUGHT_RAW_DATA;
        } else if (get16(frame + PROTO_HEADER_SIZE + 2 * words) !=
                   calc_crc16(frame, PROTO_HEADER_SIZE + 2 * words)) {
            ++ch->crc_failures;
            record.cmdStatus = CONVERT_BAD_CRC;
        } else {
            s_protov2_header header;
            header.length = static_cast<std::uint16_t>(words);
            header.seqNum = get32(frame + 6);
            header.msgID = get16(frame + 10);
            header.flags = get16(frame + 12);
            header.src = frame[14];
            header.dst = frame[15];
            record.msgID = header.msgID;
            record.cmdStatus = convert_event_recv(ch, &header, in.data.data() + PROTO_HEADER_SIZE,
                                                  &record);
            consume(in, frame_size);
        }
    }
    own = record.cmdStatus;
    if (!push_record(ch->received_records, record))
        return CONVERT_QUEUE_FULL;
    return own;
}

bool frame_left_in_buffer(int status)
{
    return status == CONVERT_BAD_START || status == CONVERT_BAD_LENGHT ||
           status == CONVERT_BAD_CRC;
}

// A frame always fits in the byte buffer, so an attempt waits for the rest of
// its frame only while the buffer has room for it, never with input pending.
static_assert(PROTO_BUFFER_SIZE >= PROTO_MAX_FRAME, "a whole frame must fit the received bytes");

// Appends the pending input as room allows and parses while the received-
// record queue has room. Every pass consumes bytes or ends the loop: an
// attempt removes its frame, drops a byte, or waits, and input that did not
// fit is appended as parsing makes room, so none of it is lost.
void parse_received(s_proto_ctrl* ch, const unsigned char* pending, int pending_count)
{
    s_proto_bytes& in = ch->received;
    s_proto_queue& queue = ch->received_records;
    auto append = [&] {
        const int n = std::min(pending_count, in.size - in.count);
        if (n < 1)
            return;
        std::memcpy(in.data.data() + in.count, pending, n);
        in.count += n;
        pending += n;
        pending_count -= n;
    };

    ch->paused = 0;
    for (;;) {
        append();
        if (!in.flag) {
            if (!hunt(in)) {
                if (pending_count == 0)
                    break;
                continue;
            }
            in.flag = 1;
        }
        // Nothing is parsed until the whole header is buffered.
        if (in.count < PROTO_HEADER_SIZE) {
            if (pending_count == 0)
                break;
            continue;
        }
        if (queue.count >= queue.size) {
            // However many records one piece of input would make, the owner
            // gets them all: the bytes wait here until it reads.
            if (pending_count == 0) {
                ch->paused = 1;
                break;
            }
            // Input beyond the byte buffer while the owner does not read:
            // the oldest record makes room, so that the line never wedges.
            drop_oldest(queue);
        }
        int own = CONVERT_ERROR;
        if (parse_attempt(ch, own) == CONVERT_NOT_ENOUGHT_RAW_DATA)
            break; // still synchronised: the rest of the frame is awaited
        in.flag = 0;
        if (frame_left_in_buffer(own))
            consume(in, 1);
    }
}

// Grows the scratch to at least `needed` bytes, 16384 at a time.
void reserve_scratch(s_proto_ctrl* ch, int needed)
{
    int size = 0;
    get_safe_packets(ch, &size);
    while (size < needed)
        resize_safe_packets(ch, &size);
}

void clear_payload_room(s_proto_scratch& scratch)
{
    const std::size_t room = std::min<std::size_t>(scratch.data.size(), 2 * PROTO_MAX_WORDS);
    std::memset(scratch.data.data(), 0, room);
}

} // namespace

// ---- lifecycle ----

int proto_chan_open(s_proto_ctrl* ch, int level)
{
    if (ch == nullptr)
        return 0;
    ch->mode = PROTO_MODE_GATEWAY;
    std::fill(std::begin(ch->reserved), std::end(ch->reserved), 0xFFFF);
    open_bytes(ch->received);
    ch->paused = 0;
    ch->crc_failures = 0;
    ch->sequence_check_off = level > 0;
    ch->second_level = level > 1;
    open_bytes(ch->encoded);
    open_queue(ch->received_records);
    open_queue(ch->send_records);
    open_queue(ch->written_records);
    ch->scratch.initialised = 0;
    init_safe_packets(ch);
    int size = 0;
    get_safe_packets(ch, &size);
    proto_dispatch_init(&ch->dispatch);
    return 0;
}

int proto_chan_close(s_proto_ctrl* ch)
{
    if (ch == nullptr)
        return 0;
    free_bytes(ch->received);
    ch->paused = 0;
    free_bytes(ch->encoded);
    free_queue(ch->received_records);
    free_queue(ch->send_records);
    free_queue(ch->written_records);
    close_safe_packets(ch);
    return 0;
}

// ---- receiving ----

int proto_chan_write_input(s_proto_ctrl* ch, const unsigned char* bytes, int count)
{
    if (ch == nullptr || bytes == nullptr || count < 1 || !is_open(ch->received) ||
        !is_open(ch->received_records))
        return 0;
    parse_received(ch, bytes, count);
    return 0;
}

int proto_chan_input2output(s_proto_ctrl* ch)
{
    if (ch == nullptr || !is_open(ch->received) || !is_open(ch->received_records))
        return CONVERT_ERROR;
    int own = CONVERT_ERROR;
    return parse_attempt(ch, own);
}

int convert_event_recv(s_proto_ctrl* ch, const s_protov2_header* header, unsigned char* payload,
                       s_data_cmd* record)
{
    if (ch == nullptr || header == nullptr || payload == nullptr || record == nullptr)
        return CONVERT_ERROR;
    s_proto_transiver_event* entry =
        proto_find_event(&ch->dispatch, ch->mode, get_protocol_version(header->flags), PROTO_RECV,
                         header->msgID);
    if (entry == nullptr)
        return CONVERT_BAD_ID;
    if (!ch->sequence_check_off && entry->seqNum != header->seqNum) {
        entry->seqNum = header->seqNum + 1;
        return CONVERT_BAD_SEQNUM;
    }
    ch->crc_failures = 0;
    unsigned short flags = header->flags;
    unsigned char src = header->src;
    unsigned char dst = header->dst;
    int status = entry->converter(entry, &flags, &src, &dst, payload, 2 * header->length, record);
    if ((record->dstAddr & receive_mask(ch->mode)) == 0)
        return CONVERT_BAD_ADDR;
    record->msgSeqNum = header->seqNum;
    record->length = header->length;
    entry->seqNum = header->seqNum + 1;
    return status;
}

int proto_chan_read_output(s_proto_ctrl* ch, s_data_cmd* records, int maximum)
{
    if (ch == nullptr || records == nullptr || maximum < 1 || !is_open(ch->received_records))
        return maximum;
    const int taken = take_records(ch->received_records, records, maximum);
    // Only a channel that a full queue stopped parses on here. One that waits
    // for the rest of a frame has its waiting record queued already: another
    // attempt now would leave another, and an owner reading until nothing
    // comes would never finish.
    if (ch->paused && is_open(ch->received))
        parse_received(ch, nullptr, 0);
    return taken;
}

// ---- sending ----

int proto_chan_write_output(s_proto_ctrl* ch, const s_data_cmd* records, int count)
{
    if (ch == nullptr || records == nullptr || count < 1 || !is_open(ch->send_records) ||
        !is_open(ch->written_records))
        return count;
    s_proto_queue& q = ch->send_records;
    const int n = std::min(count, q.size - q.count);
    const int tail = (q.head + q.count) % q.size;
    const int first = std::min(n, q.size - tail);
    std::memcpy(static_cast<void*>(&q.records[tail]), records, sizeof(s_data_cmd) * first);
    std::memcpy(static_cast<void*>(q.records.data()), records + first,
                sizeof(s_data_cmd) * (n - first));
    q.count += n;
    ch->written_records.count = 0;
    return n;
}

int proto_chan_read_input(s_proto_ctrl* ch, unsigned char* bytes, int room)
{
    if (ch == nullptr || bytes == nullptr || room < 1 || !is_open(ch->encoded) ||
        !is_open(ch->send_records) || !is_open(ch->written_records))
        return room;
    for (int i = 0; i < PROTO_MAX_FRAMING_STEPS; ++i)
        if (proto_chan_output2input(ch) != CONVERT_OK)
            break;
    s_proto_bytes& out = ch->encoded;
    const int n = std::min(room, out.count);
    std::memcpy(bytes, out.data.data(), n);
    consume(out, n);
    return n;
}

int proto_chan_read_written_output(s_proto_ctrl* ch, s_data_cmd* records, int maximum)
{
    if (ch == nullptr || records == nullptr || maximum < 1 || !is_open(ch->written_records))
        return maximum;
    return take_records(ch->written_records, records, maximum);
}

int proto_chan_output2input(s_proto_ctrl* ch)
{
    if (ch == nullptr || !is_open(ch->send_records) || ch->send_records.count == 0)
        return CONVERT_ERROR;
    // The head record is framed where it lies and then taken off the queue.
    s_data_cmd& record = record_at(ch->send_records, 0);
    s_proto_transiver_event* entry = find_event_trans(ch, record.msgID, record.stateProtocol);
    const int result = convert_event_trans(ch, entry, &record);
    const int status = result >= 0 ? CONVERT_OK : result;
    record.cmdStatus = status;
    push_record(ch->written_records, record);
    drop_oldest(ch->send_records);
    return status;
}

s_proto_transiver_event* find_event_trans(s_proto_ctrl* ch, std::uint16_t msgID, int version)
{
    if (ch == nullptr)
        return nullptr;
    return proto_find_event(&ch->dispatch, ch->mode, version, PROTO_TRANS, msgID);
}

int convert_event_trans(s_proto_ctrl* ch, s_proto_transiver_event* entry, s_data_cmd* record)
{
    if (ch == nullptr || record == nullptr || !is_open(ch->encoded))
        return CONVERT_ERROR;
    reserve_scratch(ch, PROTO_FRAME_OVERHEAD);
    s_proto_scratch& scratch = ch->scratch;
    unsigned short flags = 0;
    unsigned char src = 0, dst = 0;

    int result = CONVERT_BAD_ID;
    if (entry != nullptr) {
        // A pad byte that a converter does not write keeps what the buffer
        // held: cleared here, it never carries bytes of an earlier frame.
        // Only the bytes that can reach a frame need clearing.
        clear_payload_room(scratch);
        result = entry->converter(entry, &flags, &src, &dst, scratch.data.data(),
                                  scratch.size & ~1, record);
        if (result == CONVERT_NOT_ENOUGHT_MEMORY) {
            int size = 0;
            resize_safe_packets(ch, &size);
            clear_payload_room(scratch);
            result = entry->converter(entry, &flags, &src, &dst, scratch.data.data(), size & ~1,
                                      record);
        }
        // The length field counts words up to 768.
        if (result > 2 * PROTO_MAX_WORDS || (result > 0 && (result & 1)))
            result = CONVERT_BAD_LENGHT;
    }

    std::uint32_t sequence = 0;
    if (result >= 0) {
        s_proto_bytes& out = ch->encoded;
        const int frame_size = result + PROTO_FRAME_OVERHEAD;
        if (out.size - out.count < frame_size) {
            result = CONVERT_QUEUE_FULL;
        } else {
            reserve_scratch(ch, frame_size);
            unsigned char* frame = scratch.data.data();
            std::memmove(frame + PROTO_HEADER_SIZE, frame, result);
            sequence = entry->seqNum++;
            std::memcpy(frame, msgStart, sizeStart);
            put16(frame + 4, unsigned(result / 2));
            put32(frame + 6, sequence);
            put16(frame + 10, record->msgID);
            put16(frame + 12, flags);
            frame[14] = src;
            frame[15] = dst;
            put16(frame + PROTO_HEADER_SIZE + result,
                  unsigned(calc_crc16(frame, PROTO_HEADER_SIZE + result)));
            std::memcpy(out.data.data() + out.count, frame, frame_size);
            out.count += frame_size;
        }
    }
    record->msgSeqNum = sequence;
    record->length = result > 0 ? std::uint32_t(result / 2) : 0;
    return result;
}

// ---- scratch ----

void init_safe_packets(s_proto_ctrl* ch)
{
    if (ch == nullptr || ch->scratch.initialised)
        return;
    ch->scratch.initialised = 1;
    ch->scratch.size = 0;
    std::vector<unsigned char>().swap(ch->scratch.data);
}

unsigned char* get_safe_packets(s_proto_ctrl* ch, int* size)
{
    if (ch == nullptr)
        return nullptr;
    s_proto_scratch& s = ch->scratch;
    if (s.size <= 0) {
        s.data.assign(PROTO_SCRATCH_STEP, 0);
        s.size = PROTO_SCRATCH_STEP;
    }
    if (size != nullptr)
        *size = s.size;
    return s.data.data();
}

unsigned char* resize_safe_packets(s_proto_ctrl* ch, int* size)
{
    if (ch == nullptr)
        return nullptr;
    s_proto_scratch& s = ch->scratch;
    s.size = s.size <= 0 ? PROTO_SCRATCH_STEP : s.size + PROTO_SCRATCH_STEP;
    s.data.resize(s.size, 0);
    if (size != nullptr)
        *size = s.size;
    return s.data.data();
}

void close_safe_packets(s_proto_ctrl* ch)
{
    if (ch == nullptr)
        return;
    std::vector<unsigned char>().swap(ch->scratch.data);
    ch->scratch.size = 0;
}

} // namespace lineif
