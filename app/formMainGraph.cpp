// The chart on the Graph page and the check boxes that show and hide its lines.

#include "app/formMain.h"

namespace orv {

void TfrmMain::setupChart() {}

} // namespace orv
