// slrun SCRIPT... [--send 'MESSAGE'] [--tokens] [--detok] [--walker]
//
// Compiles the script files (Mac OS Roman bytes; CR, LF or CR LF line ends,
// each read as the CR the engine's scripts use) into one chain, first file first, every record's me and target
// "BootFile", and delivers the message as the boot file delivers an event:
// a pseudo-context caller, no result wanted, empty globals and permanents,
// then the idle resets. `message(...)` statements print "message: TEXT".
// The volume slots are the first script's folder.
// The output ends with exactly one line "error N: TEXT" (N the first kept
// error, "error 0: none" when there is none); no earlier line holds the word
// "error" followed by a number, since printed texts escape it.
// --tokens lists the compiled tokens; --detok writes the texts turned back,
// as raw bytes, and nothing else. --walker runs the scripts through the
// token walker alone instead of their decoded forms (for comparison). The
// exit status is 0 when the last line is "error 0: none", 1 when it names an
// error (or a file cannot be read), 2 for a wrong call.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "boat.h"
#include "boat_keywords.h"
#include "main_engine.h"
#include "exec.h"
#include "form.h"
#include "funx_builtins.h"
#include "host/host.h"
#include "platform/mem.h"
#include "platform/puti.h"
#include "platform/volume.h"
#include "runt.h"
#include "script_runtime.h"
#include "title_writer.h"
#include "tool_args.h"
#include "tool_files.h"
#include "vars.h"

namespace {

// Prints bytes so that each stays on its line: control and non-ASCII bytes
// and the backslash are written as \xNN. Lines before the last one also hide
// the word "error" (the 'e' that starts it, in any case, is escaped), so the
// last line is the only one a reader can take for the result.
void print_escaped(const uint8_t *p, size_t n, bool hide_error_word = true) {
    for (size_t i = 0; i < n; i++) {
        uint8_t c = p[i];
        bool starts_error = hide_error_word && (c == 'e' || c == 'E') && i + 5 <= n &&
                            boat_equal_nocase(p + i, 5, reinterpret_cast<const uint8_t *>("error"), 5);
        if (c < 0x20 || c >= 0x7F || c == '\\' || starts_error)
            std::printf("\\x%02X", c);
        else
            std::putchar(c);
    }
}

void print_message(const uint8_t *text) {
    std::fputs("message: ", stdout);
    print_escaped(text + 1, text[0]);
    std::putchar('\n');
}

void print_error_line(int16_t n, const std::string &detail) {
    if (n == 0) {
        std::printf("error 0: none\n");
        return;
    }
    std::string text = runt_error_text(n);
    std::printf("error %d: ", n);
    print_escaped(reinterpret_cast<const uint8_t *>(text.data()), text.size(), false);
    if (!detail.empty()) {
        std::fputs(" ", stdout);
        print_escaped(reinterpret_cast<const uint8_t *>(detail.data()), detail.size(), false);
    }
    std::putchar('\n');
}

void print_tokens(const std::string &file, const std::vector<uint8_t> &compiled) {
    std::fputs("tokens of ", stdout);
    print_escaped(reinterpret_cast<const uint8_t *>(file.data()), file.size());
    std::putchar('\n');
    const ScriptToken *t = reinterpret_cast<const ScriptToken *>(compiled.data());
    for (int32_t i = 0;; i++, t++) {
        int16_t code = tok_code(t);
        std::printf("%d %d %d ", i, code, tok_value(t));
        uint8_t word[256];
        switch (code) {
        case TOK_END: std::fputs("end", stdout); break;
        case TOK_EOL: std::fputs("eol", stdout); break;
        case TOK_NUMBER: std::fputs("number", stdout); break;
        case TOK_STRING:
        case TOK_IDENT:
        case TOK_COMMENT: {
            std::fputs(code == TOK_STRING ? "string " : code == TOK_IDENT ? "ident " : "comment ", stdout);
            const uint8_t *s = tok_text(t);
            print_escaped(s + 1, s[0]);
            break;
        }
        default:
            boat_keyword_text(code, word);
            std::fputs("keyword ", stdout);
            print_escaped(word + 1, word[0]);
            break;
        }
        std::putchar('\n');
        if (code == TOK_END) break;
    }
}

const char kUsage[] =
    "usage: slrun SCRIPT... [--send MESSAGE] [--tokens] [--detok] [--walker]\n"
    "Compiles the scripts into one chain and sends it MESSAGE; the last line of\n"
    "the output is \"error N: TEXT\" (exit status 1 when N is not 0).\n";

// Larger sources than this are no hand-written scripts.
constexpr uint64_t kMaxSource = 16u << 20;

// CR LF and LF become CR, the line end the engine's scripts use.
std::vector<uint8_t> cr_lines(const std::vector<uint8_t> &text) {
    std::vector<uint8_t> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i] == '\n' ? '\r' : text[i]);
    }
    return out;
}

