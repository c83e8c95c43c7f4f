#include "platform/linux/main_view.h"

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
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/linux/artwork.h"
#include "platform/linux/grid_view.h"
#include "platform/linux/key_events.h"
#include "platform/linux/qt_services.h"
#include "platform/linux/tray_hosts.h"
#include "ui/layout.h"
#include "ui/main.h"

namespace keyvane {

namespace {

// The toolbar's pictures, in the order of TFMain::ToolbarButtons.
constexpr std::array<Picture24, 5> kToolbarPictures{Picture24::Add, Picture24::Edit, Picture24::Delete,
                                                    Picture24::Options, Picture24::About};

}  // namespace

MainView::MainView(TFMain& form, QtIconSource& icons, TrayHosts& trays) : form_(form), icons_(icons), trays_(trays) {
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
}

MainView::~MainView() {
    trays_.OnChange(nullptr);
    StopTimers();
    if (tray_ != nullptr) tray_->hide();
}

QToolButton* MainView::CreateButton(const QString& caption, const QIcon& icon, int width) {
    auto* b = new QToolButton;
    b->setText(caption);
    b->setIcon(icon);
    b->setIconSize(QSize(24, 24));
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
    label->setStyleSheet("color: rgb(62, 85, 125);");
    v->addWidget(label);
    return group;
}

QWidget* MainView::CreateToolbar() {
    auto* band = new QFrame;
    band->setObjectName("toolbarBand");
    band->setStyleSheet(
        "#toolbarBand { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f8fd, stop:1 #d7e4f4);"
        " border-bottom: 1px solid #a8bedb; }"
        "QToolButton { padding: 1px; border: 1px solid transparent; border-radius: 3px; }"
        "QToolButton:hover { background: #fff4cc; border-color: #e4c470; }"
        "QToolButton:pressed { background: #fbd98a; }");
    // The band's height follows Qt's buttons and captions, taller than designed; the groups
    // keep their designed widths, the first group's left edge and the gap between them.
    const auto& groups = layout::kToolGroups;
    auto* h = new QHBoxLayout(band);
    h->setContentsMargins(groups[0].left, 1, groups[0].left, 1);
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
                [this, click = command.click] { Handle([this, click] { (form_.*click)(); }); });
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) {
            auto* line = new QFrame;
            line->setFrameShape(QFrame::VLine);
            line->setStyleSheet("color: #a8bedb;");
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
    connect(exit_, &QToolButton::clicked, this, [this] { Handle([this] { form_.Exit1Click(); }); });
    auto* exitColumn = new QVBoxLayout;
    exitColumn->setContentsMargins(0, 2, 0, 1);
    exitColumn->addWidget(exit_);
    exitColumn->addStretch(1);
    h->addLayout(exitColumn);
    return band;
}

void MainView::CreateGrid() {
    grid_ = new ShortcutGrid(form_.SG1.Table, icons_);
    grid_->viewport()->installEventFilter(this);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
        if (!mirroring_ && current.isValid()) form_.SG1.Row = current.row() + 1;
    });
}

void MainView::CreateTrayMenu() {
    trayMenu_ = new QMenu(this);
    QAction* exit = trayMenu_->addAction(ExitIcon(), Q(form_.Exit1.Caption));
    connect(exit, &QAction::triggered, this, [this] { Handle([this] { form_.Exit1Click(); }); });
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
        if (reason == QSystemTrayIcon::Trigger) Handle([this] { form_.TrayIcon1Click(); });
        if (reason == QSystemTrayIcon::DoubleClick) Handle([this] { form_.TrayIcon1DblClick(); });
    });
    if (form_.TrayIcon1.Visible) tray_->show();
}

void MainView::FollowTrayHosts() {
    if (tray_ == nullptr && (trays_.Notifier() || trays_.Embedded())) CreateTrayIcon();
    Handle([this] { form_.TrayIcon1HostChange(); });
}

QString MainView::TrayToolTip() const {
    return trayNote_.isEmpty() ? Q(form_.TrayIcon1.Hint) : Q(form_.TrayIcon1.Hint) + "\n" + trayNote_;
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
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    connect(settle_, &QTimer::timeout, this, [this] { Handle([this] { form_.Timer2Timer(); }); });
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
        Handle([this] { form_.FolderWatch1Change(); });
    });
    connect(listWatch_, &QFileSystemWatcher::fileChanged, this, [this, file] {
        // Replaced where the folder's watch does not see it (a list that is a link to a file
        // elsewhere): Qt has dropped the file's watch.
        if (!listWatch_->files().contains(file) && QFileInfo::exists(file)) listWatch_->addPath(file);
        Handle([this] { form_.FolderWatch1Change(); });
    });
}

