#include "SSample.h"

void SSample::Service() {
    if (!mStartPending) return;
    Start();
    mStartPending = 0;
}
