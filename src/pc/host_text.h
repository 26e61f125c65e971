// Host text (a path, a typed word, an environment value) on its way to a terminal or a log:
// the one printer both programs use for it, so that no name a user or an attacker chose can
// send a control sequence.
#pragma once
#include <string>
#include <string_view>

namespace pc {

// Host text made safe for the terminal: in a UTF-8 locale valid UTF-8 stays, in any other the
// locale's printable characters stay (pc/host_charset.h); every character a terminal would
// take as a control shows as '?': the bytes below 20h, DEL (7Fh) and the C1 controls U+0080
// to U+009F (C2 9B in UTF-8 is the one-character CSI). A malformed byte is '?' too.
std::string printable_host(std::string_view text);

// Host text read in the locale's character set as UTF-8, a malformed byte becoming
// `stand_in`; in a character set other than UTF-8 a text that is malformed as a whole is read
// byte by byte.
std::string utf8_of_host_text(std::string_view text, char32_t stand_in);

} // namespace pc