void MainView::MirrorSettleTimer() {
    if (settle_ == nullptr) return;
    if (!form_.Timer2.Enabled) {
        settle_->stop();
    } else if (form_.Timer2.Starts != shownSettleStarts_) {
        settle_->start(form_.Timer2.Interval);  // restarts a wait under way
    }
    shownSettleStarts_ = form_.Timer2.Starts;
}

void MainView::ShowBalloon(const QString& title, const QString& text, int timeoutMs) {
    if (tray_ != nullptr) tray_->showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
}

template <class F>
void MainView::Handle(F&& handler) {
    Guarded(form_.Ctx(), handler);
    Mirror();
}

void MainView::StartTimer() {
    if (timers_.empty()) {
        auto* t = new QTimer(this);
        t->setInterval(TFMain::Timer1Interval);
        connect(t, &QTimer::timeout, this, [this] { Tick(0); });
        timers_.push_back(t);
    }
    // A keyboard that wakes us through a descriptor lets the tick sleep while no key is down.
    keyEvents_ = dynamic_cast<KeyEvents*>(&form_.Ctx().svc.keys);
    if (keyEvents_ != nullptr && keyEvents_->EventDescriptor() >= 0 && keyNotifier_ == nullptr) {
        keyNotifier_ = new QSocketNotifier(keyEvents_->EventDescriptor(), QSocketNotifier::Read, this);
        connect(keyNotifier_, &QSocketNotifier::activated, this, [this] { TakeKeyEvents(); });
    }
    if (keyNotifier_ != nullptr) keyNotifier_->setEnabled(true);
    if (keyEvents_ != nullptr) keyEvents_->Follow(form_.SG1.Table);
    // Whatever changed the table or the selected row (a handler, a dialog, the grid) is seen
    // before the loop waits, in modal loops too.
    if (!idleCheck_) {
        idleCheck_ = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                             [this] { WakeIfDue(false); });
    }
    timers_[0]->start(TFMain::Timer1Interval);  // the first tick of the design
}

void MainView::StopTimers() {
    for (QTimer* t : timers_) t->stop();
    if (keyNotifier_ != nullptr) keyNotifier_->setEnabled(false);
    if (settle_ != nullptr) settle_->stop();
    disconnect(idleCheck_);
    idleCheck_ = {};
}

bool MainView::Ticking() const { return !timers_.empty() && timers_[0]->isActive(); }

void MainView::TakeKeyEvents() {
    const bool pressed = keyEvents_->TakeEvents();
    WakeIfDue(pressed);
}

void MainView::WakeIfDue(bool keyNews) {
    if (timers_.empty() || timers_[0]->isActive() || !idleCheck_) return;
    if (policy_.Due(form_.SG1.Table.Revision(), form_.SG1.Row, keyNews)) timers_[0]->start(0);  // a tick now
}

void MainView::Tick(size_t level) {
    KeyboardState& keys = form_.Ctx().svc.keys;
    policy_.Starting(form_.SG1.Table.Revision(), form_.SG1.Row, keys.AnyKeyDown());
    if (timers_.size() == level + 1) {
        auto* t = new QTimer(this);
        t->setInterval(TFMain::Timer1Interval);
        connect(t, &QTimer::timeout, this, [this, next = level + 1] { Tick(next); });
        timers_.push_back(t);
    }
    QTimer* nested = timers_[level + 1];
    nested->start();
    form_.OnTimer();
    nested->stop();
    Mirror();
    if (level != 0 || !timers_[0]->isActive()) return;
    // Decided once the tick is over: restarting a timer inside its own slot would let it
    // fire again in a modal loop of that slot.
    if (!policy_.Due(form_.SG1.Table.Revision(), form_.SG1.Row, keys.AnyKeyDown())) {
        timers_[0]->stop();
    } else if (timers_[0]->interval() != TFMain::Timer1Interval) {
        timers_[0]->start(TFMain::Timer1Interval);
    }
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
    MirrorSettleTimer();
    mirroring_ = true;
    if (form_.SG1.Table.Revision() != shownRevision_) {
        grid_->Reload();
        shownRevision_ = form_.SG1.Table.Revision();
        if (keyEvents_ != nullptr) keyEvents_->Follow(form_.SG1.Table);
    }
    form_.SG1.ClampRow();
    grid_->SelectRow(form_.SG1.Row - 1);
    mirroring_ = false;
}

void MainView::closeEvent(QCloseEvent* event) {
    event->ignore();
    Handle([this] {
        CloseAction action = CloseAction::caHide;
        form_.FormClose(action);
    });
}

bool MainView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        Handle([this] { form_.SG1DblClick(); });
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace keyvane
