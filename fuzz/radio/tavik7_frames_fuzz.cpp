// Octets from the line into the Tavik7 receive path, cut into pieces as the
// first octet says: into a channel of either end, and into the driver. Every
// record decoded whole is sent again by its own side and must come back
// unchanged; the driver must stay in its states.

#include "radio/tavik7_driver.h"

#include "framework/clock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Channel {
    explicit Channel(int mode)
    {
        std::memset(&ctrl, 0, sizeof ctrl);
        proto_tvk_chan_open(&ctrl, 1, mode);
    }
    ~Channel() { proto_tvk_chan_close(&ctrl); }
    s_proto_tvk_ctrl ctrl;
};

// A good record of the `receiver` end, sent by the other end and received
// again, is the same record.
void round_trip(const s_tvk_cmd& cmd, int receiver)
{
    int sender = receiver == PROTO_MODE_TVK_CONTROLER ? PROTO_MODE_TVK_RADIO_STATION : PROTO_MODE_TVK_CONTROLER;
    Channel out(sender);
    proto_tvk_chan_write_output(&out.ctrl, &cmd, 1);
    uint8_t frame[PROTO_TVK_BUFFER_SIZE];
    int n = proto_tvk_chan_read_input(&out.ctrl, frame, sizeof frame);
    s_tvk_cmd written;
    if (proto_tvk_chan_read_written_output(&out.ctrl, &written, 1) != 1)
        abort();
    // Register blocks the decoder takes as they come (odd or long octet
    // counts) are not sent again.
    if (written.msgStatus == PROTO_TVK_CONVERT_BAD_PARAM)
        return;
    if (written.msgStatus != 0 || n != written.msgLength + 4)
        abort();
    Channel in(receiver);
    proto_tvk_chan_write_input(&in.ctrl, frame, n);
    s_tvk_cmd back;
    if (proto_tvk_chan_read_output(&in.ctrl, &back, 1) != 1 || back.msgStatus != 0)
        abort();
    if (cmp_tvk_cmd(&cmd, &back, sender) != 0)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Bit 0: the end that receives; bits 1-7: the piece size (0: octet by octet).
    const int mode = data[0] & 1;
    const size_t cut = data[0] >> 1;
    ++data;
    --size;

    Channel channel(mode);
    auto* driver = new s_tavik7_radio_control;
    std::memset(static_cast<void*>(driver), 0, sizeof *driver);
    driver->radio_addr = 1;
    tavik7_radio_control_open(driver);
    Mux::timeval now(1000, 0);

    for (size_t at = 0; at < size;) {
        size_t step = cut == 0 ? 1 : std::min(cut, size - at);
        proto_tvk_chan_write_input(&channel.ctrl, data + at, int(step));
        s_tvk_cmd records[PROTO_TVK_QUEUE_SIZE];
        int n = proto_tvk_chan_read_output(&channel.ctrl, records, PROTO_TVK_QUEUE_SIZE);
        for (int i = 0; i < n; ++i)
            if (records[i].msgStatus == PROTO_TVK_CONVERT_OK)
                round_trip(records[i], mode);

        tavik7_radio_control_process(driver, now);
        uint8_t request[16];
        tavik7_radio_control_read(driver, request, sizeof request);
        tavik7_radio_control_write(driver, data + at, int(step));
        now.tv_sec += 1;
        if (driver->state < 0 || driver->state > 1 || driver->substate < 0 || driver->substate > 3
            || driver->task < 0 || driver->task > 4)
            abort();
        at += step;
    }
    char text[TAVIK7_TEXT_SIZE];
    tavik7_radio_control_show(driver, text, sizeof text);
    tavik7_radio_control_close(driver);
    delete driver;
    return 0;
}
