// The typical run, end to end.
#include <gtest/gtest.h>

#include "harness.h"

namespace e2e {
namespace {

TEST(Smoke, TypicalRunConvertsAndReportsTheRepeat) {
  Scratch scratch;
  // Ort comes twice in the first entry, which sets off the repeat message, and is absent from the
  // second, which shows how a missing field is filled.
  scratch.Write("liste.txt",
                Lines({"****", "Name: Meier", "Ort: Bonn", "Ort: Bonn", "****", "Name: Schulz"}));
  RunResult result = scratch.Run({"liste.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, Banner + Lines({"Datei: \"LISTE.TXT\"", "Spalte Bezeichnung",
                                        "Trennzeichen: \": \"", "Separierung:  \";\"", " 2 Spalten",
                                        "\"Ort\" zum 2 Mal beim Eintrag 1 (Bonn).", "",
                                        "Ausgegebene Zeilen: 2 "}));
  // Schulz has no Ort line, so an empty quoted field keeps that row at two columns.
  EXPECT_EQ(scratch.Read("spaltier.out"),
            Lines({"\"Name\";\"Ort\"", "\"Meier\";\"Bonn\"", "\"Schulz\";\"\""}));
  // The closing time differs from run to run, so only its digit layout is matched; the text before
  // it must match exactly.
  EXPECT_TRUE(
      Matches(scratch.Read("spaltier.log"),
              Literal(Lines({"Mitschnitt von mehrfachen Dossiereintraegen:", "Datei: LISTE.TXT", "",
                             "\"Ort\" zum 2 Mal beim Eintrag 1 (Bonn).", ""})) +
                  "Ende am \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n"));
}

}  // namespace
}  // namespace e2e
