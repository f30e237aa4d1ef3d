// The parameter parser, the text helpers and the program title.
#include "TextUtil.h"
#include "support.h"

#include "host/fatal.h"

#include <climits>

using namespace spinrate_test;

namespace {

// One argument list and what the lookups must answer for one name. SwitchValue gives "" both for
// an absent switch and for one without a value, so the given flag is what tells those two apart.
struct SwitchCase {
    std::vector<std::string> args;
    const char *name;
    bool given;
    const char *value;
};

TEST(SpinrateParams, SwitchesTable) {
    const SwitchCase cases[] = {
        {{"/TESTFILE=E:\\DATA\\SAMPLE.DAT"}, "TESTFILE", true, "E:\\DATA\\SAMPLE.DAT"},
        {{"-testfile=x"}, "TestFile", true, "x"},                   // names ignore case
        {{"/TestFile=Mixed Case.dat"}, "TESTFILE", true, "Mixed Case.dat"},  // value kept as typed
        {{"/TESTFILE=a", "/testfile=b"}, "TESTFILE", true, "b"},   // the last one counts
        {{"/REPORTFILE"}, "REPORTFILE", true, ""},                 // no '=': empty value
        {{"/REPORTFILE="}, "REPORTFILE", true, ""},
        {{"/A=b=c"}, "A", true, "b=c"},                            // only the first '=' splits
        {{"/TESTFILE=/tmp/with blank/and \"quote\""}, "TESTFILE", true, "/tmp/with blank/and \"quote\""},
        {{"/HIDEERRORS=yes"}, "HIDEERRORS", true, "yes"},
        {{"TESTFILE=x"}, "TESTFILE", false, ""},                   // no prefix: a plain parameter
        {{"/TESTFILEX=x"}, "TESTFILE", false, ""},                 // exact names only
        {{"/\xe9t\xe9=1"}, "\xe9T\xc9", false, ""},                // bytes above 127 are not cased
        {{"/\xe9t\xe9=1"}, "\xe9t\xe9", true, "1"},
        {{}, "TESTFILE", false, ""},
    };
    // Parse leaves its result in state outside the call, so the lookups can follow after
    // RunProgram has returned. Each case then overwrites what the case before it left.
    for (const SwitchCase &c : cases) {
        Outcome outcome = RunProgram([&] { Parse(c.args); });
        // Stops at the first refused list, since lookups after an aborted parse would say nothing
        // useful. The argument count is printed to help find the row.
        ASSERT_FALSE(outcome.ended) << c.args.size();
        EXPECT_EQ(SwitchGiven(c.name), c.given) << c.name;
        EXPECT_EQ(SwitchValue(c.name), c.value) << c.name;
    }
}

TEST(SpinrateParams, PlainParametersAndEmptyArguments) {
    // A lone prefix is still a switch, with an empty name, while an empty argument has no prefix
    // and counts as plain.
    Outcome outcome = RunProgram([] { Parse({"plain", "", "/", "-=v"}); });
    ASSERT_FALSE(outcome.ended);
    EXPECT_EQ(PlainParamCount(), 2);  // "plain" and ""
    EXPECT_EQ(SwitchCount(), 2);      // "" and "" with value "v"
    // Both switches share the empty name: they are counted separately, but the lookup answers with
    // the later one.
    EXPECT_EQ(SwitchValue(""), "v");
}

// The first run leaves one switch and one plain parameter behind, so the second, with no
// arguments, shows that both lists are cleared.
TEST(SpinrateParams, ParsingAgainStartsEmpty) {
    RunProgram([] { Parse({"/APPEND", "x"}); });
    RunProgram([] { Parse({}); });
    EXPECT_FALSE(SwitchGiven("APPEND"));
    EXPECT_EQ(PlainParamCount(), 0);
}

// Numbers run from 1, so the last argument carries the count: Many("/S", 21) ends in "/S21", the
// one the refusal must name.
std::vector<std::string> Many(const std::string &prefix, int count) {
    std::vector<std::string> args;
    for (int i = 1; i <= count; i++) args.push_back(prefix + std::to_string(i));
    return args;
}

TEST(SpinrateParams, TwentyOfEachAcceptedTheTwentyFirstRefused) {
    std::vector<std::string> twenty = Many("/S", 20);
    std::vector<std::string> plain = Many("p", 20);
    // Forty arguments in one call pass only because switches and plain parameters are counted
    // against separate limits.
    twenty.insert(twenty.end(), plain.begin(), plain.end());
    Outcome ok = RunProgram([&] { Parse(twenty); });
    EXPECT_FALSE(ok.ended);
    EXPECT_EQ(SwitchCount(), 20);
    EXPECT_EQ(PlainParamCount(), 20);

    struct Case {
        std::vector<std::string> args;
        // Message part only; BoxText puts the title lines before it. A refused switch is named
        // without its prefix, so "/S21" and "-S21" both give S21.
        std::string box;
    } cases[] = {
        {Many("/S", 21), "Params:Init_params: Too many formal parameters!\n\rS21"},
        {Many("-S", 21), "Params:Init_params: Too many formal parameters!\n\rS21"},
        {Many("p", 21), "Params:Init_params: Too many informal parameters!\n\rp21"},
    };
    for (const Case &c : cases) {
        Outcome outcome = RunProgram([&] {
            // Title and version are global and other tests change them, so they are set here to
            // match what BoxText expects.
            SetProgramPath("/opt/bin/SPINRATE");
            SetProgramVersion("?");
            Parse(c.args);
        });
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.status, 1);
        // The parser runs before the measurement's unit sets the version.
        EXPECT_EQ(outcome.box, BoxText(c.box, "?"));
    }
}

