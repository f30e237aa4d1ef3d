#include "Main.h"

#include "Bench.h"
#include "TextUtil.h"
#include "Title.h"

void FormCreate(TForm_main &form) {
    form.Caption = "Discpace 1.01  (Nublib 1.14)";
    ReadBenchOptions();
    int64_t speed = MeasureReadSpeed();
    const BenchOptions &options = CurrentBenchOptions();
    if (!options.report_file.empty()) {
        WriteReportLine("Discpace=" + IntToStr(speed));
        EndProgram(0);
    }
    form.Label_filename = "File: " + options.test_file;
    form.Label_speed = IntToStr(speed);
}

void Button_closeClick() { EndProgram(0); }
