/*
 * Reads the sway config the way sway runs it and collects the default mode's single-key bindsym
 * and unbindsym bindings, plus a count of its bindcode lines. The reader splits the text into
 * lines, joins continuations and detached braces, and prefixes each line with its open block. Each
 * command then has its variables replaced and its quotes and escapes handled before it reaches the
 * variable setter, the include follower (which reads each file it names back through the same line
 * reader) or the binding collector. All of this shares one variable table, one set of files
 * already read and one result. The free functions around it render a combination in bindsym
 * syntax, look a combination up in the result, expand an include argument like a shell, and find
 * the config path from sway's command line or its standard places.
 */
#include "platform/linux/keys/sway_config.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

#include "store/text.h"
#include "watcher/keys.h"

namespace keyvane::sway {

namespace {

constexpr std::string_view kBlanks = " \f\n\r\t\v";
constexpr int kMaxIncludeDepth = 32;  // sway includes a file once; this only bounds the recursion

bool IsBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }

// Returns an empty view when the text is all blanks, so the find_last_not_of below always finds a
// character.
std::string_view Trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// Words as sway splits a command: at blanks outside quotes, brackets (criteria) and escapes;
// the quotes stay in the words.
std::vector<std::string> SplitArgs(std::string_view s) {
    std::vector<std::string> out;
    std::string word;
    bool inString = false, inChar = false, inBrackets = false, escaped = false, any = false;
    for (const char c : s) {
        // A blank splits words only outside quotes, brackets and escapes: `exec "a b"` gives two
        // words, the second with its quotes.
        if (!inString && !inChar && !inBrackets && !escaped && IsBlank(c)) {
            if (any) out.push_back(std::move(word));
            word.clear();
            any = false;
            continue;
        }
        if (c == '"' && !inChar && !escaped) {
            inString = !inString;
        } else if (c == '\'' && !inString && !escaped) {
            inChar = !inChar;
        } else if (c == '[' && !inString && !inChar && !escaped) {
            // Brackets do not nest: the first unquoted, unescaped ']' closes them.
            inBrackets = true;
        } else if (c == ']' && !inString && !inChar && !escaped) {
            inBrackets = false;
        }
        // An escape covers only the next character, so the second backslash of "\\\\" escapes
        // nothing.
        escaped = c == '\\' && !escaped;
        word += c;
        any = true;
    }
    if (any) out.push_back(std::move(word));
    return out;
}

std::string Join(const std::vector<std::string>& words, std::size_t from = 0) {
    std::string out;
    // Words are joined with single spaces; a `from` at or past the end gives "".
    for (std::size_t i = from; i < words.size(); ++i) out += (i > from ? " " : "") + words[i];
    return out;
}

// Quotes that open or close a string are dropped; escaped ones stay.
std::string StripQuotes(std::string_view s) {
    std::string out;
    bool inString = false, inChar = false, escaped = false;
    for (const char c : s) {
        if (c == '\'' && !inString && !escaped) {
            inChar = !inChar;
            continue;
        }
        if (c == '"' && !inChar && !escaped) {
            inString = !inString;
            continue;
        }
        // Backslashes are kept here; Unescape removes them later, so `"a\"b"` becomes `a\"b` at
        // this step.
        escaped = c == '\\' && !escaped;
        out += c;
    }
    return out;
}

std::string Unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        // Only n, t and r map to control characters; any other escaped character stands for
        // itself, and a trailing lone backslash is kept.
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// "/a/b/c" gives "/a/b", "/c" gives "/", and a bare "c" gives ".".
std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The modifiers sway knows by name, as bits: Shift, Lock, Control, Mod1 (Alt), Mod2, Mod3,
// Mod4 (the logo key), Mod5. "Super" is sway's name for Mod4 from 1.8 on, "Logo" what some
// configs write; both are taken for Mod4, which can only leave more alone.
constexpr unsigned kShift = 1, kLock = 2, kCtrl = 4, kAlt = 8, kMod2 = 16, kMod3 = 32, kLogo = 64, kMod5 = 128;
// The match ignores case; 0 means the token is not a modifier, and the caller then takes it as the
// key.
unsigned ModifierBit(std::string_view name) {
    static const std::pair<const char*, unsigned> kNames[] = {
        {"shift", kShift}, {"lock", kLock}, {"control", kCtrl}, {"ctrl", kCtrl},  {"mod1", kAlt},  {"alt", kAlt},
        {"mod2", kMod2},   {"mod3", kMod3}, {"mod4", kLogo},    {"super", kLogo}, {"logo", kLogo}, {"mod5", kMod5}};
    const std::string lower = AsciiLower(name);
    for (const auto& [n, bit] : kNames) {
        if (lower == n) return bit;
    }
    return 0;
}

// A key of the list as xkb names it, lower case; xkb also takes "0x6b" and "U006B".
std::string KeyName(std::string_view token) {
    std::string lower = AsciiLower(token);
    // "0x6b" and "U006B" both become "k"; a bare "u" or a word like "up" fails the hex test and
    // stays as written.
    const bool hex = lower.size() > 2 && lower.starts_with("0x");
    const bool unicode = lower.size() > 1 && lower[0] == 'u';
    if (hex || unicode) {
        const std::string digits = lower.substr(hex ? 2 : 1);
        // Both prefix tests need at least one digit, and at most eight are taken, so stoul gets
        // neither an empty string nor one too long for it.
        if (digits.find_first_not_of("0123456789abcdef") == std::string::npos && digits.size() <= 8) {
            const unsigned long code = std::stoul(digits, nullptr, 16);
            // Only printable ASCII other than the space is turned into its character, lowered, so
            // "0x4b" also gives "k".
            if (code > 0x20 && code < 0x7f) return AsciiLower(std::string(1, static_cast<char>(code)));
        }
    }
    return lower;
}

// One reader carries its state across the main file and every file it includes; Result moves the
// collected config out, so it belongs after Read.
class Reader {
public:
    explicit Reader(ConfigFiles& files) : files_(files) {}

