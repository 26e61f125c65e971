#include "pc/terminal_presenter.h"

#include "pc/terminal_boot.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <utility>

#include <curses.h>

#include "pc/cleanup.h"
#include "pc/cp437.h"
#include "pc/host_charset.h"
#include "pc/host_text.h"
#include "pc/machine.h"
#include "pc/mouse_clicks.h"
#include "pc/scan_codes.h"
#include "pc/terminal_colours.h"
#include "pc/terminal_key_decoder.h"
#include "pc/terminal_layout.h"
#include "pc/terminal_signals.h"
#include "pc/test_hooks.h"

namespace pc {

namespace {

// How long a lone Esc waits for the rest of an escape sequence.
constexpr int EscDelayMs = 35;
constexpr int CellCount = TextRows * TextColumns;
// How often the screen is brought up to date while the program works without polling the
// keyboard (a long unpacking): often enough to look live, seldom enough to cost nothing.
constexpr auto BusyUpdateInterval = std::chrono::milliseconds(50);
// Two presses on one cell within this time are a double click.
constexpr auto DoubleClickInterval = std::chrono::milliseconds(400);

// A terminfo string capability, or "" when the terminal has none.
std::string capability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (!value || value == reinterpret_cast<char*>(-1)) return {};
    return value;
}

// A capability's text without its padding ("$<5>"): what a signal handler or the end can
// write as it stands.
std::string without_padding(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
            size_t end = text.find('>', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        plain.push_back(text[i]);
    }
    return plain;
}

// Sends a capability's text at once. The terminal library's own output goes out at its
// next update or at its end; the keypad mode may come before or after that.
void send(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// KIV_NO_MOUSE set to anything but "" or "0" leaves the mouse to the terminal, whose own
// selection then works without Shift.
bool mouse_wanted() {
    const char* no_mouse = std::getenv("KIV_NO_MOUSE");
    return !(no_mouse && *no_mouse && std::strcmp(no_mouse, "0") != 0);
}

} // namespace

struct TerminalPresenter::Session {
    std::string program_name; // for the one line that says the terminal cannot be used
    SCREEN* screen = nullptr;
    bool active = false; // the terminal is ours
    bool ended = false;  // and has been given back for good
    std::string backlog; // console lines that came while the terminal was ours

    bool unicode = false;
    ColourDepth depth = ColourDepth::Monochrome;
    std::array<short, 16 * 8> pairs{}; // foreground * 8 + background -> colour pair, 0 none
    int next_pair = 1;
    KeyDecoding decoding;
    int32_t unread = NoInput;          // read after the last key decoded: the start of the next one
    int input_wait_ms = -1;            // the terminal library's read timeout as last set
    std::string keypad_on, keypad_off; // the keypad's application mode (smkx, rmkx)
    std::chrono::steady_clock::time_point last_update{};
    bool can_hide_cursor = true; // the terminal has civis
    struct {
        int row = -1, column = -1;
        ClickTarget target = ClickTarget::None;
        std::chrono::steady_clock::time_point when{};
    } last_click;

    // What the terminal shows now, so that an idle poll sends nothing.
    std::array<uint16_t, CellCount> shadow{};
    bool shadow_valid = false;
    int shadow_mode = -1;
    int terminal_lines = -1, terminal_columns = -1;
    bool top_blank = false; // row 0 showed nothing when the layout was made
    TerminalLayout layout;
    int cursor_row = -1, cursor_column = -1, cursor_visibility = -1;

    void take_over();
    void give_back();
    void relayout(bool blank);
    // Whether the layout no longer suits the terminal's size or whether row 0 is blank.
    bool layout_stale(bool blank) const;
    bool draw(const Machine& machine);
    void draw_cell(int row, int column, uint8_t character, uint8_t attribute, ColourDepth depth);
    short pair_for(uint8_t foreground, uint8_t background);
    bool update_cursor(const Machine& machine);

