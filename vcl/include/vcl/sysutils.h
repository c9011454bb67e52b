// Text, exceptions and the small run-time routines the program relies on.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace vcl {

// Texts and paths are byte strings (UTF-8 on Linux); they become QString only
// inside this layer.
using String = std::string;

class Exception : public std::exception {
public:
    explicit Exception(String message) : message_(std::move(message)) {}
    const String &Message() const noexcept { return message_; }
    const char *what() const noexcept override { return message_.c_str(); }

private:
    String message_;
};

// Text that is not an integer.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    static EConvertError InvalidInteger(const String &text);
};

// The media player's failures.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
    static EMCIDeviceError NotOpen();
};

// A string list indexed outside its lines.
class EStringListError : public Exception {
public:
    using Exception::Exception;
    static EStringListError IndexOutOfBounds(int index);
};

class EFOpenError : public Exception {
public:
    using Exception::Exception;
    static EFOpenError CannotOpen(const String &path);
};

class EFCreateError : public Exception {
public:
    using Exception::Exception;
    static EFCreateError CannotCreate(const String &path);
};

// A file larger than its reader takes: it was not read, or not replaced.
class EFileTooLarge : public Exception {
public:
    using Exception::Exception;
    static EFileTooLarge NotRead(const String &path, std::int64_t limit);
    static EFileTooLarge NotReplaced(const String &path, std::int64_t limit);
};

// Leading blanks, an optional sign, then decimal digits, or hexadecimal digits
// after "$", "x" or "0x". Anything else raises EConvertError.
std::int32_t StrToInt(const String &text);
String IntToStr(std::int32_t value);

// True only for an existing regular file (a directory is no file).
bool FileExists(const String &path);
// The process's current directory, without a trailing separator.
String GetCurrentDir();
// The separator between a directory and a file name on this system.
extern const char PathDelim;

// The text the standard error display shows for a message: a full stop is
// added when the last character sorts after ".".
String ErrorDisplayText(const String &message);

} // namespace vcl
