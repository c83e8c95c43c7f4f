#include "store/list_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/services.h"
#include "store/error.h"
#include "store/list_rules.h"

namespace keyvane {

// Each line is read in two passes over bits, a bit per byte and 64 bytes at a time, counted
// from the line's first byte. The first pass finds where the line ends and whether it is
// regular; the second takes the fields of a regular line from the commas outside quotes, and
// unquotes quoted ones where they lie.
//
// Most lines are regular: split at every comma outside quotes, as in common CSV, they give the
// same fields as the list rules do. The rest, rare in lists that a program wrote, are read by
// the list rules themselves (SplitFields), so that the bits need to follow only what common
// CSV and the rules agree on. The rules read each line alone, and so do the bits: nothing
// carries from one line to the next.
namespace {

using Word = std::uint64_t;

// Which of 64 bytes are of each kind: bit i for byte i.
struct Kinds {
    Word quotes, commas, ends;  // ends: CR and LF
};

[[gnu::always_inline]] inline Kinds Classify(const char* p) {
    Kinds k{0, 0, 0};
#if defined(__SSE2__)
    // Sixteen bytes at a time; every x86-64 processor has SSE2.
    using Bytes = char __attribute__((vector_size(16)));
    for (int i = 0; i < 4; ++i) {
        Bytes v;
        std::memcpy(&v, p + 16 * i, 16);
        // The mask of 16 bytes has the upper bits clear already: no cast to 16 bits.
        const auto bits = [i](auto equal) {
            return Word{static_cast<std::uint32_t>(__builtin_ia32_pmovmskb128(Bytes(equal)))} << (16 * i);
        };
        k.quotes |= bits(v == '"');
        k.commas |= bits(v == ',');
        k.ends |= bits((v == '\r') | (v == '\n'));
    }
#else
    for (int i = 0; i < 64; ++i) {
        k.quotes |= Word{p[i] == '"'} << i;
        k.commas |= Word{p[i] == ','} << i;
        k.ends |= Word{p[i] == '\r' || p[i] == '\n'} << i;
    }
#endif
    return k;
}

// Which of 64 bytes are 0x0B, the stand-in for a saved line break.
Word VerticalTabs(const char* p) {
    Word tabs = 0;
    for (int i = 0; i < 64; ++i) tabs |= Word{p[i] == '\x0B'} << i;
    return tabs;
}

// Bit i of the result is the parity of bits 0..i of x.
Word PrefixParity(Word x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    return x ^ (x << 32);
}

// The bits below bit `count` (count < 64).
Word Below(size_t count) { return (Word{1} << count) - 1; }

size_t LowestBit(Word x) { return static_cast<size_t>(__builtin_ctzll(x)); }  // x is not 0

// The largest text a load reads: that of the largest file a read takes, each of whose bytes
// decodes to at most three of UTF-8. Cell spans count bytes in 32 bits, and the text and the
// cells copied out of it (each at most twice the bytes it came from: a saved line break, one
// byte, is read as two) share that count, which this keeps them well within.
constexpr std::uint64_t kMaxText = 3 * kMaxReadBytes;
static_assert(3 * kMaxText <= 0xFFFFFFFF, "a text and its copied cells must fit 32-bit spans");

// The cells of the rows, row after row, written through a pointer: the vector is grown a
// little ahead of the writing, within the capacity that it gets as it grows by itself (so
// that only cells written are touched), and cut back at the end.
//
// A row's empty cells after its last non-empty one are not stored: cells past a row's own
// read as empty. They are written as they come and cut off when the row ends; a long run of
// them is only counted, so that a line of a million commas costs no more than its text.
class CellWriter {
public:
    // Where the writing is. The reader keeps it in locals while it reads a line (it is passed
    // by value for that): in memory, every byte of text moved would make the compiler read it
    // again.
    struct Room {
        TextSpan* out;    // where the next cell goes
        TextSpan* limit;  // the end of the room for cells
        size_t owed;      // empty cells of the row counted but not stored
    };

