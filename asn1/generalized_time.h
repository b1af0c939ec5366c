#ifndef KELVORD_ASN1_GENERALIZED_TIME_H
#define KELVORD_ASN1_GENERALIZED_TIME_H

#include <ctime>
#include <string>

#include "asn1/value.h"

namespace ASN1 {

class GeneralizedTime : public AbstractData {
public:
    static const AbstractData::InfoType theInfo;  // tag 24

    // 1 January of year 1, 00:00:00, local time.
    explicit GeneralizedTime(InfoType const* info = &theInfo) : AbstractData(info) {}
    explicit GeneralizedTime(char const* text);
    GeneralizedTime(int year, int month, int day, int hour, int minute, int second, int millisec,
                    int mindiff, bool utc);
    GeneralizedTime(GeneralizedTime const&) = default;
    GeneralizedTime& operator=(GeneralizedTime const& other);
    static AbstractData* create(AbstractData::InfoType const* info);
    void swap(GeneralizedTime& other);

    // Reads "YYYYMMDDhhmmss[.fff][Z|+hhmm|-hhmm]"; fields the text does not give
    // keep their values. Never fails.
    void set(char const* text);
    // The text form: ".fff" only for a non-zero millisec, then "Z" or the offset.
    std::string get() const;
    // As a local time, ignoring millisec and the offset.
    std::time_t get_time_t() const;
    // From the UTC breakdown of t; millisec, mindiff and utc stay.
    void set_time_t(std::time_t t);

    int getYear() const { return year_; }
    int getMonth() const { return month_; }
    int getDay() const { return day_; }
    int getHour() const { return hour_; }
    int getMinute() const { return minute_; }
    int getSecond() const { return second_; }
    int getMillisec() const { return millisec_; }
    int getMinDiff() const { return mindiff_; }
    bool getUTC() const { return utc_; }

    bool isStrictlyValid() const;
    bool isValid() const { return isStrictlyValid(); }

private:
    int do_compare(AbstractData const& other) const override;
    AbstractData* do_clone() const override;
    bool do_accept(Visitor& visitor) override;
    bool do_accept(ConstVisitor& visitor) const override;

    int year_ = 1;
    int month_ = 1;
    int day_ = 1;
    int hour_ = 0;
    int minute_ = 0;
    int second_ = 0;
    int millisec_ = 0;
    int mindiff_ = 0;  // offset from UTC in minutes
    bool utc_ = false; // the text ends in "Z"
};

} // namespace ASN1

#endif
