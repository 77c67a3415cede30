// Column discovery: the first pass over the working copy.
//
// Line 1 is the entry marker. Line 2 may replace the label delimiter and,
// only then, line 3 the field separator: such an override line is the marker,
// the new text, the marker again. Every line holding the label delimiter
// gives the text before it as a label, and every new label becomes a column,
// in the order of first appearance, at most MaxColumns of them.
#pragma once

#include "state/run_state.h"

namespace spaltier {

// Reads the working copy from its first line to its end, settles marker,
// delimiter and separator, shows "Spalte Bezeichnung" and the two settings
// lines, and collects the columns. Ends the run with "Eingabe nach Dateiende"
// when a line it needs is missing, and stops it at a 401st distinct label.
void DiscoverColumns(RunSettings& settings, ColumnTable& columns);

// The setting that an override line carries, if the line is one for marker.
bool OverrideSetting(std::string_view line, std::string_view marker, std::string_view& setting);

}  // namespace spaltier
