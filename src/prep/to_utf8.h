// The way back to spreadsheets: spaltier.out (code page 437) copied as
// UTF-8 behind a byte-order mark, which Excel needs to read it right, with
// its CR LF line ends. A table that is UTF-8 already (a UTF-8 export given
// to SPALTIER as it was) only gets the mark.
#pragma once

#include <cstdio>

#include "prep/encodings.h"
#include "prep/output.h"

namespace spaltvor {

// The set of a CSV table read from where the stream stands: UTF-8 when it
// holds at least one character of more than one byte and every byte above
// 127 belongs to such a character, else code page 437.
Encoding CsvEncodingOf(std::FILE* file);

// Copies the table, read in the set from (UTF-8 or a one-byte set), as
// UTF-8 behind a byte-order mark; a mark the table begins with is not
// copied. Fails the run on a read error.
void CopyAsUtf8(std::FILE* file, Encoding from, Output& out);

}  // namespace spaltvor
