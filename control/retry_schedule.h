#ifndef KELVORD_CONTROL_RETRY_SCHEDULE_H
#define KELVORD_CONTROL_RETRY_SCHEDULE_H

namespace Control {

// When a connector tries again. Each activation grants seven quick retries,
// 1000 ms after a failure; once they are spent every failure waits the long
// delay of its kind, without end. The end of an established link is followed
// by a new attempt after 10000 ms, and does not refill the quick retries.
class RetrySchedule {
public:
    static constexpr int quick_retries = 7;
    static constexpr unsigned quick_wait = 1000;
    static constexpr unsigned reconnect_wait = 10000;

    // The long waits of the TCP connector's failure kinds.
    static constexpr unsigned connect_failed_wait = 20000;  // the connect call failed at once
    static constexpr unsigned poll_failed_wait = 15000;     // error or hang-up while connecting
    static constexpr unsigned pending_error_wait = 12000;   // completed with a pending error

    void Restart() { left_ = quick_retries; }
    // The wait before the next attempt after a failure whose long wait is `long_wait`.
    unsigned Next(unsigned long_wait)
    {
        if (left_ > 0) {
            --left_;
            return quick_wait;
        }
        return long_wait;
    }
    int left() const { return left_; }

private:
    int left_ = 0;
};

} // namespace Control

#endif
