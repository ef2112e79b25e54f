/*
 * Builds the main window's controls in code at fixed design positions, connects each control's
 * signal to a TfrmMain handler and runs the start-up steps. The constructor builds the top bar,
 * pages, Start Log and status bar, then wires the handlers and runs setupLink, setupLog and
 * setupChart. FormCreate is not run by the constructor; it reads the debug switch, sets the number
 * locale, installs AppException, lists ports and sets the chart lines' start state. The hooks
 * listSerialPorts, assignDeviceName and lineBoxClicked are checked for emptiness before each call,
 * so a window with none filled in still starts.
 */
#include "app/formMain.h"
#include "graph/auditchart.h"

#include "app/anchors.h"
#include "app/cmdline.h"
#include "app/guard.h"
#include "app/memo.h"
#include "app/messages.h"
#include "app/version.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <clocale>

namespace orv {

namespace {

// Design size of the client area in pixels; the window is resized to it at the end of the
// constructor, and the top bar measures width changes against its width.
constexpr QSize kClientSize(1017, 508);
// The top bar's fixed height is also its Anchors design height, so dy there is always 0 and its
// children never move vertically.
constexpr int kTopBarHeight = 40;
constexpr int kStatusBarHeight = 19;
constexpr int kPanelWidth = 50;
// A page's size in the design; anchored controls keep their distances to its edges.
constexpr QSize kPageSize(1010, 419);
// Width of the check-box column on the Graph page; the chart placeholder takes the rest.
constexpr int kLineColumnWidth = 106;
constexpr int kReadingWidth = 121;
constexpr int kReadingHeight = 21;
// The caption stands this far above its field.
constexpr int kCaptionRise = 16;
constexpr int kCheckBoxHeight = 21;

// Placed outside any layout and Anchors, so the button keeps this position when its parent grows.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent, QRect rect) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(rect);
    return b;
}

// Read-only view for received or logged text, with its undo history turned off.
QPlainTextEdit* memo(const QString& name, QWidget* parent) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setReadOnly(true);
    m->setUndoRedoEnabled(false);
    // Tab moves on past the views; a click still gives them the focus for selecting and copying.
    m->setFocusPolicy(Qt::ClickFocus);
    m->setTabChangesFocus(true);
    return m;
}

} // namespace

// Hides only the tab bar; the pages remain, and the current page can still be set in code, as
// runFormCreate does.
void PageTabs::setTabsVisible(bool visible) {
    tabBar()->setVisible(visible);
}

bool PageTabs::tabsVisible() const {
    // isVisibleTo(this) reports the state set by setTabsVisible even before the window is shown,
    // when isVisible would be false.
    return tabBar()->isVisibleTo(this);
}

void PageTabs::keyPressEvent(QKeyEvent* event) {
    // An ignored key event goes on to the parent, so keys such as Ctrl+Tab do not switch pages
    // while the tabs are hidden.
    if (!tabsVisible()) {
        event->ignore();
        return;
    }
    QTabWidget::keyPressEvent(event);
}

// Order matters: BtnClose exists before Start Log is put after it in the tab order, and every
// control and the timer exist before wireHandlers connects them and the setup steps run.
TfrmMain::TfrmMain(QStringList arguments, QWidget* parent)
    : QMainWindow(parent), arguments_(std::move(arguments)),
      executableDir_(QCoreApplication::applicationDirPath()) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Orvanta"));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildTopBar(client);
    column->addWidget(cxGroupBox);

    // Pages are added as Connect, Log, Graph, giving indexes 0, 1 and 2.
    PageControl = new PageTabs(client);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setTabPosition(QTabWidget::South);
    column->addWidget(PageControl, 1);
    buildConnectPage();
    buildLogPage();
    buildGraphPage();

    // Start Log lies over the top bar, beside Disconnect.
    btnStart = button(QStringLiteral("btnStart"), QStringLiteral("Start Log"), client,
                      QRect(262, 9, 80, 22));
    btnStart->setEnabled(false);
    // btnStart is a child of the client rather than of the top bar, so raise() keeps it above the
    // bar widget lying under the same spot.
    btnStart->raise();
    setTabOrder(BtnClose, btnStart);

    buildStatusBar();

    TimerLog = new QTimer(this);
    TimerLog->setObjectName(QStringLiteral("TimerLog"));
    // The timer is only created and configured here; this file never starts it.
    TimerLog->setInterval(333);
    TimerLog->setTimerType(Qt::PreciseTimer);

    wireHandlers();
    setupLink();
    setupLog();
    setupChart();
    resize(kClientSize);
}

