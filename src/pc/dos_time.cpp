/*
 * Converts between host time stamps and packed DOS date and time words, going through the local
 * calendar in both directions.
 */
#include "pc/dos_time.h"

#include <algorithm>

namespace pc {

DosStamp dos_stamp_of(std::time_t host_time) {
    std::tm local{};
    if (!localtime_r(&host_time, &local)) return {0, 1 << 5 | 1};
    int year = local.tm_year + 1900;
    if (year < 1980) return {0, 1 << 5 | 1};
    if (year > 2107) return {23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31};
    int seconds = std::min(local.tm_sec, 59); // a leap second shows as :58
    // The halving drops odd seconds: 13:45:31 packs as 13 << 11 | 45 << 5 | 15 and reads back as
    // 13:45:30.
    return {uint16_t(local.tm_hour << 11 | local.tm_min << 5 | seconds / 2),
            uint16_t((year - 1980) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday)};
}

std::time_t host_time_of(DosStamp stamp) {
    std::tm local{};
    local.tm_year = (stamp.date >> 9) + 80;
    // The four bits can hold 0 and 13 to 15, which become January and December.
    local.tm_mon = std::clamp((stamp.date >> 5) & 15, 1, 12) - 1;
    local.tm_mday = std::max(stamp.date & 31, 1);
    local.tm_hour = std::min(stamp.time >> 11, 23);
    local.tm_min = std::min((stamp.time >> 5) & 63, 59);
    local.tm_sec = std::min((stamp.time & 31) * 2, 58);
    local.tm_isdst = -1; // whatever daylight saving time the place had on that day
    return std::mktime(&local);
}

} // namespace pc
