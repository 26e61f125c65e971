#include "pc/terminal_presenter.h"

#include "pc/terminal_boot.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <langinfo.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <unordered_map>

#include <curses.h>

#include "pc/cleanup.h"
#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/scan_codes.h"
#include "pc/terminal_colours.h"
#include "pc/terminal_keys.h"
#include "pc/terminal_layout.h"
#include "pc/terminal_signals.h"

namespace pc {

namespace {

// How long a lone Esc waits for the rest of an escape sequence.
constexpr int EscDelayMs = 35;
constexpr int CellCount = TextRows * TextColumns;

// A terminfo string capability, or "" when the terminal has none.
std::string capability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (!value || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

bool locale_is_plain_ascii() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

} // namespace

struct TerminalPresenter::Session {
    std::string program_name; // for the one line that says the terminal cannot be used
    SCREEN* screen = nullptr;
    bool active = false; // the terminal is ours
    bool ended = false;  // and has been given back for good
    std::string backlog; // console lines that came while the terminal was ours

    bool unicode = false;
    bool eight_bit_meta = false;
    uint8_t backspace = 0x7F;
    ColourDepth depth = ColourDepth::Monochrome;
    std::array<short, 16 * 8> pairs{}; // foreground * 8 + background -> colour pair, 0 none
    int next_pair = 1;
    std::unordered_map<int, uint16_t> key_words; // terminal key code -> BIOS word

    // What the terminal shows now, so that an idle poll sends nothing.
    std::array<uint16_t, CellCount> shadow{};
    bool shadow_valid = false;
    int shadow_mode = -1;
    int terminal_lines = -1, terminal_columns = -1;
    TerminalLayout layout;
    int cursor_row = -1, cursor_column = -1, cursor_visibility = -1;

    void take_over();
    void give_back();
    void bind_keys();
    void relayout();
    bool draw(const Machine& machine);
    void draw_cell(int row, int column, uint8_t character, uint8_t attribute, ColourDepth depth);
    short pair_for(uint8_t foreground, uint8_t background);
    bool update_cursor(const Machine& machine);

    // Key decoding: returns whether a key went into the buffer.
    bool drain(Machine& machine, const std::function<void()>& on_resize);
    bool take_char(Machine& machine, wint_t character);
    bool take_escape(Machine& machine);
    bool take_key_code(Machine& machine, wint_t code);
    void skip_control_sequence(Machine& machine);
};

void TerminalPresenter::Session::take_over() {
    if (!terminal_available(program_name.c_str())) {
        std::fflush(stdout);
        remove_scratch_files();
        _exit(1);
    }
    termios original{};
    tcgetattr(STDOUT_FILENO, &original);
    std::fflush(stdout);
    use_extended_names(TRUE);
    screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        std::fprintf(stderr, "%s: cannot drive this terminal (TERM=%s)\n", program_name.c_str(),
                     std::getenv("TERM") ? std::getenv("TERM") : "");
        remove_scratch_files();
        _exit(1);
    }
    set_term(screen);
    cbreak(); // not raw: Ctrl-C and Ctrl-Z keep their meaning
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(EscDelayMs);
    // An update is sent whole even while keys come in: the presenter sends updates only
    // when the screen changed, so a deferred one would stay unsent at an idle prompt.
    typeahead(-1);

    unicode = locale_is_utf8();
    eight_bit_meta = locale_is_plain_ascii();
    if (eight_bit_meta) meta(stdscr, TRUE);
    backspace = capability("kbs") == "\b" ? 0x08 : 0x7F;
    if (has_colors()) {
        start_color();
        depth = COLORS >= 16 && COLOR_PAIRS > 16 * 8 ? ColourDepth::Sixteen : ColourDepth::Eight;
    }
    bind_keys();

