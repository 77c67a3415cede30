#!/usr/bin/env python3
"""Writes the inputs of the substitution benchmark (bench/bench.sh).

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
  make_subst_case.py often OUTPUT
      spaltier.snd with the ten pairs of OFTEN: syllables and a letter that
      occur often in the values of make_table.py, each replaced by digits of
      another length, so that no pair makes a later pair's text (about 9.75
      million replacements in the 100 MB table of make_table.py).
  make_subst_case.py count TABLE SND
      prints how many replacements the pairs of SND make in the values of
      TABLE (every line holding ": ", the value behind it): the built-in
      pairs first, then those of SND in file order, each until its text no
      longer occurs. Exact for search texts that cannot overlap themselves;
      a pair whose replacement holds its search text is refused.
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


# Search text, replacement: 9,752,016 replacements in all in the 100 MB
# table of make_table.py (seed 437), of 2,391,495 values.
OFTEN = [
    ("er", "1"), ("ch", "333"), ("ng", "4"), ("un", "555"), ("ei", "6"),
    ("in", "777"), ("ge", "8"), ("ie", "999"), ("ck", "0"), ("f", "00"),
]

BUILT_IN = [(b" ; ", b", "), (b"; ", b", ")]


def read_pairs(data):
    """The pairs of a spaltier.snd, as the program reads them."""
    pairs = []
    for line in data.split(b"\n"):
        line = line.rstrip(b"\r").strip(b" ")
        if not line or line.startswith(b"'"):
            continue
        search, _, replacement = line.partition(b" ")
        pairs.append((search, replacement.lstrip(b" ")))
    return pairs


def count_replacements(table, pairs):
    values = []
    for line in table.split(b"\r\n"):
        at = line.find(b": ")
        if at >= 0:
            values.append(line[at + 2 :].strip(b" "))
    text = b"\n".join(values)
    counts = []
    for search, replacement in BUILT_IN + pairs:
        if search in replacement:
            sys.exit("a replacement holds its search text: " + search.decode("cp437"))
        count = 0
        while search in text:
            count += text.count(search)
            text = text.replace(search, replacement)
        counts.append(count)
    return counts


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
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "often" and len(sys.argv) == 3:
        data = b"".join(encode(search + " " + replacement) + b"\r\n" for search, replacement in OFTEN)
        output = sys.argv[2]
    elif mode == "count" and len(sys.argv) == 4:
        with open(sys.argv[2], "rb") as table, open(sys.argv[3], "rb") as snd:
            counts = count_replacements(table.read(), read_pairs(snd.read()))
        print(sum(counts[len(BUILT_IN) :]), "by the pairs,", sum(counts[: len(BUILT_IN)]), "by the built-in ones")
        return
    elif len(sys.argv) < 5:
        sys.exit(__doc__)
    elif mode == "pairs":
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
