/*
 * Builds the monitor's main window: a top bar with the port box, connection buttons and record
 * notice, three bottom-tabbed pages (Connect, Log, Graph) and a status bar, mostly at fixed design
 * coordinates, with Anchors keeping controls at their distances to the edges as the window
 * resizes. The constructor builds the widgets, then creates the LinkConsole and LogSession over
 * them, swaps the Graph page's placeholder for an AuditChart over the session's series, wires
 * every handler and attaches a serial port. The caller sets the audit folder or starts a review,
 * then calls initialize, which sets the locale, takes over the error sink, fills and selects the
 * port list and unchecks the chart lines meant to start hidden. Buttons run their handlers through
 * guarded; line state goes to the MQTT publisher whenever the port or the log changes.
 */
#include "app/mainwindow.h"

#include "app/anchors.h"
#include "app/linkconsole.h"
#include "app/logsession.h"
#include "app/messages.h"
#include "app/noticelabel.h"
#include "app/readingcaptions.h"
#include "app/readingedits.h"
#include "base/guard.h"
#include "mqtt/publisher.h"
#include "serial/ports.h"
#include "serial/serialport.h"
#include "textview/lineview.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <clocale>

namespace orv {

namespace {

// The window's starting size, and the design width the top bar's anchors measure from.
constexpr QSize kClientSize(1017, 508);
constexpr int kTopBarHeight = 40;
constexpr int kStatusBarHeight = 19;
constexpr int kPanelWidth = 50;
// A page's size in the design; anchored controls keep their distances to its edges.
constexpr QSize kPageSize(1010, 419);
constexpr int kReadingWidth = 121;
constexpr int kReadingHeight = 21;
// The caption stands this far above its field.
constexpr int kCaptionRise = 16;
constexpr int kCheckBoxHeight = 21;
// Graph is the third tab buildGraphPage adds (Connect 0, Log 1, Graph 2); reordering the build
// calls changes which page start-up opens.
constexpr int kGraphPageIndex = 2;

// The parent takes ownership of the button; its geometry is absolute, with no layout involved.
QPushButton* button(const QString& name, const QString& caption, QWidget* parent, QRect rect) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(rect);
    return b;
}

// A multi-line view: read-only, and Tab moves on past it; a click still gives it the
// focus for selecting and copying. Its long lines wrap at its width, or scroll sideways.
enum class Wrap { AtWidth, None };

LineView* textView(const QString& name, QWidget* parent, Wrap wrap) {
    auto* view = new LineView(parent);
    view->setObjectName(name);
    // AtWidth turns line wrap on; None leaves long lines to scroll sideways.
    view->setLineWrap(wrap == Wrap::AtWidth);
    return view;
}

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
            // Masking out the keypad modifier makes the keypad's Enter count like the main Return
            // key, while Shift, Ctrl or Alt with Return are left for the box.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                onEnter_();
                // Consuming the key keeps QComboBox from ever seeing it, so it cannot insert or
                // select text on Enter.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onEnter_;
};

// Where each reading field stands on the Log page, in the order of its places,
// which is also the Tab order.
struct ReadingPlace {
    Reading reading;
    const char* objectName;
    int left;
    int top;
};
// buildLogPage creates the fields in this order, and captionRoom treats entries with the same top
// as one row: Duration (231, 24) and Length (399, 24) are neighbours.
constexpr ReadingPlace kReadingPlaces[] = {
    {Reading::Duration, "lblDuration", 231, 24},  {Reading::Length, "lblLength", 399, 24},
    {Reading::CurrentWidth, "lblCurF", 231, 64},  {Reading::MinimumWidth, "lblMn", 399, 64},
    {Reading::AverageWidth, "lblAvg", 231, 104},  {Reading::MaximumWidth, "lblMx", 399, 104},
    {Reading::ExtruderSpeed, "lblExt", 231, 144}, {Reading::WinderSpeed, "lblWind", 399, 144},
    {Reading::PullerSpeed, "lblPul", 231, 184},   {Reading::Temperature, "lblDeg0", 231, 224},
};

