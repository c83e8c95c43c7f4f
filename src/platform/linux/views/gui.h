#pragma once

#include <map>
#include <memory>

#include "platform/services.h"

#include <QString>

class QWidget;

namespace keyvane::qt {

class MainView;
class DialogView;
class TrayHosts;

// Translates "All files (*.*)|*.*" style filters into Qt's "All files (*)" form; on this
// system "*.*" would miss every file without a dot.
QString QtFilter(const std::string& windowsFilter);

}  // namespace keyvane::qt

namespace keyvane {

class QtIconSource;
class ModalForm;

// Windows, dialogs and the application object over Qt Widgets. Views are made when first
// needed and live until the message loop ends.
class QtGui : public Gui {
public:
    // Follows the tray hosts of Qt's own display and session bus.
    explicit QtGui(QtIconSource& icons);
    QtGui(QtIconSource& icons, qt::TrayHosts& trays);
    ~QtGui() override;

    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    void ShowModal(ModalForm& form) override;
    void CloseForm(ModalForm& form) override;
    void Show(TFMain& form) override;
    void Hide(TFMain& form) override;
    void Minimize(TFMain& form) override;
    void Restore(TFMain& form) override;
    bool IsMinimized(TFMain& form) override;
    TrayHost Tray() override;
    void ShowBalloon(const std::string& title, const std::string& text, int timeoutMs) override;
    bool ExecuteOpen(FileDialog& dialog) override;
    bool ExecuteSave(FileDialog& dialog) override;
    void Run(TFMain& mainForm) override;
    void Terminate() override;

    // A second line for the tray icon's tooltip.
    void SetTrayNote(const std::string& note);

    // The views, made on first use; tests drive them directly.
    qt::MainView& MainViewFor(TFMain& mainForm);
    qt::DialogView& DialogFor(ModalForm& form);
    void DestroyViews();

private:
    QWidget* Owner() const;
    bool ExecuteFileDialog(FileDialog& dialog, bool save);

    QtIconSource& icons_;
    std::unique_ptr<qt::TrayHosts> ownTrays_;
    qt::TrayHosts& trays_;
    std::unique_ptr<qt::MainView> main_;
    bool restoreAtShow_ = false;  // see Restore
    std::string trayNote_;
    std::map<ModalForm*, std::unique_ptr<qt::DialogView>> dialogs_;
};

}  // namespace keyvane
