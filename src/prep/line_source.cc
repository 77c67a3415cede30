/*
 * Turns the bytes of a file into lines of code page 437. The constructor settles the character
 * set, steps over a mark that agrees with it and stops the run when an early NUL turns up; after
 * that Next is called until it returns false. Bytes come in through Ensure, which may shift the
 * buffer, so pointers into it are taken anew afterwards. Next shows a plain UTF-8 line where it
 * stands in the buffer and gathers other lines in line_, character by character where they are not
 * plain.
 */
#include "prep/line_source.h"

#include <cstring>

#include "prep/byte_scan.h"
#include "prep/failure.h"

namespace spaltvor {
namespace {

constexpr std::size_t BlockSize = 1 << 20;
// The bytes looked through for a NUL before anything else.
constexpr std::size_t FirstLook = 64 * 1024;
constexpr const char* NulText =
    "ein Nullbyte: eine Bin\x84rdatei, oder UTF-16 ohne Byte-Order-Mark (--zeichensatz=utf-16le)";

}  // namespace

LineSource::LineSource(std::FILE* file, std::string shownName, Encoding chosen,
                       unsigned char standIn, bool strict)
    : file_(file), shownName_(std::move(shownName)), standIn_(standIn), strict_(strict) {
  buffer_.resize(BlockSize + 8);
  line_.reserve(LineCap);
  // A file of fewer than three bytes makes this return false, so n is tested before b is read.
  // pos_ is still 0 here, which makes b[0] the first byte of the file.
  Ensure(3);
  const unsigned char* b = buffer_.data();
  std::size_t n = end_ - pos_;
  Encoding marked = Encoding::Unknown;
  std::size_t markSize = 0;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    marked = Encoding::Utf8, markSize = 3;
  } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    marked = Encoding::Utf16Le, markSize = 2;
  } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    marked = Encoding::Utf16Be, markSize = 2;
  }
  if (chosen == Encoding::Unknown) {
    encoding_ = marked == Encoding::Unknown ? Encoding::Utf8 : marked;
  } else {
    encoding_ = chosen;
  }
  if (marked != Encoding::Unknown && marked == encoding_) {
    hadMark_ = true;
    pos_ += markSize;
  }
  // A NUL among the first bytes: a binary file, before any other fault.
  bool wide = encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be;
  // A shorter file just yields what it has. The search covers whatever the first read brought in,
  // which can be more than FirstLook. UTF-16 is left out because zero bytes are normal there: "A"
  // is 41 00 in little endian.
  Ensure(FirstLook);
  const void* nul = wide ? nullptr : std::memchr(buffer_.data() + pos_, 0, end_ - pos_);
  if (nul) {
    std::size_t at =
        static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - buffer_.data());
    for (std::size_t i = pos_; i < at; ++i) {
      if (buffer_[i] == '\n' || (buffer_[i] == '\r' && buffer_[i + 1] != '\n')) ++number_;
    }
    ++number_;
    pos_ = at;
    FailAt(NulText);
  }
}