TfrmMain::~TfrmMain() {
    // The chart listens to the series, which are members: it goes before them.
    delete chart_;
    chart_ = nullptr;
    // After setChart, RtGraph2D1 can be the same widget as chart_, so it is cleared rather than
    // left pointing at the deleted chart.
    RtGraph2D1 = nullptr;
    // Removes the application-wide handler that captures this window, so no later exception
    // reaches a destroyed TfrmMain.
    if (handlerInstalled_) {
        setExceptionHandler({});
    }
}

void TfrmMain::buildTopBar(QWidget* client) {
    cxGroupBox = new QWidget(client);
    cxGroupBox->setObjectName(QStringLiteral("cxGroupBox"));
    cxGroupBox->setFixedHeight(kTopBarHeight);
    auto* anchors = new Anchors(cxGroupBox, QSize(kClientSize.width(), kTopBarHeight));

    ComboPortNum = new QComboBox(cxGroupBox);
    ComboPortNum->setObjectName(QStringLiteral("ComboPortNum"));
    ComboPortNum->setEditable(true);
    anchors->place(ComboPortNum, QRect(4, 9, 80, 24));

    BtnOpen = button(QStringLiteral("BtnOpen"), QStringLiteral("Connect"), cxGroupBox,
                     QRect(90, 10, 80, 22));
    BtnClose = button(QStringLiteral("BtnClose"), QStringLiteral("Disconnect"), cxGroupBox,
                      QRect(176, 10, 80, 22));
    BtnClose->setEnabled(false);

    lblVer = new QLabel(QStringLiteral("Version:"), cxGroupBox);
    lblVer->setObjectName(QStringLiteral("lblVer"));
    // Anchored top and right, the 1017 - 924 = 93 wide label moves from x 924 to 1024 when the bar
    // is 100 pixels wider than designed.
    anchors->place(lblVer, QRect(924, 3, kClientSize.width() - 924, 16),
                   Qt::TopEdge | Qt::RightEdge);
}

void TfrmMain::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setFixedHeight(kStatusBarHeight);
    // Six labels, StatusBar1Panel0 to StatusBar1Panel5, kept in the array so the modem-line
    // handlers can reach them.
    for (std::size_t i = 0; i < StatusBar1Panels.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFixedWidth(kPanelWidth);
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        bar->addWidget(panel);
        StatusBar1Panels[i] = panel;
    }
}

void TfrmMain::buildConnectPage() {
    // Created without a parent; addTab reparents the page into the page control.
    TabConnect = new QWidget;
    TabConnect->setObjectName(QStringLiteral("TabConnect"));
    PageControl->addTab(TabConnect, QStringLiteral("Connect"));
    auto* column = new QVBoxLayout(TabConnect);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Vertical, TabConnect);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    auto* memoPanel = new QWidget(Splitter1);
    memoPanel->setObjectName(QStringLiteral("pnlMemo1"));
    auto* memoPanelLayout = new QVBoxLayout(memoPanel);
    memoPanelLayout->setContentsMargins(0, 0, 0, 0);
    Memo1 = memo(QStringLiteral("Memo1"), memoPanel);
    memoPanelLayout->addWidget(Memo1);
    Memo2 = memo(QStringLiteral("Memo2"), Splitter1);
    Splitter1->addWidget(memoPanel);
    Splitter1->addWidget(Memo2);
    // When the page grows, only Memo2 takes the extra height; Memo1 keeps its size.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // Memo2 gets the rest of the design page height: 419 - 128 (Memo1) - 3 (handle) - 34 (clear
    // row) - 41 (command row) = 213.
    Splitter1->setSizes({128, kPageSize.height() - 128 - 3 - 34 - 41});
    column->addWidget(Splitter1, 1);

    // The two rows below have the fixed heights subtracted above, and their controls sit at
    // absolute positions inside them.
    auto* clearRow = new QWidget(TabConnect);
    clearRow->setFixedHeight(34);
    ButtonClearComLog = button(QStringLiteral("ButtonClearComLog"), QStringLiteral("Clear Com log"),
                               clearRow, QRect(2, 6, 80, 25));
    column->addWidget(clearRow);

    auto* commandRow = new QWidget(TabConnect);
    commandRow->setFixedHeight(41);
    EditTransmit = new QLineEdit(QStringLiteral("M700"), commandRow);
    EditTransmit->setObjectName(QStringLiteral("EditTransmit"));
    EditTransmit->setGeometry(8, 10, 345, 21);
    ButtonTransmit = button(QStringLiteral("ButtonTransmit"), QStringLiteral("Transmit"),
                            commandRow, QRect(359, 6, 149, 25));
    column->addWidget(commandRow);
}