    void Read(std::string_view text, const std::string& path, int depth);
    UserConfig Result() { return std::move(config_); }

private:
    void Command(const std::string& line, std::vector<std::string>& blocks, const std::string& path, int depth);
    void Set(const std::vector<std::string>& argv, std::size_t from);
    void Include(const std::string& argument, const std::string& path, int depth);
    void DefaultMode(const std::string& verb, std::vector<std::string> args, const std::string& line,
                     const std::string& path);
    std::string Replace(std::string s) const;

    ConfigFiles& files_;
    UserConfig config_;
    std::vector<std::pair<std::string, std::string>> vars_;  // longest name first, as sway looks them up
    std::set<std::string> read_;                             // canonical paths read so far
};

// Line by line, with the continuation of a line that ends in a backslash, and the brace of a
// block that may stand alone on the next line.
void Reader::Read(std::string_view text, const std::string& path, int depth) {
    // Marks the file as read, so an include that names it again, even through a glob, is skipped;
    // a path that does not resolve, such as "", marks nothing.
    if (const auto real = files_.RealPath(path)) read_.insert(*real);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string> blocks;  // the prefixes of the open blocks, innermost last
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string raw = lines[i];
        // A trailing backslash joins the next line with no space in between; a comment line is not
        // continued, and on the last line the backslash stays.
        while (raw.size() >= 1 && raw.back() == '\\' && raw[0] != '#' && i + 1 < lines.size()) {
            raw.pop_back();
            raw += lines[++i];
        }
        std::string line(Trimmed(raw));
        if (line.empty() || line[0] == '#') continue;
        // A brace that stands alone after blank lines is pulled up: "mode default", "", "{" reads
        // as "mode default {", and the lines in between are skipped.
        if (line.back() != '{' && line.back() != '}') {
            std::size_t next = i + 1;
            while (next < lines.size() && Trimmed(lines[next]).empty()) ++next;
            if (next < lines.size() && Trimmed(lines[next]) == "{") {
                line += " {";
                i = next;
            }
        }
        // Inside a block the block's words come first: in "bindsym Mod4 {" the line "k exec foot"
        // runs as "bindsym Mod4 k exec foot".
        Command(blocks.empty() ? line : blocks.back() + " " + line, blocks, path, depth);
    }
}

