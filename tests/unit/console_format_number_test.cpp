// format_number: the fields of each layout, the width as a signed number,
// flags that count whatever their non-zero value, and no byte past the field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"

namespace {

struct number_case {
    uint32_t value;
    uint32_t base;
    bool negative;
    int32_t width;
    bool left;
    char pad;
    bool upper;
    std::string field;
};

constexpr size_t room = 300;
constexpr char untouched = '#';

// Renders into a buffer full of '#' and checks that the field is all it wrote.
std::string render(const number_case& c, int32_t set)
{
    std::vector<char> buffer(room, untouched);
    const int32_t length = format_number(buffer.data(), c.value, c.base, c.negative ? set : 0, c.width,
                                         c.left ? set : 0, c.pad, c.upper ? set : 0);
    EXPECT_GE(length, 1);
    for (size_t i = length; i < room; i++)
        if (buffer[i] != untouched) {
            ADD_FAILURE() << "wrote position " << i << " past a field of " << length;
            break;
        }
    return std::string(buffer.data(), length);
}

std::string spaces(size_t n) { return std::string(n, ' '); }

TEST(FormatNumber, RendersEachLayout)
{
    const std::vector<number_case> cases = {
        {42, 10, true, 5, false, '0', false, "-0042"},
        {42, 10, true, 5, false, ' ', false, "  -42"},
        {42, 10, true, 5, true, '0', false, "-42  "},
        {42, 10, true, 5, true, ' ', false, "-42  "},
        {42, 10, true, 4, false, '0', false, "-042"},
        {42, 10, true, 3, false, '0', false, "-42"},
        {42, 10, true, 2, false, '0', false, "-42"},
        {42, 10, true, 0, false, '0', false, "-42"},
        {42, 10, true, -5, false, '0', false, "-42"},
        {42, 10, false, 5, false, '0', false, "00042"},
        {42, 10, false, 5, false, ' ', false, "   42"},
        {42, 10, false, 5, true, '0', false, "42   "},
        {42, 10, false, 5, true, ' ', false, "42   "},
        {0, 10, false, 0, false, ' ', false, "0"},
        {0, 10, true, 0, false, ' ', false, "-0"},
        {0, 16, false, 8, false, '0', false, "00000000"},
        {0xDEADBEEF, 16, false, 0, false, ' ', true, "DEADBEEF"},
        {0xDEADBEEF, 16, false, 0, false, ' ', false, "deadbeef"},
        {0xAB, 16, false, 6, true, '0', true, "AB    "},
        {0xFF, 16, false, 8, false, ' ', false, "      ff"},
        {0x1234, 16, false, 8, false, '0', false, "00001234"},
        {0x80060000, 16, false, 8, false, '0', false, "80060000"},
        {4294967295u, 10, false, 0, false, ' ', false, "4294967295"},
        {4294967295u, 8, false, 0, false, ' ', false, "37777777777"},
        {4294967295u, 2, false, 0, false, ' ', false, std::string(32, '1')},
        {5, 2, false, 0, false, ' ', false, "101"},
        {2147483648u, 10, true, 0, false, ' ', false, "-2147483648"},
        {2147483648u, 10, true, 12, false, '0', false, "-02147483648"},
        {42, 10, false, INT32_MIN, false, ' ', false, "42"},
        {42, 10, false, -1, false, ' ', false, "42"},
        {7, 10, false, 256, false, ' ', false, spaces(255) + "7"},
        {7, 10, true, 256, false, '0', false, "-" + std::string(254, '0') + "7"},
        {7, 10, true, 256, true, '0', false, "-7" + spaces(254)},
        // A pad other than '0' or ' ' fills like a space, ahead of the sign.
        {42, 10, true, 6, false, '*', false, "***-42"},
    };
    // Any non-zero flag is set: 1, 2 and 2^31 give the same field.
    for (int32_t set : {1, 2, INT32_MIN}) {
        for (const number_case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.value << " base " << c.base << " width " << c.width << " flags " << set);
            EXPECT_EQ(render(c, set), c.field);
        }
    }
}

// No caller passes another base: 0 and 1 would never end, so they render in
// decimal; a larger base carries on with the letters.
TEST(FormatNumber, OtherBasesStayInsideTheField)
{
    const std::vector<number_case> cases = {
        {1234, 0, false, 0, false, ' ', false, "1234"},
        {1234, 1, true, 6, false, '0', false, "-01234"},
        {35, 36, false, 0, false, ' ', true, "Z"},
        {4294967295u, 3, false, 0, false, ' ', false, "102002022201221111210"},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(render(c, 1), c.field);
    }
}

}   // namespace