void TfrmMain::buildLogPage() {
    tabLog = new QWidget;
    tabLog->setObjectName(QStringLiteral("tabLog"));
    PageControl->addTab(tabLog, QStringLiteral("Log"));
    // Fields and captions use the default left and top anchors and keep their design places; only
    // the log view changes size.
    auto* anchors = new Anchors(tabLog, kPageSize);

    MemoLog = memo(QStringLiteral("MemoLog"), tabLog);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Anchored top and bottom, the log view stretches with the page: at a page height of 519 its
    // height is 413 + 100 = 513.
    anchors->place(MemoLog, QRect(3, 3, 222, 413), Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);

    struct Field {
        QLineEdit** edit;
        const char* name;
        const char* caption;
        int left;
        int top;
    };
    // In the order of their places on the page, which is also the Tab order.
    const Field fields[] = {
        {&lblDuration, "lblDuration", "Time elapsed \\ remaining (hh:mm)", 231, 24},
        {&lblLength, "lblLength", "Length produced (mm)", 399, 24},
        {&lblCurF, "lblCurF", "Current Filament width (mm)", 231, 64},
        {&lblMn, "lblMn", "Minimum Filament width (mm)", 399, 64},
        {&lblAvg, "lblAvg", "Average Filament width (mm)", 231, 104},
        {&lblMx, "lblMx", "Maximum Filament width (mm)", 399, 104},
        {&lblExt, "lblExt", "Extruder speed (rpm)", 231, 144},
        {&lblWind, "lblWind", "Winder speed (rpm)", 399, 144},
        {&lblPul, "lblPul", "Puller speed (mm/s)", 231, 184},
        {&lblDeg0, "lblDeg0", "Barrel temperature Actual \\ Setpoint (C)", 231, 224},
    };
    for (const Field& field : fields) {
        auto* edit = new QLineEdit(tabLog);
        edit->setObjectName(QString::fromLatin1(field.name));
        auto* caption = new QLabel(QString::fromLatin1(field.caption), tabLog);
        caption->setObjectName(QString::fromLatin1(field.name) + QStringLiteral("Caption"));
        caption->setBuddy(edit);
        anchors->place(edit, QRect(field.left, field.top, kReadingWidth, kReadingHeight));
        // The caption sits kCaptionRise above its field and is 2 pixels shorter than that gap: for
        // lblDuration at (231, 24) it spans y 8 to 21, as wide as its text needs.
        anchors->place(caption, QRect(QPoint(field.left, field.top - kCaptionRise),
                                      QSize(caption->sizeHint().width(), kCaptionRise - 2)));
        *field.edit = edit;
    }
    // ReadingEdits receives the fields in this order, not the page order above: lblAvg comes
    // before lblMn, and lblPul before lblWind.
    readings_ = std::make_unique<ReadingEdits>(std::array<QLineEdit*, kReadingCount>{
        lblDuration, lblLength, lblCurF, lblAvg, lblMn, lblMx, lblExt, lblPul, lblWind, lblDeg0});
}

