#!/usr/bin/env python3
"""Writes a package list of about SIZE MB in UTF-8 with LF line ends, as
Debian's Packages files are: records of 12 to 20 fields separated by empty
lines, a Description of 3 to 30 continuation lines with " ." paragraphs and
"  *" items, a few characters that code page 437 lacks (one record in forty:
"©", "–", "“”") and umlauts that it has (one record in twenty), and one record in 8,000 with a
Depends line of 60 to 80 KB, as the longest lines of a real list are.

Usage: make_packages.py SIZE_MB OUT
"""
import random
import sys

WORDS = ("library development files package support tools data module "
         "Python Perl runtime shared documentation plugin server client "
         "interface the of and to with from this is for a an in on by").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n))


def record(rng, n):
    name = "pkg%06d-%s" % (n, rng.choice(WORDS).lower())
    lines = ["Package: " + name, "Version: %d.%d-%d" % (rng.randrange(9), rng.randrange(40), rng.randrange(5)),
             "Installed-Size: %d" % rng.randrange(10, 90000),
             "Maintainer: Debian %s Team <team%d@lists.example.org>" % (rng.choice(WORDS), n % 97),
             "Architecture: " + rng.choice(("amd64", "all"))]
    deps = 1200 if n % 8000 == 7999 else rng.randrange(1, 12)
    lines.append("Depends: " + ", ".join("lib%s%d (>= %d.%d)" % (rng.choice(WORDS).lower(), i, i % 7, i % 13)
                                         for i in range(deps)))
    for field in rng.sample(("Recommends", "Suggests", "Conflicts", "Breaks", "Replaces", "Provides",
                             "Multi-Arch", "Homepage", "Section", "Priority", "Tag"), rng.randrange(3, 8)):
        lines.append("%s: %s" % (field, sentence(rng, rng.randrange(1, 6))))
    special = n % 40 == 3
    lines.append("Description%s: %s" % ("" if n % 3 else "-en", sentence(rng, rng.randrange(3, 9))))
    for i in range(rng.randrange(3, 30)):
        if i % 7 == 6:
            lines.append(" .")
        elif i % 5 == 4:
            lines.append("  * " + sentence(rng, rng.randrange(3, 8)))
        else:
            lines.append(" " + sentence(rng, rng.randrange(5, 14)))
    if n % 20 == 5:
        lines.append(" Übersetzung für Grüße: Jürgen Müller, Köln")
    if special:
        lines.append(" Copyright © 2026 “Beispiel” – Entwickler")
    lines.append("Description-md5: %032x" % rng.getrandbits(128))
    lines.append("Filename: pool/main/%s/%s_1.0_amd64.deb" % (name[:4], name))
    lines.append("Size: %d" % rng.randrange(1000, 9000000))
    lines.append("SHA256: %064x" % rng.getrandbits(256))
    return "\n".join(lines) + "\n\n"


def main():
    size = float(sys.argv[1]) * 1e6
    rng = random.Random(24)
    written, n = 0, 0
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as out:
        while written < size:
            text = record(rng, n)
            out.write(text)
            written += len(text.encode())
            n += 1


if __name__ == "__main__":
    main()
