#include "SSample.h"

#include "VMediaCallback.h"

SSample::~SSample() { delete mTag; }

void SSample::Service() {
    if (!mStartPending) return;
    // Cleared first: a start may service the sample itself (the streamed
    // sample fills its first buffer that way).
    mStartPending = 0;
    Start();
}
