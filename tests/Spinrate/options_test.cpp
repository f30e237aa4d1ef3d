// The five options of a measurement, their errors, and the report file.
#include "FileTests.h"
#include "support.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace spinrate_test;

namespace {

// Checks how arguments turn into a BenchOptions, which error each bad argument gives, and what
// bytes end up in the report file. A test passes its arguments to ParseAndReadOptions, then looks
// at the returned Outcome, at CurrentBenchOptions or at the file itself. The order matters for
// report lines: WriteReportLine is given the text alone, so the path and the append choice must
// come from a parse done before it. The fixture supplies a valid test file, so that a case can
// fail for the one reason it is about.
class SpinrateOptions : public ::testing::Test {
protected:
    void SetUp() override {
        big = dir / "big file.dat";
        // Exactly the smallest size accepted, as one byte less is refused below. The "DATA" at its
        // start lets a later test see whether the file was overwritten.
        MakeFile(big, kOneMegabyte, "DATA");
    }
    ScratchDir dir;
    std::string big;
};

TEST_F(SpinrateOptions, AcceptedOptionsAndDefaults) {
    std::string report = dir / "r.ini";
    // The expected values stand in the order report file, hide errors, append, test file, maximum
    // time. Names match in any case and after "/" or "-". An empty MAXTIME goes back to the
    // default of 60, not to the 20 given before it, and "/APPEND=no" still turns appending on,
    // since its value does not count.
    struct Case {
        std::vector<std::string> args;
        BenchOptions expected;
    } cases[] = {
        {{"/TESTFILE=" + big}, {"", false, false, big, 60}},
        {{"-testfile=" + big, "/maxtime=0"}, {"", false, false, big, 0}},
        {{"/TESTFILE=" + big, "/MAXTIME=20", "/MAXTIME="}, {"", false, false, big, 60}},  // last one counts
        {{"/TESTFILE=" + big, "/MAXTIME"}, {"", false, false, big, 60}},
        {{"/TESTFILE=/nonexistent", "/TESTFILE=" + big}, {"", false, false, big, 60}},
        {{"/TESTFILE=" + big, "/REPORTFILE"}, {"", false, false, big, 60}},  // no '=': no report file
        {{"/TESTFILE=" + big, "/ReportFile=" + report, "/hideerrors", "-Append"}, {report, true, true, big, 60}},
        {{"/TESTFILE=" + big, "/APPEND=no", "plain", "words"}, {"", false, true, big, 60}},
        {{"/TESTFILE=" + big, "/UNKNOWN=1", "/OTHER"}, {"", false, false, big, 60}},  // unknown ones ignored
        {{"/TESTFILE=" + big, "/MAXTIME=+2147483647"}, {"", false, false, big, INT32_MAX}},
    };
    for (const Case &c : cases) {
        // Each case parses afresh, so nothing may linger from the one before: the 0 seconds of the
        // second case must give way to 60 in the third.
        Outcome outcome = ParseAndReadOptions(c.args);
        ASSERT_FALSE(outcome.ended) << outcome.box;
        const BenchOptions &got = CurrentBenchOptions();
        EXPECT_EQ(got.report_file, c.expected.report_file);
        EXPECT_EQ(got.hide_errors, c.expected.hide_errors);
        EXPECT_EQ(got.append, c.expected.append);
        EXPECT_EQ(got.test_file, c.expected.test_file);
        EXPECT_EQ(got.max_time, c.expected.max_time);
        EXPECT_FALSE(FileFound(report)) << "checking the report file leaves nothing behind";
    }
}

TEST_F(SpinrateOptions, ErrorsShowTheirBox) {
    std::string small = dir / "small.dat";
    // One byte below the limit, to pin down the exact boundary.
    MakeFile(small, kOneMegabyte - 1);
    std::string folder = dir / "folder";
    std::filesystem::create_directory(folder);
    // A FIFO exists but is no regular file. A plain blocking open for reading would wait for a
    // writer, so the test would hang if parsing did that.
    std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string no_dir_report = dir / "missing/r.ini";

    // The text after the line break is the offending value or path. 3000000000 is a whole number
    // but above INT32_MAX, 2147483647, so it gets its own message. The last case also lacks
    // TESTFILE, yet reports the report file, which shows that this one is checked first.
    struct Case {
        std::vector<std::string> args;
        std::string box;
    } cases[] = {
        {{}, "Parameter TESTFILE missing\n\r"},
        {{"/TESTFILE="}, "Parameter TESTFILE missing\n\r"},
        {{"/TESTFILE"}, "Parameter TESTFILE missing\n\r"},
        {{"/TESTFILE=" + dir / "nope.dat"}, "Testfile not found\n\r" + dir / "nope.dat"},
        {{"/TESTFILE=" + folder}, "Testfile not found\n\r" + folder},
        {{"/TESTFILE=" + fifo}, "Testfile not found\n\r" + fifo},
        {{"/TESTFILE=" + dir / "*.dat"}, "Testfile not found\n\r" + dir / "*.dat"},  // no wildcards
        {{"/TESTFILE=" + small}, "Testfile must be at least one megabyte in size\n\r" + small},
        {{"/TESTFILE=" + big, "/MAXTIME=-1"}, "MAXTIME setting cannot be negative\n\r-1"},
        {{"/TESTFILE=" + big, "/MAXTIME=abc"}, "MAXTIME setting must be a whole number of seconds\n\rabc"},
        {{"/TESTFILE=" + big, "/MAXTIME=1.5"}, "MAXTIME setting must be a whole number of seconds\n\r1.5"},
        {{"/TESTFILE=" + big, "/MAXTIME=3000000000"}, "MAXTIME setting is too large\n\r3000000000"},
        {{"/TESTFILE=" + big, "/HIDEERRORS"},
         "Specifying /hideerrors and not specifying a report file makes no sense."},
        {{"/TESTFILE=" + big, "/HIDEERRORS", "/REPORTFILE"},
         "Specifying /hideerrors and not specifying a report file makes no sense."},
        // The report file is checked before hide errors is read: always a box.
        {{"/TESTFILE=" + big, "/HIDEERRORS", "/REPORTFILE=" + no_dir_report},
         "Error writing report file.  Check path and write access\n\r" + no_dir_report},
        {{"/REPORTFILE=" + folder, "/HIDEERRORS"},
         "Error writing report file.  Check path and write access\n\r" + folder},
    };
    for (const Case &c : cases) {
        Outcome outcome = ParseAndReadOptions(c.args);
        EXPECT_TRUE(outcome.ended) << c.box;
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.box, BoxText(c.box));
    }
    // A report path in a missing folder must fail without creating that folder on the way.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST_F(SpinrateOptions, UnreadableTestFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    std::string locked = dir / "locked.dat";
    // Large enough to pass the size check, so that opening is the step that fails.
    MakeFile(locked, kOneMegabyte);
    ::chmod(locked.c_str(), 0);
    // Mode 0 blocks opening but not asking for type and size, which needs access to the folder
    // alone. The error is therefore about opening, not about a missing file.
    Outcome outcome = ParseAndReadOptions({"/TESTFILE=" + locked});
    EXPECT_EQ(outcome.box, BoxText("Cannot open test file (in use?)\n\r" + locked));
}

