// The serial link: the port box, Connect and Disconnect, the modem-line panels
// and the console of the Connect page.

#include "app/formMain.h"

#include "app/guard.h"
#include "app/memo.h"
#include "serial/ports.h"
#include "serial/vacomm.h"
#include "telemetry/cp1252.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <utility>

namespace orv {

namespace {

// Takes Return and Enter away from the editable port box: Enter confirms the
// typed device instead of adding the text to the list.
class EnterKeys final : public QObject {
public:
    EnterKeys(QObject* parent, std::function<void()> onEnter)
        : QObject(parent), onEnter_(std::move(onEnter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                onEnter_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onEnter_;
};

struct ErrorLine {
    int flag;
    const char* line;
};

// The communication-error flags in the order their lines are written.
constexpr ErrorLine kErrorLines[] = {
    {CE_BREAK, "The hardware detected a break condition."},
    {CE_DNS, "Windows 95 only: A parallel device is not selected."},
    {CE_FRAME, "The hardware detected a framing error."},
    {CE_IOE, "An I/O error occurred during communications with the device."},
    {CE_MODE, "The requested mode is not supported."},
    {CE_OOP, "Windows 95 only: A parallel device signaled that it is out of paper."},
    {CE_OVERRUN, "A character-buffer overrun has occurred. The next character is lost."},
    {CE_PTO, "Windows 95 only: A time-out occurred on a parallel device."},
    {CE_RXOVER, "An input buffer overflow has occurred."},
    {CE_RXPARITY, "The hardware detected a parity error."},
    {CE_TXFULL, "Transmit buffer overflow."},
};

} // namespace

void TfrmMain::setupLink() {
    showErrorsOf<EVaCommError>();
    attachVaComm(new ::orv::VaComm(this));

    listSerialPorts = [](QComboBox& ports) { ports.addItems(::orv::listSerialPorts()); };
    assignDeviceName = [this](const QString& device) { VaComm->setDeviceName(device); };

    // The list holds what the system offers; a typed path is confirmed with Enter
    // and never added to it. Inline completion would turn "/dev/pts/1" into a
    // longer listed name, so there is none.
    ComboPortNum->setInsertPolicy(QComboBox::NoInsert);
    ComboPortNum->setCompleter(nullptr);
    auto* enter = new EnterKeys(ComboPortNum, guarded([this] { ComboPortNumEnter(); }));
    ComboPortNum->installEventFilter(enter);
    if (QLineEdit* edit = ComboPortNum->lineEdit()) {
        edit->installEventFilter(enter);
    }
}

void TfrmMain::attachVaComm(::orv::VaComm* comm) {
    if (comm == VaComm) {
        return;
    }
    delete VaComm;
    VaComm = comm;
    if (comm == nullptr) {
        return;
    }
    comm->setParent(this);
    comm->exceptionSink = [](std::exception_ptr error) { handleException(error); };
    comm->OnOpen = [this] { VaCommOpen(); };
    comm->OnClose = [this] { VaCommClose(); };
    comm->OnRxChar = [this](int count) { VaCommRxChar(count); };
    comm->OnError = [this](int errors) { Comm1Error(errors); };
    comm->OnRxFlag = [this] { VaCommRxFlag(); };
    comm->OnCts = [this] { Comm1Cts(); };
    comm->OnDsr = [this] { Comm1Dsr(); };
    comm->OnRing = [this] { Comm1Ring(); };
    comm->OnRlsd = [this] { Comm1Rlsd(); };
    comm->OnTxEmpty = [this] { Comm1TxEmpty(); };
    comm->OnBreak = [this] { Comm1Break(); };
    comm->OnPErr = [this] { VaCommPErr(); };
    comm->OnRx80Full = [this] { VaCommRx80Full(); };
}

void TfrmMain::WaitWithMessages(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    bool due = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        due = true;
        loop.quit();
    });
    for (qint64 remaining = milliseconds; remaining > 0;
         remaining = milliseconds - clock.elapsed()) {
        due = false;
        timer.start(static_cast<int>(remaining));
        loop.exec(QEventLoop::AllEvents);
        if (!due) {
            return; // the application is ending: its loops do not run any more
        }
    }
}

void TfrmMain::BtnOpenClick() {
    VaComm->Open();
    Comm1Cts();
    Comm1Dsr();
    Comm1Ring();
    Comm1Rlsd();
    WaitWithMessages(ConnectWaitMs);
    btnStart->setEnabled(true);
    BtnClose->setEnabled(true);
    BtnOpen->setEnabled(false);
}

void TfrmMain::BtnCloseClick() {
    if (btnStartTag != 0) {
        btnStartClick();
    }
    VaComm->Close();
    Comm1Cts();
    Comm1Dsr();
    Comm1Ring();
    Comm1Rlsd();
    btnStart->setEnabled(false);
    BtnOpen->setEnabled(true);
}

void TfrmMain::ComboPortNumEnter() {
    const QString device = ComboPortNum->currentText().trimmed();
    if (device.isEmpty()) {
        return;
    }
    // The selection follows the typed text: a listed entry is selected, any
    // other text leaves no entry selected, so that picking an entry afterwards
    // is a change again. The device is assigned once, here.
    {
        const QSignalBlocker quiet(ComboPortNum);
        const int listed = ComboPortNum->findText(device, Qt::MatchExactly);
        ComboPortNum->setCurrentIndex(listed);
        ComboPortNum->setEditText(device);
    }
    VaComm->setDeviceName(device);
}

void TfrmMain::Comm1Cts() {
    StatusBar1Panels[0]->setText(VaComm->CTS() ? QStringLiteral("CTS") : QString());
}

void TfrmMain::Comm1Dsr() {
    StatusBar1Panels[1]->setText(VaComm->DSR() ? QStringLiteral("DSR") : QString());
}

void TfrmMain::Comm1Ring() {
    StatusBar1Panels[2]->setText(VaComm->RING() ? QStringLiteral("RING") : QString());
}

void TfrmMain::Comm1Rlsd() {
    StatusBar1Panels[3]->setText(VaComm->RLSD() ? QStringLiteral("RLSD") : QString());
}

void TfrmMain::VaCommOpen() {
    appendLine(*Memo1, QStringLiteral("Port open"));
}

void TfrmMain::VaCommClose() {
    appendLine(*Memo1, QStringLiteral("Port closed"));
}

void TfrmMain::VaCommRxChar(int Count) {
    appendText(*Memo2, fromCp1252(VaComm->ReadText()));
    appendLine(*Memo1, QStringLiteral("Reading %1 bytes").arg(Count));
}

void TfrmMain::Comm1Error(int Errors) {
    for (const ErrorLine& e : kErrorLines) {
        if ((Errors & e.flag) != 0) {
            appendLine(*Memo1, QString::fromLatin1(e.line));
        }
    }
}

void TfrmMain::VaCommRxFlag() {
    appendLine(*Memo1, QStringLiteral("RxFlag character received."));
}

void TfrmMain::Comm1TxEmpty() {
    appendLine(*Memo1, QStringLiteral("TxEmpty signal detected..."));
}

void TfrmMain::Comm1Break() {
    appendLine(*Memo1, QStringLiteral("Break signal detected..."));
}

void TfrmMain::VaCommPErr() {
    appendLine(*Memo1, QStringLiteral("Printer error detected."));
}

void TfrmMain::VaCommRx80Full() {
    appendLine(*Memo1, QStringLiteral("Receiver buffer is 80% full."));
}

void TfrmMain::ButtonTransmitClick() {
    QByteArray text = toCp1252(EditTransmit->text());
    text.append("\r\n");
    if (VaComm->WriteText(text)) {
        appendLine(*Memo1, QStringLiteral("Writing %1 characters").arg(text.size()));
    } else {
        // Names the device in use: while the port is open its name cannot change.
        appendLine(*Memo1, QStringLiteral("Error writing to: ") + VaComm->devicePath());
    }
}

} // namespace orv
