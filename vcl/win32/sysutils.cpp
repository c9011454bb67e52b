#include "vcl/sysutils.h"

#include "private/notyet.h"

namespace vcl {

const char PathDelim = '\\';

EConvertError EConvertError::InvalidInteger(const String &)
{
    win32::NotYet("EConvertError");
}
EMCIDeviceError EMCIDeviceError::NotOpen()
{
    win32::NotYet("EMCIDeviceError");
}
EStringListError EStringListError::IndexOutOfBounds(int)
{
    win32::NotYet("EStringListError");
}
EFOpenError EFOpenError::CannotOpen(const String &)
{
    win32::NotYet("EFOpenError");
}
EFCreateError EFCreateError::CannotCreate(const String &)
{
    win32::NotYet("EFCreateError");
}
EFileTooLarge EFileTooLarge::NotRead(const String &, std::int64_t)
{
    win32::NotYet("EFileTooLarge");
}
EFileTooLarge EFileTooLarge::NotReplaced(const String &, std::int64_t)
{
    win32::NotYet("EFileTooLarge");
}

std::int32_t StrToInt(const String &)
{
    win32::NotYet("StrToInt");
}
String IntToStr(std::int32_t)
{
    win32::NotYet("IntToStr");
}
bool FileExists(const String &)
{
    win32::NotYet("FileExists");
}
String GetCurrentDir()
{
    win32::NotYet("GetCurrentDir");
}
String ErrorDisplayText(const String &message)
{
    return message;
}

} // namespace vcl
