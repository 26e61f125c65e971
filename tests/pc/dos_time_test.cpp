// DOS dates and times are local time, daylight saving time included: under a zone that has
// it, a summer stamp lies one hour further from UTC than a winter one, both ways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "pc/dos_time.h"

namespace {

const char Zone[] = "Europe/Berlin"; // UTC+1, and UTC+2 from late March to late October

class DosTimeWithDaylightSaving : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + Zone))
            GTEST_SKIP() << "no zone data for " << Zone << " (tzdata; scripts/deps.sh installs it)";
        setenv("TZ", Zone, 1);
        tzset();
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> saved_;
};

std::time_t utc(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    return timegm(&t);
}

TEST_F(DosTimeWithDaylightSaving, LocalStampsAndHostTimesAgreeInSummerAndWinter) {
    struct Case {
        const char* what;
        int month;
        int utc_hour; // of 12:30 local time on the 15th
    };
    const Case cases[] = {{"summer, UTC+2", 7, 10}, {"winter, UTC+1", 1, 11}};
    for (const Case& c : cases) {
        const pc::DosStamp stamp{uint16_t(12 << 11 | 30 << 5),
                                 uint16_t((2024 - 1980) << 9 | c.month << 5 | 15)};
        const std::time_t host = utc(2024, c.month, 15, c.utc_hour, 30);
        EXPECT_EQ(pc::host_time_of(stamp), host) << c.what;
        pc::DosStamp back = pc::dos_stamp_of(host);
        EXPECT_EQ(back.time, stamp.time) << c.what;
        EXPECT_EQ(back.date, stamp.date) << c.what;
    }
}

} // namespace