void TfrmMain::buildGraphPage() {
    tabGraph = new QWidget;
    tabGraph->setObjectName(QStringLiteral("tabGraph"));
    PageControl->addTab(tabGraph, QStringLiteral("Graph"));
    auto* row = new QHBoxLayout(tabGraph);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Plain placeholder that setChart swaps for the chart; stretch 1 gives it all the width the
    // check-box column leaves.
    RtGraph2D1 = new QWidget(tabGraph);
    RtGraph2D1->setObjectName(QStringLiteral("RtGraph2D1"));
    RtGraph2D1->setMinimumSize(1, 1);
    row->addWidget(RtGraph2D1, 1);

    pnlLine = new QWidget(tabGraph);
    pnlLine->setObjectName(QStringLiteral("pnlLine"));
    pnlLine->setFixedWidth(kLineColumnWidth);
    row->addWidget(pnlLine);

    struct Box {
        QCheckBox** box;
        const char* name;
        const char* caption;
        int top;
        int width;
    };
    // In Tab order.
    const Box boxes[] = {
        {&chkCurrent, "chkCurrent", "Current Width", 22, 89},
        {&chkAvg, "chkAvg", "Average", 46, 89},
        {&chkMin, "chkMin", "Minimum", 70, 89},
        {&chkMax, "chkMax", "Maximum", 94, 89},
        {&chkMinPerc, "chkMinPerc", "Fluctuation (%)", 118, 95},
        {&chkPuller, "chkPuller", "Puller speed", 142, 95},
        {&chkExtruder, "chkExtruder", "Extruder speed", 166, 95},
    };
    // Chains the tab order in list order. setChecked(true) runs no handler here, because
    // wireHandlers connects the boxes only afterwards.
    QWidget* previous = nullptr;
    for (const Box& entry : boxes) {
        auto* box = new QCheckBox(QString::fromLatin1(entry.caption), pnlLine);
        box->setObjectName(QString::fromLatin1(entry.name));
        box->setGeometry(4, entry.top, entry.width, kCheckBoxHeight);
        box->setChecked(true);
        if (previous) {
            setTabOrder(previous, box);
        }
        previous = box;
        *entry.box = box;
    }
}

void TfrmMain::setChart(QWidget* chart) {
    // A null chart or the widget already in place is ignored; replacing a widget with itself would
    // delete it below.
    if (chart == nullptr || chart == RtGraph2D1) {
        return;
    }
    chart->setParent(tabGraph);
    // replaceWidget returns the layout item that held the old widget; deleting that item does not
    // delete the widget, which goes just after.
    delete tabGraph->layout()->replaceWidget(RtGraph2D1, chart);
    // chart_ is cleared first when the placeholder was the chart, so the destructor does not
    // delete it a second time.
    if (RtGraph2D1 == chart_) {
        chart_ = nullptr;
    }
    delete RtGraph2D1;
    RtGraph2D1 = chart;
}

void TfrmMain::wireHandlers() {
    // The wrapped lambda takes no arguments, so Qt drops each signal's own arguments (the checked
    // flag, the new index); every handler reads its control's state itself.
    const auto on = [this](auto* sender, auto signal, void (TfrmMain::*handler)()) {
        connect(sender, signal, this, guarded([this, handler] { (this->*handler)(); }));
    };
    on(BtnOpen, &QPushButton::clicked, &TfrmMain::BtnOpenClick);
    on(BtnClose, &QPushButton::clicked, &TfrmMain::BtnCloseClick);
    on(btnStart, &QPushButton::clicked, &TfrmMain::btnStartClick);
    on(ComboPortNum, &QComboBox::currentIndexChanged, &TfrmMain::ComboPortNumaChange);
    on(ButtonTransmit, &QPushButton::clicked, &TfrmMain::ButtonTransmitClick);
    on(ButtonClearComLog, &QPushButton::clicked, &TfrmMain::ButtonClearComLogClick);
    on(chkCurrent, &QCheckBox::toggled, &TfrmMain::chkCurrentClick);
    on(chkAvg, &QCheckBox::toggled, &TfrmMain::chkAvgClick);
    on(chkMin, &QCheckBox::toggled, &TfrmMain::chkMinClick);
    on(chkMax, &QCheckBox::toggled, &TfrmMain::chkMaxClick);
    on(chkMinPerc, &QCheckBox::toggled, &TfrmMain::chkMinPercClick);
    on(chkPuller, &QCheckBox::toggled, &TfrmMain::chkPullerClick);
    on(chkExtruder, &QCheckBox::toggled, &TfrmMain::chkExtruderClick);
    on(TimerLog, &QTimer::timeout, &TfrmMain::TimerLogTimer);
}

void TfrmMain::FormCreate() noexcept {
    try {
        runFormCreate();
    } catch (...) {
        // As the window's creation does: the failure goes to the application-wide
        // handler, and the window is shown as usual.
        handleException(std::current_exception());
    }
}

