// The AGPS data update dialog TfmEPO: the validity of the receiver's EPO
// data, the progress gauge, "Update" and "Close". It shows what the core's
// AgpsUpdate says and hands it the two clicks; it holds no logic of its own.
#pragma once

#include "families/agps_update.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarvos {

class TfmEPO : public QDialog, public AgpsView {
    Q_OBJECT
public:
    static constexpr int DialogWidth = 390;
    static constexpr int DialogHeight = 101;

    TfmEPO(AgpsUpdate& agps, QWidget* parent);

    // Modal over the main window, centred horizontally on it.
    void showOver(const QWidget& mainWindow);

    // --- AgpsView ---
    void showAgpsDialog(const AgpsDialogState& state) override;
    void closeAgpsDialog() override;

protected:
    // Escape closes only while "Close" may be pressed.
    void reject() override;

private:
    AgpsUpdate& agps_;
    QLabel* lblEPOddhh = nullptr;
    QProgressBar* ggEPO = nullptr;
    QPushButton* btnUpdateEPO = nullptr;
    QPushButton* btnOK = nullptr;
};

} // namespace tarvos