// The width a caption may take: up to the next field of its row, less a gap.
int captionRoom(const ReadingPlace& place) {
    constexpr int kGap = 4;
    int right = kPageSize.width();
    for (const ReadingPlace& other : kReadingPlaces) {
        if (other.top == place.top && other.left > place.left) {
            right = std::min(right, other.left);
        }
    }
    return right - place.left - kGap;
}

// A caption set in a face wider than the one the page was designed for is
// condensed just enough to keep clear of its neighbour.
void fitCaption(QLabel& caption, int room) {
    // Measured in the label's current font, which is the application font at build time.
    const int width = caption.fontMetrics().horizontalAdvance(caption.text());
    if (width <= room) {
        return;
    }
    // Qt's font matching takes a stretch within 4 % of 100 as 100.
    constexpr int kSmallestStretch = 80;
    constexpr int kLargestStretch = 95;
    QFont font = caption.font();
    // The stretch is room scaled to width in percent and clamped: room 164 against width 190 gives
    // 86; against 170 it gives 96, clamped to 95 so Qt does not round it back to 100; against 300
    // it gives 54, and the caption is set at 80 and condensed no further.
    font.setStretch(std::clamp(room * 100 / width, kSmallestStretch, kLargestStretch));
    caption.setFont(font);
}

} // namespace

// Only the tab bar is hidden; the pages and the current one stay.
void PageTabs::setTabsVisible(bool visible) {
    tabBar()->setVisible(visible);
}

bool PageTabs::tabsVisible() const {
    // isVisibleTo answers for the bar relative to this widget, so it is right even before the
    // window is shown.
    return tabBar()->isVisibleTo(this);
}

void PageTabs::keyPressEvent(QKeyEvent* event) {
    // With the tabs hidden the key is passed on instead of to QTabWidget, so Ctrl+Tab and similar
    // keys cannot switch to a page whose tab is not shown.
    if (!tabsVisible()) {
        event->ignore();
        return;
    }
    QTabWidget::keyPressEvent(event);
}

// The build order matters: the status panels and the Log page's reading fields must exist before
// LinkConsole and LogSession are made, the session before the chart that reads its series, and
// both link objects before setUpLink attaches the port and binds them.
MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent), options_(options),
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
    column->addWidget(topBar_);

    pages_ = new PageTabs(client);
    pages_->setObjectName(QStringLiteral("PageControl"));
    pages_->setTabPosition(QTabWidget::South);
    column->addWidget(pages_, 1);
    buildConnectPage();
    buildLogPage();
    buildGraphPage();

    // Start Log lies over the top bar, beside Disconnect.
    logButton_ = button(QStringLiteral("btnStart"), QStringLiteral("Start Log"), client,
                        QRect(262, 9, 80, 22));
    logButton_->setEnabled(false);
    // Raising it puts it above the top bar, which is a sibling added earlier and would otherwise
    // cover it.
    logButton_->raise();
    // Tab reaches Start Log right after Disconnect even though the two have different parents.
    setTabOrder(disconnectButton_, logButton_);

    buildStatusBar();

    linkConsole_ =
        std::make_unique<LinkConsole>(*commLog_, *rawView_,
                                      std::array<QLabel*, 4>{statusPanels_[0], statusPanels_[1],
                                                             statusPanels_[2], statusPanels_[3]});
    logSession_ = std::make_unique<LogSession>(
        LogSession::Widgets{*this, *logButton_, *logView_, *commLog_, *recordNotice_},
        *readingFields_, QCoreApplication::applicationDirPath());
    // Every start and stop of a log updates the line state sent to the publisher.
    logSession_->onLogStateChanged = [this] { publishLineState(); };
    // The status bar names the audit folder from the first moment, before any log runs.
    showAuditLocation();

    // The chart is made without a parent; setChart reparents it into the Graph page and deletes
    // the placeholder.
    auditChart_ = new AuditChart(logSession_->series());
    setChart(auditChart_);
    lineBoxToggled = [this](const LineBox& box, bool checked) {
        // setChart clears auditChart_ when another chart replaces it, so a toggle then has nothing
        // to change.
        if (auditChart_ != nullptr) {
            applyLineBox(*auditChart_, box, checked);
        }
    };

    wireHandlers();
    setUpLink();
    resize(kClientSize);
}

