#include "platform/linux/views/main_view.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStringList>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <xcb/xcb.h>

#include "platform/linux/views/artwork.h"
#include "platform/linux/views/grid_view.h"
#include "platform/linux/icons.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/views/tray_hosts.h"
#include "ui/layout.h"
#include "ui/main.h"

namespace keyvane {

namespace {

// The toolbar's pictures, in the order of TFMain::ToolbarButtons.
constexpr std::array<Picture24, 5> kToolbarPictures{Picture24::Add, Picture24::Edit, Picture24::Delete,
                                                    Picture24::Options, Picture24::About};

// The toolbar's band: a pale blue gradient from top to bottom over a line in the groups'
// colour.
class Band : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, Colour(layout::kBandTop));
        fill.setColorAt(1, Colour(layout::kBandBottom));
        painter.fillRect(rect(), fill);
        painter.setPen(Colour(layout::kGroupBorder));
        painter.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
};

// A toolbar button: flat on the band; under the mouse a rounded yellow panel, darker while
// pressed.
class ToolButton : public QToolButton {
protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        if (isEnabled() && (isDown() || underMouse())) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Colour(layout::kHotBorder));
            painter.setBrush(Colour(isDown() ? layout::kPressedFill : layout::kHotFill));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    }
};

void SetTextColour(QWidget* widget, layout::Rgb colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Colour(colour));
    widget->setPalette(palette);
}

}  // namespace

// A Qt timer as the tick driver sees it.
class QtTimer : public ViewTimer {
public:
    QtTimer(bool once, std::function<void()> fire) {
        timer_.setSingleShot(once);
        QObject::connect(&timer_, &QTimer::timeout, std::move(fire));
    }
    void Start(int intervalMs) override { timer_.start(intervalMs); }
    void Stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

MainView::MainView(TFMain& form, QtIconSource& icons, TrayHosts& trays)
    : form_(form), icons_(icons), trays_(trays), driver_(form, *this) {
    setWindowTitle(Q(form_.Caption));
    setWindowIcon(ProgramIcon());
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(CreateToolbar());
    CreateGrid();
    column->addWidget(grid_, 1);
    setCentralWidget(central);
    resize(layout::kMainClient.width, layout::kMainClient.height);
    CreateTrayMenu();
    trays_.OnChange([this] { FollowTrayHosts(); });
    WatchListFolder();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

MainView::~MainView() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    trays_.OnChange(nullptr);
    StopTimers();
    if (tray_ != nullptr) tray_->hide();
}

QToolButton* MainView::CreateButton(const QString& caption, const QIcon& icon, int width) {
    auto* b = new ToolButton;
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(layout::kToolPictureSize, layout::kToolPictureSize));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFixedWidth(width);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QWidget* MainView::CreateGroup(const QString& caption, int firstLeft, const std::vector<QToolButton*>& buttons) {
    auto* group = new QWidget;
    auto* v = new QVBoxLayout(group);
    v->setContentsMargins(firstLeft, 2, 2, 1);
    v->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (QToolButton* b : buttons) row->addWidget(b);
    row->addStretch(1);
    v->addLayout(row);
    auto* label = new QLabel(caption);
    label->setAlignment(Qt::AlignCenter);
    SetTextColour(label, layout::kCaptionText);
    v->addWidget(label);
    return group;
}

QWidget* MainView::CreateToolbar() {
    auto* band = new Band;
    // The band's height follows Qt's buttons and captions, taller than designed; the groups
    // keep their designed widths, the first group's left edge and the gap between them.
    const auto& groups = layout::kToolGroups;
    auto* h = new QHBoxLayout(band);
    h->setContentsMargins(groups[0].left, 1, groups[0].left, 2);  // the band's line below
    h->setSpacing(groups[1].left - (groups[0].left + groups[0].width));
    // Buttons follow each other without gaps, the first of a group at its designed left.
    std::array<std::vector<QToolButton*>, layout::kToolGroups.size()> members;
    std::array<int, layout::kToolGroups.size()> firstLeft{};
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const TFMain::ToolbarButton& command = TFMain::ToolbarButtons[i];
        const layout::ToolButton& place = layout::kToolButtons[i];
        const auto g = static_cast<size_t>(place.group);
        buttons_[i] = CreateButton(Q((form_.*command.button).Caption), ToolbarIcon(kToolbarPictures[i]), place.width);
        if (members[g].empty()) firstLeft[g] = place.left;
        members[g].push_back(buttons_[i]);
        connect(buttons_[i], &QToolButton::clicked, this,
                [this, click = command.click] { Call([this, click] { (form_.*click)(); }); });
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::VLine);
            SetTextColour(line, layout::kGroupBorder);  // a plain line takes the text colour
            h->addWidget(line);
        }
        QWidget* group = CreateGroup(groups[g].caption, firstLeft[g], members[g]);
        group->setFixedWidth(groups[g].width);
        h->addWidget(group);
    }
    h->addStretch(1);
    // At the right end, level with the groups' buttons.
    exit_ = CreateButton(Q(form_.GExit.Caption), ExitIcon(), layout::kToolButtons.back().width);
    exit_->setVisible(false);
    connect(exit_, &QToolButton::clicked, this, [this] { Call([this] { form_.Exit1Click(); }); });
    auto* exitColumn = new QVBoxLayout;
    exitColumn->setContentsMargins(0, 2, 0, 1);
    exitColumn->addWidget(exit_);
    exitColumn->addStretch(1);
    h->addLayout(exitColumn);
    return band;
}

