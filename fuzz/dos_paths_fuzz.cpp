// The DOS name and path layer on arbitrary names: each input is a short program of INT 21h
// calls (create, create new, open, delete, rename, replace, find, change and show the current
// directory) on names taken from the input, run against a small host tree that is made anew
// for every input. Drive C: is attached to the tree, so nothing outside it can be reached.
// After every call the tree must hold only names the host can hold (valid UTF-8, no control
// character, no character DOS refuses) besides the ones planted, and nothing may appear
// outside it, through a planted link or otherwise.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_machine.h"
#include "pc/cleanup.h"
#include "pc/dos_names.h"
#include "platform/file_services.h"
#include "platform/interrupt.h"
#include "platform/memory.h"

namespace fs = std::filesystem;

namespace {

pc::HeadlessPresenter* presenter = nullptr;
fs::path sandbox, tree, outside;

// Names in the tree that the host may hold but DOS may not make: planted on purpose.
const char* const Planted[] = {"bad\xff.fnt", "a+b.fnt", "LINK.TMP", "KIV$0000.TMP"};

void write(const fs::path& path, const char* text) {
    std::ofstream(path, std::ios::binary) << text;
}

void make_tree() {
    fs::remove_all(tree);
    fs::create_directories(tree / "sub" / "deeper");
    fs::create_directories(tree / "café");
    write(tree / "a.fnt", "lower");
    write(tree / "A.FNT", "upper");
    write(tree / "font.fnt", "font");
    write(tree / "sub" / "x.fnt", "x");
    write(tree / "café" / "ÿ½.fnt", "high");
    write(tree / "bad\xff.fnt", "not UTF-8");
    write(tree / "a+b.fnt", "a plus");
    write(tree / "locked.fnt", "read-only");
    chmod((tree / "locked.fnt").c_str(), 0444);
    fs::create_symlink(outside / "planted", tree / "LINK.TMP");
    fs::create_symlink(outside / "planted0", tree / "KIV$0000.TMP");
}

void set_up() {
    boot_fuzz_machine("unused", presenter);
    char pattern[] = "/tmp/kivfuzz-paths-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    sandbox = pattern;
    tree = sandbox / "tree";
    outside = sandbox / "outside";
    fs::create_directory(outside);
    fs::create_directory(tree);
    std::atexit([] { fs::remove_all(sandbox); });
    pc::machine().dos.attach_drive('C', tree.string());
    pc::machine().dos.attach_drive('E', (tree / "sub").string());
}

bool planted(const std::string& name) {
    for (const char* p : Planted)
        if (name == p) return true;
    return false;
}

void check_tree() {
    for (const auto& entry : fs::directory_iterator(sandbox)) {
        std::string name = entry.path().filename().string();
        if (name != "tree" && name != "outside") __builtin_trap();
    }
    if (!fs::is_empty(outside)) __builtin_trap(); // written through a planted link
    for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator();
         ++it) {
        std::string name = it->path().filename().string();
        if (planted(name)) continue;
        std::optional<std::string> dos = pc::dos_name_of_host(name);
        if (!dos || !pc::valid_dos_name(*dos)) __builtin_trap();
    }
}

// The next NUL-ended name of the input (at most a few hundred bytes), advancing `at`.
std::string next_name(const uint8_t* data, size_t size, size_t& at) {
    std::string name;
    while (at < size && data[at] != 0 && name.size() < 300) name.push_back(char(data[at++]));
    if (at < size) ++at;
    return name;
}

// 3Bh, which the thin operations do not offer: the name through the transfer buffer.
void change_directory(const std::string& name) {
    uint8_t* buffer = transfer_buffer();
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    FarAddress address = far_address(buffer);
    RegisterBlock r{};
    r.ax = 0x3B00;
    r.ds = r.es = address.segment;
    r.dx = address.offset;
    call_interrupt(0x21, &r, &r, 1);
}

void close_if_open(int16_t handle) {
    if (handle >= 0) dos_close(uint16_t(handle));
}

void run_call(uint8_t op, const std::string& first, const std::string& second) {
    switch (op % 11) {
    case 0:
        close_if_open(dos_create(first.c_str(), 0));
        break;
    case 1: {
        int16_t handle = dos_create_new(first.c_str(), uint8_t(op >> 4 & 1));
        if (handle >= 0) dos_write(uint16_t(handle), "new", 3);
        close_if_open(handle);
        break;
    }
    case 2:
        close_if_open(dos_open(first.c_str(), uint8_t(op >> 4 & 3)));
        break;
    case 3:
        file_exists(first.c_str());
        break;
    case 4:
        dos_delete(first.c_str());
        break;
    case 5:
        dos_rename(first.c_str(), second.c_str());
        break;
    case 6:
        dos_replace(first.c_str(), second.c_str());
        break;
    case 7: {
        DirEntry entries[8];
        find_files(uint16_t(op >> 4), first.c_str(), entries, 8);
        break;
    }
    case 8:
        change_directory(first);
        break;
    case 9: {
        char buffer[80];
        get_current_dir(char(op >> 4 ? 'C' : '-'), buffer);
        break;
    }
    case 10: {
        // Create new under a temporary file's name, then replace another name with it, as an
        // extraction does.
        int16_t handle = dos_create_new(first.c_str(), 0);
        if (handle >= 0) {
            dos_write(uint16_t(handle), "tmp", 3);
            dos_close(uint16_t(handle));
            if (dos_replace(first.c_str(), second.c_str()) != 0) dos_delete(first.c_str());
        }
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!presenter) set_up();
    make_tree();
    change_directory("C:\\");
    change_directory("E:\\");
    size_t at = 0;
    for (int calls = 0; calls < 16 && at < size; ++calls) {
        uint8_t op = data[at++];
        std::string first = next_name(data, size, at);
        std::string second = next_name(data, size, at);
        run_call(op, first, second);
        check_tree();
    }
    if (pc::machine().dos.open_files() != 0) __builtin_trap(); // every call closes what it opens
    pc::remove_scratch_files();
    return 0;
}
