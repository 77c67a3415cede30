// Code page 437: the Unicode character that each console byte shows.
#pragma once

#include <string>

namespace spaltier {

// The character shown for a byte; for 0-31 the symbol the screen shows for it.
char32_t Cp437Character(unsigned char byte);
// Appends the UTF-8 form of a character.
void AppendUtf8(std::string& out, char32_t character);

}  // namespace spaltier
