#include "PBoxes.h"

#include "host/box.h"
#include "host/fatal.h"

PBoxAnswer PShowMessageBox(const char *text, const char *title, PBoxButtons buttons, PBoxIcon icon) {
    host_box_answer answer = host_box(title, text, buttons == kPBoxOKCancel ? HOST_BOX_OK_CANCEL : HOST_BOX_OK,
                                      icon == kPBoxIconError ? HOST_BOX_ICON_ERROR : HOST_BOX_ICON_INFO);
    return answer == HOST_ANSWER_OK ? kPBoxAnswerOK : kPBoxAnswerCancel;
}

void PFatalStop(const char *title, const char *text) { host_fatal(title, text); }
