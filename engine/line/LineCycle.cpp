// The state ranges whose parts have not landed yet: reaching one of their states is an
// internal error, as an unknown state of theirs will be.

#include "engine/line/MlrThr.h"

void TMailerThread::DoFax() {
    GlobalFail("TMailerThread.DoFax Unknown State");
}
