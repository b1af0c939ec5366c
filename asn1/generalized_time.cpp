/*
 * Holds a GeneralizedTime as separate integer calendar fields, plus milliseconds, a minute offset
 * and a UTC flag, and converts it to and from the compact text form and std::time_t. set parses
 * text into the fields and leaves untouched any field it cannot read. get formats the fields back
 * into text. Copy assignment copies the source and then swaps with it, so swap must exchange every
 * field. Comparison, cloning and visitor dispatch are the AbstractData hooks that the rest of the
 * library reaches through the base class.
 */
#include "asn1/generalized_time.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asn1/visitor.h"

namespace ASN1 {

// The type record: the factory that builds a default value, and the tag number 24.
const AbstractData::InfoType GeneralizedTime::theInfo = {&GeneralizedTime::create, 24};

// Starts from the member defaults of 1 January, year 1, midnight, so any field the text leaves out
// keeps that value.
GeneralizedTime::GeneralizedTime(char const* text) : AbstractData(&theInfo) { set(text); }

GeneralizedTime::GeneralizedTime(int year, int month, int day, int hour, int minute, int second, int millisec,
                                 int mindiff, bool utc)
    : AbstractData(&theInfo),
      year_(year),
      month_(month),
      day_(day),
      hour_(hour),
      minute_(minute),
      second_(second),
      millisec_(millisec),
      mindiff_(mindiff),
      utc_(utc)
{
}

// Copies into a temporary and then swaps the time fields with it; swap does not touch the
// AbstractData part, so this object keeps its own info record.
GeneralizedTime& GeneralizedTime::operator=(GeneralizedTime const& other)
{
    GeneralizedTime copy(other);
    swap(copy);
    return *this;
}

AbstractData* GeneralizedTime::create(AbstractData::InfoType const* info) { return new GeneralizedTime(info); }

void GeneralizedTime::swap(GeneralizedTime& other)
{
    std::swap(year_, other.year_);
    std::swap(month_, other.month_);
    std::swap(day_, other.day_);
    std::swap(hour_, other.hour_);
    std::swap(minute_, other.minute_);
    std::swap(second_, other.second_);
    std::swap(millisec_, other.millisec_);
    std::swap(mindiff_, other.mindiff_);
    std::swap(utc_, other.utc_);
}

namespace {

// Reads exactly `digits` decimal digits at p into value; false when they are not all there.
bool readDigits(char const* p, std::size_t available, std::size_t digits, int& value)
{
    // The count check keeps the loop inside the text. value is written only after every digit
    // passes, so a failed read leaves the field as it was.
    if (available < digits)
        return false;
    int v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        // Digits "407" build 4, then 40, then 407.
        v = v * 10 + (p[i] - '0');
    }
    value = v;
    return true;
}

} // namespace

// The calendar fields are read in order and reading stops at the first one
// that is missing or not numeric; fraction and zone are looked for apart.
void GeneralizedTime::set(char const* text)
{
    std::size_t const length = std::strlen(text);
    // The pointers let one loop fill the six fields in text order. The year takes four digits and
    // each other field two, so a full calendar part is 14 characters.
    int* const fields[] = {&year_, &month_, &day_, &hour_, &minute_, &second_};
    std::size_t position = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        std::size_t const digits = i == 0 ? 4 : 2;
        // The first failed read stops the loop with no range check. With "1234567" the year
        // becomes 1234 and the month 56, and the one remaining digit ends the loop, so day onwards
        // keep their earlier values.
        if (!readDigits(text + position, length - position, digits, *fields[i]))
            break;
        position += digits;
    }

    // The fraction is looked for at the fixed offset 14, just after the seconds, whether or not
    // every calendar field was read.
    if (length > 14 && text[14] == '.') {
        // Milliseconds, truncated: ".5" is 500, ".1239" is 123.
        int millisec = 0;
        int scale = 100;
        // The digits are weighted 100, 10, 1 and then 0, so digits past the third add nothing:
        // ".1239" gives 100+20+3+0 = 123.
        for (std::size_t i = 15; i < length && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
            millisec += (text[i] - '0') * scale;
        millisec_ = millisec;
    }

    // The zone is read from the end of the text. A final 'Z' sets utc_ and leaves mindiff_ alone;
    // otherwise a sign five characters from the end starts hhmm.
    if (length > 0 && text[length - 1] == 'Z') {
        utc_ = true;
    } else if (length >= 5 && (text[length - 5] == '+' || text[length - 5] == '-')) {
        int hours = 0;
        int minutes = 0;
        // Both halves must be digits, or mindiff_ keeps its value. For "-0130", hours 1 and
        // minutes 30 give 90, which is stored as -90.
        if (readDigits(text + length - 4, 4, 2, hours) && readDigits(text + length - 2, 2, 2, minutes)) {
            int const offset = hours * 60 + minutes;
            mindiff_ = text[length - 5] == '-' ? -offset : offset;
        }
    }
}

