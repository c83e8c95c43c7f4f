/*
 * Maps the core's forms onto Qt widgets: the main form gets one MainView, made on the first
 * request, and every other form gets a dialog kept in dialogs_ by the form's address and made on
 * first use according to the form's dynamic type. Message boxes and file dialogs are built on the
 * stack and run modally over the current owner window. Run centres and shows the main view, starts
 * its tick and runs the event loop. When the loop ends it stops the timers and destroys every view
 * before returning.
 */
#include "platform/linux/qt_gui.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>

#include "platform/linux/dialogs.h"
#include "platform/linux/main_view.h"
#include "platform/linux/qt_services.h"
#include "ui/about.h"
#include "ui/main.h"
#include "ui/options.h"
#include "ui/shortcut.h"

namespace keyvane {

// Turns "name|patterns|name|patterns" pairs into Qt's "name (patterns);;…" form. For example,
// "Lists (*.txt)|*.txt;*.lst|All (*.*)|*.*" becomes "Lists (*.txt *.lst);;All (*)". A trailing
// name that has no patterns is dropped.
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

QtGui::QtGui(QtIconSource& icons) : icons_(icons) {}

QtGui::~QtGui() { DestroyViews(); }

void QtGui::DestroyViews() {
    dialogs_.clear();
    main_.reset();
}

MainView& QtGui::MainViewFor(Form& mainForm) {
    if (!main_) {
        mainForm_ = &mainForm;
        // Only the first call's form is kept, and later calls return the same view whatever form
        // they pass. The reference dynamic_cast throws std::bad_cast for a form that is not a
        // TFMain.
        main_ = std::make_unique<MainView>(dynamic_cast<TFMain&>(mainForm), icons_);
    }
    return *main_;
}

FormDialog& QtGui::DialogFor(Form& form) {
    auto it = dialogs_.find(&form);
    if (it != dialogs_.end()) return *it->second;
    std::unique_ptr<FormDialog> dialog;
    // Any form that is neither a shortcut editor nor an options form is taken to be a TFAbout, and
    // the reference cast throws for anything else.
    if (auto* editor = dynamic_cast<TFShortcut*>(&form)) {
        dialog = std::make_unique<ShortcutDialog>(*editor);
    } else if (auto* options = dynamic_cast<TFOptions*>(&form)) {
        dialog = std::make_unique<OptionsDialog>(*options);
    } else {
        dialog = std::make_unique<AboutDialog>(dynamic_cast<TFAbout&>(form));
    }
    // The dialog lives in dialogs_ until DestroyViews runs or this object is destroyed.
    return *dialogs_.emplace(&form, std::move(dialog)).first->second;
}

QWidget* QtGui::ViewOf(Form& form) const {
    if (&form == mainForm_) return main_.get();
    const auto it = dialogs_.find(&form);
    return it == dialogs_.end() ? nullptr : it->second.get();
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
    // The low four bits of flags pick the buttons and the next four pick the icon; any icon value
    // other than error or warning shows no icon.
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
    // Escape maps to No, so closing a Yes/No box answers IdNo; every other box answers IdOk
    // however it was closed.
    if ((flags & 0xF) == mb::YesNo) return answer == QMessageBox::Yes ? mb::IdYes : mb::IdNo;
    return mb::IdOk;
}

void QtGui::ShowModal(Form& form) { DialogFor(form).RunModal(); }

void QtGui::CloseForm(Form& form) {
    const auto it = dialogs_.find(&form);
    // Only a visible dialog is ended, and it is accepted; the main form and unknown forms are left
    // alone.
    if (it != dialogs_.end() && it->second->isVisible()) it->second->done(QDialog::Accepted);
}

void QtGui::Show(Form& form) {
    QWidget* view = ViewOf(form);
    if (view == nullptr) return;
    view->setVisible(true);  // keeps a minimised window minimised
    if (!view->isMinimized()) {
        view->raise();
        view->activateWindow();
    }
}

void QtGui::Hide(Form& form) {
    if (QWidget* view = ViewOf(form)) view->hide();
}

void QtGui::ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) {
    if (main_) main_->ShowBalloon(Q(title), Q(text), timeoutMs);
}

bool QtGui::ExecuteFileDialog(FileDialog& dialog, bool save) {
    QFileDialog box(Owner());
    if (!dialog.Title.empty()) box.setWindowTitle(Q(dialog.Title));
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(QFileDialog::AnyFile);
    box.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
    const QString filter = QtFilter(dialog.Filter);
    if (!filter.isEmpty()) box.setNameFilter(filter);
    if (!dialog.DefaultExt.empty()) box.setDefaultSuffix(Q(dialog.DefaultExt));
    if (!dialog.FileName.empty()) box.selectFile(Q(dialog.FileName));
    // On cancel, or when no file comes back, dialog.FileName stays as it was and the call returns
    // false.
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return false;
    dialog.FileName = U(box.selectedFiles().first());
    return true;
}

bool QtGui::ExecuteOpen(FileDialog& dialog) { return ExecuteFileDialog(dialog, false); }

bool QtGui::ExecuteSave(FileDialog& dialog) { return ExecuteFileDialog(dialog, true); }

void QtGui::Run(Form& mainForm) {
    MainView& view = MainViewFor(mainForm);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Without a primary screen the window stays where Qt places it.
        view.move(area.center() - QPoint(view.width() / 2, view.height() / 2));
    }
    view.show();
    // The tick starts only once the window is shown.
    view.StartTimer();
    QApplication::exec();
    view.StopTimers();
    DestroyViews();  // before the forms they show go away
}

// exit() rather than quit(): quit() asks every window to close first, and the main window
// refuses (closing only hides it).
void QtGui::Terminate() { QApplication::exit(0); }

}  // namespace keyvane