    CellWriter(std::vector<TextSpan>& cells, size_t textSize) : cells_(cells) {
        cells.reserve(textSize / 12 + 16);  // lists have a cell for every dozen bytes or more
        room = {cells.data(), cells.data(), 0};
    }

    // Room for `count` more cells.
    [[gnu::always_inline]] Room Reserve(Room r, size_t count) {
        return static_cast<size_t>(r.limit - r.out) < count ? Grow(r, count) : r;
    }
    // Adds a cell, with room reserved for it (and for as many more as the caller counted on).
    [[gnu::always_inline]] void Add(Room& r, TextSpan cell) {
        if (r.owed != 0 && cell.size != 0) r = PayOwed(r);
        *r.out++ = cell;
    }
    // Counts the empty cells at the end of the row so far instead of keeping them, when they
    // are many.
    Room CountRun(Room r) const {
        TextSpan* full = r.out;
        while (full > RowStart() && full[-1].size == 0) --full;
        if (r.out - full > 4096) {
            r.owed += static_cast<size_t>(r.out - full);
            r.out = full;
        }
        return r;
    }
    // Ends a row: how many cells it stored; `fields` is how many its line had.
    std::uint32_t EndRow(std::uint32_t& fields) {
        fields = static_cast<std::uint32_t>(std::min<size_t>(Size(room.out) - rowStart_ + room.owed, 0xFFFFFFFF));
        while (room.out > RowStart() && room.out[-1].size == 0) --room.out;
        room.owed = 0;
        const auto stored = static_cast<std::uint32_t>(Size(room.out) - rowStart_);
        rowStart_ = Size(room.out);
        return stored;
    }
    void Finish() { cells_.resize(Size(room.out)); }

    Room room;

private:
    size_t Size(const TextSpan* end) const { return static_cast<size_t>(end - cells_.data()); }
    const TextSpan* RowStart() const { return cells_.data() + rowStart_; }

    // A non-empty cell after counted empty ones: they are stored after all, and the room
    // that the caller reserved stays.
    [[gnu::noinline]] Room PayOwed(Room r) {
        r = Reserve(r, r.owed + 65);
        r.out = std::fill_n(r.out, r.owed, TextSpan{});
        r.owed = 0;
        return r;
    }
    [[gnu::noinline]] Room Grow(Room r, size_t count) {
        const size_t used = Size(r.out);
        cells_.resize(used + std::max<size_t>(count, 4096));
        return {cells_.data() + used, cells_.data() + cells_.size(), r.owed};
    }

    std::vector<TextSpan>& cells_;
    size_t rowStart_ = 0;
};

// Cells whose text is not found in the list's text as it stands (those of lines read by the
// list rules) are copied to `side`, which is appended to the text when the reading ends.
class SideCells {
public:
    SideCells(std::string& side, size_t textSize) : side_(side), start_(textSize) {}

    TextSpan Add(std::string_view cell) {
        const size_t from = side_.size();
        side_ += cell;  // within 32 bits: see kMaxText
        return {static_cast<std::uint32_t>(start_ + from), static_cast<std::uint32_t>(cell.size())};
    }

private:
    std::string& side_;
    size_t start_;  // where side_ begins once appended to the text
};

// What the first pass finds out about a line.
struct Scanned {
    size_t end;      // where it ends: its first CR or LF, the end of the text, or as told
    bool oddQuotes;  // it holds an odd number of double quotes
    bool irregular;  // some byte of it is irregular (see Derive): the rules read it
};

// What the blocks of a line before the one at hand leave for it.
struct State {
    Word odd;         // all ones while the quotes so far are odd
    Word afterQuote;  // the last byte was a quote
    Word afterText;   // the last byte was text outside quotes
};

// The bits of a block of a line that the reading needs.
struct Bits {
    Word inside;      // the quotes so far, this byte included, are odd
    Word separators;  // commas outside quotes
    Word drops;       // the second quote of each pair inside a quoted field
    Word irregular;   // see Derive
};

// The bits of a block from its kinds and the state that the blocks before it left; `state`
// becomes the state after it.
//
// Inside quotes is where the quotes so far are odd. An irregular byte is a place where the
// list rules and common CSV part ways: text outside quotes right after a quote (after a
// closing quote, or after a lone quote inside a quoted field), or a quote right after such
// text (inside an unquoted field, or after blanks that begin a field). In a line without one,
// a quote that closes quoting and is followed by another quote starts a pair that stands for
// one quote.
Bits Derive(const Kinds& k, State& state) {
    Bits b;
    b.inside = PrefixParity(k.quotes) ^ state.odd;
    const Word text = ~(b.inside | k.quotes | k.commas | k.ends);
    const Word afterQuote = k.quotes << 1 | state.afterQuote;
    b.irregular = (text & afterQuote) | (k.quotes & (text << 1 | state.afterText));
    b.drops = k.quotes & b.inside & afterQuote & ~(b.inside << 1 | (state.odd & 1));
    b.separators = k.commas & ~b.inside;
    state = {Word{0} - (b.inside >> 63), k.quotes >> 63, text >> 63};
    return b;
}

class LineReader {
public:
    static constexpr size_t kUnknown = ~size_t{0};

