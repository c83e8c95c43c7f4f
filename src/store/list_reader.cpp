#include "store/list_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "store/error.h"
#include "store/list_rules.h"

namespace keyvane {

// One pass over the text marks its quotes, commas and line ends with a bit each, and the
// parity of the quotes up to each byte; lines and fields are then found from those bits, 64
// bytes at a time, and each quoted field is unquoted where it lies.
//
// Most lines are regular: split at every comma outside quotes, as in common CSV, they give the
// same fields as the list rules do. Their fields are read straight from the bits. The rest,
// rare in lists that a program wrote, are read by the list rules themselves (SplitFields),
// so that the bits need to follow only what common CSV and the rules agree on.
namespace {

using Word = std::uint64_t;

// Bit i of each word stands for byte 64 * block + i.
struct Block {
    Word quotes, commas, ends;
    Word oddQuotes;  // the quotes up to and including the byte are odd in number
    Word irregular;  // bytes that make their line irregular, see TextIndex::MakeBlock
};

// Which of the 64 bytes from p are quotes, commas and line ends.
[[gnu::always_inline]] inline void Classify(const char* p, Word& quotes, Word& commas, Word& ends) {
#if defined(__SSE2__)
    // Sixteen bytes at a time; every x86-64 processor has SSE2.
    using Bytes = char __attribute__((vector_size(16)));
    const auto kinds = [p](int i, Word& quotes, Word& commas, Word& ends) {
        Bytes v;
        std::memcpy(&v, p + 16 * i, 16);
        const auto bits = [i](auto equal) {
            return Word{static_cast<std::uint16_t>(__builtin_ia32_pmovmskb128(Bytes(equal)))} << (16 * i);
        };
        quotes |= bits(v == '"');
        commas |= bits(v == ',');
        ends |= bits((v == '\r') | (v == '\n'));
    };
    quotes = commas = ends = 0;
    kinds(0, quotes, commas, ends);
    kinds(1, quotes, commas, ends);
    kinds(2, quotes, commas, ends);
    kinds(3, quotes, commas, ends);
#else
    quotes = commas = ends = 0;
    for (int i = 0; i < 64; ++i) {
        quotes |= Word{p[i] == '"'} << i;
        commas |= Word{p[i] == ','} << i;
        ends |= Word{p[i] == '\r' || p[i] == '\n'} << i;
    }
#endif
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

// The bits of a text from byte `start` on, made a few blocks ahead of the reading as it
// finds line ends, and forgotten behind it, so that they stay few and in the cache. All
// but NextLineEnd look only at bytes up to a line end found already.
class TextIndex {
public:
    TextIndex(std::string_view text, size_t start) : text_(text), skip_(start < 64 ? start : 0) {}

    // The end of the line from `from`, and whether any of its bytes is irregular.
    size_t NextLineEnd(size_t from, size_t limit, bool& irregular) {
        irregular = false;
        if (from >= limit) return limit;
        Word after = ~Word{0} << (from % 64);  // the bits from `from` on
        for (size_t i = from / 64;; ++i, after = ~Word{0}) {
            while (i >= made_) MakeBlocks();
            const Block& b = At(i);
            const Word ends = b.ends & after;
            const size_t stop =
                std::min(limit, ends != 0 ? i * 64 + static_cast<size_t>(std::countr_zero(ends)) : i * 64 + 64);
            const size_t used = stop - i * 64;  // bits of this block in the line
            irregular |= (b.irregular & after & (used == 64 ? ~Word{0} : (Word{1} << used) - 1)) != 0;
            if (used < 64 || stop == limit) return stop;
        }
    }
    // The quotes of [begin, end), 64 bytes at most: bit k for byte begin + k.
    Word QuotesIn(size_t begin, size_t end) const {
        const size_t i = begin / 64, shift = begin % 64, size = end - begin;
        if (size == 0) return 0;
        Word bits = At(i).quotes >> shift;
        if (shift != 0 && shift + size > 64) bits |= At(i + 1).quotes << (64 - shift);
        return size == 64 ? bits : bits & ((Word{1} << size) - 1);
    }
    size_t NextQuote(size_t from, size_t limit) const {
        return Next(from, limit, [](const Block& b) { return b.quotes; });
    }
    // Whether [begin, end) holds an odd number of quotes.
    bool OddQuotes(size_t begin, size_t end) const { return begin < end && OddThrough(end - 1) != OddBefore(begin); }
    // Whether the line [begin, end), which has no irregular byte, reads alike by the list
    // rules and by common CSV.
    bool Regular(size_t begin, size_t end) const { return !OddBefore(begin) && !OddThrough(end - 1); }

    // Calls field(begin, end) for each field of a regular line [begin, end): the text
    // between commas outside quotes. A comma at the end supplies no field.
    template <typename Field>
    void SplitRegular(size_t begin, size_t end, Field field) const {
        const Block* const blocks = blocks_.data();  // kept in registers while fields are written
        const size_t first = first_;
        const auto separators = [&](size_t i) { return blocks[i - first].commas & ~blocks[i - first].oddQuotes; };
        size_t i = begin / 64;
        const size_t last = (end - 1) / 64;
        Word commas = separators(i) & (~Word{0} << (begin % 64));
        for (;;) {
            while (commas == 0) {
                if (++i > last) {
                    if (begin < end) field(begin, end);
                    return;
                }
                commas = separators(i);
            }
            const size_t comma = i * 64 + static_cast<size_t>(std::countr_zero(commas));
            if (comma >= end) break;
            field(begin, comma);
            begin = comma + 1;
            commas &= commas - 1;
        }
        if (begin < end) field(begin, end);
    }

    // The text before `pos` is read: its bits may go, but for the byte just before it.
    void Forget(size_t pos) {
        const size_t keep = (pos > 0 ? pos - 1 : 0) / 64;
        if (keep - first_ < 4 * kAhead) return;  // not worth moving the rest yet
        blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(keep - first_));
        first_ = keep;
    }

private:
    static constexpr size_t kAhead = 64;  // blocks made at a time

    const Block& At(size_t i) const { return blocks_[i - first_]; }
    bool OddThrough(size_t i) const { return (At(i / 64).oddQuotes >> (i % 64)) & 1; }
    bool OddBefore(size_t i) const { return i > 0 && OddThrough(i - 1); }

    // The first byte in [from, limit) whose bit pick(block) sets, else limit.
    template <typename Pick>
    size_t Next(size_t from, size_t limit, Pick pick) const {
        if (from >= limit) return limit;
        size_t i = from / 64;
        Word bits = pick(At(i)) & (~Word{0} << (from % 64));
        const size_t last = (limit - 1) / 64;
        while (bits == 0) {
            if (++i > last) return limit;
            bits = pick(At(i));
        }
        return std::min(limit, i * 64 + static_cast<size_t>(std::countr_zero(bits)));
    }

    // Out of line: it runs once for kAhead blocks, and NextLineEnd, which calls it, is best
    // kept small enough to be inlined into the loop over lines.
    [[gnu::noinline]] void MakeBlocks() {
        for (size_t k = 0; k < kAhead && made_ * 64 < text_.size(); ++k, ++made_) {
            const size_t at = made_ * 64;
            Word quotes, commas, ends;
            if (text_.size() - at >= 64) {
                Classify(text_.data() + at, quotes, commas, ends);
            } else {
                char tail[64] = {};
                std::memcpy(tail, text_.data() + at, text_.size() - at);
                Classify(tail, quotes, commas, ends);
            }
            blocks_.push_back(MakeBlock(quotes, commas, ends));
        }
    }

    // Inside quotes is where the quotes so far are odd, as if every line before began outside;
    // a regular line does, since it has even quotes. An irregular byte is a place where the
    // list rules and common CSV part ways: text outside quotes right after a quote (after a
    // closing quote, or after a lone quote inside a quoted field), or a quote right after
    // such text (inside an unquoted field, or after blanks that begin a field).
    Block MakeBlock(Word quotes, Word commas, Word ends) {
        const Word odd = PrefixParity(quotes) ^ odd_;
        Word text = ~odd & ~quotes & ~commas & ~ends;
        if (made_ == 0) text &= ~Word{0} << skip_;  // the bytes before the text are none of it
        const Word irregular = (text & (quotes << 1 | afterQuote_)) | (quotes & (text << 1 | afterText_));
        odd_ = Word{0} - (odd >> 63);
        afterQuote_ = quotes >> 63;
        afterText_ = text >> 63;
        return Block{quotes, commas, ends, odd, irregular};
    }

    std::string_view text_;
    size_t skip_;                // bytes before the text in the first block
    size_t made_ = 0;            // blocks made
    std::vector<Block> blocks_;  // blocks first_ to made_ - 1
    size_t first_ = 0;
    Word odd_ = 0;                         // all ones while the quotes so far are odd
    Word afterQuote_ = 0, afterText_ = 0;  // the kind of the last byte so far
};

// The largest text a load indexes: cell spans count bytes in 32 bits, and the text and the
// cells that had to be copied out of it share that count.
constexpr size_t kMaxText = 0x7FFFFFFF;

// Cells whose text is not found in the list's text as it stands (those of lines read by the
// list rules, and those with a saved line break) are copied to `side`, which is appended to
// the text when the reading ends.
class SideCells {
public:
    SideCells(std::string& side, size_t textSize) : side_(side), start_(textSize) {}

