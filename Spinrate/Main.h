#pragma once
// The form unit: Spinrate's one window, which shows the file tested and the
// speed. The whole run happens while the form is created; the window shows
// only after a measurement without a report file.
#include <string>

struct host_window;
struct host_widgets;

struct TForm_main {
    std::string Caption = "Form_main";
    std::string Label_filename = "Filename";
    std::string Label_speed = "Speed";
    host_window *window = nullptr;
    host_widgets *controls = nullptr;
};

// Reads the options and measures. With a report file the result goes there
// and the program ends; otherwise the labels show the file and the speed.
void FormCreate(TForm_main &form);

// The Close button (also Esc): ends the program.
[[noreturn]] void Button_closeClick();

// Opens the window with its labels and Close button and runs it until Close,
// Esc or the window's close box ends the program.
[[noreturn]] void ShowAndRun(TForm_main &form);

// The two lines of the window's labels, for a run with no window system and
// nothing to close the window.
std::string LabelLines(const TForm_main &form);