void TfrmMain::runFormCreate() {
    // Without the debug switch the tab bar is hidden, and the operator stays on the page chosen
    // below.
    PageControl->setTabsVisible(FindCmdLineSwitch(arguments_, u"debug"));

    bool byDate = false;
    QString version;
    (void)GetVersionInfo(QStringLiteral("orvanta"), byDate, version);
    lblVer->setText(QStringLiteral("Version: ") + version);

    // Numbers are written and read with "." whatever the user's locale says.
    QLocale::setDefault(QLocale::c());
    // Both Qt's default locale and the C runtime's numeric locale are set, so Qt and C number
    // formatting and parsing agree.
    std::setlocale(LC_NUMERIC, "C");

    // Installed before the port list and the check-box steps; handlerInstalled_ tells the
    // destructor to remove it again.
    setExceptionHandler([this](const std::exception_ptr& error) { AppException(error); });
    handlerInstalled_ = true;

    // Index 2 is the Graph page.
    PageControl->setCurrentIndex(2);

    try {
        // Failing to list ports does not end start-up; the message is shown and the steps below
        // still run.
        ListSerialPorts();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        showMessage(exceptionClassName(error) + u':' + exceptionMessage(error));
    }

    // Selecting the first entry runs the port box's handler, which takes it as the
    // device; then the device is assigned once more. With no port listed the device
    // keeps its design value.
    if (ComboPortNum->count() > 0) {
        {
            const QSignalBlocker quiet(ComboPortNum);
            ComboPortNum->setCurrentIndex(0);
        }
        ComboPortNumaChange();
        if (assignDeviceName) {
            assignDeviceName(ComboPortNum->itemText(0));
        }
    }

    // The chart opens with the four width lines.
    uncheck(chkMinPerc, &TfrmMain::chkMinPercClick);
    uncheck(chkPuller, &TfrmMain::chkPullerClick);
    uncheck(chkExtruder, &TfrmMain::chkExtruderClick);
}

void TfrmMain::ListSerialPorts() {
    // With no hook set, the box stays empty and start-up selects no port.
    if (!listSerialPorts) {
        return;
    }
    // Filling the box selects nothing yet; the selection is start-up's next step.
    const QSignalBlocker quiet(ComboPortNum);
    listSerialPorts(*ComboPortNum);
}

void TfrmMain::uncheck(QCheckBox* box, void (TfrmMain::*handler)()) {
    // An unchecked box is left as it is, and its handler is not run.
    if (!box->isChecked()) {
        return;
    }
    {
        const QSignalBlocker quiet(box);
        box->setChecked(false);
    }
    // Called here rather than through the signal, so that a failure ends start-up.
    (this->*handler)();
}

void TfrmMain::AppException(const std::exception_ptr& E) {
    if (operatorErrors_.contains(E)) {
        showMessage(exceptionMessage(E));
    }
}

std::int64_t TfrmMain::GetVersionInfo(const QString& ModuleName, bool& ByDate,
                                      QString& VersionStr) {
    // Joins folder and module name with '/', so a folder that ends in a slash gives a doubled
    // slash.
    return versionInfo(executableDir_ + u'/' + ModuleName, ByDate, VersionStr);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Centres only on the first show, so a window that was moved and later hidden keeps its place
    // when shown again.
    if (centred_) {
        return;
    }
    centred_ = true;
    // Falls back to the primary screen while the window has no screen of its own; with neither,
    // the window stays where it is.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // frameGeometry includes the title bar and borders, so the whole frame is centred in the
        // screen's available area.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmMain::ComboPortNumaChange() {
    const int index = ComboPortNum->currentIndex();
    // currentIndex is -1 while nothing is selected, as in an empty box; no device is assigned
    // then.
    if (index < 0) {
        return;
    }
    if (assignDeviceName) {
        assignDeviceName(ComboPortNum->itemText(index));
    }
}

void TfrmMain::ButtonClearComLogClick() {
    clearMemo(*Memo1);
    clearMemo(*Memo2);
}

// Showing and hiding the chart's lines and axes join with the chart widget.
void TfrmMain::lineBoxChanged(QCheckBox& box) {
    // Without the hook, the box's state changes but nothing else happens.
    if (lineBoxClicked) {
        lineBoxClicked(box);
    }
}
void TfrmMain::chkCurrentClick() {
    lineBoxChanged(*chkCurrent);
}
void TfrmMain::chkAvgClick() {
    lineBoxChanged(*chkAvg);
}
void TfrmMain::chkMinClick() {
    lineBoxChanged(*chkMin);
}
void TfrmMain::chkMaxClick() {
    lineBoxChanged(*chkMax);
}
void TfrmMain::chkMinPercClick() {
    lineBoxChanged(*chkMinPerc);
}
void TfrmMain::chkPullerClick() {
    lineBoxChanged(*chkPuller);
}
void TfrmMain::chkExtruderClick() {
    lineBoxChanged(*chkExtruder);
}

} // namespace orv