    TextSpan Add(std::string_view cell) {
        const size_t from = side_.size();
        side_ += cell;
        if (start_ + side_.size() > 0xFFFFFFFF) throw Error("File is too large");
        return {static_cast<std::uint32_t>(start_ + from), static_cast<std::uint32_t>(cell.size())};
    }

private:
    std::string& side_;
    size_t start_;  // where side_ begins once appended to the text
};

// Splits lines of the list's text into fields, unquoting quoted ones in the text itself.
class FieldReader {
public:
    FieldReader(std::string& text, const TextIndex& index, std::vector<TextSpan>& cells, SideCells& side)
        : t_(text.data()),
          index_(index),
          cells_(cells),
          side_(side),
          verticalTabs_(text.find('\x0B') != std::string::npos) {}

    // `irregular` when some byte of the line is.
    void ReadLine(size_t begin, size_t end, bool irregular) {
        if (begin == end) return;
        if (irregular || !index_.Regular(begin, end)) return ReadByTheRules(std::string_view(t_ + begin, end - begin));
        index_.SplitRegular(begin, end, RegularField{*this, end});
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
    // Reads a line by the list rules, copying its fields. Out of line, as the lines that need
    // it are rare: the loop over the others stays small.
    [[gnu::noinline]] void ReadByTheRules(std::string_view line) {
        for (const std::string& field : SplitFields(line)) cells_.push_back(side_.Add(field));
    }

    // Reads each field of a regular line that ends at `end`. Inlined at every call: a call
    // per field would cost a tenth of the load.
    struct RegularField {
        FieldReader& reader;
        size_t end;
        [[gnu::always_inline]] void operator()(size_t from, size_t to) const { reader.ReadField(from, to, end); }
    };
    // A field [from, to) of a regular line that ends at `end`.
    [[gnu::always_inline]] void ReadField(size_t from, size_t to, size_t end) {
        while (t_[from] == ' ' && end - from >= 2) ++from;  // as the rules drop blanks
        if (from < to && t_[from] == '"') {
            Add(from + 1, Unquote(from + 1, to - 1));
        } else {
            Add(from, to);
        }
    }

    [[gnu::always_inline]] void Add(size_t from, size_t to) {
        if (!verticalTabs_) {
            cells_.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from)});
        } else {
            AddSlowly(from, to);
        }
    }
    void AddSlowly(size_t from, size_t to) {
        const std::string_view cell(t_ + from, to - from);
        if (cell.find('\x0B') == std::string_view::npos) {
            cells_.push_back({static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to - from)});
        } else {
            cells_.push_back(side_.Add(RestoreLineBreaks(cell)));
        }
    }

    // Turns every pair of quotes in [begin, end) into one, moving the text to the left;
    // returns where it now ends.
    size_t Unquote(size_t begin, size_t end) {
        size_t out = begin, in = begin;
        if (end - begin <= 64) {  // most cells: their quotes in one word
            for (Word quotes = index_.QuotesIn(begin, end); quotes != 0; quotes &= quotes - 1) {
                const size_t q = begin + static_cast<size_t>(std::countr_zero(quotes));
                Move(in, q + 1, out);  // up to and including the quote
                in = q + 1;
                if (in < end && t_[in] == '"') {  // its double
                    ++in;
                    quotes &= quotes - 1;
                }
            }
        } else {
            for (size_t q; (q = index_.NextQuote(in, end)) < end;) {
                Move(in, q + 1, out);
                in = q + 1;
                if (in < end && t_[in] == '"') ++in;
            }
        }
        Move(in, end, out);
        return out;
    }
    // Moves [from, to) to `out`, which is not after `from`, and advances `out`.
    void Move(size_t from, size_t to, size_t& out) {
        const size_t n = to - from;
        char* dst = t_ + out;
        const char* src = t_ + from;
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

    char* t_;
    const TextIndex& index_;
    std::vector<TextSpan>& cells_;
    SideCells& side_;
    bool verticalTabs_;  // the text has some: each stands for a saved line break
};

}  // namespace

