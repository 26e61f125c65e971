// Host text (a path, a typed word, an environment value) on its way to a terminal or a log:
// the one printer both programs use for it, so that no name a user or an attacker chose can
// send a control sequence.
#pragma once
#include <string>
#include <string_view>

namespace pc {

// The text with every character that a terminal would take as a control shown as '?': the
// bytes below 20h, DEL (7Fh) and the C1 controls U+0080 to U+009F (as UTF-8; C2 9B is the
// one-character CSI). In a UTF-8 locale the rest of valid UTF-8 stays as it is; in any other
// only printable ASCII stays. A malformed byte is '?' too.
std::string printable_host(std::string_view text);

// Whether the locale's character type, as the environment names it, is UTF-8 (read once;
// the process takes that character type).
bool host_text_is_utf8();

} // namespace pc