// One command of the config as sway runs it: blocks opened and closed, variables replaced.
void Reader::Command(const std::string& line, std::vector<std::string>& blocks, const std::string& path, int depth) {
    std::vector<std::string> argv = SplitArgs(line);
    if (argv.empty()) return;
    // The pushed prefix already holds any outer block's words, so nested blocks stack without
    // being rejoined; a lone "{" opens nothing.
    if (argv.size() > 1 && argv.back() == "{") {
        argv.pop_back();
        blocks.push_back(Join(argv));
        return;
    }
    // A closing brace ends the innermost block, and whatever stands before it on the line is
    // dropped; a stray one is ignored.
    if (argv.back() == "}") {
        if (!blocks.empty()) blocks.pop_back();
        return;
    }
    // A leading variable is expanded and the line split again, so `set $b bindsym Mod4+k` makes
    // "$b exec foot" a bindsym.
    if (argv[0][0] == '$') {
        argv[0] = Replace(argv[0]);
        argv = SplitArgs(Join(argv));
        if (argv.empty()) return;
    }
    const std::string verb = AsciiLower(argv[0]);
    const bool set = verb == "set";
    // Doubling the '$' makes Replace turn "$$mod" back into "$mod", so `set $mod Mod1` after `set
    // $mod Mod4` redefines $mod rather than setting a variable named "Mod4".
    if (set && argv.size() > 1 && argv[1][0] == '$') argv[1] = "$" + argv[1];  // the name stays a name
    // Every word is replaced and the line split again, so a value with blanks becomes several
    // words.
    argv = SplitArgs(Replace(Join(argv)));
    // These verbs keep their quotes in the words; for the others, a word that starts with a quote
    // loses its string quotes.
    static const std::set<std::string> kKeepQuotes = {"exec",     "exec_always", "mode", "bindsym",
                                                      "bindcode", "bindswitch",  "set",  "for_window"};
    // For set, the name at index 1 is left as it is.
    for (std::size_t i = set ? 2 : 1; i < argv.size(); ++i) {
        if (kKeepQuotes.count(verb) == 0 && (argv[i][0] == '"' || argv[i][0] == '\'')) argv[i] = StripQuotes(argv[i]);
        argv[i] = Unescape(argv[i]);
    }
    // This text, with variables replaced, is what a binding records as its line.
    const std::string ran = Join(argv);
    if (set) return Set(argv, 1);
    if (verb == "include") {
        // An include is followed only when its argument is a single word after quote handling.
        if (argv.size() == 2) Include(argv[1], path, depth);
        return;
    }
    if (verb == "mode") {
        // mode [--pango_markup] <name> <command>: a binding of that mode; the default mode's
        // alone counts, but a variable is set whichever mode it is written in.
        std::size_t name = argv.size() > 1 && argv[1] == "--pango_markup" ? 2 : 1;
        // Needs the mode name and a subcommand after it.
        if (argv.size() < name + 2) return;
        const std::string sub = AsciiLower(argv[name + 1]);
        if (sub == "set") return Set(argv, name + 2);
        // The name is compared without its quotes, since mode keeps them, so `mode "default"
        // bindsym ...` counts.
        if (StripQuotes(argv[name]) != "default") return;
        return DefaultMode(sub, {argv.begin() + static_cast<long>(name) + 2, argv.end()}, ran, path);
    }
    // Any other verb goes to DefaultMode, which ignores all but bindsym, unbindsym and bindcode.
    DefaultMode(verb, {argv.begin() + 1, argv.end()}, ran, path);
}

