// The format engine behind console_printf: plain runs go straight from the
// format to console_write, each conversion is built in a field buffer first.
#include "console.h"
#include "hw.h"

namespace {

// A run of plain text and a field may each hold this many characters.
constexpr int32_t output_limit = 256;

// Ends every print; the image's message region starts with it.
[[gnu::section(".rodata.empty_text")]] alignas(4) constexpr char empty_text[] = "";

constexpr const char* fatal_message = "fatal error in lp_Print!";

constexpr int32_t length_of(const char* text)
{
    int32_t n = 0;
    while (text[n] != '\0')
        n++;
    return n;
}

[[noreturn]] void fatal_error()
{
    console_write(0, fatal_message, length_of(fatal_message));
    hw::spin_forever();
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The base of a numeric conversion, 0 for any other. 'D', 'O', 'U' and 'X'
// are their lower-case letters ('X' differs in its digits only), which
// halves the compares; 'B' is not a conversion.
uint32_t number_base(char conversion)
{
    if (conversion == 'B')
        return 0;
    switch (conversion | 0x20) {
    case 'b': return 2;
    case 'o': return 8;
    case 'd':
    case 'u': return 10;
    case 'x': return 16;
    default: return 0;
    }
}

// A 'c' or 's' field in field: the text at its start or its end, spaces
// around it up to width. 'c' is a text of one character, NUL included. A
// width of 0 or a negative one gives the text alone, as for numbers.
// Inlined: a frame of its own between lp_Print's and fatal_error's would
// put the deepest stack past its goal.
[[gnu::always_inline]] inline int32_t text_field(char* field, uint32_t word, char conversion, int32_t width,
                                                 bool left_justify)
{
    const char character = static_cast<char>(word);
    const char* text = &character;
    int32_t text_length = 1;
    if (conversion == 's') {
        // Word 0 prints as the empty text rather than reading address 0.
        text = hw::text_at(word);
        if (text == nullptr)
            text = empty_text;
        text_length = length_of(text);
    }
    const int32_t length = text_length < width ? width : text_length;
    if (length > output_limit)
        fatal_error();
    const int32_t start = left_justify ? 0 : length - text_length;
    for (int32_t i = 0; i < length; i++) {
        const uint32_t at = static_cast<uint32_t>(i - start);
        field[i] = at < static_cast<uint32_t>(text_length) ? text[at] : ' ';
    }
    return length;
}

}   // namespace

void lp_Print(const char* format, const uint32_t* args)
{
    char field[output_limit];

    for (;;) {
        const char* run = format;
        while (*format != '%' && *format != '\0')
            format++;
        const int32_t run_length = static_cast<int32_t>(format - run);
        if (run_length > output_limit)
            fatal_error();
        console_write(0, run, run_length);
        if (*format == '\0')
            break;
        format++;

        // Each element at most once and in this order; one out of its
        // place is taken as the conversion character.
        if (*format == 'l')
            format++;
        const bool left_justify = *format == '-';
        if (left_justify)
            format++;
        const char pad = *format == '0' ? '0' : ' ';
        if (pad == '0')
            format++;
        uint32_t written_width = 0;   // wraps modulo 2^32
        while (is_digit(*format))
            written_width = written_width * 10 + static_cast<uint32_t>(*format++ - '0');
        if (*format == '.') {
            format++;
            while (is_digit(*format))
                format++;
        }
        const int32_t width = static_cast<int32_t>(written_width);
        const char conversion = *format;
        if (conversion == '\0')
            break;
        format++;

        // Each field's length is known before anything is written to it.
        const uint32_t base = number_base(conversion);
        int32_t length;
        if (base != 0) {
            // A number's own text is at most 32 characters, so only a
            // width over the limit makes its field too long.
            if (width > output_limit)
                fatal_error();
            const uint32_t word = *args++;
            const bool negative = (conversion == 'd' || conversion == 'D') && static_cast<int32_t>(word) < 0;
            length = format_number(field, negative ? 0 - word : word, base, negative, width, left_justify, pad,
                                   conversion == 'X');
        } else if (conversion == 'c' || conversion == 's') {
            length = text_field(field, *args++, conversion, width, left_justify);
        } else {
            console_write(0, format - 1, 1);
            continue;
        }
        console_write(0, field, length);
    }
    console_write(0, empty_text, 1);
}
