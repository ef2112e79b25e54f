#pragma once
// The main window: the top bar with the port list, Connect, Disconnect and
// Start Log, the status bar with the modem-line panels, and the pages Connect,
// Log and Graph. The window builds the widgets and wires them to the folders
// that do the work: the serial link's events to LinkConsole, the log to
// LogSession, the chart to AuditChart.

#include "app/lineboxes.h"
#include "app/operatorerrors.h"
#include "app/version.h"
#include "base/errors.h"
#include "graph/auditchart.h"
#include "telemetry/readings.h"

#include <QMainWindow>
#include <QStringList>
#include <QTabWidget>
#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orv {

class LineView;
class SerialPort;
class MqttPublisher;
class NoticeLabel;
class LinkConsole;
class LogSession;
class ReadingEdits;
class Telemetry;
class LogLines;
struct MeasurementSet;

// Pages with their tabs at the bottom; while the tabs are hidden the keyboard
// cannot change the page either.
class PageTabs final : public QTabWidget {
    Q_OBJECT
public:
    using QTabWidget::QTabWidget;
    void setTabsVisible(bool visible);
    [[nodiscard]] bool tabsVisible() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // What the command line says to the window.
    struct Options {
        // The tabs of the Connect and Log pages show.
        bool debug = false;
    };
    explicit MainWindow(Options options, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // What the window does once it exists: the debug switch, the version label,
    // the decimal separator, the application-wide error sink, the Graph page,
    // the port list and the start state of the chart lines. Never throws: a
    // failure ends it and goes to the application-wide error sink.
    void initialize() noexcept;

    // The application-wide error sink from initialize() on: the errors of the
    // classes registered with showErrorsOf() are shown, all others swallowed.
    void onUnhandledError(const std::exception_ptr& error);
    template <class E> void showErrorsOf() { operatorErrors_.add<E>(); }

    // The version of the file `moduleName` in the executable's folder (see lookUpVersion).
    [[nodiscard]] VersionInfo versionOf(const QString& moduleName) const;
    // The folder versionOf looks in; the running executable's by default.
    void setExecutableDir(const QString& dir) { executableDir_ = dir; }

    [[nodiscard]] ReadingFields& readings();

    // Puts `chart` in the place of the chart; the window takes ownership.
    void setChart(QWidget* chart);
    // The window's own chart; none once setChart() put another widget in its place.
    [[nodiscard]] AuditChart* auditChart() const { return auditChart_; }

    // Takes the serial link away for good, as the review of a saved run does: no
    // port is listed, and the port box, Connect, Disconnect, Start Log and Transmit
    // stay disabled. Before initialize().
    void disableLink();

    // Start-up hooks that the serial link fills in.
    // Appends one item per serial port; may throw (shown as "Class:message").
    std::function<void(QComboBox& ports)> listSerialPorts;
    // Assigns the serial component's device name.
    std::function<void(const QString& device)> assignDeviceName;
    // Told by each line box's handler, after its state changed; shows and hides the chart's lines.
    std::function<void(const LineBox& box, bool checked)> lineBoxToggled;

    // Publishes the line's state and every status reply of a log to a broker; the
    // publisher must outlive the window. Its dropped-message reports go to the
    // communications log.
    void setPublisher(MqttPublisher* publisher);

    // The serial link.
    [[nodiscard]] SerialPort* serialPort() const { return serialPort_; }
    // Puts `port` in the place of the serial port (the window takes it as a child
    // and deletes the one before) and connects the link, then the log, to its signals.
    void attachSerialPort(SerialPort* port);
    // How long Connect waits before Start Log is offered; tests shorten it.
    void setConnectWait(int milliseconds) { connectWaitMs_ = milliseconds; }
    [[nodiscard]] int connectWait() const { return connectWaitMs_; }

    // Waits `milliseconds` in full, dispatching every event meanwhile (clicks,
    // serial batches and timer ticks run inside it).
    static void waitDispatching(int milliseconds);

    // Handlers of the top bar and the Connect page, each reached from Qt through the guard.
    void onConnectClicked();
    void onDisconnectClicked();
    void onLogButtonClicked();
    void onPortSelected();
    // Enter in the port box: the typed path becomes the device.
    void onPortEntered();
    void onTransmitClicked();
    void onClearCommLogClicked();

    // The log: its state, its series, its view and its files.
    [[nodiscard]] bool isLogging() const;
    [[nodiscard]] MeasurementSet& series();
    [[nodiscard]] LogLines& logLines();
    [[nodiscard]] Telemetry& telemetry();
    // Audit files go to the executable's folder until the program sets the folder
    // (see auditFolderFor); tests point them elsewhere. Only while idle.
    void setAuditFolder(const QString& folder);
    [[nodiscard]] QString auditFolder() const;
    // The audit file of the running log; empty while idle.
    [[nodiscard]] QString auditFilePath() const;
    // Finishes a running log as Stop Log does; a failure goes to the
    // application-wide error sink. Does nothing while idle.
    void finishLogOnExit() noexcept;
    // SIGTERM, SIGINT and SIGHUP finish a running log, then the application
    // quits. Keep the returned object for as long as that should hold.
    [[nodiscard]] std::unique_ptr<QObject> finishLogOnTermination();

protected:
    void showEvent(QShowEvent* event) override;
    // Finishes a running log before the window closes.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTopBar(QWidget* client);
    void buildStatusBar();
    void buildConnectPage();
    void buildLogPage();
    void buildGraphPage();
    void wireHandlers();
    void setUpLink();
    void runInitialize();
    void fillPortList();
    void onLineBoxToggled(const LineBox& box, bool checked);
    void showModemLines();
    // The status bar's free space says where the audit file goes.
    void showAuditLocation();
    // Gives the publisher the line's state as it now stands.
    void publishLineState();

    Options options_;
    QString executableDir_;
    OperatorErrors operatorErrors_;
    // The error sink before the window installed its own, put back when it goes.
    std::optional<ErrorSink> previousErrorSink_;
    bool centred_ = false;
    int connectWaitMs_ = 3000;

    // Widgets, all owned by the window through their parents.
    QWidget* topBar_ = nullptr;
    QComboBox* portBox_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QPushButton* disconnectButton_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QPushButton* logButton_ = nullptr;
    NoticeLabel* recordNotice_ = nullptr;
    std::array<QLabel*, 6> statusPanels_{};
    QLabel* auditLocation_ = nullptr; // right of the six panels
    PageTabs* pages_ = nullptr;
    QWidget* connectPage_ = nullptr;
    QWidget* logPage_ = nullptr;
    QWidget* graphPage_ = nullptr;
    LineView* commLog_ = nullptr;
    LineView* rawView_ = nullptr;
    QPushButton* clearCommLogButton_ = nullptr;
    QLineEdit* commandEdit_ = nullptr;
    QPushButton* transmitButton_ = nullptr;
    LineView* logView_ = nullptr;
    std::array<QLineEdit*, kReadingCount> readingEdits_{};
    QWidget* chart_ = nullptr;
    AuditChart* auditChart_ = nullptr; // the chart while it is the window's own
    QWidget* lineBoxPanel_ = nullptr;
    std::array<QCheckBox*, kLineBoxCount> lineBoxes_{};

    SerialPort* serialPort_ = nullptr;
    MqttPublisher* publisher_ = nullptr;
    std::unique_ptr<ReadingEdits> readingFields_;
    std::unique_ptr<LinkConsole> linkConsole_;
    std::unique_ptr<LogSession> logSession_;
};

} // namespace orv