    LineReader(std::string& text, CellWriter& cells, SideCells& side)
        : t_(text.data()),
          n_(text.size()),
          cells_(cells),
          side_(side),
          verticalTabs_(std::memchr(t_, '\x0B', n_) != nullptr) {}

    // The first pass over the line from `begin`: where it ends and what it is. With `end`
    // given (two lines that make one), the line is taken to end there.
    Scanned Scan(size_t begin, size_t end = kUnknown) {
        State state{0, 0, 0};
        Word irregular = 0;
        for (size_t j = 0, at = begin;; ++j, at += 64) {
            const Word oddBefore = state.odd;
            const Kinds k = ClassifyAt(at);
            Bits b = Derive(k, state);
            if (verticalTabs_) b.irregular |= VerticalTabsAt(at);  // the rules make them line breaks
            const Word stop = end == kUnknown ? k.ends : end - at < 64 ? Word{1} << (end - at) : 0;
            if (stop == 0) {
                if (j <= kKept) Keep(j, b.separators, b.drops);
                if (j + 1 == kKept) keptState_ = state;
                irregular |= b.irregular;
                continue;
            }
            const size_t p = LowestBit(stop);
            const Word line = Below(p);
            if (j <= kKept) KeepLast(j, b.separators & line, b.drops & line);
            const bool oddQuotes = (p > 0 ? b.inside >> (p - 1) : oddBefore) & 1;
            return {at + p, oddQuotes, (irregular | (b.irregular & line)) != 0};
        }
    }

    // Reads the line from `begin` that Scan found out about.
    void Read(size_t begin, const Scanned& line) {
        if (begin == line.end) return;
        if (line.irregular || line.oddQuotes) return ReadByTheRules(std::string_view(t_ + begin, line.end - begin));
        ReadRegular(begin, line.end);
    }

    // Two lines [begin, end) and [begin2, end2) that are one cell's text split by a line
    // break other than CR LF: the row they make together.
    [[gnu::noinline]] void ReadJoined(size_t begin, size_t end, size_t begin2, size_t end2) {
        std::string line(t_ + begin, end - begin);
        line += "\r\n";
        line.append(t_ + begin2, end2 - begin2);
        ReadByTheRules(line);
    }

private:
    // The bits of kKept blocks of a line, and of one more, are kept for the second pass: all
    // of most lines. Those of a longer line are made again, kKept blocks at a time, so that the
    // memory of a load does not grow with its longest line.
    static constexpr size_t kKept = 64;

