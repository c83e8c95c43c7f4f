#include "platform/linux/views/gui.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>

#include "platform/linux/views/about_view.h"
#include "platform/linux/views/editor_view.h"
#include "platform/linux/views/options_view.h"
#include "platform/linux/views/main_view.h"
#include "platform/linux/icons.h"
#include "platform/linux/qt_text.h"
#include "platform/linux/views/tray_hosts.h"
#include "ui/about.h"
#include "ui/main.h"
#include "ui/options.h"
#include "ui/shortcut.h"

namespace keyvane::qt {

QString QtFilter(const std::string& windowsFilter) {
    if (windowsFilter.empty()) return {};
    const QStringList parts = Q(windowsFilter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        QString patterns = parts[i + 1];
        name.replace("*.*", "*");
        patterns.replace("*.*", "*").replace(';', ' ');
        // Qt reads the patterns from the parentheses of the name.
        const qsizetype open = name.indexOf('(');
        if (open >= 0) name = name.left(open).trimmed();
        filters << QString("%1 (%2)").arg(name, patterns);
    }
    return filters.join(";;");
}

}  // namespace keyvane::qt

namespace keyvane {

QtGui::QtGui(QtIconSource& icons) : icons_(icons), ownTrays_(qt::DesktopTrayHosts::OfQt()), trays_(*ownTrays_) {}

QtGui::QtGui(QtIconSource& icons, qt::TrayHosts& trays) : icons_(icons), trays_(trays) {}

QtGui::~QtGui() { DestroyViews(); }

void QtGui::DestroyViews() {
    dialogs_.clear();
    main_.reset();
}

qt::MainView& QtGui::MainViewFor(TFMain& mainForm) {
    if (!main_) {
        main_ = std::make_unique<qt::MainView>(mainForm, icons_, trays_);
        if (!trayNote_.empty()) main_->SetTrayNote(Q(trayNote_));
        main_->FollowTrayHosts();
    }
    return *main_;
}

void QtGui::SetTrayNote(const std::string& note) {
    trayNote_ = note;
    if (main_) main_->SetTrayNote(Q(note));
}

namespace {

// Makes the Qt dialog of a modal form.
class DialogMaker : public ModalFormVisitor {
public:
    void Visit(TFShortcut& form) override { made = std::make_unique<qt::EditorView>(form); }
    void Visit(TFOptions& form) override { made = std::make_unique<qt::OptionsView>(form); }
    void Visit(TFAbout& form) override { made = std::make_unique<qt::AboutView>(form); }
    std::unique_ptr<qt::DialogView> made;
};

}  // namespace

qt::DialogView& QtGui::DialogFor(ModalForm& form) {
    auto it = dialogs_.find(&form);
    if (it != dialogs_.end()) return *it->second;
    DialogMaker maker;
    form.Accept(maker);
    return *dialogs_.emplace(&form, std::move(maker.made)).first->second;
}

// Boxes belong to the active window, like the system's own; none when nothing is shown.
QWidget* QtGui::Owner() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return main_ && main_->isVisible() ? main_.get() : nullptr;
}

int QtGui::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    QMessageBox box(Owner());
    box.setWindowTitle(Q(caption));
    box.setText(Q(text));
    box.setTextFormat(Qt::PlainText);
    const unsigned icon = flags & 0xF0;
    box.setIcon(icon == mb::IconError     ? QMessageBox::Critical
                : icon == mb::IconWarning ? QMessageBox::Warning
                                          : QMessageBox::NoIcon);
    if ((flags & 0xF) == mb::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int answer = box.exec();
    if ((flags & 0xF) == mb::YesNo) return answer == QMessageBox::Yes ? mb::IdYes : mb::IdNo;
    return mb::IdOk;
}

void QtGui::ShowModal(ModalForm& form) { DialogFor(form).RunModal(); }

void QtGui::CloseForm(ModalForm& form) {
    const auto it = dialogs_.find(&form);
    if (it != dialogs_.end() && it->second->isVisible()) it->second->done(QDialog::Accepted);
}

// The main window is the only form shown and hidden outside a modal loop; before Run it has
// no view yet, and there is nothing to show or hide.
void QtGui::Show(TFMain&) {
    if (!main_) return;
    if (restoreAtShow_) main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
    restoreAtShow_ = false;
    main_->setVisible(true);  // keeps a minimised window minimised
    if (!main_->isMinimized()) {
        main_->raise();
        main_->activateWindow();
    }
}

void QtGui::Hide(TFMain&) {
    if (main_) main_->hide();
}

void QtGui::Minimize(TFMain&) {
    restoreAtShow_ = false;
    if (main_) main_->showMinimized();
}

// Qt maps a hidden window whose minimised state is taken away, so a hidden one is only marked,
// and leaves that state at its next showing.
void QtGui::Restore(TFMain&) {
    if (!main_) return;
    if (main_->isVisible()) {
        main_->setWindowState(main_->windowState() & ~Qt::WindowMinimized);
    } else {
        restoreAtShow_ = true;
    }
}

bool QtGui::IsMinimized(TFMain&) { return main_ && main_->isMinimized() && !restoreAtShow_; }

TrayHost QtGui::Tray() { return main_ ? main_->TrayKind() : TrayHost::Absent; }

void QtGui::ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) {
    if (main_) main_->Balloon(title, text, timeoutMs);
}

bool QtGui::ExecuteFileDialog(FileDialog& dialog, bool save) {
    QFileDialog box(Owner());
    if (!dialog.Title.empty()) box.setWindowTitle(Q(dialog.Title));
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::AnyFile);
    box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
    const QString filter = qt::QtFilter(dialog.Filter);
    if (!filter.isEmpty()) box.setNameFilter(filter);
    if (!dialog.DefaultExt.empty()) box.setDefaultSuffix(Q(dialog.DefaultExt));
    if (!dialog.FileName.empty()) box.selectFile(Q(dialog.FileName));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    dialog.FileName = U(box.selectedFiles().first());
    return true;
}

bool QtGui::ExecuteOpen(FileDialog& dialog) { return ExecuteFileDialog(dialog, false); }

bool QtGui::ExecuteSave(FileDialog& dialog) { return ExecuteFileDialog(dialog, true); }

void QtGui::Run(TFMain& mainForm) {
    qt::MainView& view = MainViewFor(mainForm);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        view.move(area.center() - QPoint(view.width() / 2, view.height() / 2));
    }
    view.show();
    view.StartTimers();
    QApplication::exec();
    view.StopTimers();
    DestroyViews();  // before the forms they show go away
}

// exit() rather than quit(): quit() asks every window to close first, and the main window
// refuses (closing only hides it).
void QtGui::Terminate() { QApplication::exit(0); }

}  // namespace keyvane
