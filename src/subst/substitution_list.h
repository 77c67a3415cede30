// The substitution list: the two built-in pairs, then the pairs of spaltier.snd.
//
// spaltier.snd holds one pair a line: the line stripped of blanks; a line
// beginning with "'" is a comment; otherwise the text before the first blank
// is the search text and the rest, without its leading blanks, the
// replacement. A line without a blank (an empty line too) searches the whole
// line and replaces it by nothing. The file is created empty when absent and
// never written otherwise.
#pragma once

#include "state/run_state.h"

namespace spaltier {

// The pair of one line of spaltier.snd; false for a comment.
bool ParsePairLine(std::string_view line, SubstitutionPair& pair);

// Fills the list: the built-in pairs " ; " and "; " (both to ", "), then the
// file's pairs in file order; then makes its search set.
void LoadSubstitutionList(SubstitutionList& list);
// Makes the list's search set from its pairs, as a list filled by other
// means needs before its pairs are applied.
void MakeSearchSet(SubstitutionList& list);

}  // namespace spaltier