TEST_F(SpinrateOptions, FilesOfTwoGigabytesAndMoreAreAccepted) {
    std::string huge = dir / "huge.dat";
    MakeFile(huge, (int64_t{1} << 32) + 5);  // sparse; a 32-bit size would read 5
    // Confirms the size first: cut to 5, the file would be refused below as smaller than one
    // megabyte.
    EXPECT_EQ(FileSizeByName(huge), (int64_t{1} << 32) + 5);
    Outcome outcome = ParseAndReadOptions({"/TESTFILE=" + huge});
    EXPECT_FALSE(outcome.ended) << outcome.box;
}

TEST_F(SpinrateOptions, ReportFileThatIsTheTestFileIsRefusedUntouched) {
    std::string link = dir / "link.dat";
    std::filesystem::create_symlink(big, link);
    std::string hard = dir / "hard.dat";
    std::filesystem::create_hard_link(big, hard);
    // One file reached in three ways. Comparing path texts would catch the first alone, and
    // resolving symbolic links would still miss the hard link, which is a second name for the same
    // file.
    for (const std::string &report : {big, link, hard}) {
        // The box must appear even with HIDEERRORS, since an error line would have to go into the
        // test file itself.
        for (bool hide : {false, true}) {
            std::vector<std::string> args{"/TESTFILE=" + big, "/REPORTFILE=" + report};
            if (hide) args.push_back("/HIDEERRORS");
            Outcome outcome = ParseAndReadOptions(args);
            EXPECT_TRUE(outcome.ended);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.box, BoxText("Report file and test file must differ\n\r" + report));
            // The size shows that nothing was cut off or appended, the first four bytes that the
            // start was not overwritten.
            EXPECT_EQ(FileSizeByName(big), kOneMegabyte);
            EXPECT_EQ(ReadAll(big).substr(0, 4), "DATA");
        }
    }
}

// Runs a whole start with HIDEERRORS and returns the report file's bytes.
class SpinrateReportFile : public SpinrateOptions {
protected:
    // The base class is built first, so dir is ready when this initializer uses it.
    std::string report = dir / "r.ini";
};