// Makes at least this many unread bytes available from pos_, or returns false at the end of the
// file. Unread bytes move to the front first, so pointers into the buffer and a text_ that stands
// there are no longer good after a call. The number asked for must stay well below the block size:
// with no room left, fread would return 0 and look like the end.
bool LineSource::Ensure(std::size_t bytes) {
  while (end_ - pos_ < bytes && !atEnd_) {
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
      offset_ += static_cast<long long>(pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    std::size_t got = std::fread(buffer_.data() + end_, 1, BlockSize + 8 - end_, file_);
    end_ += got;
    // A short read is not yet the end; the loop goes on until a read brings nothing, and then
    // ferror tells a fault from the end.
    if (got == 0) {
      if (std::ferror(file_)) Fail("Lesefehler bei " + shownName_);
      atEnd_ = true;
    }
  }
  return end_ - pos_ >= bytes;
}

void LineSource::FailAt(const char* what) {
  Fail(shownName_ + ": " + what + " in Zeile " + std::to_string(number_) + " (Byte " +
       std::to_string(offset_ + static_cast<long long>(pos_) + 1) + ")");
}

// Needs at least one unread byte, which Next has seen to. pos_ moves on only after the whole
// character has been checked.
char32_t LineSource::NextCodePoint() {
  const unsigned char* b = buffer_.data() + pos_;
  switch (encoding_) {
    case Encoding::Utf8: {
      unsigned char lead = b[0];
      if (lead < 0x80) {
        ++pos_;
        return lead;
      }
      std::size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
      if (size == 0) FailAt("kein UTF-8 (--zeichensatz=latin1 oder cp1252 w\x84hlen)");
      if (!Ensure(size)) FailAt("kein UTF-8: die Datei endet mitten in einem Zeichen");
      b = buffer_.data() + pos_;
      // The mask keeps the payload bits of the lead byte. For C3 A4 the size is 2, C3 & 1F gives
      // 3, and (3 << 6) | 24 gives E4, the letter a with two dots.
      char32_t c = lead & (0x7F >> size);
      for (std::size_t i = 1; i < size; ++i) {
        if ((b[i] & 0xC0) != 0x80)
          FailAt("kein UTF-8 (--zeichensatz=latin1 oder cp1252 w\x84hlen)");
        c = (c << 6) | (b[i] & 0x3F);
      }
      // Refuses forms longer than needed, such as E0 80 80, as well as surrogates and values above
      // 10FFFF. Two-byte forms need no test, because the leads C0 and C1 were refused above.
      if ((size == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
          (size == 4 && (c < 0x10000 || c > 0x10FFFF))) {
        FailAt("kein UTF-8 (--zeichensatz=latin1 oder cp1252 w\x84hlen)");
      }
      pos_ += size;
      return c;
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
      bool little = encoding_ == Encoding::Utf16Le;
      auto unit = [&](const unsigned char* p) -> char32_t {
        return little ? p[0] | (p[1] << 8) : (p[0] << 8) | p[1];
      };
      if (!Ensure(2)) FailAt("kein UTF-16: eine ungerade Zahl von Bytes");
      b = buffer_.data() + pos_;
      char32_t c = unit(b);
      if (c >= 0xDC00 && c <= 0xDFFF) FailAt("kein UTF-16: ein einzelnes Ersatzzeichen");
      if (c >= 0xD800 && c <= 0xDBFF) {
        if (!Ensure(4)) FailAt("kein UTF-16: ein einzelnes Ersatzzeichen");
        b = buffer_.data() + pos_;
        char32_t low = unit(b + 2);
        if (low < 0xDC00 || low > 0xDFFF) FailAt("kein UTF-16: ein einzelnes Ersatzzeichen");
        pos_ += 4;
        // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600.
        return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      }
      pos_ += 2;
      return c;
    }
    default:
      ++pos_;
      return CodePointOfByte(encoding_, b[0]);
  }
}

// Consumes an LF that stands right after a CR, so that CR LF ends one line and not two. At the end
// of the file there is nothing to consume.
bool LineSource::LineFeedFollows() {
  bool wide = encoding_ == Encoding::Utf16Le || encoding_ == Encoding::Utf16Be;
  if (!Ensure(wide ? 2 : 1)) return false;
  const unsigned char* b = buffer_.data() + pos_;
  bool lf = !wide                            ? b[0] == '\n'
            : encoding_ == Encoding::Utf16Le ? b[0] == '\n' && b[1] == 0
                                             : b[0] == 0 && b[1] == '\n';
  if (lf) pos_ += wide ? 2 : 1;
  return lf;
}

bool LineSource::Next() {
  if (done_) return false;
  line_.clear();
  length_ = 0;
  ++number_;
  // The usual line: plain text and its end within the block, shown where
  // it stands. A CR as the block's last byte goes the long way, which reads
  // on for an LF.
  if (encoding_ == Encoding::Utf8 && end_ - pos_ > 1) {
    const unsigned char* start = buffer_.data() + pos_;
    // The search stops one byte short of the block's end, so p[1] below can be read.
    const unsigned char* end = buffer_.data() + end_ - 1;
    const unsigned char* p = FindNotPlain(start, end);
    if (p < end && (*p == '\n' || *p == '\r') && static_cast<std::size_t>(p - start) <= LineCap) {
      text_ = std::string_view(reinterpret_cast<const char*>(start),
                               static_cast<std::size_t>(p - start));
      length_ = text_.size();
      pos_ += length_ + (p[0] == '\r' && p[1] == '\n' ? 2 : 1);
      return true;
    }
  }
  // Tells a last line without an end from no line at all: after "a" and LF, the next call meets
  // the end with open still false and reports no further line.
  bool open = false;  // a character of this line was read
  for (;;) {
    if (pos_ == end_ && !Ensure(1)) {
      done_ = true;
      text_ = line_;
      return open;
    }
    if (encoding_ == Encoding::Utf8) {
      const unsigned char* start = buffer_.data() + pos_;
      const unsigned char* end = buffer_.data() + end_;
      const unsigned char* p = FindNotPlain(start, end);
      std::size_t run = static_cast<std::size_t>(p - start);
      if (run > 0) {
        open = true;
        // Beyond LineCap the bytes are dropped but still added to length_.
        std::size_t room = LineCap - line_.size();
        line_.append(reinterpret_cast<const char*>(start), run < room ? run : room);
        length_ += run;
        pos_ += run;
        if (pos_ == end_) continue;
      }
    }
    // A character of two bytes from the Latin-1 range, where umlauts are.
    if (encoding_ == Encoding::Utf8 && end_ - pos_ >= 2) {
      unsigned char lead = buffer_[pos_], next = buffer_[pos_ + 1];
      if ((lead == 0xC2 || lead == 0xC3) && (next & 0xC0) == 0x80) {
        int byte = Cp437ByteOf(static_cast<char32_t>(((lead & 0x1F) << 6) | (next & 0x3F)));
        // A character that code page 437 lacks is left unread here; NextCodePoint decodes it again
        // and the code below counts it.
        if (byte >= 0) {
          pos_ += 2;
          open = true;
          Put(static_cast<unsigned char>(byte));
          continue;
        }
      }
    }
    char32_t c = NextCodePoint();
    if (c == '\n' || c == '\r') {
      if (c == '\r') LineFeedFollows();
      text_ = line_;
      return true;
    }
    open = true;
    if (c == 0) {
      FailAt(NulText);
    }
    int byte = Cp437ByteOf(c);
    if (byte < 0) {
      if (missing_.first.size() < FirstFindings) missing_.first.push_back({number_, c});
      ++missing_.count;
      if (strict_) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        FailAt((std::string("das Zeichen ") + code + " fehlt in Codepage 437").c_str());
      }
      Put(standIn_);
    } else {
      Put(static_cast<unsigned char>(byte));
    }
  }
}

}  // namespace spaltvor
