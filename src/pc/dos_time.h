// DOS file dates and times, which are local time, and the host's time stamps.
#pragma once
#include <cstdint>
#include <ctime>

namespace pc {

struct DosStamp {
    uint16_t time; // hours << 11 | minutes << 5 | seconds / 2
    uint16_t date; // (year - 1980) << 9 | month << 5 | day
};

// The DOS date and time of a host time, in local time. Times before 1980 show as the first
// moment of 1980 and times after 2107 as the last one DOS can hold.
DosStamp dos_stamp_of(std::time_t host_time);

// The host time of a DOS date and time read as local time. Fields out of range (month 0,
// day 0, hour 25, ...) are taken as the nearest valid value; a day past the end of its month
// runs on into the next month.
std::time_t host_time_of(DosStamp stamp);

} // namespace pc