    // A mouse report as the keys it stands for, into the keyboard buffer.
    void take_mouse(Machine& machine, const MouseReport& report);
    // Moves the keys that have come into the keyboard buffer; whether any did.
    bool drain(Machine& machine, const std::function<void()>& on_resize);
    int32_t read_input(int wait_ms, const std::function<void()>& on_resize);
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
    // The restore is armed before anything of the terminal changes (the terminal library
    // changes the modes as it starts): a signal at any moment from here gives it back as it
    // was. The escape strings come from the terminal's description, read on its own first.
    // What leaves the full-screen state, after a CAN that ends any sequence cut off halfway.
    std::string leave_rest, enter;
    read_terminal_description([&] {
        std::string rmcup = capability("rmcup");
        leave_rest = capability("sgr0") + capability("cnorm") + capability("rmkx");
        leave_rest += rmcup.empty() ? capability("clear") : rmcup;
        enter = without_padding(capability("smcup"));
    });
    arm_terminal_restore(original, original, without_padding("\030" + leave_rest).c_str(),
                         enter.c_str());
    test_pause_point("terminal-armed");
    screen = newterm(nullptr, stdout, stdin);
    if (!screen) {
        disarm_terminal_restore();
        tcsetattr(STDOUT_FILENO, TCSANOW, &original);
        std::fprintf(stderr, "%s: cannot drive this terminal (TERM=%s)\n", program_name.c_str(),
                     printable_host(std::getenv("TERM") ? std::getenv("TERM") : "").c_str());
        remove_scratch_files();
        _exit(1);
    }
    set_term(screen);
    cbreak(); // not raw: Ctrl-C and Ctrl-Z keep their meaning
    test_pause_point("terminal-modes");
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // No keypad(): the terminal library hands over every character as it came, and the
    // key decoder reads the escape sequences.
    nodelay(stdscr, TRUE);
    // An update is sent whole even while keys come in: the presenter sends updates only
    // when the screen changed, so a deferred one would stay unsent at an idle prompt.
    typeahead(-1);

    unicode = host_is_utf8();
    decoding = key_decoding_for(capability);
    decoding.esc_delay_ms = EscDelayMs;
    decoding.eight_bit_meta = host_charset() == HostCharset::Ascii;
    if (decoding.eight_bit_meta) meta(stdscr, TRUE);
    decoding.backspace = capability("kbs") == "\b" ? 0x08 : 0x7F;
    can_hide_cursor = !capability("civis").empty();
    keypad_on = without_padding(capability("smkx"));
    keypad_off = without_padding(capability("rmkx"));
    // NO_COLOR set and not empty asks for no colours.
    const char* no_color = std::getenv("NO_COLOR");
    if (has_colors() && !(no_color && *no_color)) {
        start_color();
        // Pair 0, the library's normal, is light grey on black, the screen's usual colours.
        assume_default_colors(COLOR_WHITE, COLOR_BLACK);
        depth = COLORS >= 16 && COLOR_PAIRS > 16 * 8 ? ColourDepth::Sixteen : ColourDepth::Eight;
    }

    // The mouse where the terminal reports it: the terminal library sends the terminal's
    // own request (SGR reports, 1006, where its entry offers them), and turns it off at
    // its end and on again after a stop. The reports come as input, which the key decoder
    // reads; the library decodes nothing without keypad().
    // The mouse's off request joins the leaving text before the mouse is turned on, so
    // that a signal at any moment turns it off again (a terminal not reporting it ignores it).
    if (mouse_wanted() && !capability("kmous").empty()) {
        std::string request = capability("XM");
        const char* off = request.empty() ? nullptr : tiparm(request.c_str(), 0);
        std::string mouse_off = off ? off : "\033[?1000l";
        set_leave_text(without_padding("\030" + mouse_off + leave_rest).c_str());
        mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    }

