// The run-time routines and the exceptions' texts, the same on every
// system; the path routines are each implementation's own.
#include "vcl/sysutils.h"

#include <limits>

namespace vcl {

EConvertError EConvertError::InvalidInteger(const String &text)
{
    return EConvertError("'" + text + "' is not a valid integer value");
}

EMCIDeviceError EMCIDeviceError::NotOpen()
{
    return EMCIDeviceError("No MCI device open");
}

EStringListError EStringListError::IndexOutOfBounds(int index)
{
    return EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

EFOpenError EFOpenError::CannotOpen(const String &path)
{
    return EFOpenError("Cannot open file " + path);
}

EFCreateError EFCreateError::CannotCreate(const String &path)
{
    return EFCreateError("Cannot create file " + path);
}

namespace {
String mebibytes(std::int64_t bytes)
{
    return std::to_string(bytes >> 20) + " MiB";
}
} // namespace

EFileTooLarge EFileTooLarge::NotRead(const String &path, std::int64_t limit)
{
    return EFileTooLarge("Cannot open file " + path + ": it is larger than " + mebibytes(limit));
}

EFileTooLarge EFileTooLarge::NotReplaced(const String &path, std::int64_t limit)
{
    return EFileTooLarge("Cannot create file " + path + ": the file there is larger than " + mebibytes(limit)
                         + " and is left as it is");
}

namespace {

int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

} // namespace

std::int32_t StrToInt(const String &text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < n && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }

    if (i == n)
        throw EConvertError::InvalidInteger(text);

    // Decimal must fit the signed range; hexadecimal may use all 32 bits
    // (so "$FFFFFFFF" is -1), as the old run-time library did.
    const std::uint64_t limit = base == 16 ? std::numeric_limits<std::uint32_t>::max()
                                           : (negative ? std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1
                                                       : std::uint64_t(std::numeric_limits<std::int32_t>::max()));
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            throw EConvertError::InvalidInteger(text);
        value = value * base + std::uint64_t(d);
        if (value > limit)
            throw EConvertError::InvalidInteger(text);
    }

    const auto bits = static_cast<std::uint32_t>(value);
    const std::uint32_t result = negative ? 0u - bits : bits;
    return static_cast<std::int32_t>(result);
}

String IntToStr(std::int32_t value)
{
    return std::to_string(value);
}

String ErrorDisplayText(const String &message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

} // namespace vcl
