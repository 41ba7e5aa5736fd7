#pragma once

#include <array>
#include <memory>

#include <QWidget>

#include "connection/SessionControl.h"
#include "ui/ProgressGauge.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace quindo {

class ClickLabel;
class DragAndDrop;
class FocusParking;
class LocalPane;
class PaneList;
class ProgressDisplay;
class RectShape;
class RemoteListing;
class RemotePane;
class SessionControl;
class TransferBatch;

// The main window: both file panes, the transfer options, the progress gauge,
// the status line and the command bar. It hosts the FTP component and lives
// as long as the program. It makes each subsystem with its own controls and
// wires every control to what it does, here and nowhere else; its controls
// keep their names for tests.
class Main : public QWidget, public SessionHost {
    Q_OBJECT
public:
    // What the first activation does beyond hiding the frames: open the connection
    // through the login dialog, or nothing, for tools and tests that connect the
    // component themselves or work on one part of the window alone.
    enum class FirstActivation { OpensConnection, HidesFramesOnly };

    explicit Main(std::unique_ptr<FtpComponent> ftp, FirstActivation first = FirstActivation::OpensConnection,
                  QWidget* parent = nullptr);
    ~Main() override;

    FtpComponent& FTP() const override { return *m_ftp; }
    QWidget& Window() override { return *this; }
    std::int16_t LastFtpError() const override { return m_lastFtpError; }
    void ClearLastFtpError() override { m_lastFtpError = 0; }
    bool CallFailed(const std::function<bool()>& call) override;

    // Busy lock over the 21 pane, option and connection controls; it does not nest.
    // While it holds, the window keeps a focus that was on one of them.
    void SetControlsEnabled(bool enabled) override;
    bool BinaryChosen() const override;
    bool LowerCaseNames() const override;
    void EmptyPanes() override;
    // Asks whether to leave the program and closes the window on Yes.
    void ConfirmExit();
    // Hides every highlight frame, writing only those that are shown.
    void BorraCuadros();
    // Opens the help page in the help viewer, or tells where it lies when that fails.
    void LlamaAyuda() override;
    // Shows the information window modally, fresh on each showing.
    void ShowAboutBox();
    // The window's activation: at its first showing and whenever one of the
    // program's own windows closes and hands the focus back.
    void Activate();

    // Shows one of the program's dialogs modally; the main window is activated again afterwards.
    void ShowModalWindow(QDialog& dialog) override;

    // Operations of the subsystems, reached through the main window.
    void ToggleConnection();
    void RefreshAll();
    void RefreshLocal() override;
    bool SelLocal();
    void DeleteLocalFiles();
    void RefreshRemote() override;
    bool SelRemote();
    void DeleteRemoteFiles();
    void UploadSelected();
    void DownloadSelected();

    ProgressDisplay& Progress() const { return *m_progress; }
    DragAndDrop& DragDrop() const { return *m_dragAndDrop; }

    std::array<RectShape*, 8> Cuadros() const;

    // Whether the first activation has run (or was not to open the connection).
    bool Activated() const { return m_activated; }
    // True while a remote listing runs; one asked for meanwhile leaves it to finish.
    bool RefreshingRemote() const;

    // Top strip.
    ClickLabel* Image1;
    QLabel* lblVersion;
    QLabel* Pct;
    ProgressGauge* Gauge;
    RectShape* Meter;
    ClickLabel* Drop;
    ClickLabel* Drag;
    QRadioButton* BinaryMode;
    QRadioButton* ASCIIMode;
    QCheckBox* Minus;

    // Command bar: Conexión, Ayuda, Info, Salir.
    ClickLabel* Image5;
    ClickLabel* Label7;
    RectShape* Cuadro8;
    ClickLabel* Image4;
    ClickLabel* Label9;
    RectShape* Cuadro7;
    ClickLabel* Image2;
    ClickLabel* Label5;
    RectShape* Cuadro5;
    ClickLabel* Image3;
    ClickLabel* Label6;
    RectShape* Cuadro6;

    // Local pane.
    QGroupBox* Local;
    QComboBox* Drive1;
    QLabel* Label1;
    std::array<QLabel*, 2> lblAnterior;  // 0 in the remote pane, 1 in the local pane
    QPushButton* LoAnterior;
    PaneList* LocalDirectories;
    QPushButton* LocalRD;
    QPushButton* LocalMD;
    QPushButton* LocalCD;
    QLabel* Label2;
    PaneList* LocalFiles;
    ClickLabel* BorrarLocal;
    RectShape* Cuadro1;

    // Remote pane.
    QGroupBox* Remote;
    QLabel* Label3;
    QPushButton* ReAnterior;
    PaneList* RemoteDirectories;
    QPushButton* RemoteRD;
    QPushButton* RemoteMD;
    QPushButton* RemoteCD;
    QLabel* Label4;
    PaneList* RemoteFiles;
    ClickLabel* BorrarRemoto;
    RectShape* Cuadro4;

    // Between and below the panes.
    ClickLabel* HaciaLocal;
    RectShape* Cuadro2;
    ClickLabel* HaciaRemoto;
    RectShape* Cuadro3;
    ClickLabel* CancelBtn;
    QLabel* LocalPWD;
    QLabel* RemotePWD;
    QLabel* EstadoFTP;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void BuildTopStrip();
    void BuildCommandBar();
    void BuildLocalPane();
    void BuildRemotePane();
    void BuildBottom();
    void Load();
    void MakeSubsystems();
    void Wire();
    void WireLooks();
    // Hides every other highlight frame and shows this one.
    void ShowOnlyFrame(RectShape* frame);
    // Names for screen readers, label buddies, and the pictures in the Tab
    // order after every other control.
    void MakeAccessible();
    // The keys of the window.
    void WireKeys();
    // Runs an operation started from the keyboard. Afterwards the focus is
    // back where it was at once and, in a list, on the entry it was on or the
    // nearest one left.
    void KeepingFocus(const std::function<void()>& operation);
    // Whether the user works in the remote pane: the pane holding the focus,
    // or the last one that held it; the local pane at first.
    bool RemoteSideActive() const { return m_remoteSideActive; }

    std::unique_ptr<FtpComponent> m_ftp;
    // The focus stays put while the busy lock holds.
    std::unique_ptr<FocusParking> m_focusParking;
    // The code of the component's last error event; callers clear it before an operation.
    std::int16_t m_lastFtpError = 0;
    std::unique_ptr<SessionControl> m_session;
    std::unique_ptr<LocalPane> m_localPane;
    std::unique_ptr<RemoteListing> m_remoteListing;
    std::unique_ptr<RemotePane> m_remotePane;
    std::unique_ptr<TransferBatch> m_transfers;
    std::unique_ptr<ProgressDisplay> m_progress;
    std::unique_ptr<DragAndDrop> m_dragAndDrop;
    bool m_shownOnce = false;
    bool m_activated = false;
    bool m_remoteSideActive = false;
};

}  // namespace quindo