    termios program{};
    tcgetattr(STDOUT_FILENO, &program);
    std::string rmcup = capability("rmcup");
    std::string leave = "\030" + capability("sgr0") + capability("cnorm") + capability("rmkx") +
                        (rmcup.empty() ? capability("clear") : rmcup);
    arm_terminal_restore(original, program, leave.c_str());
    active = true;
    relayout();
}

void TerminalPresenter::Session::give_back() {
    if (!active) return;
    endwin();
    disarm_terminal_restore();
    delscreen(screen);
    screen = nullptr;
    active = false;
}

void TerminalPresenter::Session::bind_keys() {
    // The terminal library's own keys (terminfo's standard and extended capabilities).
    for (int code = KEY_MIN; code < KEY_MAX + 1024; ++code) {
        const char* name = keyname(code);
        uint16_t word = bios_word_for_key_name(name);
        if (word) key_words[code] = word;
    }
    // Sequences the terminal's entry leaves out get codes of our own.
    int private_code = KEY_MAX + 2048;
    for (const KeySequence& sequence : common_key_sequences()) {
        int bound = key_defined(sequence.sequence);
        if (bound > 0) {
            key_words.try_emplace(bound, sequence.bios_word);
            continue;
        }
        if (bound < 0) continue; // a prefix of a longer key the entry defines
        while (keybound(private_code, 0)) ++private_code;
        if (define_key(sequence.sequence, private_code) == OK)
            key_words[private_code++] = sequence.bios_word;
    }
}

void TerminalPresenter::Session::relayout() {
    terminal_lines = LINES;
    terminal_columns = COLS;
    layout = layout_for(LINES, COLS);
    erase();
    if (layout.too_small) {
        attr_set(A_REVERSE, 0, nullptr);
        mvaddnstr(LINES - 1, 0, layout.notice.c_str(), COLS);
        attr_set(A_NORMAL, 0, nullptr);
    }
    clearok(curscr, TRUE);
    shadow_valid = false;
    cursor_visibility = -1;
    cursor_row = cursor_column = -1;
}

short TerminalPresenter::Session::pair_for(uint8_t foreground, uint8_t background) {
    short& pair = pairs[size_t(foreground) * 8 + background];
    if (pair) return pair;
    if (next_pair >= COLOR_PAIRS || next_pair > 32767) return 0; // out of pairs: the default
    init_pair(short(next_pair), foreground, background);
    pair = short(next_pair++);
    return pair;
}

void TerminalPresenter::Session::draw_cell(int row, int column, uint8_t character,
                                           uint8_t attribute, ColourDepth cell_depth) {
    CellStyle style = style_for(attribute, cell_depth);
    attr_t attributes = A_NORMAL;
    if (style.bold) attributes |= A_BOLD;
    if (style.blink) attributes |= A_BLINK;
    if (style.underline) attributes |= A_UNDERLINE;
    if (style.reverse) attributes |= A_REVERSE;
    short pair =
        cell_depth == ColourDepth::Monochrome ? 0 : pair_for(style.foreground, style.background);
    if (style.hidden) character = ' ';
    int y = layout.top + row, x = layout.left + column;
    // Every byte goes out as its glyph, never as itself: screen text cannot reach the
    // terminal as control characters or escape sequences.
    if (unicode) {
        wchar_t glyph[2] = {wchar_t(cp437_to_unicode(character)), 0};
        cchar_t cell;
        setcchar(&cell, glyph, attributes, pair, nullptr);
        mvadd_wch(y, x, &cell);
    } else {
        PlainGlyph glyph = cp437_plain_glyph(character);
        chtype shown = glyph.line_drawing ? NCURSES_ACS(glyph.character)
                                          : chtype(static_cast<unsigned char>(glyph.character));
        mvaddch(y, x, shown | attributes | COLOR_PAIR(pair));
    }
}

bool TerminalPresenter::Session::draw(const Machine& machine) {
    int mode = machine.video.mode(machine);
    if (mode != shadow_mode) {
        shadow_mode = mode;
        shadow_valid = false;
    }
    ColourDepth cell_depth = mode == 7 ? ColourDepth::Monochrome : depth;
    const uint8_t* cells = machine.at(machine.video.text_segment(machine), 0);
    bool changed = !shadow_valid;
    for (int row = 0; row < layout.rows; ++row) {
        for (int column = 0; column < layout.columns; ++column) {
            int index = row * TextColumns + column;
            uint16_t word = uint16_t(cells[index * 2] | cells[index * 2 + 1] << 8);
            if (shadow_valid && shadow[size_t(index)] == word) continue;
            shadow[size_t(index)] = word;
            draw_cell(row, column, uint8_t(word & 0xFF), uint8_t(word >> 8), cell_depth);
            changed = true;
        }
    }
    shadow_valid = true;
    return changed;
}

bool TerminalPresenter::Session::update_cursor(const Machine& machine) {
    const BiosVideo& video = machine.video;
    int row = video.cursor_row(machine), column = video.cursor_column(machine);
    bool shown = video.cursor_visible(machine) && row < layout.rows && column < layout.columns;
    int visibility = 0;
    if (shown) {
        int height = (video.cursor_end(machine) & 0x1F) - (video.cursor_start(machine) & 0x1F);
        visibility = height >= 3 ? 2 : 1; // a block or half block, else the underline
    }
    bool changed = false;
    if (visibility != cursor_visibility) {
        if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
        cursor_visibility = visibility;
        changed = true;
    }
    if (shown && (row != cursor_row || column != cursor_column)) changed = true;
    cursor_row = row;
    cursor_column = column;
    if (shown) move(layout.top + row, layout.left + column);
    return changed;
}

bool TerminalPresenter::Session::take_key_code(Machine& machine, wint_t code) {
    auto found = key_words.find(int(code));
    if (found == key_words.end()) return false;
    machine.keyboard.push(found->second);
    return true;
}

void TerminalPresenter::Session::skip_control_sequence(Machine& machine) {
    // An escape sequence the terminal's entry does not know (Alt with a cursor key, say):
    // parameters and intermediates up to the final character are dropped, not typed.
    for (int i = 0; i < 32; ++i) {
        wint_t character;
        int result = get_wch(&character);
        if (result == ERR) return;
        if (result == KEY_CODE_YES) {
            take_key_code(machine, character);
            return;
        }
        if (character >= 0x40 && character <= 0x7E) return;
        if (character < 0x20 || character > 0x3F) {
            if (character >= 0x20 && character < 0x30) continue; // intermediate
            take_char(machine, character);
            return;
        }
    }
}

bool TerminalPresenter::Session::take_escape(Machine& machine) {
    // The terminal library has already waited the Esc delay; what follows at once was sent
    // with the Esc: Alt with a letter, or a sequence it does not know.
    wint_t next;
    int result = get_wch(&next);
    if (result == ERR) {
        machine.keyboard.push(key::Esc);
        return true;
    }
    if (result == KEY_CODE_YES) {
        machine.keyboard.push(key::Esc);
        take_key_code(machine, next);
        return true;
    }
    if (next == '[') {
        skip_control_sequence(machine);
        return false;
    }
    if (next == 'O') {
        wint_t final_character;
        int more = get_wch(&final_character);
        if (more == ERR) {
            machine.keyboard.push(bios_word_for_alt('o'));
            return true;
        }
        if (more == KEY_CODE_YES) return take_key_code(machine, final_character);
        if (final_character >= 0x40 && final_character <= 0x7E) return false;
        return take_char(machine, final_character);
    }
    if (uint16_t alt = bios_word_for_alt_typed(next)) {
        machine.keyboard.push(alt);
        return true;
    }
    machine.keyboard.push(key::Esc);
    take_char(machine, next);
    return true;
}

bool TerminalPresenter::Session::take_char(Machine& machine, wint_t character) {
    if (character == 0x1B) return take_escape(machine);
    uint16_t word = bios_word_for_typed(char32_t(character), backspace, eight_bit_meta);
    if (!word) return false;
    machine.keyboard.push(word);
    return true;
}

bool TerminalPresenter::Session::drain(Machine& machine, const std::function<void()>& on_resize) {
    bool any = false;
    for (;;) {
        // Type-ahead beyond what the keyboard buffer holds waits in the terminal's own
        // input queue instead of being lost.
        if (machine.keyboard.full()) return any;
        wint_t character;
        int result = get_wch(&character);
        if (result == ERR) return any;
        if (result == KEY_CODE_YES) {
            if (character == KEY_RESIZE) {
                on_resize();
                continue;
            }
            any |= take_key_code(machine, character);
        } else {
            any |= take_char(machine, character);
        }
    }
}

TerminalPresenter::TerminalPresenter(std::string_view program_name)
    : session_(std::make_unique<Session>()) {
    session_->program_name = program_name;
}

TerminalPresenter::~TerminalPresenter() {
    shutdown();
}

void TerminalPresenter::present(const Machine& machine) {
    Session& s = *session_;
    if (s.ended) return;
    if (!s.active) s.take_over();
    if (take_terminal_resumed()) {
        // Back from Ctrl-Z: the terminal was given back behind the library's back, so let it
        // leave and take the terminal again the ordinary way, sending every mode anew.
        endwin();
        s.relayout();
    } else if (LINES != s.terminal_lines || COLS != s.terminal_columns) {
        s.relayout();
    }
    bool changed = s.draw(machine);
    changed |= s.update_cursor(machine);
    if (changed) refresh();
}

bool TerminalPresenter::collect_keys(Machine& machine, int wait_ms) {
    Session& s = *session_;
    if (s.ended) return false;
    if (!s.active) present(machine);
    auto on_resize = [&] { present(machine); };
    if (s.drain(machine, on_resize) || wait_ms <= 0) return true;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, wait_ms);
    if (ready > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)))
        end_as_if_signalled(SIGHUP); // the terminal is gone: nobody can answer any more
    s.drain(machine, on_resize);
    return true;
}

void TerminalPresenter::console(std::string_view text) {
    Session& s = *session_;
    if (s.active) {
        s.backlog.append(text);
        s.backlog.push_back('\n');
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void TerminalPresenter::shutdown() {
    Session& s = *session_;
    if (s.ended) return;
    s.ended = true;
    s.give_back();
    if (!s.backlog.empty()) {
        std::fwrite(s.backlog.data(), 1, s.backlog.size(), stdout);
        s.backlog.clear();
    }
    std::fflush(stdout);
}

} // namespace pc
