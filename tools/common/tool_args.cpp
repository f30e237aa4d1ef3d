/*
 * Reads a tool's command line and turns the ways it can end into exit codes: 2 for a wrong call, 1
 * for a failure. A tool first registers its options with flag, value and values, then calls parse,
 * which writes through the registered pointers and collects the operands. tool_run calls the
 * tool's body and reports its exceptions as failures; tool_run_batched does this once, or once for
 * each argument list in a batch file.
 */
#include "tool_args.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tool_files.h"

ToolArgs::ToolArgs(const char *tool, const char *usage) : tool_(tool), usage_(usage) {}

// The target is written only when the option appears, so the caller's initial value is the
// default. It must stay alive until parse has run.
void ToolArgs::flag(const char *name, bool *set) {
    Option o;
    o.name = name;
    o.flag = set;
    options_.push_back(o);
}

// When the option is repeated the last value wins. given, which may be null, tells an empty value
// from an absent option.
void ToolArgs::value(const char *name, std::string *out, bool *given) {
    Option o;
    o.name = name;
    o.value = out;
    o.given = given;
    options_.push_back(o);
}

// Each occurrence appends, so the values keep the order of the command line.
void ToolArgs::values(const char *name, std::vector<std::string> *out) {
    Option o;
    o.name = name;
    o.values = out;
    options_.push_back(o);
}

int ToolArgs::wrong(const std::string &why) const {
    std::fprintf(stderr, "%s: %s\n%s", tool_, why.c_str(), usage_);
    return 2;
}

// On false the caller should end with *status, which is 0 after help; on true *status is left
// alone. Options before a wrong one have already been stored by then.
bool ToolArgs::parse(int argc, char **argv, int first, int *status) {
    bool options_end = false;
    for (int i = first; i < argc; i++) {
        std::string a = argv[i];
        // A lone "-" is an operand (standard input or output by custom).
        if (options_end || a.size() < 2 || a[0] != '-') {
            operands_.push_back(a);
            continue;
        }
        // Only the first "--" is dropped; a later one is an operand like everything after it.
        if (a == "--") {
            options_end = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            std::fputs(usage_, stdout);
            *status = 0;
            return false;
        }
        std::string name = a, inline_value;
        bool has_inline = false;
        size_t eq = a.find('=');
        // The first '=' splits, so --base=a=b gives the value a=b. A name with a single dash is
        // looked up whole.
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            inline_value = a.substr(eq + 1);
            has_inline = true;
        }
        const Option *found = nullptr;
        for (const Option &o : options_)
            if (o.name == name) found = &o;
        if (!found) {
            *status = wrong("unknown option '" + name + "'");
            return false;
        }
        if (found->flag) {
            if (has_inline) {
                *status = wrong("option '" + name + "' takes no value");
                return false;
            }
            *found->flag = true;
            continue;
        }
        std::string v;
        if (has_inline) {
            v = inline_value;
        } else if (i + 1 < argc) {
            // The next word is taken even when it starts with a dash, so a negative number can be
            // a value.
            v = argv[++i];
        } else {
            *status = wrong("option '" + name + "' needs a value");
            return false;
        }
        if (found->value) *found->value = v;
        if (found->given) *found->given = true;
        if (found->values) found->values->push_back(v);
    }
    return true;
}

int tool_fail(const char *tool, const std::string &what, const std::string &why) {
    if (why.empty())
        std::fprintf(stderr, "%s: %s\n", tool, what.c_str());
    else
        std::fprintf(stderr, "%s: %s: %s\n", tool, what.c_str(), why.c_str());
    return 1;
}

// Accepts a whole decimal number from min to max and nothing around it; *out is unchanged on
// false.
bool tool_parse_int(const std::string &text, long long min, long long max, long long *out) {
    if (text.empty()) return false;
    const char *s = text.c_str();
    // strtoll skips leading blanks and takes a '+': neither is a number here.
    if (!(s[0] == '-' || (s[0] >= '0' && s[0] <= '9'))) return false;
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(s, &end, 10);
    // errno catches numbers too large for long long, *end catches a tail as in "12x", and end == s
    // catches a lone "-".
    if (errno || *end || end == s || v < min || v > max) return false;
    *out = v;
    return true;
}

int tool_run(const char *tool, int (*body)(int, char **), int argc, char **argv) {
    // bad_alloc is itself a std::exception, so it has to be caught first to get its own message.
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc &) {
        return tool_fail(tool, "out of memory");
    } catch (const std::exception &e) {
        return tool_fail(tool, e.what());
    } catch (...) {
        return tool_fail(tool, "unexpected failure");
    }
}

namespace {

// The runs a batch file lists; false with why when it cannot be read or is
// cut short.
bool ReadBatch(const char *path, std::vector<std::vector<std::string>> *runs, std::string *why) {
    // A list far larger than this is not one a program wrote for us.
    constexpr uint64_t kMaxBatch = 256u << 20;
    std::string text;
    if (!tool_read_text(path, kMaxBatch, &text, why)) return false;
    size_t at = 0;
    // Takes the bytes up to the next NUL and moves at behind it. A last field without its NUL is
    // refused, which is how a cut-off list is noticed. A run of two arguments is stored as 2, a
    // and b, each followed by a NUL.
    auto field = [&](std::string *out) {
        size_t end = text.find('\0', at);
        if (end == std::string::npos) return false;
        *out = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    while (at < text.size()) {
        std::string count;
        long long n = 0;
        const std::string which = "run " + std::to_string(runs->size() + 1);
        // The count is limited before the vector is sized by it; 0 is allowed and gives a run
        // without arguments.
        if (!field(&count) || !tool_parse_int(count, 0, 100000, &n)) return *why = which + " has no argument count", false;
        std::vector<std::string> run(static_cast<size_t>(n));
        for (std::string &arg : run)
            if (!field(&arg)) return *why = which + " is cut short", false;
        runs->push_back(std::move(run));
    }
    return true;
}

}  // namespace

int tool_run_batched(const char *tool, int (*body)(int, char **), int argc, char **argv) {
    if (argc < 2 || std::strcmp(argv[1], "--batch") != 0) return tool_run(tool, body, argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "%s: --batch takes one file and nothing else\n", tool);
        return 2;
    }
    // Every run is read first, so that a damaged list runs nothing.
    std::vector<std::vector<std::string>> runs;
    std::string why;
    // Reading happens outside tool_run, so running out of memory has to be caught here as well.
    try {
        if (!ReadBatch(argv[2], &runs, &why)) return tool_fail(tool, argv[2], why);
    } catch (const std::bad_alloc &) {
        return tool_fail(tool, "out of memory");
    }
    for (const std::vector<std::string> &run : runs) {
        // words owns the characters that args points to, so it must not change once the pointers
        // are taken. The program name goes first, as the body expects an ordinary argv; the
        // closing null is not counted in argc.
        std::vector<std::string> words = {argv[0]};
        words.insert(words.end(), run.begin(), run.end());
        std::vector<char *> args;
        for (std::string &w : words) args.push_back(w.data());
        args.push_back(nullptr);
        int status = tool_run(tool, body, static_cast<int>(words.size()), args.data());
        // The first run that fails ends the batch with its status; what earlier runs did stays.
        if (status != 0) return status;
    }
    return 0;
}
