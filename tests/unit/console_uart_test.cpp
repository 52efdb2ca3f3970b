// uart_putc and console_write against the recording UART: the bytes on the
// wire, the register traffic, and the waits on a busy holding register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "hw/uart.h"
#include "fake_hw.h"

namespace {

using fake::access;

// Builds an expected log entry for a status read: the register, false for a load, and the word the
// fake returned. Comparing whole entries checks order and direction as well as values.
access load(uint32_t word) { return {uart_lsr, false, word}; }
access store(uint32_t word) { return {uart_thr, true, word}; }

class ConsoleOutput : public ::testing::Test {
protected:
    // The fake's log and settings are shared by all tests, so each one starts from a reset.
    void SetUp() override { fake::reset(); }
};

struct write_case {
    std::string run;
    std::string wire;
};

TEST_F(ConsoleOutput, RunsReachTheWireWithACarriageReturnAfterEachNewline)
{
    const std::string fatal = "fatal error in lp_Print!";
    // Strings with a NUL are built with an explicit length, since a plain literal would end at the
    // first NUL. A run of exactly one NUL sends nothing, while two NULs both go out.
    const std::vector<write_case> cases = {
        {"a\nb", "a\n\rb"},
        {"\n", "\n\r"},
        {"\n\n", "\n\r\n\r"},
        {"\r\n", "\r\n\r"},
        {"\n\r", "\n\r\r"},
        {std::string(1, '\0'), ""},
        {std::string(2, '\0'), std::string(2, '\0')},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {std::string("\0a", 2), std::string("\0a", 2)},
        {"x", "x"},
        {"\xE9\x80\xFF", "\xE9\x80\xFF"},
        {"\x8A", "\x8A"},
        {fatal, fatal},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.run));
        // SetUp runs once per test, not per case; without this the wire would still hold the
        // earlier cases' bytes.
        fake::reset();
        console_write(0, c.run.data(), static_cast<int32_t>(c.run.size()));
        EXPECT_EQ(fake::wire(), c.wire);
    }
}

TEST_F(ConsoleOutput, ANewlineCostsSixAccessesOnAReadyUart)
{
    console_write(0, "\n", 1);
    const std::vector<access> expected = {load(0x60), store(0x0A), load(0x60), load(0x60), store(0x0D), load(0x60)};
    EXPECT_EQ(fake::uart.log, expected);
}

TEST_F(ConsoleOutput, TheSingleNulRunTouchesNoRegister)
{
    // The one byte counted here is the literal's own terminator.
    console_write(0, "", 1);
    EXPECT_TRUE(fake::uart.log.empty());
}

TEST_F(ConsoleOutput, ACountOfZeroOrLessReadsNothing)
{
    // A null run: any read of it would crash the test.
    for (int32_t count : {0, -1, -2, INT32_MIN}) {
        SCOPED_TRACE(count);
        console_write(0, nullptr, count);
        EXPECT_TRUE(fake::uart.log.empty());
    }
}

TEST_F(ConsoleOutput, CharactersAreStoredSignExtended)
{
    // 0xE9 has its top bit set and becomes 0xFFFFFFE9; 0x7F does not and stays 0x0000007F.
    console_write(0, "\xE9\x80\xFF\x7F", 4);
    std::vector<uint32_t> stored;
    for (const access& a : fake::uart.log)
        if (a.store)
            stored.push_back(a.value);
    EXPECT_EQ(stored, (std::vector<uint32_t>{0xFFFFFFE9, 0xFFFFFF80, 0xFFFFFFFF, 0x0000007F}));
}

TEST_F(ConsoleOutput, UartPutcTranslatesNothing)
{
    uart_putc('\n');
    EXPECT_EQ(fake::wire(), "\n");
}

// Only bit 0x20 decides, whatever the other bits say.
TEST_F(ConsoleOutput, UartPutcWaitsBeforeAndAfterTheStoreUntilThreShows)
{
    // In both lists only the last word has bit 0x20 set: 0xFFFFFFDF has every other bit and must
    // still wait, while 0x00000021 ends the wait.
    const std::vector<uint32_t> before = {0x00000000, 0x00000040, 0xFFFFFFDF, 0x00000021};
    const std::vector<uint32_t> after = {0x0000001F, 0x000000DF, 0xFFFFFFFF};
    fake::uart.lsr_script.assign(before.begin(), before.end());
    fake::uart.lsr_script.insert(fake::uart.lsr_script.end(), after.begin(), after.end());

    uart_putc('Q');

    std::vector<access> expected;
    for (uint32_t w : before)
        expected.push_back(load(w));
    expected.push_back(store('Q'));
    for (uint32_t w : after)
        expected.push_back(load(w));
    EXPECT_EQ(fake::uart.log, expected);
}

TEST_F(ConsoleOutput, ABusyUartLosesAndRepeatsNoCharacter)
{
    // Every store leaves the holding register busy for three loads.
    fake::uart.lsr_idle = 0x20;
    fake::uart.busy_after_store = 3;
    fake::uart.busy_word = 0xFFFFFFDF;
    const std::string run = "line one\nline two\n\xFF";

    console_write(0, run.data(), static_cast<int32_t>(run.size()));

    std::vector<access> expected;
    // The 19 characters of the run become 21 on the wire, at six accesses each.
    for (char c : std::string("line one\n\rline two\n\r\xFF")) {
        // One load is enough here, because the wait after the previous store has already used up
        // the busy words.
        expected.push_back(load(0x20));
        // Going through signed char gives 0xFFFFFFFF for 0xFF even where plain char is unsigned.
        expected.push_back(store(static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)))));
        for (int i = 0; i < 3; i++)
            expected.push_back(load(0xFFFFFFDF));
        expected.push_back(load(0x20));
    }
    EXPECT_EQ(fake::uart.log, expected);
}

}   // namespace