std::string GeneralizedTime::get() const
{
    char text[96];
    // Each later snprintf starts at the count returned so far, so the pieces join in order.
    int n = std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year_, month_, day_, hour_, minute_, second_);
    // A zero millisecond value is left out, so ".000" read by set comes back with no fraction.
    if (millisec_ != 0)
        n += std::snprintf(text + n, sizeof text - n, ".%03d", millisec_);
    // utc_ takes precedence: a value with both utc_ and an offset prints only "Z", and a zero
    // offset without utc_ prints no zone.
    if (utc_) {
        std::snprintf(text + n, sizeof text - n, "Z");
    } else if (mindiff_ != 0) {
        int const offset = std::abs(mindiff_);
        // mindiff_ = -90 gives 90, then 90/60 = 1 and 90%60 = 30, printed as "-0130".
        std::snprintf(text + n, sizeof text - n, "%c%02d%02d", mindiff_ < 0 ? '-' : '+', offset / 60, offset % 60);
    }
    return text;
}

std::time_t GeneralizedTime::get_time_t() const
{
    // Zero-initialising leaves the weekday and day-of-year fields for mktime to fill. tm counts
    // years from 1900 and months from 0.
    std::tm t{};
    t.tm_year = year_ - 1900;
    t.tm_mon = month_ - 1;
    t.tm_mday = day_;
    t.tm_hour = hour_;
    t.tm_min = minute_;
    t.tm_sec = second_;
    t.tm_isdst = -1;  // let the library decide whether daylight saving applies
    // mktime reads the fields as local time and normalises overflow, so hour 24 rolls into the
    // next day. It returns -1 when the time cannot be represented.
    return std::mktime(&t);
}

void GeneralizedTime::set_time_t(std::time_t t)
{
    std::tm broken{};
    // When the UTC breakdown fails, the function returns before any field is assigned.
    if (!gmtime_r(&t, &broken))
        return;
    // These undo the offsets tm uses: years from 1900 and months from 0.
    year_ = broken.tm_year + 1900;
    month_ = broken.tm_mon + 1;
    day_ = broken.tm_mday;
    hour_ = broken.tm_hour;
    minute_ = broken.tm_min;
    second_ = broken.tm_sec;
}

bool GeneralizedTime::isStrictlyValid() const
{
    // Each field is checked only against its own range. Day 31 passes for any month, hour 24 is
    // accepted, and the offset may be at most 720 minutes either way. millisec_ and utc_ are not
    // examined.
    return year_ > 0 && month_ >= 1 && month_ <= 12 && day_ >= 1 && day_ <= 31 && hour_ >= 0 && hour_ <= 24 &&
           minute_ >= 0 && minute_ <= 59 && second_ >= 0 && second_ <= 59 && mindiff_ >= -720 && mindiff_ <= 720;
}

int GeneralizedTime::do_compare(AbstractData const& other) const
{
    // The caller is relied on to pass another GeneralizedTime; the cast does not check.
    GeneralizedTime const& that = static_cast<GeneralizedTime const&>(other);
    // The fields are listed in order of significance, so the first difference decides. Offsets and
    // the UTC flag are compared as raw numbers, not by bringing both times to one zone.
    int const mine[] = {year_, month_, day_, hour_, minute_, second_, millisec_, mindiff_, utc_};
    int const theirs[] = {that.year_, that.month_,    that.day_,     that.hour_, that.minute_,
                          that.second_, that.millisec_, that.mindiff_, that.utc_};
    for (std::size_t i = 0; i < sizeof mine / sizeof mine[0]; ++i) {
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i] ? -1 : 1;
    }
    return 0;
}

AbstractData* GeneralizedTime::do_clone() const { return new GeneralizedTime(*this); }
// Overload resolution picks the visitor's GeneralizedTime handler from the static type of *this.
bool GeneralizedTime::do_accept(Visitor& visitor) { return visitor.visit(*this); }
bool GeneralizedTime::do_accept(ConstVisitor& visitor) const { return visitor.visit(*this); }

} // namespace ASN1