TEST(SpinrateParams, ValuesAreKeptWholeUpToPathMax) {
    // Exactly PATH_MAX characters must pass; the second run adds one "b" and must be refused.
    std::string long_value(PATH_MAX, 'a');
    Outcome ok = RunProgram([&] { Parse({"/REPORTFILE=" + long_value}); });
    EXPECT_FALSE(ok.ended);
    EXPECT_EQ(SwitchValue("REPORTFILE"), long_value);  // no cut at 100 characters

    Outcome refused = RunProgram([&] {
        SetProgramPath("/opt/bin/SPINRATE");
        SetProgramVersion("?");
        Parse({"/ReportFile=" + long_value + "b"});
    });
    EXPECT_TRUE(refused.ended);
    EXPECT_EQ(refused.status, 1);
    // The box shows the switch name as typed, not upper-cased, and leaves out the long value.
    EXPECT_EQ(refused.box, BoxText("Params:Init_params: Parameter value too long!\n\rReportFile", "?"));
}

TEST(SpinrateText, Helpers) {
    // The backquote and the opening brace sit directly before "a" and after "z" in ASCII, so they
    // catch a range check that is off by one.
    EXPECT_EQ(UpperCaseAscii("abz AZ09 {}`\xe4"), "ABZ AZ09 {}`\xe4");
    EXPECT_EQ(StripThroughLastChar("/a/b/SPINRATE", '/'), "SPINRATE");
    EXPECT_EQ(StripThroughLastChar("SPINRATE", '/'), "SPINRATE");
    EXPECT_EQ(StripThroughLastChar("dir/", '/'), "");

    struct IntCase {
        const char *text;
        IntParse result;
        // Compared only when the result is Ok; the zeros in the failing rows are fillers.
        int32_t value;
    } ints[] = {
        {"0", IntParse::Ok, 0},           {"20", IntParse::Ok, 20},
        {"+7", IntParse::Ok, 7},          {"-5", IntParse::Ok, -5},
        {"2147483647", IntParse::Ok, INT32_MAX}, {"-2147483648", IntParse::Ok, INT32_MIN},
        {"2147483648", IntParse::OutOfRange, 0}, {"99999999999999999999999", IntParse::OutOfRange, 0},
        {"", IntParse::NotANumber, 0},    {"-", IntParse::NotANumber, 0},
        {"abc", IntParse::NotANumber, 0}, {"12s", IntParse::NotANumber, 0},
        {" 5", IntParse::NotANumber, 0},  {"0x10", IntParse::NotANumber, 0},
    };
    for (const IntCase &c : ints) {
        int32_t value = 0;
        EXPECT_EQ(StrToInt32(c.text, &value), c.result) << c.text;
        if (c.result == IntParse::Ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }

    EXPECT_EQ(DisplayText("/tmp/caf\xc3\xa9"), "/tmp/caf\xc3\xa9");  // UTF-8 path shown as it is
    // A lone E9 before a blank is not valid UTF-8, so the whole text is read as Windows-1252,
    // where 80 is the euro sign, E2 82 AC in UTF-8.
    EXPECT_EQ(DisplayText("caf\xe9 \x80"), "caf\xc3\xa9 \xe2\x82\xac");  // Windows-1252 converted
}

TEST(SpinrateTitle, TitleAndBoxTexts) {
    SetProgramPath("/usr/local/bin/MEASURE.EXE");
    SetProgramVersion("1.01");
    EXPECT_EQ(ProgramTitle(), "MEASURE.EXE ver 1.01");

    Outcome plain = RunProgram([] { FatalErrorBox("Message"); });
    EXPECT_EQ(plain.box, "Fatal error in MEASURE.EXE ver 1.01\n\r\n\rMessage");
    EXPECT_EQ(plain.status, 1);
    Outcome detail = RunProgram([] { FatalErrorBoxDetail("Message", "detail"); });
    EXPECT_EQ(detail.box, "Fatal error in MEASURE.EXE ver 1.01\n\r\n\rMessage\n\rdetail");
    // RecordBox keeps only the last text, so the count is needed to show that message and detail
    // share one box.
    EXPECT_EQ(detail.boxes, 1);
}

// The box on screen (the host's fatal sink) shows each LF CR as one line
// break, never the CR as a glyph of its own.
TEST(SpinrateTitle, TheHostBoxShowsEachLineBreakOnce) {
    SetProgramPath("/usr/local/bin/MEASURE.EXE");
    SetProgramVersion("1.01");
    // Only LF followed by CR shrinks to LF. In "c\r\nd" the LF is followed by "d", so that CR
    // stays.
    EXPECT_EQ(BoxLines("a\n\rb\n\r\n\rc\r\nd\n\r"), "a\nb\n\nc\r\nd\n");
    // Makes the host's fatal sink throw host_fatal_error, so the text can be caught here.
    // RunProgram is not used because it would install RecordBox in place of the host's box.
    host_fatal_throw(true);
    InstallHostErrorBox();
    std::string shown, title;
    try {
        FatalErrorBoxDetail("Message", "detail");
    } catch (const host_fatal_error &e) {
        shown = e.what();
        title = e.title;
    }
    // Both settings outlive this test, so they are undone by hand before later tests run in the
    // same process.
    SetErrorBoxShower(nullptr);
    host_fatal_throw(false);
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(shown, "Fatal error in MEASURE.EXE ver 1.01\n\nMessage\ndetail");
}

}  // namespace
