#!/usr/bin/env python3
"""Writes the inputs of the substitution benchmark (bench/subst_bench.sh).

Usage:
  make_subst_case.py pairs TABLE OUTPUT COUNT [SEED]
      spaltier.snd with COUNT pairs whose search texts occur nowhere in
      TABLE: words of 4 to 10 letters made of German syllables, in code
      page 437, half of them capitalised, each replaced by a word of its own.
  make_subst_case.py long OUTPUT COUNT BYTES words|dashes [SEED]
      a table of COUNT entries, each one field line "Text: " with a value of
      BYTES bytes: German words (the words of make_table.py) joined by
      blanks, or dashes (a ruler line); the last byte an "x". Lines end with
      CR LF.
"""

import random
import sys

from make_table import WORDS, encode

SYLLABLES = [
    "ba", "be", "bi", "bo", "bu", "da", "de", "di", "do", "fa", "fe", "fi",
    "ga", "ge", "gi", "ha", "he", "hi", "ka", "ke", "ki", "ko", "la", "le",
    "li", "lo", "ma", "me", "mi", "mo", "na", "ne", "ni", "no", "pa", "pe",
    "ra", "re", "ri", "ro", "sa", "se", "si", "so", "ta", "te", "ti", "to",
    "wa", "we", "wi", "za", "ze", "zu", "sch", "ch", "st", "tz", "ck", "nd",
    "ng", "rt", "er", "en", "el", "an", "in", "un", "\u00e4", "\u00f6",
    "\u00fc", "\u00df",
]


def never_matching_pairs(table, count, rng):
    """count distinct search texts that occur nowhere in table."""
    found = set()
    while len(found) < count:
        word = ""
        while len(word) < 4:
            word += rng.choice(SYLLABLES)
        word = word[:10]
        if rng.random() < 0.5:
            word = word[0].upper() + word[1:]
        search = encode(word)
        if search in found or search in table:
            continue
        found.add(search)
    pairs = sorted(found)
    rng.shuffle(pairs)
    return b"".join(search + b" " + search.upper() + b"!\r\n" for search in pairs)


def long_values_table(count, size, fill, rng):
    words = [encode(word) for word in WORDS] if fill == "words" else [b"-"]
    lines = []
    for _ in range(count):
        value = bytearray()
        while len(value) < size:
            value += rng.choice(words) + (b" " if fill == "words" else b"")
        lines.append(b"********\r\n")
        lines.append(b"Text: " + bytes(value[: size - 1]) + b"x\r\n")
    return b"".join(lines)


def main():
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    mode = sys.argv[1]
    if mode == "pairs":
        seed = int(sys.argv[5]) if len(sys.argv) > 5 else 437
        with open(sys.argv[2], "rb") as table:
            text = table.read()
        data = never_matching_pairs(text, int(sys.argv[4]), random.Random(seed))
        output = sys.argv[3]
    elif mode == "long" and len(sys.argv) > 5 and sys.argv[5] in ("words", "dashes"):
        seed = int(sys.argv[6]) if len(sys.argv) > 6 else 437
        data = long_values_table(
            int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], random.Random(seed)
        )
        output = sys.argv[2]
    else:
        sys.exit(__doc__)
    with open(output, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
