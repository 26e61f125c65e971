// The presenter for users: the text screen drawn on the terminal with ncurses, the keys
// read from it.
#pragma once
#include <memory>
#include <string_view>

#include "pc/presenter.h"

namespace pc {

class TerminalPresenter : public Presenter {
  public:
    explicit TerminalPresenter(std::string_view program_name = "kivfont");
    ~TerminalPresenter() override;

    // Takes the terminal over on the first call; then draws what changed since the last
    // call (cells and the hardware cursor), or everything after a resize or a resume.
    void present(const Machine& machine) override;
    // At a DOS call: draws what changed when the last update is 50 ms old, so that the
    // screen keeps up during long work without keyboard polls.
    void busy(const Machine& machine) override;
    // Decodes the keys the terminal has sent into BIOS words; with wait_ms > 0 and nothing
    // typed yet, sleeps on the terminal for up to that long first.
    bool collect_keys(Machine& machine, int wait_ms) override;
    // Standard output at once before the takeover; afterwards kept until the terminal has
    // been given back.
    void console(std::string_view text) override;
    // Gives the terminal back as it was and prints the console lines kept meanwhile. (The
    // half-written files are removed by Machine::shutdown, before it calls this.)
    void shutdown() override;

    struct Session;

  private:
    std::unique_ptr<Session> session_;
};

} // namespace pc
