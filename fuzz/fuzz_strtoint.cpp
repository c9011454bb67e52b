// StrToInt against a plain reference parser: the same texts accepted, with
// the same value, which IntToStr writes back as text that reads the same;
// every other text refused with the conversion error naming it.
#include "vcl/sysutils.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

[[noreturn]] void fail(const char *what, const std::string &text)
{
    std::fprintf(stderr, "%s for %zu byte(s):", what, text.size());
    for (const unsigned char c : text)
        std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool startsWith(const std::string &s, const char *prefix)
{
    return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Spaces (no other blank), an optional sign, then decimal digits, or
// hexadecimal digits after "$", "x", "X", "0x" or "0X", and nothing else.
// Decimal must fit the signed 32-bit range. Hexadecimal may use all 32 bits,
// read as two's complement, so "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1.
std::optional<std::int32_t> reference(const std::string &text)
{
    std::string rest = text;
    rest.erase(0, rest.find_first_not_of(' '));

    bool negative = false;
    if (startsWith(rest, "+") || startsWith(rest, "-")) {
        negative = rest[0] == '-';
        rest.erase(0, 1);
    }

    int base = 10;
    if (startsWith(rest, "$") || startsWith(rest, "x") || startsWith(rest, "X")) {
        base = 16;
        rest.erase(0, 1);
    } else if (startsWith(rest, "0x") || startsWith(rest, "0X")) {
        base = 16;
        rest.erase(0, 2);
    }

    if (rest.empty())
        return std::nullopt;
    for (const char c : rest) {
        if (!(base == 16 ? isHexDigit(c) : isDecimalDigit(c)))
            return std::nullopt;
    }

    // Leading zeros aside, more than 10 decimal or 8 hexadecimal digits is
    // out of range whatever they are; fewer fit a 64-bit conversion.
    rest.erase(0, std::min(rest.find_first_not_of('0'), rest.size() - 1));
    if (rest.size() > (base == 16 ? 8u : 10u))
        return std::nullopt;
    const std::uint64_t magnitude = std::stoull(rest, nullptr, base);

    if (base == 10) {
        const std::int64_t value = negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
        if (value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        return std::int32_t(value);
    }
    const std::int64_t value = negative ? -std::int64_t(magnitude) : std::int64_t(magnitude);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Decimal, a minus sign for negatives, no leading zeros.
std::string decimal(std::int32_t value)
{
    std::int64_t rest = value;
    const bool negative = rest < 0;
    if (negative)
        rest = -rest;
    std::string text;
    do {
        text.insert(text.begin(), char('0' + rest % 10));
        rest /= 10;
    } while (rest != 0);
    return negative ? "-" + text : text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::optional<std::int32_t> want = reference(text);

    std::int32_t got = 0;
    try {
        got = vcl::StrToInt(text);
    } catch (const vcl::EConvertError &e) {
        if (want)
            fail("refused a valid integer", text);
        if (e.Message() != "'" + text + "' is not a valid integer value")
            fail("wrong message", text);
        return 0;
    }
    if (!want)
        fail("accepted an invalid integer", text);
    if (got != *want)
        fail("wrong value", text);

    const std::string back = vcl::IntToStr(got);
    if (back != decimal(got))
        fail("IntToStr wrote an unexpected text", text);
    if (vcl::StrToInt(back) != got || reference(back) != got)
        fail("IntToStr's text reads back differently", text);
    return 0;
}
