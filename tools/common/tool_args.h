#pragma once
// The command line of every tool: options before, between or after the
// operands, `--name VALUE` or `--name=VALUE`, `--` ending the options, and
// the answers Unix users expect: -h/--help prints the usage on stdout and
// ends with 0; an unknown option or a missing value prints what is wrong and
// the usage on stderr and ends with 2. Failures print `tool: what: why` on
// stderr and end with 1 (tool_fail).
#include <string>
#include <vector>

class ToolArgs {
public:
    // usage: the whole usage text, ending with a newline.
    ToolArgs(const char *tool, const char *usage);

    // An option without a value; *set becomes true when given.
    void flag(const char *name, bool *set);
    // An option with a value; the last one given wins. *given (when not
    // null) tells whether it was given at all.
    void value(const char *name, std::string *out, bool *given = nullptr);
    // An option that may be given several times, each value kept in order.
    void values(const char *name, std::vector<std::string> *out);

    // Parses argv[first..argc). True when the tool should go on; false when
    // it should end with *status (0 after --help, 2 after a wrong call).
    bool parse(int argc, char **argv, int first, int *status);
    const std::vector<std::string> &operands() const { return operands_; }

    // A wrong call found after parsing (a missing operand, a bad number):
    // prints "tool: why" and the usage on stderr, answers 2.
    int wrong(const std::string &why) const;
    const char *tool() const { return tool_; }

private:
    struct Option {
        std::string name;
        bool *flag = nullptr;
        std::string *value = nullptr;
        bool *given = nullptr;
        std::vector<std::string> *values = nullptr;
    };
    const char *tool_;
    const char *usage_;
    std::vector<Option> options_;
    std::vector<std::string> operands_;
};

// Prints "tool: what: why" (or "tool: what" when why is empty) on stderr and
// answers 1.
int tool_fail(const char *tool, const std::string &what, const std::string &why = "");

// A whole decimal number in [min, max]; false when the text is anything else.
bool tool_parse_int(const std::string &text, long long min, long long max, long long *out);

// Runs body, turning any exception that escapes it into "tool: why" and
// status 1, so that no tool ever ends by an uncaught exception.
int tool_run(const char *tool, int (*body)(int, char **), int argc, char **argv);

// tool_run, and for a call "TOOL --batch FILE" every run that FILE lists, in
// one process: a program that runs the tool hundreds of times (sqpack making
// a pack) pays for starting it once. FILE holds each run as its argument
// count and its arguments (not the tool's name), each ended by a NUL byte.
// The runs go in order, each as if called alone, and the first that fails
// ends the batch with its status; a FILE that cannot be read, or that is cut
// short, is a failure before any run.
int tool_run_batched(const char *tool, int (*body)(int, char **), int argc, char **argv);
