// The serial link: the port box, Connect and Disconnect, the modem-line panels
// and the console of the Connect page.

#include "app/formMain.h"

namespace orv {

void TfrmMain::setupLink() {}

void TfrmMain::BtnOpenClick() {}
void TfrmMain::BtnCloseClick() {}
void TfrmMain::ButtonTransmitClick() {}

} // namespace orv
