/*
 * Measures the read speed of one file and presents the result, either as a report line or in a
 * small window painted through the host's widgets. FormCreate must run first, since it measures
 * and fills the label strings that LabelLines and ShowAndRun then read. ShowAndRun turns those
 * strings into widgets once, then stays in its event loop until EndProgram, which does not return.
 */
#include "Main.h"

#include "Bench.h"
#include "TextUtil.h"
#include "Title.h"

#include "host/host.h"
#include "host/input.h"
#include "host/widgets.h"
#include "host/window.h"

namespace {

enum ControlId { kLabel1 = 1, kLabelFilename, kLabel2, kLabelSpeed, kLabel3, kButtonClose };

// The form as designed: 461 x 88 outside, so its client area is 453 x 61
// inside a sizing frame and caption. Fonts: the dialog font, and the labels
// that show values in Courier New, 12 pixels, navy.
constexpr int kFormLeft = 343, kFormTop = 245, kClientWidth = 453, kClientHeight = 61;
constexpr uint32_t kNavy = 0x000080;

void AddLabel(host_widgets *controls, int id, int x, int y, const std::string &text, bool value) {
    host_widget_spec spec{};
    spec.kind = HOST_WIDGET_LABEL;
    spec.id = id;
    // Width and height stay 0 because the autosize flag below leaves them to the text.
    spec.rect = host_rect{x, y, 0, 0};
    spec.text = text.c_str();
    if (value) spec.font = host_widget_font{"Courier New", 12, HOST_FONT_PIXELS, HOST_FONT_REGULAR};
    spec.colour = value ? kNavy : HOST_COLOUR_TEXT;
    spec.flags = HOST_WIDGET_AUTOSIZE;
    host_widgets_add(controls, &spec);
}

void Present(TForm_main &form) {
    // The widgets are painted while the surface is locked; the lock is given up before the
    // finished picture is presented.
    host_surface *surface = host_window_surface(form.window);
    host_surface_lock(surface);
    host_widgets_paint(form.controls, surface);
    host_surface_unlock(surface);
    host_window_present(form.window, nullptr);
}

}  // namespace

void FormCreate(TForm_main &form) {
    form.Caption = "Discpace 1.01  (Nublib 1.14)";
    ReadBenchOptions();
    int64_t speed = MeasureReadSpeed();
    const BenchOptions &options = CurrentBenchOptions();
    if (!options.report_file.empty()) {
        WriteReportLine("Discpace=" + IntToStr(speed));
        EndProgram(0);
    }
    // EndProgram does not return, so the labels change only when no report file was named.
    form.Label_filename = "File: " + options.test_file;
    form.Label_speed = IntToStr(speed);
}

void Button_closeClick() { EndProgram(0); }

std::string LabelLines(const TForm_main &form) {
    return "File tested: " + DisplayText(form.Label_filename) + "\nSpeed: " + DisplayText(form.Label_speed) + " Kbps\n";
}

void ShowAndRun(TForm_main &form) {
    // The spec holds only a pointer to the title, so the converted string must outlive
    // host_window_create.
    std::string caption = DisplayText(form.Caption);
    host_window_spec spec{};
    spec.title = caption.c_str();
    spec.x = kFormLeft;
    spec.y = kFormTop;
    spec.width = kClientWidth;
    spec.height = kClientHeight;
    form.window = host_window_create(&spec);
    if (!form.window) FatalErrorBox("Cannot open the window");

    form.controls = host_widgets_create(HOST_COLOUR_FACE);
    AddLabel(form.controls, kLabel1, 8, 8, "File tested:", false);
    AddLabel(form.controls, kLabelFilename, 80, 8, DisplayText(form.Label_filename), true);
    AddLabel(form.controls, kLabel2, 8, 32, "Speed:", false);
    AddLabel(form.controls, kLabelSpeed, 80, 32, DisplayText(form.Label_speed), true);
    AddLabel(form.controls, kLabel3, 144, 32, "Kbps", false);
    host_widget_spec close{};
    close.kind = HOST_WIDGET_BUTTON;
    close.id = kButtonClose;
    close.rect = host_rect{376, 32, 75, 25};
    close.text = "Close";
    close.colour = HOST_COLOUR_TEXT;
    close.flags = HOST_WIDGET_CANCEL;  // Esc presses it
    host_widgets_add(form.controls, &close);
    Present(form);

    for (;;) {
        host_event event;
        // The timeout brings control back even without events, which gives the headless check
        // below its turn.
        if (!host_wait_event(&event, 1000)) {
            // Headless, once the input script has nothing more to say,
            // nothing can close the window any more: the run is over.
            if (host_is_headless() && host_input_next_script_time() == 0) EndProgram(0);
            continue;
        }
        // Events that name no window pass on; only those of another window are dropped.
        if (event.window && event.window != form.window) continue;
        switch (event.type) {
        case HOST_EVENT_WINDOW_CLOSE:
        case HOST_EVENT_QUIT:
            EndProgram(0);
        case HOST_EVENT_WINDOW_EXPOSE:
            // An expose changes no widget, so the picture already in the surface is presented
            // without painting.
            host_window_present(form.window, nullptr);
            continue;
        default:
            break;
        }
        bool repaint = false;
        if (host_widgets_handle_event(form.controls, &event, &repaint) == kButtonClose) {
            // EndProgram writes the requested screenshots, so the button's state after this event
            // is painted first.
            Present(form);
            Button_closeClick();
        }
        if (repaint) Present(form);
    }
}