int run(int argc, char **argv) {
    // The stack base that recursive script calls measure their depth against.
    mem_get_stack_left();

    ToolArgs args("slrun", kUsage);
    std::string message;
    bool have_message = false, tokens = false, detok = false;
    args.value("--send", &message, &have_message);
    args.flag("--tokens", &tokens);
    args.flag("--detok", &detok);
    bool walker = false;
    args.flag("--walker", &walker);
    int status = 0;
    if (!args.parse(argc, argv, 1, &status)) return status;
    if (walker) exec_use_forms = false;
    const std::vector<std::string> &files = args.operands();
    if (files.empty()) return args.wrong("no script given");
    std::vector<std::vector<uint8_t>> sources(files.size());
    for (size_t i = 0; i < files.size(); i++) {
        std::string why;
        if (!tool_read_file(files[i], kMaxSource, &sources[i], &why)) return tool_fail("slrun", files[i], why);
        sources[i] = cr_lines(sources[i]);
    }

    host_init_options options{"slrun", "slrun", HOST_CHARSET_MAC_ROMAN};
    host_init(&options);
    mem_init_zones();
    puti_init_utilities();
    script_init_core();
    main_install_subsystems();
    // The volume slots start as the first script's folder, as they start as
    // the boot file's folder in the engine, so `path` and `fileexists` work.
    {
        PStringBuffer first;
        std::string absolute = std::filesystem::absolute(files[0]).lexically_normal().string();
        wins_native_to_volume(absolute.c_str(), first);
        runt_fill_volume_slots(first);
    }

    std::vector<std::vector<uint8_t>> compiled(files.size());
    for (size_t i = 0; i < files.size(); i++) {
        const std::vector<uint8_t> &text = sources[i];
        int32_t offset = 0;
        if (boat_tokenize_to_buffer(text.data(), static_cast<int32_t>(text.size()), &compiled[i], &offset)) {
            if (!detok)
                print_error_line(SERR_TOKENIZATION, "(" + files[i] + " at byte " + std::to_string(offset) + ")");
            host_shutdown();
            return 1;
        }
        // A script the engine could not hold would never run in a title.
        if (compiled[i].size() > static_cast<size_t>(title_script_limit())) {
            host_shutdown();
            return tool_fail("slrun", files[i],
                             "compiled, the script has " + std::to_string(compiled[i].size()) +
                                 " bytes; the engine holds at most " + std::to_string(title_script_limit()));
        }
        // Checked as the engine will read it: a script that cannot run is
        // refused with its line (a copy is checked; the run uses its own).
        if (!detok) {
            std::vector<uint8_t> copy = compiled[i];
            int32_t at = 0;
            std::string why;
            if (!exec_check_script(reinterpret_cast<ScriptToken *>(copy.data()), &at, &why)) {
                int line = 1;
                const ScriptToken *t = reinterpret_cast<const ScriptToken *>(copy.data());
                for (int32_t k = 0; k < at; ++k) line += tok_code(t + k) == TOK_EOL;
                host_shutdown();
                return tool_fail("slrun", files[i] + ":" + std::to_string(line), why);
            }
        }
        if (tokens) print_tokens(files[i], compiled[i]);
    }
    if (detok) {
        for (const std::vector<uint8_t> &c : compiled) {
            std::vector<uint8_t> text;
            boat_detokenize_to_buffer(reinterpret_cast<const ScriptToken *>(c.data()), &text, 0);
            std::fwrite(text.data(), 1, text.size(), stdout);
        }
        host_shutdown();
        return 0;
    }

    std::vector<ScriptContext> chain(files.size());
    for (size_t i = 0; i < files.size(); i++) {
        ScriptContext &c = chain[i];
        std::memset(&c, 0, sizeof c);
        c.first = i == 0;
        c.last = i + 1 == files.size();
        c.file_id = 0;
        c.script_id = static_cast<int32_t>(i + 1);
        c.tokens = reinterpret_cast<ScriptToken *>(compiled[i].data());
        c.current = c.tokens;
        std::memcpy(c.me, "\x08" "BootFile", 9);
        std::memcpy(c.target, "\x08" "BootFile", 9);
        std::memcpy(c.title, "\x0D" "Boot Script: ", 14);
    }

    int16_t first_error = 0;
    if (have_message) {
        vars_new_table(&vars_globals);
        vars_new_table(&vars_permanents);
        coma_message_hook = print_message;
        ScriptError sent = exec_send_text(chain.data(), reinterpret_cast<const uint8_t *>(message.data()),
                                          static_cast<int32_t>(message.size()), "Boot Message: ", nullptr);
        coma_message_hook = nullptr;
        first_error = runt_error_pending() ? runt_kept_error()->result : sent;
        runt_clear_pending_error();
        script_idle_reset();
        runt_cache_upkeep();
        vars_free_table(vars_globals);
        vars_free_table(vars_permanents);
        vars_globals = vars_permanents = nullptr;
    }
    print_error_line(first_error, "");
    host_shutdown();
    return first_error ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) { return tool_run("slrun", run, argc, argv); }
