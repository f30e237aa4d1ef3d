#pragma once
// The form unit: Spinrate's one window, which shows the file tested and the
// speed. The whole run happens while the form is created.
#include <string>

struct TForm_main {
    std::string Caption = "Form_main";
    std::string Label_filename = "Filename";
    std::string Label_speed = "Speed";
};

// Reads the options and measures. With a report file the result goes there
// and the program ends; otherwise the labels show the file and the speed.
void FormCreate(TForm_main &form);

// The Close button (also Esc): ends the program.
[[noreturn]] void Button_closeClick();
