// The texts that tell a user what SPALTIER is: the three banner lines every
// run begins with, and the short usage that a tail of "--help", "-h" or "/?"
// asks for. All in German, as bytes of code page 437; each line without its
// line end.
#pragma once

#include <string_view>

namespace spaltier {

inline constexpr std::string_view BannerTitle =
    "SPALTIER - Texttabellen in CSV Tabellen umwandeln.";
// The version line; "--version" shows it alone.
inline constexpr std::string_view BannerNotice =
    "Version 1.26 vom 31.12.2026, freie Software der SPALTIER-Entwickler";
inline constexpr std::string_view BannerPointer = "Anleitung: man spaltier";

inline constexpr std::string_view UsageLines[] = {
    BannerTitle,
    "Aufruf: spaltier [NAME] [/sort]",
    "  NAME    die Texttabelle; sie wird nach spaltier.inp kopiert.",
    "          Ohne NAME wird ein vorhandenes spaltier.inp umgewandelt.",
    "  /sort   ordnet die Spalten nach ihren Namen.",
    "  --help, -h, /?  zeigt diese Hilfe, --version die Versionszeile.",
    "Dateien im aktuellen Verzeichnis:",
    "  spaltier.inp  die Arbeitskopie der Tabelle",
    "  spaltier.snd  die Ersetzungsliste (leer angelegt, wenn sie fehlt)",
    "  spaltier.out  die CSV Tabelle",
    "  spaltier.log  der Mitschnitt mehrfacher Bezeichnungen",
    "Anleitung: man spaltier (im Quellverzeichnis: man ./doc/spaltier.1)",
};

}  // namespace spaltier
