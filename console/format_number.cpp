// Number rendering for lp_Print: digits backwards into the caller's buffer,
// then one in-place reversal puts the field into reading order.
#include "console.h"

namespace {

// Reverses positions 0 to last: swaps i and last - i while i < last - i.
void reverse(char* buffer, int32_t last)
{
    for (char *front = buffer, *back = buffer + last; front < back; front++, back--) {
        const char c = *front;
        *front = *back;
        *back = c;
    }
}

}   // namespace

// Writes positions 0 to F-1 only, F = max(width, own length) with the width
// taken as signed; the own length is at most 33 (32 binary digits and '-').
int32_t format_number(char* buffer, uint32_t value, uint32_t base, int32_t negative, int32_t width,
                      int32_t left_justify, char pad, int32_t upper_case)
{
    // No caller passes another base; 0 would divide by zero and 1 would
    // never end, so both render in decimal. Bases above 16 go on past 'f'.
    if (base < 2)
        base = 10;
    const char letters = upper_case ? 'A' : 'a';

    int32_t length = 0;
    for (;;) {
        const uint32_t digit = value % base;
        buffer[length++] = static_cast<char>(digit < 10 ? '0' + digit : letters + (digit - 10));
        if (value < base)
            break;
        value /= base;
    }
    if (negative)
        buffer[length++] = '-';

    // The three layouts: left-justified (fill after the text, always
    // spaces), a minus sign ahead of zero fill, fill ahead of the text.
    // Each fills the tail and then turns the text round, the fill too
    // unless it trails the text.
    if (left_justify)
        pad = ' ';
    const int32_t field = length < width ? width : length;
    for (int32_t i = length; i < field; i++)
        buffer[i] = pad;
    if (negative && pad == '0') {
        // The sign trades places with the last zero, to read first.
        buffer[length - 1] = '0';
        buffer[field - 1] = '-';
    }
    reverse(buffer, (left_justify ? length : field) - 1);
    return field;
}
