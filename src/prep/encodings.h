// The character sets an export may come in, and code page 437, the set of
// the text table: the code point of a byte of Latin-1, Windows-1252 or code
// page 437, and the byte of code page 437 that stands for a code point.
#pragma once

#include <string_view>

namespace spaltvor {

enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be, Latin1, Cp1252, Cp437 };

// The set a user names (any case: "utf-8", "utf8", "utf-16le", "latin1",
// "iso-8859-1", "cp1252", "windows-1252", "cp437"); Unknown for any other.
Encoding EncodingNamed(std::string_view name);
// The set's name as messages show it ("UTF-8", "UTF-16 LE", ...).
std::string_view EncodingName(Encoding encoding);

// The code point of a byte of a one-byte set (Latin-1, Windows-1252, code
// page 437). Bytes below 32 and 127 stand for the control characters of the
// same number in every one of them; the five bytes that Windows-1252 leaves
// undefined stand for the C1 controls of their number, as in Latin-1.
char32_t CodePointOfByte(Encoding encoding, unsigned char byte);

// The byte of code page 437 for a code point, or -1 where the set lacks it.
// Control characters (below 32, and 127) are their own byte but 26, which
// ends a text table as it is read, and has none.
int Cp437ByteOf(char32_t codePoint);

}  // namespace spaltvor
