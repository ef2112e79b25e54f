// Logging: Start Log and Stop Log, the device poll, the telemetry path for
// received replies, and the audit file.

#include "app/formMain.h"

namespace orv {

void TfrmMain::setupLog() {}

void TfrmMain::btnStartClick() {}
void TfrmMain::TimerLogTimer() {}

} // namespace orv