    // The kinds of the 64 bytes from `at`; bytes past the text read as a line end.
    Kinds ClassifyAt(size_t at) const {
        if (n_ - at >= 64) return Classify(t_ + at);
        char tail[64];
        std::memset(tail, '\n', sizeof tail);
        std::memcpy(tail, t_ + at, n_ - at);
        return Classify(tail);
    }
    [[gnu::noinline]] Word VerticalTabsAt(size_t at) const {
        char bytes[64] = {};
        std::memcpy(bytes, t_ + at, std::min<size_t>(64, n_ - at));
        return VerticalTabs(bytes);
    }
    void Keep(size_t i, Word separators, Word drops) {
        separators_[i] = separators;
        drops_[i] = drops;
    }
    // The block where the line ends; the word after it is empty.
    void KeepLast(size_t i, Word separators, Word drops) {
        Keep(i, separators, drops);
        Keep(i + 1, 0, 0);
    }
    // Makes the bits of the blocks from `first` of the line [begin, end), as Scan keeps them,
    // from `state`, the state before them; `state` becomes the state after kKept of them.
    [[gnu::noinline]] void MakeAgain(size_t begin, size_t end, size_t first, State& state) {
        const size_t last = (end - begin) / 64;
        State s = state;
        for (size_t i = 0; i <= kKept && first + i <= last; ++i) {
            const size_t at = begin + 64 * (first + i);
            const Bits b = Derive(ClassifyAt(at), s);
            if (first + i < last) {
                Keep(i, b.separators, b.drops);
            } else {
                KeepLast(i, b.separators & Below(end - at), b.drops & Below(end - at));
            }
            if (i + 1 == kKept) state = s;
        }
    }

    // The second pass over a regular line [begin, end): each field is the text between commas
    // outside quotes. A comma at the end supplies no field.
    void ReadRegular(size_t begin, size_t end) {
        char* const t = t_;
        CellWriter::Room room = cells_.room;
        State state = keptState_;  // for the blocks made again
        const size_t blocks = (end - begin) / 64 + 1;
        size_t base = begin;  // where the kept blocks begin
        size_t from = begin;
        for (size_t j = 0, i = 0, at = begin; j < blocks; ++j, ++i, at += 64) {
            if (i == kKept) [[unlikely]] {  // a long line: the next blocks
                base = at;
                i = 0;
                MakeAgain(begin, end, j, state);
                room = cells_.CountRun(room);
            }
            room = cells_.Reserve(room, 65);  // a field for each comma, and one after the last
            for (Word separators = separators_[i]; separators != 0; separators &= separators - 1) {
                const size_t to = at + LowestBit(separators);
                ReadField(t, room, from, to, end, base);
                from = to + 1;
            }
        }
        if (from < end) ReadField(t, room, from, end, end, base);
        cells_.room = room;
    }

    // A field [from, to) of a regular line that ends at `end`; its bits are kept from `base`.
    [[gnu::always_inline]] void ReadField(char* t, CellWriter::Room& room, size_t from, size_t to, size_t end,
                                          size_t base) const {
        if (t[from] == '"') {  // a quoted field of a regular line ends with its closing quote
            const size_t begin = from + 1, close = to - 1;
            if (begin < base || close - begin > 64) [[unlikely]] {
                return Add(room, begin, UndoubleLong(t, begin, close));
            }
            // The quotes to drop, bit k for byte begin + k.
            const size_t rel = begin - base, k = rel / 64, shift = rel % 64;
            Word drops = drops_[k] >> shift | (drops_[k + 1] << 1) << (63 - shift);
            if (close - begin < 64) drops &= Below(close - begin);
            if (drops == 0) return Add(room, begin, close);
            return Add(room, begin, Undouble(t, begin, close, drops));
        }
        if (t[from] == ' ') {
            while (t[from] == ' ' && end - from >= 2) ++from;  // as the rules drop blanks
        }
        Add(room, from, to);
    }

    [[gnu::always_inline]] void Add(CellWriter::Room& room, size_t from, size_t to) const {
        cells_.Add(room, {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from)});
    }

