// lp_Print and console_printf: formats with their argument words and the
// bytes that reach the wire, the 256-character limit of every run and
// field, and the fatal stop that replaces one over it.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "fake_hw.h"

namespace {

// Each comparison takes the whole wire, so a stop must send exactly these bytes, with no line end
// after them.
const std::string fatal = "fatal error in lp_Print!";

// An argument word, or a text whose word the fake hands out.
struct arg {
    // Not explicit, so a row can list plain numbers. Taking 64 bits lets -42 and 0xFFFFFFFF both
    // fit, and the cast keeps the low 32 bits: -42 becomes 4294967254, the value the "%-5u" row
    // expects.
    arg(int64_t number) : word(static_cast<uint32_t>(number)) {}
    uint32_t word = 0;
    // Non-null marks a text argument. print() then asks the fake for its word and ignores the
    // number.
    const char* text = nullptr;
};

arg text(const std::string& t)
{
    // A deque's push_back leaves the earlier strings in place, so pointers already handed out stay
    // valid. A growing vector would move them, and a short string can hold its characters inside
    // itself.
    static std::deque<std::string> kept;   // outlives every print, never moves
    kept.push_back(t);
    arg a(0);
    // Points into the kept copy, because t is often a temporary that is gone before the row is
    // printed.
    a.text = kept.back().c_str();
    return a;
}

struct print_case {
    std::string format;
    std::vector<arg> args;
    std::string wire;
};

// Prints on a fresh UART; the answer is the wire, and whether it stopped.
std::string print(const print_case& c, bool& stopped)
{
    // Rows are built before any of them prints, so a text becomes a word only after this reset,
    // inside the print that uses it.
    fake::reset();
    std::vector<uint32_t> words;
    for (const arg& a : c.args)
        words.push_back(a.text ? hw::text_word(a.text) : a.word);
    // Shows up when a broken-off conversion takes an argument: "%0-5d%u" with 42 must print 42 for
    // the %u, not 3134241488. It also keeps words.data() pointing at a real element when a row has
    // no arguments.
    words.push_back(0xBAD0BAD0);   // a word no row may take
    stopped = false;
    // Only the fake's stop is caught. The wire is read afterwards, so bytes sent before the stop
    // are still compared.
    try {
        lp_Print(c.format.c_str(), words.data());
    } catch (const fake::stopped&) {
        stopped = true;
    }
    return fake::wire();
}

std::string repeat(size_t n, const std::string& s)
{
    std::string r;
    for (size_t i = 0; i < n; i++)
        r += s;
    return r;
}

std::string x(size_t n) { return std::string(n, 'x'); }
std::string sp(size_t n) { return std::string(n, ' '); }
// The count is needed: a string built from the literal "\0" would end at that zero and be empty.
std::string nul() { return std::string(1, '\0'); }

void expect_prints(const std::vector<print_case>& cases, bool stops)
{
    for (const print_case& c : cases) {
        // Long formats are cut to 40 characters to keep the trace readable, and PrintToString
        // escapes their control characters.
        SCOPED_TRACE(testing::PrintToString(c.format.size() > 40 ? c.format.substr(0, 40) + "..." : c.format));
        bool stopped;
        // print() sets stopped, so this check has to come before the one below.
        EXPECT_EQ(print(c, stopped), c.wire);
        EXPECT_EQ(stopped, stops);
    }
}

TEST(FormattedPrint, SendsEachFormatsBytes)
{
    // The limit counts characters before a newline grows to two bytes, so 256 newlines pass and
    // send 512 bytes. It starts again after a conversion, as the row with 256 x on both sides of
    // %d shows. Widths wrap to 32 bits and are then read as signed: 4294967301 is 2^32 + 5 and
    // fills to 5, while 2147483648 turns negative and fills nothing.
    expect_prints(
        {
            {"Starting kernel at %08x...\n\n", {0x80060000}, "Starting kernel at 80060000...\n\r\n\r"},
            {"a\rb", {}, "a\rb"},
            {"", {}, ""},
            {x(256), {}, x(256)},
            {std::string(256, '\n'), {}, repeat(256, "\n\r")},
            {x(256) + "%d" + x(256), {7}, x(256) + "7" + x(256)},
            {"%d", {-42}, "-42"},
            {"%d", {0x80000000}, "-2147483648"},
            {"%D", {-1}, "-1"},
            {"%u", {0xFFFFFFFF}, "4294967295"},
            {"%U", {0xFFFFFFFF}, "4294967295"},
            {"%x %X", {0xDEADBEEF, 0xDEADBEEF}, "deadbeef DEADBEEF"},
            {"%o %O", {8, 0xFFFFFFFF}, "10 37777777777"},
            {"%b", {5}, "101"},
            {"%b", {0xFFFFFFFF}, std::string(32, '1')},
            {"%l08x", {0x1234}, "00001234"},
            {"[%5d]", {42}, "[   42]"},
            {"[%05d]", {42}, "[00042]"},
            {"[%-05d]", {42}, "[42   ]"},
            {"[%5d]", {-42}, "[  -42]"},
            {"[%05d]", {-42}, "[-0042]"},
            {"[%03d]", {-42}, "[-42]"},
            {"[%-5u]", {-42}, "[4294967254]"},
            {"%00005d", {42}, "00042"},
            {"[%2d]", {12345}, "[12345]"},
            {"[%8.3x]", {255}, "[      ff]"},
            {"[%4294967301d]", {42}, "[   42]"},
            {"[%2147483648d]", {42}, "[42]"},
            {"%256d", {1}, sp(255) + "1"},
            {"ok%4294967040d", {1}, "ok1"},   // width -256 after wrapping: no fill
            {"%-0256d", {-1}, "-1" + sp(254)},
            {"%0-5d%u", {42}, "-5d42"},
            {"%-ld%u", {42}, "ld42"},
            {"%lld%u", {42}, "ld42"},
            {"%.3.4d%u", {42}, ".4d42"},
            {"%% %5%", {}, "% %"},
            {"%300%", {}, "%"},
            {"%i %d", {7}, "i 7"},
            {"[%z%d]", {9}, "[z9]"},
            {"%B%\xE9", {}, "B\xE9"},
            {"%\n", {}, "\n\r"},
            {"abc%l-05.3", {}, "abc"},
            {"abc%", {}, "abc"},
            {"%c", {0x12345641}, "A"},
            {"[%5c]", {0x41}, "[    A]"},
            {"[%05c]", {0x41}, "[    A]"},
            {"[%-5c]", {0x41}, "[A    ]"},
            {"%c", {0}, ""},
            {"[%2c]", {0}, "[ " + nul() + "]"},
            {"[%-2c]", {0}, "[" + nul() + " ]"},
            {"%c", {0x0A}, "\n\r"},
            {"%256c", {0x41}, sp(255) + "A"},
            {"%s", {text("a\nb")}, "a\n\rb"},
            {"%s", {text("100%d")}, "100%d"},
            {"[%08s]", {text("abc")}, "[     abc]"},
            {"[%-8s]", {text("abc")}, "[abc     ]"},
            {"[%5.2s]", {text("abcdef")}, "[abcdef]"},
            {"[%3s]", {text("")}, "[   ]"},
            {"[%s]", {text("")}, "[]"},
            {"[%-2147483648s]", {text("abc")}, "[abc]"},
            {"%s", {text(std::string(256, 'y'))}, std::string(256, 'y')},
            {"%256s", {text("abc")}, sp(253) + "abc"},
            {"%s|%c|%d", {text("t"), 'q', 3}, "t|q|3"},
        },
        false);
}

// Whatever came before stays sent; the run or field over the limit is replaced.
TEST(FormattedPrint, ARunOrFieldOverTheLimitStopsWithTheFatalMessage)
{
    // In the third row "ab" and "7" are already out when the run "c" plus 256 x comes to 257, and
    // none of that run is sent. A field can go over by its width alone, as with "%257s" and an
    // empty text, or by its text alone.
    expect_prints(
        {
            {x(257), {}, fatal},
            {std::string(257, '\n'), {}, fatal},
            {"ab%dc" + x(256), {7}, "ab7" + fatal},
            {"ok%257d", {1}, "ok" + fatal},
            {"ok%-0257x", {1}, "ok" + fatal},
            {"ok%257c", {0x41}, "ok" + fatal},
            {"ok%-257c", {0x41}, "ok" + fatal},
            {"ok%s", {text(std::string(257, 'y'))}, "ok" + fatal},
            {"ok%257s", {text("")}, "ok" + fatal},
            {"ok%-257s", {text("abc")}, "ok" + fatal},
        },
        true);
}

// Our choices: a negative 'c' width gives the character alone, like the no
// fill of numbers and strings; an 's' word of 0 is the empty text.
TEST(FormattedPrint, ChoicesForArgumentsNoCallerPasses)
{
    // 4294967295 wraps to -1. With a negative width a zero character sends nothing, as a plain
    // "%c" does, whereas "%2c" sends the zero byte after its fill.
    expect_prints(
        {
            {"[%4294967295c]", {0x41}, "[A]"},
            {"[%-2147483648c]", {0x41}, "[A]"},
            {"[%2147483648c]", {0}, "[]"},
            {"[%s]", {0}, "[]"},
            {"[%3s]", {0}, "[   ]"},
        },
        false);
}

class ConsolePrintf : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }
};

