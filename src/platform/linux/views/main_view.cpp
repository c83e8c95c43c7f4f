#include "platform/linux/views/main_view.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QTimer>
#include <QVBoxLayout>
#include <xcb/xcb.h>

#include <array>
#include <functional>

#include "platform/linux/qt_text.h"
#include "platform/linux/views/artwork.h"
#include "platform/linux/views/grid_view.h"
#include "platform/linux/views/toolbar.h"
#include "platform/linux/views/tray_hosts.h"
#include "ui/layout.h"
#include "ui/main.h"

namespace keyvane::qt {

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
    : form_(form), icons_(icons), trays_(trays), tray_(form.TrayIcon1, trays), driver_(form, *this) {
    setWindowTitle(Q(form_.Caption));
    setWindowIcon(ProgramIcon());
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    CreateToolbar();
    column->addWidget(band_);
    CreateGrid();
    column->addWidget(grid_, 1);
    setCentralWidget(central);
    resize(layout::kMainClient.width, layout::kMainClient.height);
    tray_.Create(
        this, form_.Exit1.Caption,
        {[this] { Call([this] { form_.TrayIcon1Click(); }); }, [this] { Call([this] { form_.TrayIcon1DblClick(); }); },
         [this] { Call([this] { form_.Exit1Click(); }); }});
    trays_.OnChange([this] { FollowTrayHosts(); });
    // A folder that cannot be watched costs only the prompt reload: the list is still read at
    // start and checked before every save.
    listWatch_.Start(form_.List.Folder(), form_.List.Path(), [this] { Call([this] { form_.FolderWatch1Change(); }); });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

MainView::~MainView() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    trays_.OnChange(nullptr);
    StopTimers();
    tray_.Remove();
}

void MainView::CreateToolbar() {
    std::array<std::string, 5> captions;
    for (size_t i = 0; i < captions.size(); ++i) captions[i] = (form_.*TFMain::ToolbarButtons[i].button).Caption;
    band_ = new ToolBand(
        captions, form_.GExit.Caption,
        [this](size_t i) {
            const auto click = TFMain::ToolbarButtons[i].click;
            Call([this, click] { (form_.*click)(); });
        },
        [this] { Call([this] { form_.Exit1Click(); }); });
}

void MainView::CreateGrid() {
    grid_ = new GridView(form_.SG1, icons_);
    grid_->viewport()->installEventFilter(this);
    // The header row is the grid's too: a double-click there edits as one on a row does. The
    // header tells it everywhere but on the border of a column that the user may size, where
    // the grid keeps sizing that column to its contents.
    connect(grid_->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this] { Call([this] { form_.SG1DblClick(); }); });
}

void MainView::FollowTrayHosts() {
    tray_.FollowHosts();
    Call([this] { form_.TrayIcon1HostChange(); });
}

void MainView::SetTrayNote(const QString& note) { tray_.SetNote(note); }

void MainView::Balloon(const std::string& title, const std::string& text, int timeoutMs) {
    tray_.Balloon(title, text, timeoutMs);
}

// The event loops also wake the tick before they wait (StartTimers), for what changes outside
// a handler: the row the user selects in the grid.
template <class F>
void MainView::Call(F&& handler) {
    Guarded(form_.Ctx(), handler);
    Mirror();
    driver_.WakeIfDue();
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
    for (size_t i = 0; i < TFMain::ToolbarButtons.size(); ++i)
        band_->SetEnabled(i, (form_.*TFMain::ToolbarButtons[i].button).Enabled);
    band_->SetExitVisible(form_.GExit.Visible);
    grid_->Mirror();
    tray_.Mirror();
    driver_.MirrorSettleTimer();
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

}  // namespace keyvane::qt