LoadedRows ReadRows(std::string text, size_t start) {
    text.resize(std::min(text.size(), text.find('\0', start)));
    if (text.size() > kMaxText) throw Error("File is too large");
    const size_t n = text.size();
    TextIndex index(text, start);
    LoadedRows rows;
    rows.cells.reserve(n / 12 + 16);  // lists have a cell for every dozen bytes or more
    std::string side;
    SideCells sideCells(side, n);
    FieldReader reader(text, index, rows.cells, sideCells);
    const auto nextLine = [&](size_t end) {
        if (end == n) return n;
        return end + (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1);
    };
    for (size_t pos = start; pos < n;) {
        const size_t cellsBefore = rows.cells.size();
        bool irregular = false;
        const size_t end = index.NextLineEnd(pos, n, irregular);
        size_t next = nextLine(end);
        bool joined = false;
        // A line and the next that each hold an odd number of quotes were one cell's text.
        if (next < n && index.OddQuotes(pos, end)) {
            bool irregular2 = false;
            const size_t end2 = index.NextLineEnd(next, n, irregular2);
            if (index.OddQuotes(next, end2)) {
                if (next - end == 2) {
                    reader.ReadLine(pos, end2, irregular || irregular2);  // joined by CR LF already
                } else {
                    reader.ReadJoined(pos, end, next, end2);
                }
                next = nextLine(end2);
                joined = true;
            }
        }
        if (!joined) reader.ReadLine(pos, end, irregular);
        rows.rowSizes.push_back(static_cast<std::uint32_t>(rows.cells.size() - cellsBefore));
        pos = next;
        index.Forget(pos);
    }
    text += side;
    rows.text = std::move(text);
    return rows;
}

}  // namespace keyvane