void Reader::Set(const std::vector<std::string>& argv, std::size_t from) {
    // Needs a "$" name and at least one value word; the value is the rest of the words joined with
    // single spaces.
    if (argv.size() < from + 2 || argv[from][0] != '$') return;
    const std::string& name = argv[from];
    const std::string value = Join(argv, from + 1);
    const auto same = std::find_if(vars_.begin(), vars_.end(), [&](const auto& v) { return v.first == name; });
    // A redefinition changes the value in place, so the order by length still holds.
    if (same != vars_.end()) {
        same->second = value;
        return;
    }
    vars_.emplace_back(name, value);
    // The stable sort puts longer names first, so "$modkey" is tried before "$mod", and names of
    // equal length keep the order they were defined in.
    std::stable_sort(vars_.begin(), vars_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

// $name replaced by its value, the longest name first; "$$" is a "$", "\$" stays.
std::string Reader::Replace(std::string s) const {
    // After a replacement the search goes on past the inserted value, so a value containing "$" is
    // never expanded again.
    for (std::size_t at = s.find('$'); at != std::string::npos; at = s.find('$', at)) {
        // "\$" is left for Unescape to turn into "$"; in "\\$" the backslash is itself escaped, so
        // the variable still expands.
        const bool escaped = at > 0 && s[at - 1] == '\\' && !(at > 1 && s[at - 2] == '\\');
        if (escaped) {
            ++at;
            continue;
        }
        if (at + 1 < s.size() && s[at + 1] == '$') {
            s.erase(at, 1);
            ++at;
            continue;
        }
        // With $mod=Mod4 and $modkey=Mod1, "$modkey+k" matches the longer name first and becomes
        // "Mod1+k".
        const auto var = std::find_if(vars_.begin(), vars_.end(),
                                      [&](const auto& v) { return s.compare(at, v.first.size(), v.first) == 0; });
        // A "$" that starts no known name stays as it is.
        if (var == vars_.end()) {
            ++at;
            continue;
        }
        s.replace(at, var->first.size(), var->second);
        at += var->second.size();
    }
    return s;
}

// The files an include line names, each read once, relative paths from the including file's
// folder, as sway does.
void Reader::Include(const std::string& argument, const std::string& path, int depth) {
    // Files nested deeper than the limit are dropped without notice.
    if (depth >= kMaxIncludeDepth) return;
    const std::string folder = Folder(path);
    for (const std::string& word : IncludeWords(argument, [this](const std::string& n) { return files_.Env(n); })) {
        // A relative path needs the including file's folder, unknown for a main config that
        // could not be found.
        if (word.empty() || (word[0] != '/' && !path.starts_with("/"))) continue;
        const std::string pattern = word[0] == '/' ? word : folder + "/" + word;
        // Each match is resolved to its canonical path and skipped if already read; Read marks a
        // file before reading its lines, so a file that includes itself stops there.
        for (const std::string& match : files_.Glob(pattern)) {
            const auto real = files_.RealPath(match);
            if (!real || read_.count(*real) != 0) continue;
            const auto text = files_.Read(*real);
            // The file is read under its canonical path, so its own relative includes start from
            // its real folder; a file that cannot be read is skipped.
            if (text) Read(*text, *real, depth + 1);
        }
    }
}

// bindsym, unbindsym or bindcode of the default mode.
void Reader::DefaultMode(const std::string& verb, std::vector<std::string> args, const std::string& line,
                         const std::string& path) {
    const bool bind = verb == "bindsym", unbind = verb == "unbindsym";
    if (verb == "bindcode") {
        // Counted only when there are at least two words after the verb; any flags count among
        // them.
        if (args.size() >= 2) ++config_.bindcodes;
        return;
    }
    if (!bind && !unbind) return;
    std::string variant;
    bool mouse = false;
    std::size_t at = 0;
    // Leading flags are consumed until the first word that is not a known flag, which is then
    // taken as the combination.
    for (; at < args.size() && args[at].starts_with("--"); ++at) {
        const std::string& flag = args[at];
        // These flags make a separate binding to sway, so they go into the variant, for example
        // "--release --locked ".
        if (flag == "--release" || flag == "--locked" || flag == "--inhibited" || flag.starts_with("--input-device=")) {
            variant += flag + " ";
        } else if (flag == "--whole-window" || flag == "--border" || flag == "--exclude-titlebar") {
            // Mouse-binding flags mark the line, and such lines are skipped entirely.
            mouse = true;
        } else if (flag != "--to-code" && flag != "--no-warn" && flag != "--no-repeat") {
            break;
        }
    }
    // bindsym needs a combination and a command; unbindsym needs only the combination.
    if (mouse || args.size() < at + (bind ? 2 : 1)) return;
    unsigned mods = 0;
    std::vector<std::string> keys;
    std::size_t start = 0;
    const std::string& combo = args[at];
    // Splits at '+', with `<=` so that the last token is taken too: "Mod4+Shift+k" gives Logo and
    // Shift with the key "k".
    while (start <= combo.size()) {
        std::size_t plus = combo.find('+', start);
        if (plus == std::string::npos) plus = combo.size();
        const std::string token = combo.substr(start, plus - start);
        start = plus + 1;
        // Group tokens also make a separate binding, so they join the variant.
        if (token.starts_with("Group")) {
            variant += token + " ";
        } else if (const unsigned bit = ModifierBit(token)) {
            mods |= bit;
        } else {
            keys.push_back(KeyName(token));
        }
    }
    // Combinations of modifiers alone, or with several keys, are dropped too.
    if (keys.size() != 1 || (mods & (kLock | kMod2 | kMod3 | kMod5)) != 0) return;
    UserBinding b{{(mods & kShift) != 0, (mods & kAlt) != 0, (mods & kCtrl) != 0, (mods & kLogo) != 0},
                  keys[0],
                  variant,
                  line,
                  path};
    // An earlier binding with the same modifiers, key and variant is removed, so the last line
    // wins: a bind replaces it and an unbind only removes it.
    std::erase_if(config_.bindings,
                  [&](const UserBinding& o) { return o.mods == b.mods && o.key == b.key && o.variant == b.variant; });
    if (bind) config_.bindings.push_back(std::move(b));
}

}  // namespace

std::string BindsymKeys(const Combination& c) {
    // Only A–Z, 0–9 and F-names the key table knows get a name; letters are lowered, so Shift+Ctrl
    // with "K" gives "Shift+Ctrl+k".
    const bool letter = c.key.size() == 1 && c.key[0] >= 'A' && c.key[0] <= 'Z';
    const bool digit = c.key.size() == 1 && c.key[0] >= '0' && c.key[0] <= '9';
    const bool function = c.key.size() >= 2 && c.key[0] == 'F' && KeyNameToVirtualKey(c.key) != 0;
    if (!letter && !digit && !function) return "";
    std::string out;
    if (c.mods.shift) out += "Shift+";
    if (c.mods.ctrl) out += "Ctrl+";
    if (c.mods.alt) out += "Alt+";
    if (c.mods.win) out += "Mod4+";
    return out + (letter ? AsciiLower(c.key) : c.key);
}

UserConfig ReadUserConfig(std::string_view main, const std::string& mainPath, ConfigFiles& files) {
    Reader reader(files);
    reader.Read(main, mainPath, 0);
    return reader.Result();
}

const UserBinding* UserBindingOf(const UserConfig& config, const Combination& c) {
    // Keys are stored in lower case, so the key is lowered to match; the variant is not compared,
    // so the first binding in the list wins.
    const std::string key = AsciiLower(c.key);
    for (const UserBinding& b : config.bindings) {
        if (b.mods == c.mods && b.key == key) return &b;
    }
    return nullptr;
}

std::vector<std::string> IncludeWords(std::string_view argument,
                                      const std::function<std::optional<std::string>(const std::string&)>& env) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    const auto variable = [&](std::size_t& i) {  // at the "$": its value, and i on its last byte
        std::string name;
        // "${NAME}" reads up to the closing brace; an unclosed one yields a literal "$", and the
        // rest of the text is read as plain characters.
        if (i + 1 < argument.size() && argument[i + 1] == '{') {
            const auto close = argument.find('}', i + 2);
            if (close == std::string_view::npos) return std::string("$");
            name = argument.substr(i + 2, close - i - 2);
            i = close;
        } else {
            // A bare name takes letters, digits and underscores; a "$" followed by anything else
            // stays a "$".
            while (i + 1 < argument.size() &&
                   (std::isalnum(static_cast<unsigned char>(argument[i + 1])) != 0 || argument[i + 1] == '_')) {
                name += argument[++i];
            }
            if (name.empty()) return std::string("$");
        }
        // An unset variable expands to nothing.
        return env(name).value_or("");
    };
    for (std::size_t i = 0; i < argument.size(); ++i) {
        const char c = argument[i];
        // A backtick or "$(" outside quotes drops the whole argument, so nothing is included.
        if (c == '`' || (c == '$' && i + 1 < argument.size() && argument[i + 1] == '(')) return {};
        if (IsBlank(c)) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        // "~" expands only at the start of a word and before the end, a "/" or a blank; "~user"
        // stays literal, and so does "~" when HOME is unset.
        if (c == '~' && !inWord && (i + 1 == argument.size() || argument[i + 1] == '/' || IsBlank(argument[i + 1]))) {
            word += env("HOME").value_or("~");
        } else if (c == '\\' && i + 1 < argument.size()) {
            word += argument[++i];
        } else if (c == '\'') {
            // Single quotes keep everything literal; an unclosed quote runs to the end.
            const auto close = argument.find('\'', i + 1);
            const auto end = close == std::string_view::npos ? argument.size() : close;
            word += argument.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '"') {
            // Inside double quotes a backslash escapes only $, `, " and \, and "$" still expands;
            // `""` leaves an empty word, which Include skips.
            for (++i; i < argument.size() && argument[i] != '"'; ++i) {
                if (argument[i] == '`' || (argument[i] == '$' && i + 1 < argument.size() && argument[i + 1] == '('))
                    return {};
                if (argument[i] == '\\' && i + 1 < argument.size() &&
                    std::string_view("$`\"\\").find(argument[i + 1]) != std::string_view::npos) {
                    word += argument[++i];
                } else if (argument[i] == '$') {
                    word += variable(i);
                } else {
                    word += argument[i];
                }
            }
        } else if (c == '$') {
            word += variable(i);
        } else {
            word += c;
        }
        inWord = true;
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::string MainConfigPath(const std::vector<std::string>& swayArgs, const std::string& swayCwd, ConfigFiles& files) {
    std::string given;
    // Index 0 is sway's program name.
    for (std::size_t i = 1; i < swayArgs.size(); ++i) {
        const std::string& a = swayArgs[i];
        if (a == "--") break;
        if (a.starts_with("--")) {
            // Long names match as prefixes of "config", so "--c", "--conf=FILE" and "--config
            // FILE" all count; without '=', npos - 2 makes substr take the rest.
            const std::string name = a.substr(2, a.find('=') - 2);
            if (name.size() < 1 || std::string("config").compare(0, name.size(), name) != 0) continue;
            if (a.find('=') != std::string::npos) {
                given = a.substr(a.find('=') + 1);
            } else if (i + 1 < swayArgs.size()) {
                given = swayArgs[++i];
            }
            continue;
        }
        if (a.size() < 2 || a[0] != '-') continue;
        // Short options, which may share a word: "-dc FILE", "-cFILE"; -D takes a value too.
        for (std::size_t j = 1; j < a.size(); ++j) {
            if (a[j] != 'c' && a[j] != 'D') continue;
            const std::string value =
                j + 1 < a.size() ? a.substr(j + 1) : (i + 1 < swayArgs.size() ? swayArgs[++i] : "");
            // -D consumes its value but does not change `given`.
            if (a[j] == 'c') given = value;
            break;
        }
    }
    // A relative path is joined to sway's working folder, or returned as given when that folder is
    // unknown.
    if (!given.empty()) return given[0] == '/' || swayCwd.empty() ? given : swayCwd + "/" + given;
    const auto home = files.Env("HOME");
    auto configHome = files.Env("XDG_CONFIG_HOME");
    // An empty or unset XDG_CONFIG_HOME falls back to $HOME/.config.
    if ((!configHome || configHome->empty()) && home) configHome = *home + "/.config";
    const std::pair<std::optional<std::string>, const char*> kPlaces[] = {
        {home, "/.sway/config"},    {configHome, "/sway/config"},          {home, "/.i3/config"},
        {configHome, "/i3/config"}, {std::string("/etc"), "/sway/config"}, {std::string("/etc"), "/i3/config"}};
    for (const auto& [prefix, rest] : kPlaces) {
        if (!prefix || prefix->empty()) continue;
        const std::string path = *prefix + rest;
        // RealPath serves as the test of existence; the first place that exists wins, in the order
        // listed.
        if (files.RealPath(path)) return path;
    }
    return "";
}

}  // namespace keyvane::sway
