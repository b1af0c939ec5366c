/*
 * Keeps every live Point on a singly linked list headed by mRoot, pushed at construction and
 * unlinked at destruction, and dumps it.
 */
#include "framework/diag/profile.h"

#include <ostream>

namespace Profile {

Point* mRoot = nullptr;

Point::Point(const char* name) : next_(mRoot), name_(name)
{
    mRoot = this;
}

Point::~Point()
{
    // Walking the link pointers lets the head and inner nodes be unlinked the same way.
    for (Point** link = &mRoot; *link; link = &(*link)->next_) {
        if (*link == this) {
            *link = next_;
            break;
        }
    }
}

void Point::put(std::ostream& os) const
{
    os << "[" << name_ << "]: " << measure_;
}

std::ostream& operator<<(std::ostream& os, const Point& point)
{
    point.put(os);
    return os;
}

void dump(std::ostream& os)
{
    for (const Point* point = mRoot; point; point = point->next())
        os << *point << std::endl;
}

} // namespace Profile
