/*
 * Drives the simulated tone engine through its /dev/dtmf device: tests send requests with request
 * and requestValue, and act on the engine's own side directly through board.toneEngine(), with
 * detect and inject. Events come back as dtmf_event records from readRecord on the non-blocking
 * descriptor, and the engine's per-timeslot state is checked through timeslot(n). A detection is
 * queued only while a detector runs on its timeslot. It carries the detection id given at the last
 * enable of that timeslot.
 */
#include "board/tonec_driver.h"
#include "tests/board/sim/sim_support.h"

namespace {

using namespace simtest;

class ToneEngineDevice : public SimulatedBoardTest {
protected:
    // Packs the timeslot and id into dtmf_enable_params and returns the request's result: 0 on
    // success or a negative errno, as the tests compare with -EINVAL.
    int enable(uint32_t timeslot, uint32_t id)
    {
        dtmf_enable_params params{timeslot, id};
        return request(dtmf, DTMF_ENABLE_DETECTOR, &params);
    }

    // O_NONBLOCK makes an empty queue show as -EAGAIN from readOnce instead of blocking the test.
    Fd dtmf = open("/dev/dtmf", O_RDONLY | O_NONBLOCK);
};

TEST_F(ToneEngineDevice, ReportsDetectedEventsWithTheDetectionIdWhileTheDetectorRuns)
{
    // Before any enable, detect returns false and queues nothing.
    EXPECT_FALSE(board.toneEngine().detect(5, 1, 1000)) << "detector off";
    ASSERT_EQ(enable(5, 7), 0);
    EXPECT_TRUE(board.toneEngine().detect(5, 1, 1000));
    EXPECT_TRUE(board.toneEngine().detect(5, 0x0A00, 1010));

    EXPECT_EQ(ready(dtmf, POLLIN), POLLIN);
    dtmf_event first = readRecord<dtmf_event>(dtmf);
    EXPECT_EQ(first.code, 1u);
    EXPECT_EQ(first.timeslot, 5u);
    EXPECT_EQ(first.timestamp, 1000u);
    EXPECT_EQ(first.id, 7u);
    EXPECT_EQ(readRecord<dtmf_event>(dtmf).code, 0x0A00u);
    // Both detections have been read, so the next read finds the queue empty.
    EXPECT_EQ(readOnce(dtmf).count, -EAGAIN);

    ASSERT_EQ(requestValue(dtmf, DTMF_DISABLE_DETECTOR, 5), 0);
    EXPECT_FALSE(board.toneEngine().detect(5, 1));
    // Disabling clears the running flag but keeps detectionId, which the IVA detector below
    // reports under.
    EXPECT_EQ(board.toneEngine().timeslot(5).detectionId, 7u) << "the id stays with the timeslot";

    // The IVA detector hears too, under the last detection id.
    ASSERT_EQ(requestValue(dtmf, IVA_DETECTOR_ENABLE, 5), 0);
    EXPECT_TRUE(board.toneEngine().detect(5, 0x1500, 2000));
    EXPECT_EQ(readRecord<dtmf_event>(dtmf).id, 7u);
}

TEST_F(ToneEngineDevice, QueuesRecordsAsTheyStandForTheReaderToJudge)
{
    // Fields go code, timeslot, timestamp, id. Timeslot 9 has no running detector, yet inject
    // queues the record anyway.
    board.toneEngine().inject(dtmf_event{3, 9, 100, 42});
    uint8_t shortRecord[10] = {};
    // The 10-octet record is shorter than a dtmf_event and is queued as it is.
    board.toneEngine().inject(shortRecord, sizeof shortRecord);
    EXPECT_EQ(readRecord<dtmf_event>(dtmf).id, 42u);
    // Asking for a full dtmf_event returns only the short record's 10 octets.
    EXPECT_EQ(readOnce(dtmf, sizeof(dtmf_event)).count, 10);
}

TEST_F(ToneEngineDevice, KeepsEachTimeslotsDetectorGeneratorAndSwitches)
{
    // Timeslot 12 with twist 8, ratio 6, silence 20 and noise 3, in the order the receiver tests'
    // request log prints them.
    dtmf_configure_params settings{12, 8, 6, 20, 3};
    ASSERT_EQ(request(dtmf, DTMF_CONFIGURE_DETECTOR, &settings), 0);
    ASSERT_EQ(requestValue(dtmf, CHANNEL_LMS_ON, 12), 0);
    ASSERT_EQ(requestValue(dtmf, DTMF_REJECTION_ENABLE, 12), 0);
    iva_configure_params iva{12, -30};
    ASSERT_EQ(request(dtmf, IVA_CONFIGURE_DETECTOR, &iva), 0);
    // A dual tone of 697 and 1209 Hz at amplitude 16384 on each frequency.
    dtmf_dial_params dial{12, 697, 1209, 16384, 16384};
    ASSERT_EQ(request(dtmf, DTMF_DIAL, &dial), 0);
    // Timeslot 12, amplitude 12000, the four signs, then a pair left at zero.
    selcal_dial_params selcal{12, 12000, {'A', 'B', 'C', 'D'}, {0, 0}};
    ASSERT_EQ(request(dtmf, SELCAL_DIAL, &selcal), 0);

    auto ts = board.toneEngine().timeslot(12);
    EXPECT_TRUE(ts.configured);
    EXPECT_EQ(ts.settings.silence, 20u);
    EXPECT_EQ(ts.settings.noise, 3u);
    EXPECT_TRUE(ts.echoCanceller);
    EXPECT_TRUE(ts.rejection);
    EXPECT_EQ(ts.ivaLevel, -30);
    EXPECT_EQ(ts.generator.freq2, 1209);
    EXPECT_FALSE(ts.generator.silent());
    EXPECT_EQ(ts.selcal, "ABCD");
    EXPECT_EQ(ts.selcalAmplitude, 12000);

    // Nonzero frequencies with zero amplitudes count as silent but not as off.
    dtmf_dial_params silence{12, 1000, 1000, 0, 0};
    ASSERT_EQ(request(dtmf, DTMF_DIAL, &silence), 0);
    EXPECT_TRUE(board.toneEngine().timeslot(12).generator.silent());
    EXPECT_FALSE(board.toneEngine().timeslot(12).generator.off());
    dtmf_dial_params off{12, 0, 0, 0, 0};
    ASSERT_EQ(request(dtmf, DTMF_DIAL, &off), 0);
    EXPECT_TRUE(board.toneEngine().timeslot(12).generator.off());
    // Each DTMF_DIAL counts, including the silent and the off one: 1 + 1 + 1 = 3. SELCAL_DIAL does
    // not add to it.
    EXPECT_EQ(board.toneEngine().timeslot(12).tonesDialled, 3u);

    ASSERT_EQ(requestValue(dtmf, CHANNEL_LMS_OFF, 12), 0);
    ASSERT_EQ(requestValue(dtmf, DTMF_REJECTION_DISABLE, 12), 0);
    EXPECT_FALSE(board.toneEngine().timeslot(12).echoCanceller);
    EXPECT_FALSE(board.toneEngine().timeslot(12).rejection);
    // Timeslot 13 was never touched, so its state stays unconfigured.
    EXPECT_FALSE(board.toneEngine().timeslot(13).configured) << "timeslots are apart";
}

TEST_F(ToneEngineDevice, RefusesTimeslotsBeyondTheEngine)
{
    // Timeslots run 0 to 1023: 1024 is refused here, and 1023 is accepted at the end.
    EXPECT_EQ(enable(1024, 1), -EINVAL);
    EXPECT_EQ(requestValue(dtmf, CHANNEL_LMS_ON, 1024), -EINVAL);
    // Cast to unsigned long, -1 has every bit set, so it is out of range at any width of long.
    EXPECT_EQ(requestValue(dtmf, CHANNEL_LMS_ON, static_cast<unsigned long>(-1)), -EINVAL);
    // Where the host's long is wider than the board's, the bits above the
    // board's 32 count too: the low ones alone would name timeslot 0.
    const unsigned long aboveTheBoardsWidth = ~static_cast<unsigned long>(UINT32_MAX);
    // On a host whose long is 32 bits, the complement is 0 and this check is skipped.
    if (aboveTheBoardsWidth != 0) {
        EXPECT_EQ(requestValue(dtmf, CHANNEL_LMS_ON, aboveTheBoardsWidth), -EINVAL);
    }
    EXPECT_EQ(enable(1023, 1), 0);
}

} // namespace
