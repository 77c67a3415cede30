// The texts that tell a user what SPALTIER is: the three banner lines every
// run begins with, and the usage that a tail of "--help", "-h" or "/?" asks
// for. All in German, as bytes of code page 437; each line without its line
// end. The usage fits the output area of the screen: at most 24 rows, none
// wider than 79 columns, so that no row wraps. The banner's last line and the
// usage point to the manual where this build's users find it: the manual page
// on POSIX systems, the text beside spaltier.exe in the Windows package.
#pragma once

#include <span>
#include <string_view>

#include "run/build_facts.h"

namespace spaltier {

inline constexpr std::string_view BannerTitle =
    "SPALTIER - Texttabellen in CSV Tabellen umwandeln.";
// The version line; "--version" shows it alone.
inline constexpr std::string_view BannerNotice =
    "Version " SPALTIER_VERSION " vom 31.12.2026, freie Software der SPALTIER-Entwickler";
inline constexpr std::string_view BannerPointer =
    BuiltForWindows ? "Anleitung: ANLEITUNG.TXT neben spaltier.exe, Kurzhilfe: spaltier /?"
                    : "Anleitung: man spaltier";

// The usage: these lines on every system, then those of its system.
inline constexpr std::string_view UsageLines[] = {
    BannerTitle,
    "Aufruf: spaltier [NAME] [/sort]   NAME wird nach spaltier.inp kopiert; ohne",
    "  NAME wird ein vorhandenes spaltier.inp umgewandelt. /sort ordnet die Spalten.",
    "Tabelle: Zeile 1 ist die Marke (z.B. ****), jede gleiche Zeile beginnt einen",
    "  Eintrag; die anderen Zeilen sind Bezeichnung: Wert. Zeilen enden mit CR LF",
    "  oder CR (LF allein nicht), h\x94"
    "chstens 32766 Bytes je Zeile und 400 Spalten.",
    "  Zeile 2 und 3 d\x81rfen Trennzeichen (\": \") und Separierung (\";\") \x84ndern:",
    "  Marke, neuer Text, Marke, z.B. ****=**** und ****|****",
    "spaltier.snd: je Zeile ein Paar Suchtext Leerzeichen Ersatz; ohne Ersatz wird",
    "  der Suchtext gel\x94scht; ' beginnt eine Bemerkung. Die Zeile \" \"\" verdoppelt",
    "  Anf\x81hrungszeichen in Werten, wie CSV es verlangt.",
    "Dateien im aktuellen Verzeichnis: spaltier.inp (die Arbeitskopie), spaltier.snd",
    "  (die Ersetzungsliste, leer angelegt, wenn sie fehlt), spaltier.out (die CSV",
    "  Tabelle), spaltier.log (der Mitschnitt mehrfacher Bezeichnungen).",
};

inline constexpr std::string_view UsageEndPosix[] = {
    "Status: 0 fertig, 1 STOP oder Fehlermeldung, 130 abgebrochen (Strg+C),",
    "  143 oder 129 beendet (SIGTERM, SIGHUP).",
    "Tasten: Strg+C bricht ab, Strg+S h\x84lt an (weiter mit einer Taste), Strg+P",
    "  schaltet die Druckerausgabe ein und aus.",
    "--help, -h, /? zeigen diese Hilfe, --version die Versionszeile.",
    "Anleitung: man spaltier (im Quellverzeichnis: man ./doc/spaltier.1)",
};

inline constexpr std::string_view UsageEndWindows[] = {
    "Status: 0 fertig, 1 STOP oder Fehlermeldung, 130 abgebrochen (Strg+C),",
    "  143 beendet (Konsolenfenster geschlossen).",
    "Tasten: Strg+C oder Strg+Untbr bricht ab, Pause oder Strg+S h\x84lt an (weiter",
    "  mit einer Taste), Strg+P schaltet die Druckerausgabe ein und aus.",
    "--help, -h, /? zeigen diese Hilfe, --version die Versionszeile.",
    "Anleitung: ANLEITUNG.TXT neben spaltier.exe (im Paket spaltier-" SPALTIER_VERSION
    "-win64.zip)",
};

inline constexpr std::span<const std::string_view> UsageEnd =
    BuiltForWindows ? std::span<const std::string_view>(UsageEndWindows)
                    : std::span<const std::string_view>(UsageEndPosix);

}  // namespace spaltier
