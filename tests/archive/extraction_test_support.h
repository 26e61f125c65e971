// The installer's side of unpacking, for the extraction tests: a booted PC with the
// program-wide buffers, an archive scanned from a temporary directory, and a destination.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include <ctime>
#include <string>
#include <vector>

#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "archive/member_extraction.h"
#include "pack/archive_writer.h"
#include "pc/headless_presenter.h"
#include "pc/machine.h"
#include "platform/file_services.h"
#include "support/archive_fixtures.h"

class Extraction : public ::testing::Test {
  protected:
    void SetUp() override {
        presenter_ = &boot_headless();
        allocate_archive_state();
    }

    // Writes the archive, opens and scans it as the start-up does.
    void load(const std::string& archive) {
        dir_.write_file("FONTS.PAK", archive);
        ASSERT_TRUE(open_archive_file(dir_.dos_path("FONTS.PAK")));
        ASSERT_EQ(exit_status_of([] { scan_catalogue(); }), -1) << presenter_->console_output;
    }

    // Unpacks row `index` into OUT\NAME as the copy run does, through PathBuffer: a file
    // that is there is replaced (the user consented).
    int16_t extract(uint16_t index, const std::string& name) {
        std::string path = dir_.dos_path("OUT\\" + name);
        std::strcpy(PathBuffer, path.c_str());
        return extract_member(index, PathBuffer, file_exists(PathBuffer) != 0);
    }

    std::string message_line() const { return pc::row_text(pc::machine(), 23); }

    // Names in the destination directory, sorted.
    std::vector<std::string> destination_names() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(out()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path out() const { return dir_.path() / "OUT"; }
    void make_out() const { std::filesystem::create_directories(out()); }

    TempDir dir_;
    pc::HeadlessPresenter* presenter_ = nullptr;
};

inline std::string text_of(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A whole sound archive of the given members.
inline std::string archive_of(const std::vector<MemberSource>& members) {
    return text_of(write_archive(members));
}

inline MemberSource source(const std::string& name, const std::string& data, uint16_t date = 0x5A21,
                           uint16_t time = 0x6000) {
    MemberSource s;
    s.name = name;
    s.date = date;
    s.time = time;
    s.data = bytes_of(data);
    return s;
}

// The host modification time of a file as a DOS date and time (local time).
inline std::pair<uint16_t, uint16_t> dos_stamp_of(const std::filesystem::path& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {0, 0};
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    uint16_t date = uint16_t((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    uint16_t time = uint16_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return {date, time};
}

// Text that packs moderately: words in a varying order.
inline std::string text_corpus(size_t size, uint32_t seed = 1) {
    static const char* const words[] = {"font ",   "description ", "Kiv ",   "Roman ", "bold ",
                                        "italic ", "printer ",     "width ", "\r\n",   "table "};
    std::string text;
    uint32_t x = seed;
    while (text.size() < size) {
        x = x * 1103515245u + 12345u;
        text += words[(x >> 16) % 10];
    }
    text.resize(size);
    return text;
}

// Bytes that hardly pack at all.
inline std::string noise(size_t size, uint32_t seed = 7) {
    std::string bytes(size, '\0');
    uint32_t x = seed;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}
