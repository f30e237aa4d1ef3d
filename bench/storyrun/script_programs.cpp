// Builds the texts of the benchmark programs.
#include "script_programs.h"

namespace {

std::string lines(const std::string &text) {
    std::string s = text;
    for (char &c : s)
        if (c == '\n') c = '\r';
    return s;
}

std::string handlers(const char *prefix, bool with_driver) {
    std::string s;
    if (with_driver)
        s += "code calls()\n\tlocal s\n\tfor i = 1 to 100000\n\t\ts = c50(i)\n\tendfor\n\tresult1 = s\nendcode\n";
    for (int i = 0; i < 100; i++)
        s += "code " + std::string(prefix) + std::to_string(i) + "(x)\n\treturn x + " + std::to_string(i) +
             "\nendcode\n";
    return lines(s);
}

std::string globals_program() {
    std::string s = "code globals()\n\tfor i = 1 to 500\n\t\tglobal \"g\" @ numtostring(i)\n\tendfor\n"
                    "\tfor k = 1 to 200\n";
    for (int i = 1; i <= 500; i++) s += "\t\tg" + std::to_string(i) + " = g" + std::to_string(i) + " + " + "k\n";
    s += "\tendfor\n\tresult1 = g500\nendcode\n";
    return lines(s);
}

}  // namespace

std::vector<ScriptProgram> script_bench_programs() {
    return {
        {"for_sum",
         {lines("code forsum()\n\tlocal s\n\ts = 0\n\tfor i = 1 to 1000000\n\t\ts = s + i\n\tendfor\n"
                "\tresult1 = s\nendcode\n")},
         "forsum()"},
        {"while_compare",
         {lines("code whileloop()\n\tlocal i, n\n\ti = 0\n\tn = 0\n\twhile i < 1000000\n"
                "\t\tif i > 500000 and i != 750000\n\t\t\tn = n + 1\n\t\tendif\n\t\ti = i + 1\n\tendwhile\n"
                "\tresult1 = n\nendcode\n")},
         "whileloop()"},
        {"chain_calls", {handlers("a", true), handlers("b", false), handlers("c", false)}, "calls()"},
        {"text_build",
         {lines("code textbuild()\n\tlocal s, n\n\tn = 0\n\tfor i = 1 to 100000\n"
                "\t\ts = \"item\" @ numtostring(i) @ \":\" @ \"x\"\n\t\tn = n + stringlength(s)\n\tendfor\n"
                "\tresult1 = n\nendcode\n")},
         "textbuild()"},
        {"globals", {globals_program()}, "globals()"},
        // Messages along the chain of an object's scripts, as world objects
        // use them: its own script (which answers one message itself and
        // passes another on), its cast's script and the post script.
        {"object_sends",
         {lines("code sends()\n\tglobal pulses\n\tlocal s\n\tpulses = 0\n\ts = 0\n\tfor i = 1 to 100000\n"
                "\t\ts = s + speed(i) + pose(i, 2) + label(i)\n\t\tpulse(i)\n\tendfor\n"
                "\tresult1 = s + pulses\nendcode\n"
                "code speed(v)\n\treturn v + 1\nendcode\n"
                "code pulse(v)\n\tpasscode\nendcode\n"),
          lines("code pose(v, w)\n\treturn v * w\nendcode\n"
                "code pulse(v)\n\tpulses = pulses + v\nendcode\n"),
          lines("code label(v)\n\treturn v - 3\nendcode\n")},
         "sends()"},
    };
}