    termios program{};
    tcgetattr(STDOUT_FILENO, &program);
    set_program_modes(program);
    send(keypad_on);
    active = true;
    relayout(false);
}

void TerminalPresenter::Session::give_back() {
    if (!active) return;
    send(keypad_off);
    // Armed until the terminal library has given the terminal back.
    test_pause_point("terminal-ending");
    endwin();
    // Without an alternate screen the program's screen would stay: end on a blank one
    // with the cursor at the top, as the installer's own end leaves it.
    if (capability("rmcup").empty()) {
        std::fputs(without_padding(capability("clear")).c_str(), stdout);
        std::fflush(stdout);
    }
    disarm_terminal_restore();
    delscreen(screen);
    screen = nullptr;
    active = false;
}

void TerminalPresenter::Session::relayout(bool blank) {
    top_blank = blank;
    terminal_lines = LINES;
    terminal_columns = COLS;
    layout = layout_for(LINES, COLS, top_blank);
    erase();
    if (layout.too_small) {
        attr_set(A_REVERSE, 0, nullptr);
        int line = LINES - int(layout.notice.size());
        for (const std::string& text : layout.notice) mvaddnstr(line++, 0, text.c_str(), COLS);
        attr_set(A_NORMAL, 0, nullptr);
    }
    clearok(curscr, TRUE);
    shadow_valid = false;
    cursor_visibility = -1;
    cursor_row = cursor_column = -1;
}

bool TerminalPresenter::Session::layout_stale(bool blank) const {
    if (LINES != terminal_lines || COLS != terminal_columns) return true;
    // Only a 24-line terminal's layout depends on row 0.
    return LINES == TextRows - 1 && blank != top_blank;
}

short TerminalPresenter::Session::pair_for(uint8_t foreground, uint8_t background) {
    // Light grey on black is the terminal library's own pair 0, to which it returns at the end
    // of every update: cells in it then cost no colour change back.
    if (foreground == COLOR_WHITE && background == COLOR_BLACK) return 0;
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
        // The locale's own character, the line-drawing set, or a look-alike: as kivpak
        // writes the same text.
        TerminalGlyph glyph = terminal_glyph(character);
        chtype shown = glyph.line_drawing ? NCURSES_ACS(glyph.line_drawing)
                                          : chtype(static_cast<unsigned char>(glyph.text[0]));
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
    for (int row = layout.first_row; row < layout.rows; ++row) {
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
    bool shown = video.cursor_visible(machine) && row >= layout.first_row && row < layout.rows &&
                 column < layout.columns;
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
    if (shown)
        move(layout.top + row, layout.left + column);
    else if (!can_hide_cursor)
        // A terminal that cannot hide its cursor (the vt100 has no civis) shows it where the
        // program hid it: parked in the terminal's last cell, clear of every text, instead of
        // at the last cell drawn.
        move(LINES - 1, COLS - 1);
    return changed;
}

int32_t TerminalPresenter::Session::read_input(int wait_ms,
                                               const std::function<void()>& on_resize) {
    for (;;) {
        if (wait_ms != input_wait_ms) {
            wtimeout(stdscr, wait_ms);
            input_wait_ms = wait_ms;
        }
        wint_t character;
        int result = get_wch(&character);
        if (result == ERR) return NoInput;
        if (result != KEY_CODE_YES) return int32_t(character);
        if (character == KEY_RESIZE) on_resize(); // the only key code without keypad()
    }
}

bool TerminalPresenter::Session::drain(Machine& machine, const std::function<void()>& on_resize) {
    bool any = false;
    InputSource next = [&](int wait_ms) { return read_input(wait_ms, on_resize); };
    for (;;) {
        // Type-ahead beyond what the keyboard buffer holds waits in the terminal's own
        // input queue instead of being lost.
        if (machine.keyboard.full()) return any;
        int32_t first = unread != NoInput ? std::exchange(unread, NoInput) : next(0);
        if (first == NoInput) return any;
        DecodedKey key = decode_key(first, next, decoding);
        unread = key.unread;
        if (key.mouse.present) {
            take_mouse(machine, key.mouse);
            any = true;
        } else if (key.word) {
            machine.keyboard.push(key.word);
            any = true;
        }
    }
}

void TerminalPresenter::Session::take_mouse(Machine& machine, const MouseReport& report) {
    constexpr int ModifierBits = 4 | 8 | 16;
    int button = report.button & ~ModifierBits;
    auto push = [&](uint16_t word) {
        if (!machine.keyboard.full()) machine.keyboard.push(word);
    };
    if (button == 64) return push(key::Up); // the wheel, as the arrows
    if (button == 65) return push(key::Down);
    if (button != 0 || report.release) return; // only the left button's press acts
    int row = report.line - layout.top, column = report.column - layout.left;
    if (row < layout.first_row || row >= layout.rows || column < 0 || column >= layout.columns)
        return;
    const BiosVideo& video = machine.video;
    ScreenView view{machine.at(video.text_segment(machine), 0), video.cursor_row(machine),
                    video.cursor_column(machine), video.cursor_visible(machine)};
    auto now = std::chrono::steady_clock::now();
    bool twice = row == last_click.row && column == last_click.column &&
                 now - last_click.when < DoubleClickInterval;
    ClickKeys click = keys_for_click(view, row, column);
    // The first click moved the bar here (the screen may not show it yet): the second tags.
    if (twice && last_click.target == ClickTarget::ListRow)
        click = {ClickTarget::None, {key::Space}};
    last_click = {row, column, twice ? ClickTarget::None : click.target, now};
    for (uint16_t word : click.keys) push(word);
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
    bool blank = top_row_blank(machine.at(machine.video.text_segment(machine), 0));
    if (take_terminal_resumed()) {
        // Back from Ctrl-Z: the terminal was given back behind the library's back, so let it
        // leave and take the terminal again the ordinary way, sending every mode anew.
        endwin();
        send(s.keypad_on);
        s.relayout(blank);
    } else if (s.layout_stale(blank)) {
        s.relayout(blank);
    }
    bool changed = s.draw(machine);
    changed |= s.update_cursor(machine);
    if (changed) refresh();
    s.last_update = std::chrono::steady_clock::now();
}

void TerminalPresenter::busy(const Machine& machine) {
    Session& s = *session_;
    if (!s.active || s.ended) return; // the screen is taken over by the program's own calls
    if (std::chrono::steady_clock::now() - s.last_update < BusyUpdateInterval) return;
    present(machine);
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
