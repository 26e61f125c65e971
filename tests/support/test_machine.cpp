/*
 * Gives a test its own surroundings: a newly installed headless machine, a temporary host
 * directory, and host files with chosen contents and times. The machine and the working directory
 * are shared by the whole process, so TempDir objects that enter their directory must be destroyed
 * in reverse order of creation. Setup failures throw, whereas cleanup ignores file system errors.
 */
#include "support/test_machine.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

pc::HeadlessPresenter& boot_headless(const TestMachineOptions& options,
                                     std::unique_ptr<pc::HeadlessPresenter> presenter) {
    if (!presenter) presenter = std::make_unique<pc::HeadlessPresenter>();
    // Taken before the pointer is moved away; the move transfers ownership but leaves the
    // presenter at the same address.
    pc::HeadlessPresenter& result = *presenter;
    pc::MachineOptions machine_options;
    machine_options.heap_bytes = options.heap_bytes;
    machine_options.video_mode = options.video_mode;
    machine_options.presenter = std::move(presenter);
    pc::install_machine(std::make_unique<pc::Machine>(std::move(machine_options)));
    return result;
}

TempDir::TempDir(bool enter) : entered_(enter) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kivtest-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    // Resolves symbolic links, so the DOS paths are built from the directory's real location.
    path_ = std::filesystem::canonical(pattern);
    if (entered_) {
        previous_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Goes back first, so that the process is not left in a deleted directory.
    if (entered_) std::filesystem::current_path(previous_cwd_, ignored);
    // Read-only leftovers of a test must not keep the directory alive.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    // The iteration above visits only the contents, not the directory itself.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::dos_path(const std::string& relative) const {
    std::string host = (relative.empty() ? path_ : path_ / relative).string();
    std::string dos = "C:";
    // For example, /tmp/x.pak becomes C:\TMP\X.PAK.
    for (char c : host)
        dos.push_back(c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c))));
    return dos;
}

void TempDir::write_file(const std::string& relative, const std::string& contents) const {
    std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << contents;
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::read_file(const std::string& relative) const {
    return read_host_file(path_ / relative);
}

std::string read_host_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    // An empty file sets the fail bit of contents, but str() still returns an empty string.
    contents << in.rdbuf();
    return contents.str();
}

std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    // tm counts years from 1900 and months from 0, so January 2025 is stored as 125 and 0.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving time applies on that date.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

void set_modification_time(const std::filesystem::path& path, std::time_t when) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(
                                               std::chrono::system_clock::from_time_t(when)));
}
