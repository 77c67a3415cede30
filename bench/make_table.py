#!/usr/bin/env python3
"""Writes a realistic text table of about the given size for the run benchmark.

Usage: make_table.py [--one-order] OUTPUT MEGABYTES [SEED]

The table: an entry marker line of stars, then entries of 5 to 20 field lines
"Label: value" drawn from 40 German labels, in random order; with
--one-order every entry takes its labels in the one order of the list below,
skipping those it does not have, as most exports write them (the same
random draws, so the values, their mix and the entry sizes are those of the
random order; a repeated label comes right after its first line). Values of 3 to 60 bytes made of
German words in code page 437 (umlauts and sharp s), about one value in
twelve holding "; " (which the built-in pairs turn into ", "), one in a
thousand a bare ";" (the semicolon warning), and one entry in two hundred
repeating a label (a duplicate report). Lines end with CR LF.
"""

import random
import sys

LABELS = [
    "Name", "Vorname", "Titel", "Anrede", "Straße", "Hausnummer", "PLZ", "Ort",
    "Ortsteil", "Land", "Telefon", "Telefax", "Mobil", "E-Mail", "Geburtsdatum",
    "Geburtsort", "Familienstand", "Beruf", "Arbeitgeber", "Abteilung",
    "Aktenzeichen", "Betreff", "Eingang", "Ausgang", "Sachbearbeiter", "Status",
    "Priorität", "Bemerkung", "Gebühr", "Währung", "Zahlungsweise", "Bank",
    "Kontonummer", "Bankleitzahl", "Größe", "Gewicht", "Farbe", "Anlage",
    "Prüfdatum", "Wiedervorlage",
]

WORDS = [
    "Müller", "Schäfer", "Köln", "Düsseldorf", "München", "Straße", "Gebühr",
    "Prüfung", "Bauantrag", "Gartenhaus", "Widerspruch", "Bescheid", "offen",
    "abgeschlossen", "vormittags", "nachmittags", "Hauptstr.", "Am", "Markt",
    "Kundin", "seit", "bevorzugt", "Post", "Termin", "nur", "nach",
    "Vereinbarung", "Größe", "Übergabe", "Änderung", "Öffnungszeiten", "täglich",
    "Frau", "Herr", "Dr.", "Meier", "Schulz", "Weiß", "Groß", "Fuß", "Bürger",
    "Gemeinde", "Rathaus", "Zimmer", "Etage", "Nebengebäude", "Eingang",
    "rückständig", "erledigt", "Kopie", "Original", "Akte", "Vermerk", "und",
    "oder", "mit", "ohne", "für", "über", "unter", "zurück", "gemäß",
]


def encode(text):
    return text.encode("cp437")


def make_values(rng, count):
    """A pool of values, so the table costs little time to write."""
    pool = []
    for _ in range(count):
        length = rng.randint(3, 60)
        words = []
        size = 0
        while size < length:
            word = rng.choice(WORDS)
            words.append(word)
            size += len(word) + 1
        text = " ".join(words)
        if rng.random() < 1 / 12 and len(words) > 1:
            at = rng.randrange(1, len(words))
            text = " ".join(words[:at]) + "; " + " ".join(words[at:])
        elif rng.random() < 1 / 1000:
            text = text.replace(" ", ";", 1)
        if len(text) > length:
            text = text[:length].rstrip(" ;") or text[:3]
        pool.append(encode(text))
    return pool


def main():
    arguments = sys.argv[1:]
    one_order = "--one-order" in arguments
    arguments = [argument for argument in arguments if argument != "--one-order"]
    if len(arguments) < 2:
        sys.exit(__doc__)
    output = arguments[0]
    target = int(float(arguments[1]) * 1024 * 1024)
    rng = random.Random(int(arguments[2]) if len(arguments) > 2 else 437)
    labels = [encode(label) + b": " for label in LABELS]
    place = {label: at for at, label in enumerate(labels)}
    values = make_values(rng, 50000)
    marker = b"********\r\n"
    written = 0
    with open(output, "wb") as out:
        chunk = []
        while written < target:
            fields = rng.sample(labels, rng.randint(5, 20))
            if one_order:
                fields.sort(key=place.__getitem__)
            if rng.random() < 1 / 200:
                at = rng.randrange(len(fields) + 1)
                repeated = rng.choice(fields)
                if one_order:
                    at = fields.index(repeated) + 1
                fields.insert(at, repeated)
            lines = [marker]
            lines.extend(label + rng.choice(values) + b"\r\n" for label in fields)
            entry = b"".join(lines)
            chunk.append(entry)
            written += len(entry)
            if len(chunk) >= 4096:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))


if __name__ == "__main__":
    main()
