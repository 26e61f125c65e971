/*
 * Builds short lines in one static buffer and formats text without relying on the C library's
 * printf. vformat_text is the core: it walks the format, collects the flags, width and precision
 * of a conversion in a Conversion, and passes the value through put_number or put_padded to a
 * BoundedOutput, which enforces the capacity. format_text and print_at only wrap it. As the line
 * makers share ScratchLine, two of their results cannot be held at the same time.
 */
#include "screen/text_helpers.h"

#include <climits>
#include <cstring>

#include "screen/screen_cells.h"

char ScratchLine[ScratchLineSize];

// The text must not be null. The comparison covers plain a to z only, so accented code page
// letters keep their value.
void upper_case_in_place(char* text) {
    for (; *text; ++text)
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
}

void reset_text_helpers() {
    std::memset(ScratchLine, 0, sizeof ScratchLine);
}

namespace {

constexpr char Blank = ' ';

// The upper limit leaves one element for the NUL: a count of 300 becomes 251 and the NUL goes to
// index 251, the last one.
int16_t clamp_count(int16_t count) {
    if (count < 0) return 0;
    return count > ScratchLineMax ? ScratchLineMax : count;
}

// Output of the formatter: keeps room for the NUL and drops whatever does not fit.
struct BoundedOutput {
    char* destination;
    int capacity;
    int length = 0;
    void put(char c) {
        // With a capacity of 4, three characters are stored and later ones dropped; length then
        // stays at 3, which is where finish puts the NUL.
        if (length < capacity - 1) destination[length++] = c;
    }
    void repeat(char c, int count) {
        for (int i = 0; i < count && length < capacity - 1; ++i) put(c);
    }
    void finish() {
        if (capacity > 0) destination[length] = '\0';
    }
};

// Precision -1 and 0 must stay distinct: with 0 the number 0 prints no digit, with -1 it prints
// one and the zero flag still counts.
struct Conversion {
    bool left = false, zero = false, plus = false, space = false;
    int width = 0;
    int precision = -1; // none
    bool is_long = false;
};

// Digits or '*' for a width or precision, kept within what a line can hold so that no
// number in a format text can overflow.
int read_number(const char*& format, va_list& arguments, bool& from_argument) {
    // Tells the caller that the value came from an argument, the one source from which it can be
    // negative.
    from_argument = false;
    if (*format == '*') {
        ++format;
        from_argument = true;
        return va_arg(arguments, int);
    }
    int value = 0;
    while (*format >= '0' && *format <= '9') {
        // Tested before multiplying, so the value cannot exceed 99999. Further digits are consumed
        // but ignored: "123456" yields 12345.
        if (value < 10000) value = value * 10 + (*format - '0');
        ++format;
    }
    return value;
}

// The order is blanks, prefix, zeros, body, so a sign stands before the zeros and after the
// blanks. Left justification moves the blanks to the end.
void put_padded(BoundedOutput& out, const Conversion& conv, const char* prefix, const char* body,
                int body_length, int zeros) {
    int prefix_length = int(std::strlen(prefix));
    int total = prefix_length + zeros + body_length;
    int padding = conv.width > total ? conv.width - total : 0;
    if (!conv.left) out.repeat(Blank, padding);
    for (const char* p = prefix; *p; ++p) out.put(*p);
    out.repeat('0', zeros);
    for (int i = 0; i < body_length; ++i) out.put(body[i]);
    if (conv.left) out.repeat(Blank, padding);
}

void put_number(BoundedOutput& out, const Conversion& conv, unsigned long magnitude, bool negative,
                unsigned base, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits fill this from the right end, lowest first; a 64-bit value needs at most 20 of the 24
    // places in base 10.
    char text[24];
    int length = 0;
    // Precision 0 with the value 0 writes no digit, as printf does.
    if (magnitude != 0 || conv.precision != 0) do {
            text[sizeof text - 1 - length++] = digits[magnitude % base];
            magnitude /= base;
        } while (magnitude);
    const char* prefix = negative ? "-" : conv.plus ? "+" : conv.space ? " " : "";
    int zeros = 0;
    // A precision overrides the zero flag. %05d with -42 uses 3 places and adds 2 zeros for
    // "-0042", while %06.3d with 42 adds 1 zero and leaves 3 blanks to put_padded.
    if (conv.precision > length) {
        zeros = conv.precision - length;
    } else if (conv.zero && !conv.left && conv.precision < 0) {
        int used = int(std::strlen(prefix)) + length;
        if (conv.width > used) zeros = conv.width - used;
    }
    put_padded(out, conv, prefix, text + sizeof text - length, length, zeros);
}

} // namespace

char* fill_text(int16_t character, int16_t count) {
    count = clamp_count(count);
    ScratchLine[count] = '\0';
    for (int16_t i = count - 1; i >= 0; --i) ScratchLine[i] = char(character);
    return ScratchLine;
}

char* centre_text(const char* text, int16_t width) {
    width = clamp_count(width);
    ScratchLine[width] = '\0';
    for (int16_t i = width - 1; i >= 0; --i) ScratchLine[i] = Blank;
    // The blanks are already written at this point, so the text must not be ScratchLine itself.
    size_t length = text ? strnlen(text, size_t(width)) : 0; // a longer text is cut to the width
    // Three characters in a width of 10 start at index 3, leaving 4 blanks on the right. The
    // text's own NUL is not copied, as it would end the line early.
    std::memcpy(ScratchLine + (width - length) / 2, text ? text : "", length);
    return ScratchLine;
}

