#pragma once
// The main window: the top bar with the port list, Connect, Disconnect and
// Start Log, the status bar with the modem-line panels, and the page control
// with the Connect, Log and Graph pages. TfrmMain builds the controls and wires
// their handlers; the work behind the handlers lives in the other folders.

#include "app/operatorerrors.h"
#include "app/readingedits.h"
#include "telemetry/telemetry.h"

#include <QMainWindow>
#include <QStringList>
#include <QTabWidget>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimer;

namespace orv {

class VaComm;
class AuditChart;

// Pages with their tabs at the bottom; while the tabs are hidden the keyboard
// cannot change the page either.
class PageTabs final : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    void setTabsVisible(bool visible);
    [[nodiscard]] bool tabsVisible() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TfrmMain : public QMainWindow {
    Q_OBJECT

public:
    // `arguments` is the command line without the program's name.
    explicit TfrmMain(QStringList arguments, QWidget* parent = nullptr);
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // The window's creation handler: the debug switch, the version label, the
    // decimal separator, AppException, the Graph page, the port list and the
    // start state of the chart lines. Never throws: a failure ends it and goes
    // to the application-wide exception handler.
    void FormCreate() noexcept;

    // The application-wide exception handler from FormCreate on: the errors of
    // the classes registered with showErrorsOf() are shown, all others swallowed.
    void AppException(const std::exception_ptr& E);
    template <class E> void showErrorsOf() { operatorErrors_.add<E>(); }

    // The version of the file `ModuleName` in the executable's folder (see versionInfo).
    std::int64_t GetVersionInfo(const QString& ModuleName, bool& ByDate, QString& VersionStr);
    // The folder GetVersionInfo looks in; the running executable's by default.
    void setExecutableDir(const QString& dir) { executableDir_ = dir; }

    [[nodiscard]] ReadingFields& readings() { return *readings_; }

    // Puts `chart` in the place of the chart placeholder; the window takes ownership.
    void setChart(QWidget* chart);

    // Start-up hooks that the serial link fills in.
    // Appends one item per serial port; may throw (shown as "Class:message").
    std::function<void(QComboBox& ports)> listSerialPorts;
    // Assigns the serial component's device name.
    std::function<void(const QString& device)> assignDeviceName;
    // Told by each check box's handler, after its state changed; for the chart's lines.
    std::function<void(QCheckBox& box)> lineBoxClicked;

    // Components, named as the handlers know them; all owned by the window.
    QWidget* cxGroupBox = nullptr;
    QComboBox* ComboPortNum = nullptr;
    QPushButton* BtnOpen = nullptr;
    QPushButton* BtnClose = nullptr;
    QLabel* lblVer = nullptr;
    QPushButton* btnStart = nullptr;
    std::array<QLabel*, 6> StatusBar1Panels{};
    PageTabs* PageControl = nullptr;
    QWidget* TabConnect = nullptr;
    QWidget* tabLog = nullptr;
    QWidget* tabGraph = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QPushButton* ButtonClearComLog = nullptr;
    QLineEdit* EditTransmit = nullptr;
    QPushButton* ButtonTransmit = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    QLineEdit* lblDuration = nullptr;
    QLineEdit* lblLength = nullptr;
    QLineEdit* lblCurF = nullptr;
    QLineEdit* lblAvg = nullptr;
    QLineEdit* lblMn = nullptr;
    QLineEdit* lblMx = nullptr;
    QLineEdit* lblExt = nullptr;
    QLineEdit* lblPul = nullptr;
    QLineEdit* lblWind = nullptr;
    QLineEdit* lblDeg0 = nullptr;
    QWidget* RtGraph2D1 = nullptr;
    QWidget* pnlLine = nullptr;
    QCheckBox* chkCurrent = nullptr;
    QCheckBox* chkAvg = nullptr;
    QCheckBox* chkMin = nullptr;
    QCheckBox* chkMax = nullptr;
    QCheckBox* chkMinPerc = nullptr;
    QCheckBox* chkPuller = nullptr;
    QCheckBox* chkExtruder = nullptr;
    QTimer* TimerLog = nullptr;
    // The logging flag: 0 while idle, 1 while a log runs.
    int btnStartTag = 0;

    // ---- The serial link: port box, Connect, Disconnect, modem lines, console
    // (formMainLink.cpp).

    // The serial component, a child of the window.
    ::orv::VaComm* VaComm = nullptr;
    // Puts `comm` in the place of the serial component (the window takes it as a
    // child and deletes the one before) and binds the link's handlers to it.
    void attachVaComm(::orv::VaComm* comm);
    // How long Connect waits before Start Log is offered; tests shorten it.
    int ConnectWaitMs = 3000;

    // Waits `milliseconds` in full, dispatching every event meanwhile (clicks,
    // serial batches and timer ticks run inside it).
    static void WaitWithMessages(int milliseconds);

    // Handlers of the serial component's events, run on the window's thread.
    void VaCommOpen();
    void VaCommClose();
    // The receive handler while no log runs: received text to Memo2.
    void VaCommRxChar(int Count);
    void Comm1Error(int Errors);
    void VaCommRxFlag();
    void Comm1TxEmpty();
    void Comm1Break();
    void VaCommPErr();
    void VaCommRx80Full();
    // The modem-line panels; each shows the line's current state.
    void Comm1Cts();
    void Comm1Dsr();
    void Comm1Ring();
    void Comm1Rlsd();
    // Enter in the port box: the typed path becomes the device.
    void ComboPortNumEnter();

    // ---- End of the serial link.

    // Handlers, each reached from Qt through the guard.
    void BtnOpenClick();
    void BtnCloseClick();
    void btnStartClick();
    void ComboPortNumaChange();
    void ButtonTransmitClick();
    void ButtonClearComLogClick();
    void chkCurrentClick();
    void chkAvgClick();
    void chkMinClick();
    void chkMaxClick();
    void chkMinPercClick();
    void chkPullerClick();
    void chkExtruderClick();
    void TimerLogTimer();

    // ---- Logging: Start Log, Stop Log, the poll, the telemetry path, the audit
    // file (formMainLog.cpp).

    // The nine measurement series of the run, drawn by the chart.
    MeasurementSet series;
    // The received lines not yet in the audit file; MemoLog shows them, except
    // while a log runs, when it is brought up to date only at Stop Log.
    LogLines logView;

    // The serial component the log talks through: the window's VaComm.
    ::orv::VaComm* logComm();
    // Receive handler while a log runs: reads everything waiting and hands it on.
    void VaCommRxLog(int count);
    // One complete received text; one field of a status reply (see Telemetry).
    void ProcDump(const QString& val);
    void Procvalue(QStringView val);
    // Writes the log view's lines to the audit file and empties the view.
    void SaveLog();
    [[nodiscard]] Telemetry& telemetry();

    // Audit files go to the executable's folder; tests point them elsewhere.
    // Only while idle.
    void setAuditFolder(const QString& folder);
    [[nodiscard]] QString auditFolder() const;
    // The audit file of the running log; empty while idle.
    [[nodiscard]] QString auditFilePath() const;

    // Finishes a running log as Stop Log does; a failure goes to the
    // application-wide handler. Does nothing while idle.
    void finishLogOnExit() noexcept;
    // SIGTERM, SIGINT and SIGHUP finish a running log, then the application
    // quits. Keep the returned object for as long as that should hold.
    [[nodiscard]] std::unique_ptr<QObject> finishLogOnTermination();

private:
    struct Logging;
    struct LoggingDeleter {
        void operator()(Logging* logging) const noexcept;
    };
    std::unique_ptr<Logging, LoggingDeleter> logging_;

public:
    // ---- End of logging.

protected:
    void showEvent(QShowEvent* event) override;
    // Finishes a running log before the window closes (formMainLog.cpp).
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTopBar(QWidget* client);
    void buildStatusBar();
    void buildConnectPage();
    void buildLogPage();
    void buildGraphPage();
    void wireHandlers();
    void runFormCreate();
    void ListSerialPorts();
    // Unchecks `box` when checked and runs its handler, as a change of state does.
    void uncheck(QCheckBox* box, void (TfrmMain::*handler)());
    void lineBoxChanged(QCheckBox& box);
    // Each part of the window's wiring, run in this order by the constructor.
    void setupLink();
    void setupLog();
    void setupChart();

    // ---- The chart on the Graph page (formMainGraph.cpp).
    AuditChart* chart_ = nullptr;

    // ---- End of the chart.

    QStringList arguments_;
    QString executableDir_;
    OperatorErrors operatorErrors_;
    std::unique_ptr<ReadingEdits> readings_;
    bool handlerInstalled_ = false;
    bool centred_ = false;
};

} // namespace orv
