/*
 * Folds each timed interval into a running minimum, maximum, newest sample and count, and prints
 * them in the status-report form.
 */
#include "framework/diag/measure.h"

#include "framework/clock.h"

#include <ostream>

void Measure::begin()
{
    start_ = Mux::microseconds();
}

void Measure::end()
{
    unsigned sample = Mux::microseconds() - start_;
    // The first sample sets all three: samples 5, 2, 9 then give min 2, max 9, newest 9, count 3.
    if (empty_) {
        empty_ = false;
        minimum_ = maximum_ = newest_ = sample;
        count_ = 1;
        return;
    }
    ++count_;
    if (sample < minimum_)
        minimum_ = sample;
    if (sample > maximum_)
        maximum_ = sample;
    newest_ = sample;
}

void Measure::put(std::ostream& os) const
{
    // std::dec before each number prints decimal whatever base the stream was left in.
    os << "min=" << std::dec << minimum_ << " max=" << std::dec << maximum_ << " avg=" << std::dec << newest_
       << " counter=" << std::dec << count_;
}

std::ostream& operator<<(std::ostream& os, const Measure& measure)
{
    measure.put(os);
    return os;
}