char* copy_text(const char* source, int16_t count) {
    count = clamp_count(count);
    ScratchLine[count] = '\0';
    // Stops at the source's NUL: the text that follows it is never read.
    for (int16_t i = 0; source && i < count; ++i) {
        ScratchLine[i] = source[i];
        if (!source[i]) break;
    }
    if (!source) ScratchLine[0] = '\0';
    return ScratchLine;
}

void trim_text(char* text) {
    if (!text || !*text) return;
    char* first = text;
    while (*first == Blank) ++first;
    // In a text of blanks alone, first has reached the NUL, so last equals first and the result is
    // empty.
    char* last = first + std::strlen(first);
    while (last > first && last[-1] == Blank) --last;
    *last = '\0';
    // The ranges overlap, hence memmove; the extra byte carries the NUL.
    std::memmove(text, first, size_t(last - first) + 1);
}

void insert_text(char* destination, const char* text) {
    if (!destination || !text) return;
    size_t length = std::strlen(text);
    // The old text moves first, NUL included, because the copy that follows overwrites its
    // beginning.
    std::memmove(destination + length, destination, std::strlen(destination) + 1);
    std::memcpy(destination, text, length);
}

int16_t vformat_text(char* destination, int16_t capacity, const char* format, va_list arguments) {
    if (!destination || capacity <= 0) return 0;
    BoundedOutput out{destination, capacity};
    va_list args;
    // Works on a copy, leaving the caller's list unread. A local va_list can also be passed by
    // reference to read_number where the type is an array, which a parameter could not.
    va_copy(args, arguments);
    for (const char* p = format ? format : ""; *p;) {
        if (*p != '%') {
            out.put(*p++);
            continue;
        }
        const char* start = p++;
        Conversion conv;
        // Flags may repeat and come in any order. A leading 0 is taken here, so "%08d" gives the
        // zero flag and a width of 8.
        for (;; ++p) {
            if (*p == '-')
                conv.left = true;
            else if (*p == '0')
                conv.zero = true;
            else if (*p == '+')
                conv.plus = true;
            else if (*p == ' ')
                conv.space = true;
            else
                break;
        }
        bool from_argument;
        conv.width = read_number(p, args, from_argument);
        if (from_argument && conv.width < 0) {
            conv.left = true;
            // INT_MIN has no positive counterpart in an int, so it is replaced before it could
            // overflow.
            conv.width = conv.width == INT_MIN ? INT_MAX : -conv.width;
        }
        if (conv.width > ScratchLineSize) conv.width = ScratchLineSize;
        if (*p == '.') {
            ++p;
            // A '.' without digits reads as 0, and a negative argument means no precision.
            conv.precision = read_number(p, args, from_argument);
            if (conv.precision < 0) conv.precision = -1;
            if (conv.precision > ScratchLineSize) conv.precision = ScratchLineSize;
        }
        if (*p == 'l') {
            conv.is_long = true;
            ++p;
        } else if (*p == 'h') {
            // Nothing to record: a short passed through the ellipsis arrives as an int.
            ++p;
        }
        switch (*p) {
        case 'd':
        case 'i': {
            long value = conv.is_long ? va_arg(args, long) : va_arg(args, int);
            // Subtracting in unsigned arithmetic gives the right magnitude even for the lowest
            // long, whose negation would overflow.
            unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                                : static_cast<unsigned long>(value);
            put_number(out, conv, magnitude, value < 0, 10, false);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned long value =
                conv.is_long ? va_arg(args, unsigned long) : va_arg(args, unsigned int);
            conv.plus = conv.space = false;
            put_number(out, conv, value, false, *p == 'u' ? 10 : 16, *p == 'X');
            break;
        }
        case 'c': {
            char c = char(va_arg(args, int));
            put_padded(out, conv, "", &c, 1, 0);
            break;
        }
        case 's': {
            const char* text = va_arg(args, const char*);
            if (!text) text = "(null)";
            // strnlen stops at this limit, so a text given with a precision needs no NUL within
            // that many characters.
            size_t limit = conv.precision >= 0 ? size_t(conv.precision) : size_t(ScratchLineSize);
            put_padded(out, conv, "", text, int(strnlen(text, limit)), 0);
            break;
        }
        case '%':
            out.put('%');
            break;
        default:
            // Not a conversion: written as it stands (a lone '%' at the end included).
            for (const char* q = start; q < p; ++q) out.put(*q);
            if (*p) out.put(*p);
            break;
        }
        // Stays on the NUL after an unfinished conversion, so that the loop ends there instead of
        // stepping past the format.
        if (*p) ++p;
    }
    va_end(args);
    out.finish();
    return int16_t(out.length);
}

int16_t format_text(char* destination, int16_t capacity, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int16_t length = vformat_text(destination, capacity, format, arguments);
    va_end(arguments);
    return length;
}

void print_at(int16_t row, int16_t column, int16_t attribute, const char* format, ...) {
    // Formatted aside first: an argument may be the scratch line's own text.
    char line[ScratchLineSize];
    va_list arguments;
    va_start(arguments, format);
    vformat_text(line, ScratchLineSize, format, arguments);
    va_end(arguments);
    std::memcpy(ScratchLine, line, sizeof line);
    put_text(row, column, attribute, ScratchLine);
}