void MainView::CreateGrid() {
    grid_ = new GridView(form_.SG1.Table, icons_);
    grid_->viewport()->installEventFilter(this);
    // The header row is the grid's too: a double-click there edits as one on a row does. The
    // header tells it everywhere but on the border of a column that the user may size, where
    // the grid keeps sizing that column to its contents.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this] { Call([this] { form_.SG1DblClick(); }); });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!mirroring_ && current.isValid()) form_.SG1.Row = current.row() + 1;
    });
}

void MainView::CreateTrayMenu() {
    trayMenu_ = new QMenu(this);
    QAction* exit = trayMenu_->addAction(ExitIcon(), Q(form_.Exit1.Caption));
    connect(exit, &QAction::triggered, this, [this] { Call([this] { form_.Exit1Click(); }); });
}

// Qt picks the icon's protocol once, when the first icon is made, and keeps it for the run:
// D-Bus if a StatusNotifierItem host is on the bus then, XEmbed otherwise. So the icon is
// made only once a host exists, and the host of that protocol is the one followed.
void MainView::CreateTrayIcon() {
    trayOverDBus_ = trays_.Notifier();
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    tray_->setToolTip(TrayToolTip());
    tray_->setContextMenu(trayMenu_);
    // A D-Bus host tells its activation (a left click on most panels) as Trigger and never
    // sends DoubleClick; an XEmbed tray sends Trigger on every click, then DoubleClick.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) Call([this] { form_.TrayIcon1Click(); });
        if (reason == QSystemTrayIcon::DoubleClick) Call([this] { form_.TrayIcon1DblClick(); });
    });
    if (form_.TrayIcon1.Visible) tray_->show();
}

void MainView::FollowTrayHosts() {
    if (tray_ == nullptr && (trays_.Notifier() || trays_.Embedded())) CreateTrayIcon();
    Call([this] { form_.TrayIcon1HostChange(); });
}

QString MainView::TrayToolTip() const {
    // The keys' mode stays the second line; lines that the hint adds (a warning) follow it.
    QStringList lines = Q(form_.TrayIcon1.Hint).split('\n');
    if (!trayNote_.isEmpty()) lines.insert(1, trayNote_);
    return lines.join('\n');
}

void MainView::SetTrayNote(const QString& note) {
    trayNote_ = note;
    if (tray_ != nullptr) tray_->setToolTip(TrayToolTip());
}

TrayHost MainView::TrayKind() const {
    if (tray_ == nullptr) return TrayHost::Absent;
    if (trayOverDBus_) return trays_.Notifier() ? TrayHost::Click : TrayHost::Absent;
    return trays_.Embedded() ? TrayHost::DoubleClick : TrayHost::Absent;
}

