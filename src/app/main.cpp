// kivfont: the font description installer, run on the emulated PC shown on the terminal.
#include "app/startup.h"
#include "pc/terminal_boot.h"

int main(int argc, char** argv) {
    pc::boot_terminal_machine({"kivfont"});
    int status = kivfont_main(argc, argv);
    pc::end_terminal_machine(); // gives the terminal back as it was
    return status;
}