MainWindow::~MainWindow() {
    // The chart listens to the series, which the log session owns: it goes first.
    delete chart_;
    chart_ = nullptr;
    auditChart_ = nullptr;
    // The sink that runInitialize replaced is put back, so errors after the window is gone no
    // longer reach its onUnhandledError.
    if (previousErrorSink_) {
        setApplicationErrorSink(std::move(*previousErrorSink_));
    }
}

void MainWindow::buildTopBar(QWidget* client) {
    topBar_ = new QWidget(client);
    topBar_->setObjectName(QStringLiteral("cxGroupBox"));
    topBar_->setFixedHeight(kTopBarHeight);
    auto* anchors = new Anchors(topBar_, QSize(kClientSize.width(), kTopBarHeight));

    portBox_ = new QComboBox(topBar_);
    portBox_->setObjectName(QStringLiteral("ComboPortNum"));
    portBox_->setEditable(true);
    anchors->place(portBox_, QRect(4, 9, 80, 24));

    connectButton_ = button(QStringLiteral("BtnOpen"), QStringLiteral("Connect"), topBar_,
                            QRect(90, 10, 80, 22));
    disconnectButton_ = button(QStringLiteral("BtnClose"), QStringLiteral("Disconnect"), topBar_,
                               QRect(176, 10, 80, 22));
    disconnectButton_->setEnabled(false);

    // The version label runs from x 924 to the design's right edge, 1017 - 924 = 93 wide, and
    // stays pinned to the top right.
    const QRect version(924, 3, kClientSize.width() - 924, 16);
    versionLabel_ = new QLabel(QStringLiteral("Version:"), topBar_);
    versionLabel_->setObjectName(QStringLiteral("lblVer"));
    anchors->place(versionLabel_, version, Qt::TopEdge | Qt::RightEdge);

    // The free space right of Start Log up to the version: empty while the record
    // runs. It stretches and shrinks with the window, and holds two lines.
    constexpr int kNoticeLeft = 350;
    constexpr int kNoticeGap = 8;
    recordNotice_ = new NoticeLabel(topBar_);
    recordNotice_->setObjectName(QStringLiteral("recordNotice"));
    recordNotice_->setStyleSheet(QStringLiteral("color: #B00020; font-weight: bold;"));
    // The notice spans from 350 to 8 pixels short of the version label: 924 - 8 - 350 = 566 wide
    // at the design size, 34 high for two lines.
    anchors->place(recordNotice_,
                   QRect(kNoticeLeft, 3, version.left() - kNoticeGap - kNoticeLeft, 34),
                   Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    // The window narrows no further than keeps the notice some room.
    constexpr int kNoticeMinWidth = 160;
    // 350 + 160 + 8 + 93 = 611 pixels is the narrowest the top bar allows.
    topBar_->setMinimumWidth(kNoticeLeft + kNoticeMinWidth + kNoticeGap + version.width());
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setFixedHeight(kStatusBarHeight);
    for (std::size_t i = 0; i < statusPanels_.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFixedWidth(kPanelWidth);
        panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        bar->addWidget(panel);
        // These labels are the ones the constructor hands to the link console by index.
        statusPanels_[i] = panel;
    }
    auditLocation_ = new QLabel(bar);
    auditLocation_->setObjectName(QStringLiteral("auditLocation"));
    // A long path is cut at the window's edge rather than widening the window.
    auditLocation_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Stretch 1 gives the audit location whatever width the panels leave.
    bar->addWidget(auditLocation_, 1);
}

void MainWindow::buildConnectPage() {
    // The page is parentless until addTab reparents it into the tab widget; the other pages are
    // made the same way.
    connectPage_ = new QWidget;
    connectPage_->setObjectName(QStringLiteral("TabConnect"));
    pages_->addTab(connectPage_, QStringLiteral("Connect"));
    auto* column = new QVBoxLayout(connectPage_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* splitter = new QSplitter(Qt::Vertical, connectPage_);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setHandleWidth(3);
    splitter->setChildrenCollapsible(false);
    auto* commLogPanel = new QWidget(splitter);
    commLogPanel->setObjectName(QStringLiteral("pnlMemo1"));
    auto* commLogPanelLayout = new QVBoxLayout(commLogPanel);
    commLogPanelLayout->setContentsMargins(0, 0, 0, 0);
    commLog_ = textView(QStringLiteral("Memo1"), commLogPanel, Wrap::AtWidth);
    commLogPanelLayout->addWidget(commLog_);
    rawView_ = textView(QStringLiteral("Memo2"), splitter, Wrap::AtWidth);
    splitter->addWidget(commLogPanel);
    splitter->addWidget(rawView_);
    // Only the raw view takes extra height when the page grows; the communications log keeps its
    // size.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The raw view starts with the page height less the comm log, the 3-pixel handle, the 34-pixel
    // clear row and the 41-pixel command row: 419 - 128 - 3 - 34 - 41 = 213.
    splitter->setSizes({128, kPageSize.height() - 128 - 3 - 34 - 41});
    column->addWidget(splitter, 1);

    auto* clearRow = new QWidget(connectPage_);
    clearRow->setFixedHeight(34);
    clearCommLogButton_ = button(QStringLiteral("ButtonClearComLog"),
                                 QStringLiteral("Clear Com log"), clearRow, QRect(2, 6, 80, 25));
    column->addWidget(clearRow);

    auto* commandRow = new QWidget(connectPage_);
    commandRow->setFixedHeight(41);
    commandEdit_ = new QLineEdit(QStringLiteral("M700"), commandRow);
    commandEdit_->setObjectName(QStringLiteral("EditTransmit"));
    commandEdit_->setGeometry(8, 10, 345, 21);
    transmitButton_ = button(QStringLiteral("ButtonTransmit"), QStringLiteral("Transmit"),
                             commandRow, QRect(359, 6, 149, 25));
    column->addWidget(commandRow);
}

void MainWindow::buildLogPage() {
    logPage_ = new QWidget;
    logPage_->setObjectName(QStringLiteral("tabLog"));
    pages_->addTab(logPage_, QStringLiteral("Log"));
    auto* anchors = new Anchors(logPage_, kPageSize);

    logView_ = textView(QStringLiteral("MemoLog"), logPage_, Wrap::None);
    // Anchored left, top and bottom, the log view grows and shrinks in height only, never in
    // width.
    anchors->place(logView_, QRect(3, 3, 222, 413), Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);

    for (const ReadingPlace& place : kReadingPlaces) {
        auto* edit = new QLineEdit(logPage_);
        const QString name = QString::fromLatin1(place.objectName);
        edit->setObjectName(name);
        auto* caption = new QLabel(readingCaption(place.reading), logPage_);
        caption->setObjectName(name + QStringLiteral("Caption"));
        // The buddy makes a caption's mnemonic move the focus to its field.
        caption->setBuddy(edit);
        fitCaption(*caption, captionRoom(place));
        anchors->place(edit, QRect(place.left, place.top, kReadingWidth, kReadingHeight));
        // The caption's width comes from its size hint after fitCaption, so a condensed font gives
        // a narrower box; it is 14 pixels high, ending 2 pixels above the field.
        anchors->place(caption, QRect(QPoint(place.left, place.top - kCaptionRise),
                                      QSize(caption->sizeHint().width(), kCaptionRise - 2)));
        // The array is indexed by the Reading value, not by place, so its order follows the enum
        // whatever the page layout.
        readingEdits_[static_cast<std::size_t>(place.reading)] = edit;
    }
    // ReadingEdits is built only once every field exists.
    readingFields_ = std::make_unique<ReadingEdits>(readingEdits_);
}

void MainWindow::buildGraphPage() {
    graphPage_ = new QWidget;
    graphPage_->setObjectName(QStringLiteral("tabGraph"));
    pages_->addTab(graphPage_, QStringLiteral("Graph"));
    auto* row = new QHBoxLayout(graphPage_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    chart_ = new QWidget(graphPage_);
    // A placeholder that setChart replaces; the minimum size keeps the layout from collapsing it
    // to nothing.
    chart_->setMinimumSize(1, 1);
    row->addWidget(chart_, 1);

    lineBoxPanel_ = new QWidget(graphPage_);
    lineBoxPanel_->setObjectName(QStringLiteral("pnlLine"));
    lineBoxPanel_->setFixedWidth(kLineBoxPanelWidth);
    row->addWidget(lineBoxPanel_);

    QWidget* previous = nullptr;
    for (std::size_t i = 0; i < kLineBoxes.size(); ++i) {
        const LineBox& entry = kLineBoxes[i];
        auto* box = new QCheckBox(QString::fromLatin1(entry.caption), lineBoxPanel_);
        box->setObjectName(QString::fromLatin1(entry.name));
        box->setGeometry(kLineBoxLeft, entry.top, entry.width, kCheckBoxHeight);
        // Every box starts checked; runInitialize then unchecks those marked to start unchecked.
        box->setChecked(true);
        if (previous) {
            // The Tab order follows kLineBoxes, chaining each box to the one before it.
            setTabOrder(previous, box);
        }
        previous = box;
        lineBoxes_[i] = box;
    }
}

void MainWindow::setChart(QWidget* chart) {
    // Setting the current chart again, or null, changes nothing, so the current chart is never
    // deleted by being set twice.
    if (chart == nullptr || chart == chart_) {
        return;
    }
    chart->setObjectName(QStringLiteral("RtGraph2D1"));
    chart->setParent(graphPage_);
    // replaceWidget returns the layout item that held the old chart; deleting it frees the item,
    // while the old widget is deleted below.
    delete graphPage_->layout()->replaceWidget(chart_, chart);
    // Forgetting the audit chart before it is deleted keeps lineBoxToggled from reaching a freed
    // chart.
    if (chart_ == auditChart_) {
        auditChart_ = nullptr;
    }
    delete chart_;
    chart_ = chart;
}

void MainWindow::disableLink() {
    // Clearing the hook makes fillPortList do nothing from here on.
    listSerialPorts = {};
    for (QWidget* control : std::initializer_list<QWidget*>{
             portBox_, connectButton_, disconnectButton_, logButton_, transmitButton_}) {
        control->setEnabled(false);
    }
    auditLocation_->clear(); // no log can run
}

void MainWindow::wireHandlers() {
    const auto on = [this](auto* sender, auto signal, void (MainWindow::*handler)()) {
        // Each handler runs inside guarded, so an exception thrown in a click goes to the
        // application error sink rather than through Qt's event loop.
        connect(sender, signal, this, guarded([this, handler] { (this->*handler)(); }));
    };
    on(connectButton_, &QPushButton::clicked, &MainWindow::onConnectClicked);
    on(disconnectButton_, &QPushButton::clicked, &MainWindow::onDisconnectClicked);
    on(logButton_, &QPushButton::clicked, &MainWindow::onLogButtonClicked);
    on(portBox_, &QComboBox::currentIndexChanged, &MainWindow::onPortSelected);
    on(transmitButton_, &QPushButton::clicked, &MainWindow::onTransmitClicked);
    on(clearCommLogButton_, &QPushButton::clicked, &MainWindow::onClearCommLogClicked);
    for (std::size_t i = 0; i < kLineBoxes.size(); ++i) {
        const LineBox& entry = kLineBoxes[i];
        connect(lineBoxes_[i], &QCheckBox::toggled, this,
                guarded([this, &entry](bool checked) { onLineBoxToggled(entry, checked); }));
    }
}

void MainWindow::setUpLink() {
    showErrorsOf<SerialPortError>();
    // attachSerialPort binds the link console and the log session, so both must already exist.
    attachSerialPort(new SerialPort(this));

    // Both hooks are plain members that can be replaced; fillPortList, onPortSelected and
    // runInitialize go through them, while onPortEntered sets the device on the port directly.
    listSerialPorts = [](QComboBox& ports) { ports.addItems(::orv::listSerialPorts()); };
    assignDeviceName = [this](const QString& device) { serialPort_->setDeviceName(device); };

    // The list holds what the system offers; a typed path is confirmed with Enter
    // and never added to it. Inline completion would turn "/dev/pts/1" into a
    // longer listed name, so there is none.
    portBox_->setInsertPolicy(QComboBox::NoInsert);
    portBox_->setCompleter(nullptr);
    // The filter is parented to the port box and goes with it; it sits on both the box and its
    // line edit because an editable box's keys reach the line edit.
    auto* enter = new EnterKeys(portBox_, guarded([this] { onPortEntered(); }));
    portBox_->installEventFilter(enter);
    if (QLineEdit* edit = portBox_->lineEdit()) {
        edit->installEventFilter(enter);
    }
}

void MainWindow::attachSerialPort(SerialPort* port) {
    // Attaching the same port again is ignored, so the current port is not deleted from under
    // itself.
    if (port == serialPort_) {
        return;
    }
    // The previous port is deleted before the new one takes its place.
    delete serialPort_;
    serialPort_ = port;
    if (port == nullptr) {
        return;
    }
    port->setParent(this);
    linkConsole_->bind(*port);
    logSession_->bind(*port, *linkConsole_);
}

void MainWindow::initialize() noexcept {
    // A failure goes to the application-wide sink, and the window is shown as usual.
    guarded([this] { runInitialize(); })();
}

void MainWindow::runInitialize() {
    // Without debug the tabs are hidden and their keys ignored, so the window stays on the page
    // chosen below.
    pages_->setTabsVisible(options_.debug);

    versionLabel_->setText(QStringLiteral("Version: ") + versionOf(QStringLiteral("orvanta")).text);

    // Numbers are written and read with "." whatever the user's locale says.
    QLocale::setDefault(QLocale::c());
    // Both Qt's default locale and the C runtime's numeric locale are set, covering QString
    // conversions and C library formatting alike.
    std::setlocale(LC_NUMERIC, "C");

    ErrorSink previous = setApplicationErrorSink(
        [this](const std::exception_ptr& error) { onUnhandledError(error); });
    // Only the first replaced sink is kept, so a second initialize does not save the window's own
    // sink as the one to restore.
    if (!previousErrorSink_) {
        previousErrorSink_ = std::move(previous);
    }

    pages_->setCurrentIndex(kGraphPageIndex);

    try {
        // A failed listing shows the exception's class and message, and start-up goes on with an
        // empty list.
        fillPortList();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        showMessage(exceptionClassName(error) + u':' + exceptionMessage(error));
    }

    // Selecting the first entry runs the port box's handler, which takes it as the
    // device; then the device is assigned once more. With no port listed the device
    // keeps its design value.
    if (portBox_->count() > 0) {
        {
            const QSignalBlocker quiet(portBox_);
            // Selecting quietly and then calling onPortSelected directly makes a failure in it
            // throw out of runInitialize instead of going to the sink through the signal.
            portBox_->setCurrentIndex(0);
        }
        onPortSelected();
        if (assignDeviceName) {
            assignDeviceName(portBox_->itemText(0));
        }
    }

    // The chart opens with the four width lines. Each box is unchecked quietly and
    // its handler called here rather than through the signal, so that a failure ends start-up.
    for (std::size_t i = 0; i < kLineBoxes.size(); ++i) {
        QCheckBox* box = lineBoxes_[i];
        // Boxes not marked to start unchecked, or already unchecked, are left alone.
        if (!kLineBoxes[i].uncheckedAtStart || !box->isChecked()) {
            continue;
        }
        {
            const QSignalBlocker quiet(box);
            box->setChecked(false);
        }
        onLineBoxToggled(kLineBoxes[i], false);
    }
}

void MainWindow::fillPortList() {
    if (!listSerialPorts) {
        return;
    }
    // Filling the box selects nothing yet; the selection is start-up's next step.
    const QSignalBlocker quiet(portBox_);
    listSerialPorts(*portBox_);
}

void MainWindow::onUnhandledError(const std::exception_ptr& error) {
    // Only errors of types registered as operator errors are shown; this sink drops every other
    // error.
    if (operatorErrors_.contains(error)) {
        showMessage(exceptionMessage(error));
    }
}

VersionInfo MainWindow::versionOf(const QString& moduleName) const {
    return lookUpVersion(executableDir_ + u'/' + moduleName);
}

ReadingFields& MainWindow::readings() {
    return *readingFields_;
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window is centred on its first show only; later shows keep where the user moved it.
    if (centred_) {
        return;
    }
    centred_ = true;
    // A window not yet on a screen is centred on the primary screen.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        // The frame geometry includes the decorations, so the whole window is centred within the
        // screen's available area.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window goes whatever the stop meets: a full disk must not keep it open.
    finishLogOnExit();
    QMainWindow::closeEvent(event);
}

void MainWindow::onPortSelected() {
    const int index = portBox_->currentIndex();
    // The index is -1 when the typed text matches no entry, as onPortEntered leaves it, and
    // nothing is assigned then.
    if (index >= 0 && assignDeviceName) {
        assignDeviceName(portBox_->itemText(index));
    }
}

void MainWindow::onPortEntered() {
    // Surrounding spaces are dropped; blank text leaves the device as it was.
    const QString device = portBox_->currentText().trimmed();
    if (device.isEmpty()) {
        return;
    }
    // The selection follows the typed text: a listed entry is selected, any
    // other text leaves no entry selected, so that picking an entry afterwards
    // is a change again. The device is assigned once, here.
    {
        const QSignalBlocker quiet(portBox_);
        const int listed = portBox_->findText(device, Qt::MatchExactly);
        // findText returns -1 for text not in the list, and setting index -1 also clears the edit
        // text, so the typed text is put back next.
        portBox_->setCurrentIndex(listed);
        portBox_->setEditText(device);
    }
    serialPort_->setDeviceName(device);
}

void MainWindow::showModemLines() {
    linkConsole_->showCts();
    linkConsole_->showDsr();
    linkConsole_->showRing();
    linkConsole_->showCarrierDetect();
}

void MainWindow::waitDispatching(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    bool due = false;
    // Only the timer sets due; any other end of the loop's exec means the application is quitting.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        due = true;
        loop.quit();
    });
    // The timer is re-armed for whatever time is left: a 100 ms wait whose timer fires at 99 ms
    // runs once more for the last millisecond.
    for (qint64 remaining = milliseconds; remaining > 0;
         remaining = milliseconds - clock.elapsed()) {
        due = false;
        timer.start(static_cast<int>(remaining));
        // AllEvents includes user input, so clicks and other handlers run during the wait.
        loop.exec(QEventLoop::AllEvents);
        if (!due) {
            return; // the application is ending: its loops do not run any more
        }
    }
}

void MainWindow::setPublisher(MqttPublisher* publisher) {
    publisher_ = publisher;
    logSession_->setPublisher(publisher);
    if (publisher == nullptr) {
        return;
    }
    // Each drop the publisher reports becomes one line in the communications log with the number
    // of messages lost.
    connect(publisher, &MqttPublisher::statusDropped, this, guarded([this](qint64 count) {
                linkConsole_->logLine(
                    QStringLiteral("MQTT: broker unreachable, %1 oldest status messages dropped")
                        .arg(count));
            }));
    // The current state goes out at once, so the broker does not wait for the next change to learn
    // it.
    publishLineState();
}

void MainWindow::publishLineState() {
    if (publisher_ == nullptr) {
        return;
    }
    LineState state = LineState::Idle;
    if (logSession_->isLogging()) {
        // A running log is LinkLost while its device is gone and Logging otherwise; a closed port
        // with no log is Idle.
        state = logSession_->deviceGoneSince() ? LineState::LinkLost : LineState::Logging;
    } else if (serialPort_ != nullptr && serialPort_->isOpen()) {
        // After a Stop Log the link may still be bringing a vanished device back.
        state = linkConsole_->isReopening() ? LineState::LinkLost : LineState::Connected;
    }
    publisher_->setState(state);
}

void MainWindow::onConnectClicked() {
    try {
        serialPort_->open();
    } catch (const SerialPortError& error) {
        // The link console reports the failure, and rethrowing hands it on to the error sink
        // through guarded, leaving the buttons as they were.
        linkConsole_->onOpenFailed(error);
        throw;
    }
    publishLineState();
    showModemLines();
    // Events keep running through the wait, and Start Log and Disconnect enable only after it
    // ends.
    waitDispatching(connectWaitMs_);
    logButton_->setEnabled(true);
    disconnectButton_->setEnabled(true);
    connectButton_->setEnabled(false);
}

void MainWindow::onDisconnectClicked() {
    if (logSession_->isLogging()) {
        // A running log is stopped through the same path as the button, so the audit location is
        // updated before the port closes.
        onLogButtonClicked();
    }
    serialPort_->close();
    publishLineState();
    showModemLines();
    logButton_->setEnabled(false);
    connectButton_->setEnabled(true);
}

void MainWindow::onTransmitClicked() {
    linkConsole_->transmit(commandEdit_->text());
}

void MainWindow::onClearCommLogClicked() {
    commLog_->clear();
    rawView_->clear();
}

void MainWindow::onLineBoxToggled(const LineBox& box, bool checked) {
    if (lineBoxToggled) {
        lineBoxToggled(box, checked);
    }
}

void MainWindow::onLogButtonClicked() {
    logSession_->click();
    // The audit location is shown again because starting or stopping a log changes whether there
    // is a current audit file.
    showAuditLocation();
}

bool MainWindow::isLogging() const {
    return logSession_->isLogging();
}

MeasurementSet& MainWindow::series() {
    return logSession_->series();
}

LogLines& MainWindow::logLines() {
    return logSession_->lines();
}

Telemetry& MainWindow::telemetry() {
    return logSession_->telemetry();
}

void MainWindow::setAuditFolder(const QString& folder) {
    // While a log runs this throws, and the shown location is left as it was.
    logSession_->setAuditFolder(folder);
    showAuditLocation();
}

void MainWindow::showAuditLocation() {
    const QString file = logSession_->auditFilePath();
    // An empty file path means there is no current audit file, and the folder is shown instead.
    const QString text = file.isEmpty()
                             ? QStringLiteral("Audit files go to ") + logSession_->auditFolder()
                             : QStringLiteral("Audit file: ") + file;
    auditLocation_->setText(text);
    auditLocation_->setToolTip(text);
}

QString MainWindow::auditFolder() const {
    return logSession_->auditFolder();
}

QString MainWindow::auditFilePath() const {
    return logSession_->auditFilePath();
}

void MainWindow::finishLogOnExit() noexcept {
    logSession_->finishOnExit();
}

std::unique_ptr<QObject> MainWindow::finishLogOnTermination() {
    return logSession_->finishOnTermination();
}

} // namespace orv