    // Drops the quotes of [begin, end) marked in `drops` (bit k for byte begin + k, not 0),
    // moving the text after each to the left; returns where the text now ends.
    static size_t Undouble(char* t, size_t begin, size_t end, Word drops) {
        size_t out = begin + LowestBit(drops);  // the text before the first stays where it is
        size_t in = out + 1;
        for (drops &= drops - 1; drops != 0; drops &= drops - 1) {
            const size_t q = begin + LowestBit(drops);
            Move(t, in, q, out);
            in = q + 1;
        }
        Move(t, in, end, out);
        return out;
    }
    // The same for a field too long for a word of bits, finding its pairs in the text.
    [[gnu::noinline]] static size_t UndoubleLong(char* t, size_t begin, size_t end) {
        size_t out = begin, in = begin;
        for (const void* hit; (hit = std::memchr(t + in, '"', end - in)) != nullptr;) {
            const size_t q = static_cast<size_t>(static_cast<const char*>(hit) - t);
            Move(t, in, q + 1, out);  // up to and including the quote
            in = q + 1;
            if (in < end && t[in] == '"') ++in;  // its double
        }
        Move(t, in, end, out);
        return out;
    }
    // Moves [from, to) of the text to `out`, which is not after `from`, and advances `out`.
    static void Move(char* t, size_t from, size_t to, size_t& out) {
        const size_t n = to - from;
        char* dst = t + out;
        const char* src = t + from;
        out += n;
        if (dst == src) return;
        // Bytes are read before the bytes they land on are written; the few bytes of a cell
        // move as words rather than through a call.
        if (n >= 8) {
            Word last, word;
            std::memcpy(&last, src + n - 8, 8);
            for (size_t i = 0; i + 8 <= n; i += 8) {
                std::memcpy(&word, src + i, 8);
                std::memcpy(dst + i, &word, 8);
            }
            std::memcpy(dst + n - 8, &last, 8);
        } else if (n >= 4) {
            std::uint32_t first, last;
            std::memcpy(&first, src, 4);
            std::memcpy(&last, src + n - 4, 4);
            std::memcpy(dst, &first, 4);
            std::memcpy(dst + n - 4, &last, 4);
        } else {
            for (size_t i = 0; i < n; ++i) dst[i] = src[i];
        }
    }

    // Reads a line by the list rules, copying its fields. Out of line, as the lines that need
    // it are rare: the loop over the others stays small.
    [[gnu::noinline]] void ReadByTheRules(std::string_view line) {
        CellWriter::Room& room = cells_.room;
        for (const std::string& field : SplitFields(line)) {
            room = cells_.Reserve(cells_.CountRun(room), 1);
            cells_.Add(room, field.empty() ? TextSpan{} : side_.Add(field));
        }
    }

    char* t_;
    size_t n_;
    CellWriter& cells_;
    SideCells& side_;
    bool verticalTabs_;                                        // the text has some
    Word separators_[kKept + 2] = {}, drops_[kKept + 2] = {};  // the kept bits, see Scan
    State keptState_{0, 0, 0};                                 // the state that kKept blocks of the line leave
};

}  // namespace

LoadedRows ReadRows(std::string text, size_t start) {
    text.resize(std::min(text.size(), text.find('\0', start)));  // a NUL ends the text
    // Only a text from elsewhere than a file read can be larger; it is refused as such a file is.
    if (text.size() > kMaxText) throw Error(kTooLarge);
    const size_t n = text.size();
    LoadedRows rows;
    CellWriter cells(rows.cells, n);
    std::string side;
    SideCells sideCells(side, n);
    LineReader reader(text, cells, sideCells);
    const auto nextLine = [&](size_t end) {
        if (end == n) return n;
        return end + (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1);
    };
    for (size_t pos = start; pos < n;) {
        Scanned line = reader.Scan(pos);
        size_t next = nextLine(line.end);
        // A line and the next that each hold an odd number of quotes were one cell's text.
        if (line.oddQuotes && next < n) {
            const Scanned line2 = reader.Scan(next);
            if (line2.oddQuotes) {
                if (next - line.end == 2) {
                    reader.Read(pos, reader.Scan(pos, line2.end));  // joined by CR LF already
                } else {
                    reader.ReadJoined(pos, line.end, next, line2.end);
                }
                next = nextLine(line2.end);
            } else {
                reader.Read(pos, line);
            }
        } else {
            reader.Read(pos, line);
        }
        std::uint32_t fields;
        rows.rowSizes.push_back(cells.EndRow(fields));
        rows.columns = std::max(rows.columns, fields);
        pos = next;
    }
    cells.Finish();
    text += side;
    rows.text = std::move(text);
    return rows;
}

}  // namespace keyvane