void MainView::WatchListFolder() {
    // The folder, since editors replace the list by renaming a new file over it; and the file,
    // since a folder's watch does not see writes inside a file.
    listWatch_ = new QFileSystemWatcher(this);
    const QString file = Q(form_.List.Path());
    listWatch_->addPath(Q(form_.List.Folder()));
    if (QFileInfo::exists(file)) listWatch_->addPath(file);
    connect(listWatch_, &QFileSystemWatcher::directoryChanged, this, [this, file] {
        // A list renamed into place is another file: watch that one.
        listWatch_->removePath(file);
        if (QFileInfo::exists(file)) listWatch_->addPath(file);
        Call([this] { form_.FolderWatch1Change(); });
    });
    connect(listWatch_, &QFileSystemWatcher::fileChanged, this, [this, file] {
        // Replaced where the folder's watch does not see it (a list that is a link to a file
        // elsewhere): Qt has dropped the file's watch.
        if (!listWatch_->files().contains(file) && QFileInfo::exists(file)) listWatch_->addPath(file);
        Call([this] { form_.FolderWatch1Change(); });
    });
}

void MainView::ShowBalloon(const QString& title, const QString& text, int timeoutMs) {
    if (tray_ != nullptr) tray_->showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
}

template <class F>
void MainView::Call(F&& handler) {
    Guarded(form_.Ctx(), handler);
    Mirror();
}

ViewTimer& MainView::TickTimer(size_t level) {
    while (ticks_.size() <= level) ticks_.push_back(std::make_unique<QtTimer>(false, [this] { driver_.Tick(); }));
    return *ticks_[level];
}

ViewTimer& MainView::SettleTimer() {
    if (!settle_) settle_ = std::make_unique<QtTimer>(true, [this] { Call([this] { form_.Timer2Timer(); }); });
    return *settle_;
}

void MainView::StartTimers() {
    // Whatever changed the table or the selected row (a handler, a dialog, the grid) is seen
    // before the loop waits, in modal loops too.
    if (!idleCheck_) {
        idleCheck_ = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                             [this] { driver_.WakeIfDue(); });
    }
    driver_.Start();
}

void MainView::StopTimers() {
    driver_.Stop();
    disconnect(idleCheck_);
    idleCheck_ = {};
}

void MainView::Mirror() {
    const bool first = shownRevision_ == ~std::uint64_t{0};
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const bool enabled = (form_.*TFMain::ToolbarButtons[i].button).Enabled;
        if (enabled == shownEnabled_[i] && !first) continue;
        buttons_[i]->setEnabled(enabled);
        shownEnabled_[i] = enabled;
    }
    if (form_.GExit.Visible != shownExit_) {
        exit_->setVisible(form_.GExit.Visible);
        shownExit_ = form_.GExit.Visible;
    }
    driver_.MirrorSettleTimer();
    if (tray_ != nullptr && tray_->toolTip() != TrayToolTip()) tray_->setToolTip(TrayToolTip());
    mirroring_ = true;
    if (form_.SG1.Table.Revision() != shownRevision_) {
        grid_->Reload();
        shownRevision_ = form_.SG1.Table.Revision();
    }
    form_.SG1.ClampRow();
    grid_->SelectRow(form_.SG1.Row - 1);
    mirroring_ = false;
}

void MainView::closeEvent(QCloseEvent* event) {
    event->ignore();
    Call([this] {
        CloseAction action = CloseAction::caHide;
        form_.FormClose(action);
    });
}

// With no window manager to iconify it, a window minimised for want of a tray stays mapped
// and keeps the keyboard focus. Qt would then take every repeat of a held key, and answer
// each press by setting the window's _NET_WM_USER_TIME, whose PropertyNotify comes back:
// two wakeups a repeat for keys that a minimised window never gets on a desktop.
bool MainView::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !isMinimized()) return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    return static_cast<const xcb_key_press_event_t*>(message)->event == internalWinId();
}

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        Call([this] { form_.SG1DblClick(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace keyvane