// The same errors as in the boxes, but on one line: the line break becomes " / ", which stays at
// the end even when no detail follows, as for a missing TESTFILE.
TEST_F(SpinrateReportFile, HiddenErrorsBecomeErrorLines) {
    std::string missing = dir / "nope.dat";
    std::string small = dir / "small.dat";
    MakeFile(small, 10);
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{}, "CDError=Parameter TESTFILE missing / "},
        {{"/TESTFILE=" + missing}, "CDError=Testfile not found / " + missing},
        {{"/TESTFILE=" + small}, "CDError=Testfile must be at least one megabyte in size / " + small},
        {{"/TESTFILE=" + big, "/MAXTIME=-3"}, "CDError=MAXTIME setting cannot be negative / -3"},
        {{"/TESTFILE=" + big, "/MAXTIME=x"}, "CDError=MAXTIME setting must be a whole number of seconds / x"},
        {{"/TESTFILE=" + big, "/MAXTIME=2147483648"}, "CDError=MAXTIME setting is too large / 2147483648"},
    };
    for (const Case &c : cases) {
        // The report is removed at the start of each round, or variants 0 and 2 would find the
        // file left by the round before.
        for (int variant = 0; variant < 3; variant++) {
            // 0: new file; 1: APPEND to an existing file; 2: APPEND to a missing one.
            std::filesystem::remove(report);
            if (variant == 1) {
                // The temporary stream closes at the end of this statement, so the text is in the
                // file before parsing starts.
                std::ofstream(report, std::ios::binary) << "[Spinrate]\r\nDiscpace=2410\r\n";
            }
            // A copy, because the three variants share the case and each adds its own options.
            std::vector<std::string> args = c.args;
            args.push_back("/REPORTFILE=" + report);
            args.push_back("/HIDEERRORS");
            if (variant > 0) args.push_back("/APPEND");
            Outcome outcome = ParseAndReadOptions(args);
            EXPECT_TRUE(outcome.ended);
            EXPECT_EQ(outcome.status, 1);  // an error, even one written to the file
            EXPECT_EQ(outcome.boxes, 0);
            // The heading is written when APPEND is off. Variant 1 keeps the heading it already
            // had, and variant 2 creates the file with the error line alone.
            const std::string expected[] = {"[Spinrate]\r\n" + c.line + "\r\n",
                                            "[Spinrate]\r\nDiscpace=2410\r\n" + c.line + "\r\n", c.line + "\r\n"};
            EXPECT_EQ(ReadAll(report), expected[variant]) << variant;
        }
    }
}

TEST_F(SpinrateReportFile, ResultLinesNewAndAppended) {
    // Without APPEND this text must vanish and the file must start again with the heading.
    std::ofstream(report, std::ios::binary) << "old text that goes\r\n";
    ASSERT_FALSE(ParseAndReadOptions({"/TESTFILE=" + big, "/REPORTFILE=" + report}).ended);
    RunProgram([] { WriteReportLine("Discpace=2410"); });
    EXPECT_EQ(ReadAll(report), "[Spinrate]\r\nDiscpace=2410\r\n");

    // The second run adds its line below the first result and writes no second heading.
    ASSERT_FALSE(ParseAndReadOptions({"/TESTFILE=" + big, "/REPORTFILE=" + report, "/APPEND"}).ended);
    RunProgram([] { WriteReportLine("Discpace=7"); });
    EXPECT_EQ(ReadAll(report), "[Spinrate]\r\nDiscpace=2410\r\nDiscpace=7\r\n");

    // With the file gone, APPEND creates it, again without a heading.
    std::filesystem::remove(report);
    ASSERT_FALSE(ParseAndReadOptions({"/TESTFILE=" + big, "/REPORTFILE=" + report, "/APPEND"}).ended);
    RunProgram([] { WriteReportLine("Discpace=7"); });
    EXPECT_EQ(ReadAll(report), "Discpace=7\r\n");
}

TEST_F(SpinrateReportFile, WriteFailureIsAFatalBox) {
    ASSERT_FALSE(ParseAndReadOptions({"/TESTFILE=" + big, "/REPORTFILE=" + report, "/HIDEERRORS"}).ended);
    // Needs the path to be free, which holds because the write check during parsing leaves no file
    // behind.
    std::filesystem::create_directory(report);  // the file became a folder meanwhile
    Outcome outcome = RunProgram([] { WriteReportLine("Discpace=1"); });
    EXPECT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.status, 1);
    // A box in spite of HIDEERRORS, as the report file is the very thing that cannot be written.
    // "Is a directory" is the system's own text for the failed open.
    EXPECT_EQ(outcome.box, BoxText("Error opening report file: Is a directory\n\r" + report));
}

}  // namespace
