#ifndef KELVORD_FRAMEWORK_DIAG_MEASURE_H
#define KELVORD_FRAMEWORK_DIAG_MEASURE_H

#include <iosfwd>

// Duration statistics in microseconds of the loop clock (Mux::microseconds):
// begin() marks the start, end() takes one sample. Durations are unsigned
// 32-bit differences, so a sample across the microsecond clock's wrap is right.
//
// Printed as "min=3 max=250 avg=17 counter=42", where the number after "avg="
// is the newest sample, not a mean: that is what the status report has always
// shown under that name.
class Measure {
public:
    void begin();
    void end();

    unsigned minimum() const { return minimum_; }
    unsigned maximum() const { return maximum_; }
    unsigned newest() const { return newest_; }
    unsigned count() const { return count_; }
    bool empty() const { return empty_; }

    void put(std::ostream& os) const;

private:
    unsigned minimum_ = 0;
    unsigned maximum_ = 0;
    unsigned newest_ = 0;
    bool empty_ = true;
    unsigned start_ = 0;
    unsigned count_ = 0;
};

std::ostream& operator<<(std::ostream& os, const Measure& measure);

#endif
