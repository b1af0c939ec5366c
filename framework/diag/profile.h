#ifndef KELVORD_FRAMEWORK_DIAG_PROFILE_H
#define KELVORD_FRAMEWORK_DIAG_PROFILE_H

#include "framework/diag/measure.h"

#include <iosfwd>

// Named timing points for the status report. A point is a function-local
// static of the code it times, so it registers on first use; the registry
// lists the newest first.
//
//     static Profile::Point point("tpkt send");
//     point.begin(); ... point.end();
namespace Profile {

class Point {
public:
    explicit Point(const char* name);
    ~Point();

    Point(const Point&) = delete;
    Point& operator=(const Point&) = delete;

    void begin() { measure_.begin(); }
    void end() { measure_.end(); }

    const char* name() const { return name_; }
    const Measure& measure() const { return measure_; }
    const Point* next() const { return next_; }

    // "[name]: min=… max=… avg=… counter=…", without a line end.
    void put(std::ostream& os) const;

private:
    Point* next_;
    const char* name_;
    Measure measure_;
};

// The registered points, newest first.
extern Point* mRoot;

std::ostream& operator<<(std::ostream& os, const Point& point);

// Every registered point, one a line.
void dump(std::ostream& os);

} // namespace Profile

#endif
