// The ANSI code page of the emulated machine: Windows-1252, the one Wine uses for an
// English or unset locale. It turns the UTF-16 text the registry keeps into the bytes
// that the system's ANSI functions hand out, and back for names given in ANSI.
#pragma once

#include <string>
#include <string_view>

namespace qz::platform::posix {

// Converts UTF-16LE bytes to Windows-1252, one byte per UTF-16 code unit; an odd last
// byte is dropped. A character the code page lacks becomes "?". (Windows and Wine map
// some of those to a look-alike instead, Greek alpha to "a" for one; the emulation does
// not: a path in such characters cannot name a file through the ANSI functions anyway.)
std::string Utf16LeToAnsi(std::string_view utf16le);

// The UTF-16 code unit of a Windows-1252 byte.
char16_t AnsiToUtf16(char byte);

}  // namespace qz::platform::posix