TEST_F(ConsolePrintf, GathersItsArgumentsInTheOrderWritten)
{
    console_printf("Starting kernel at %08x...\n\n", 0x80060000u);
    EXPECT_EQ(fake::wire(), "Starting kernel at 80060000...\n\r\n\r");

    // Clears the first message so that the next check sees the second one alone.
    fake::reset();
    const char* name = "uart0";
    // Mixes a pointer, a negative number and types narrower than a word. Each must fill one whole
    // argument word, or the conversions after it would read the wrong value.
    console_printf("%s %d %c %u %X", name, -5, 'Z', 7u, static_cast<uint8_t>(0xAB));
    EXPECT_EQ(fake::wire(), "uart0 -5 Z 7 AB");
}

TEST_F(ConsolePrintf, PlainMessagesNeedNoArguments)
{
    console_printf("\n\nTarnvel kernel loader for AR7XXX/AR9XXX\n");
    EXPECT_EQ(fake::wire(), "\n\r\n\rTarnvel kernel loader for AR7XXX/AR9XXX\n\r");
}

TEST_F(ConsolePrintf, DoesNotReturnFromTheLimit)
{
    // Stays false only if the stop leaves console_printf before the next statement runs.
    bool returned = false;
    EXPECT_THROW(
        {
            console_printf("%300d", 1);
            returned = true;
        },
        fake::stopped);
    EXPECT_FALSE(returned);
    // The field of 300 is replaced whole, so no fill comes before the message.
    EXPECT_EQ(fake::wire(), fatal);
}

}   // namespace
