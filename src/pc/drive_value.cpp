/*
 * Splits a drive value into its path and options by peeling words off the end, one comma at a
 * time.
 */
#include "pc/drive_value.h"

namespace pc {

namespace {

// The partition number of an option "pN"; 0 when the word is not one.
int partition_option(const std::string& word) {
    // 0 also comes back for "p0", which the caller tells apart from a word that is no option.
    if (word.size() < 2 || word.size() > 4 || word[0] != 'p') return 0;
    int number = 0;
    for (size_t i = 1; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return 0;
        number = number * 10 + (word[i] - '0');
    }
    return number;
}

} // namespace

DriveValue parse_drive_value(const std::string& value) {
    DriveValue result;
    if (!value.empty() && value.back() == ',') {
        result.path = value.substr(0, value.size() - 1);
        if (result.path.empty()) result.error = "no path before the comma";
        return result;
    }
    // "a,b.img,p2,ro" loses "ro", then "p2", and stops at "b.img", leaving the path "a,b.img". A
    // comma inside a path therefore survives unless an option word follows it.
    std::string rest = value;
    for (;;) {
        size_t comma = rest.rfind(',');
        if (comma == std::string::npos) break;
        std::string word = rest.substr(comma + 1);
        if (word == "ro") {
            if (result.read_only) result.error = "ro is given twice";
            result.read_only = true;
        } else if (word.size() >= 2 && word[0] == 'p' && partition_option(word) == 0 &&
                   word.find_first_not_of("0123456789", 1) == std::string::npos) {
            result.error = "there is no partition 0: partitions count from 1";
        } else if (int number = partition_option(word)) {
            // An error does not end the loop, so the remaining options are still cut off and
            // `path` is filled in; callers must look at `error` first.
            if (result.partition) result.error = "a partition is given twice";
            result.partition = number;
        } else {
            break;
        }
        rest.resize(comma);
    }
    result.path = rest;
    if (rest.empty() && result.error.empty()) result.error = "no path before the options";
    return result;
}

} // namespace pc
