// The usage of spaltvor that "--help", "-h" and "/?" show, in German, as
// bytes of code page 437: at most 79 columns a row.
#pragma once

#include <string_view>

namespace spaltvor {

// Each element is one row, and its neighbours are separated by commas. Where a row consists of two
// literals without a comma, the split is needed: a hex escape takes in every hex digit that
// follows, so \x81 before "ber" would swallow the "be". Before letters such as "r", "g" or "h" no
// split is needed. A comma put between such halves would break the row in two. When counting the
// 79 columns, an escape such as \x81 or \" is one column. The 32766 shown here repeats MaxLine and
// has to follow it.
inline constexpr std::string_view UsageLines[] = {
    "SPALTVOR - Exporte f\x81r SPALTIER als Texttabelle vorbereiten.",
    "Aufruf: spaltvor [OPTIONEN] EXPORT [TABELLE]   ohne TABELLE: Standardausgabe",
    "        spaltvor --utf8 [CSV [KOPIE]]    CSV (spaltier.out) als UTF-8 mit BOM",
    "                                         nach KOPIE (tabelle.csv)",
    "Die Art wird erkannt: Eintr\x84ge aus Zeilen \"Bezeichnung: Wert\", getrennt",
    "  durch Leerzeilen; Zeilen SCHL\x9aSSEL=Wert; oder schon eine Texttabelle.",
    "  Zeilenenden LF, CR LF, CR, auch gemischt. \"Bezeichnung:\" ohne Wert bleibt",
    "  ein leeres Feld. Eine Zeile, die mit Leerzeichen oder Tab beginnt, setzt",
    "  den Wert dar\x81"
    "ber fort; ein Punkt allein steht f\x81r eine Leerzeile.",
    "  Jeder Eintrag beginnt mit einer Zeile aus *, die keiner Zeile gleicht.",
    "Die Tabelle: Codepage 437, CR LF, h\x94"
    "chstens 32766 Bytes je Zeile.",
    "--art=felder|schluessel|tabelle   die Art vorgeben",
    "--zeichensatz=NAME  utf-8 (Vorgabe; mit BOM auch utf-16le/-be), utf-16le,",
    "                    utf-16be, latin1, cp1252, cp437",
    "--verbinden  Fortsetzungszeilen mit einem Leerzeichen verbinden. Vorgabe:",
    "             Zeilenumbr\x81"
    "che bleiben in der Zelle, der Wert bleibt, wie er war.",
    "--ersatz=Z   steht f\x81r Zeichen, die Codepage 437 fehlt (Vorgabe ?); gemeldet",
    "             mit Anzahl und Zeilen. --streng: statt dessen Abbruch.",
    "--kuerzen    zu lange Zeilen auf 32766 Bytes k\x81rzen (gemeldet); sonst Abbruch",
    "spaltier.snd: fehlt sie, wird sie mit der Zeile \" \"\" angelegt, damit SPALTIER",
    "  Anf\x81hrungszeichen in Werten verdoppelt, wie CSV es verlangt (--ohne-snd:",
    "  nicht). Dann: spaltier TABELLE",
    "Status: 0 fertig, 1 Fehler (Datei fehlt oder unlesbar, Bin\x84rdatei, Zeichen-",
    "  satz unbekannt oder falsch, Zeile zu lang). --version: die Versionszeile.",
};

}  // namespace spaltvor
