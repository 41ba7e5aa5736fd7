/*
 * Builds and runs the program's main window. The constructor makes the controls group by group,
 * giving each an object name. It places every control by looking up its name in kMainLayout. It
 * then creates the subsystems (focus parking, session, local pane, remote listing and pane,
 * transfers, progress, drag and drop), each holding the window and the controls it drives. Wire
 * connects the controls and the FTP component's callbacks to those subsystems. Most public
 * operations just forward to a subsystem. The error callback records the last FTP error code,
 * which CallFailed reads. Eight highlight frames are shown one at a time under the pointer and are
 * cleared together by BorraCuadros.
 */
#include "app/Main.h"

#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "app/AboutBox.h"
#include "app/HelpPage.h"
#include "app/MainLayout.h"
#include "app/MainTexts.h"
#include "connection/EncryptionBadge.h"
#include "connection/ReconnectionStatus.h"
#include "connection/SessionControl.h"
#include "connection/api/FtpErrorCodes.h"
#include "panes/LocalPane.h"
#include "panes/PaneList.h"
#include "panes/RemoteListing.h"
#include "panes/RemotePane.h"
#include "transfers/DragAndDrop.h"
#include "transfers/ProgressDisplay.h"
#include "transfers/TransferBatch.h"
#include "ui/Accessibility.h"
#include "ui/Centring.h"
#include "ui/ClickLabel.h"
#include "ui/FocusParking.h"
#include "ui/Look.h"
#include "ui/Platform.h"
#include "ui/ProgressGauge.h"
#include "ui/RectShape.h"
#include "ui/RepaintPacing.h"
#include "ui/VersionText.h"

namespace quindo {

namespace {

// The arguments go first and the parent goes last, as in the Qt constructors used here. The object
// name is what the kMainLayout loop and findChild use to find the control later.
template <typename T, typename... Args>
T* Make(QWidget* parent, const char* name, Args&&... args)
{
    T* widget = new T(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour)
{
    QLabel* label = Make<QLabel>(parent, name, text);
    SetTextColour(*label, colour);
    return label;
}

ClickLabel* MakePicture(QWidget* parent, const char* name, const char* resource)
{
    ClickLabel* picture = Make<ClickLabel>(parent, name);
    picture->SetPicture(QString::fromLatin1(resource));
    return picture;
}

ClickLabel* MakeCaption(QWidget* parent, const char* name, const QString& text)
{
    ClickLabel* caption = Make<ClickLabel>(parent, name);
    caption->setText(text);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    SetTextColour(*caption, kPaleYellow);
    return caption;
}

// Mouse events pass through the frame. In the panes the frame is made after its picture and so
// lies on top of it, yet clicks still reach the picture.
RectShape* MakeHighlight(QWidget* parent, const char* name)
{
    RectShape* frame = Make<RectShape>(parent, name, kYellow, QColor());
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    return frame;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    return Make<QPushButton>(parent, name, text);
}

QGroupBox* MakePaneFrame(QWidget* parent, const char* name, const QString& caption)
{
    QGroupBox* frame = Make<QGroupBox>(parent, name, caption);
    frame->setFont(SansFont(8.25, true));
    SetTextColour(*frame, kWhite);
    PaintDarkRed(*frame);
    // Tracking delivers moves with no button held, which lets the event filter clear the frames
    // whenever the pointer is over the pane's own background.
    frame->setMouseTracking(true);
    return frame;
}

QLabel* MakePathLabel(QWidget* parent, const char* name)
{
    QLabel* label = MakeLabel(parent, name, QString(), kWhite);
    label->setFont(SansFont(8.25, true));
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    return label;
}

}  // namespace

// With HidesFramesOnly, m_activated starts true, so Activate only hides the frames and never runs
// the startup sequence.
Main::Main(std::unique_ptr<FtpComponent> ftp, FirstActivation first, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_ftp(std::move(ftp)), m_activated(first == FirstActivation::HidesFramesOnly)
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(MainTexts::kCaptionStarting);
    setWindowIcon(QIcon(QStringLiteral(":/images/icon.svg")));
    setFixedSize(Px(kMainClientWidth), Px(kMainClientHeight));
    PaintDarkRed(*this);
    setMouseTracking(true);
    InstallAccessibility();

    BuildTopStrip();
    BuildCommandBar();
    BuildLocalPane();
    BuildRemotePane();
    BuildBottom();
    // Every name in kMainLayout must belong to a control made by the Build methods above, because
    // the lookup result is used directly. These calls therefore have to come first.
    for (const ControlPlace& place : kMainLayout) {
        QWidget* control = findChild<QWidget*>(QString::fromLatin1(place.name));
        control->setGeometry(Px(place.left), Px(place.top), Px(place.width), Px(place.height));
    }
    // "Directorio Anterior >>" takes the width of its text in the program's font,
    // its right edge staying beside the "..." button.
    for (QLabel* label : lblAnterior) {
        const QRect place = label->geometry();
        const int width = label->sizeHint().width();
        // Example: a place at x 100 with width 300 has its right edge at 400. A text width of 180
        // gives x 220 and width 180, and the right edge stays at 400.
        label->setGeometry(place.x() + place.width() - width, place.y(), width, place.height());
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // The order matters. Subsystems take the built controls, Wire uses the subsystems, and Load
    // comes last.
    MakeSubsystems();
    Wire();
    MakeAccessible();
    WireKeys();

    Load();
}

Main::~Main() = default;

void Main::MakeSubsystems()
{
    m_focusParking = std::make_unique<FocusParking>(*this);
    m_session = std::make_unique<SessionControl>(*this, SessionControl::Controls{Image5, Label7});
    m_localPane = std::make_unique<LocalPane>(
        *this, LocalPane::Controls{Drive1, LocalDirectories, LocalFiles, LocalPWD, EstadoFTP});
    m_remoteListing = std::make_unique<RemoteListing>(
        *this, RemoteListing::Controls{RemoteDirectories, RemoteFiles, RemotePWD, EstadoFTP});
    m_remotePane = std::make_unique<RemotePane>(*this, RemotePane::Controls{RemoteDirectories, RemoteFiles});
    m_transfers = std::make_unique<TransferBatch>(*this, TransferBatch::Controls{LocalFiles, RemoteFiles, EstadoFTP});
    m_progress = std::make_unique<ProgressDisplay>(*this, ProgressDisplay::Controls{Gauge, Meter, Pct, CancelBtn});
    m_dragAndDrop = std::make_unique<DragAndDrop>(
        *this,
        DragAndDrop::Controls{Local, Remote, LocalDirectories, RemoteDirectories, LocalFiles, RemoteFiles, BorrarLocal,
                              BorrarRemoto},
        DragAndDrop::Actions{[this] { UploadSelected(); }, [this] { DownloadSelected(); },
                             [this] { DeleteLocalFiles(); }, [this] { DeleteRemoteFiles(); }});
}

void Main::Wire()
{
    // A click acts at once; Space and Return on a focused picture, or a screen
    // reader's press, act as a command from the keyboard does.
    const auto bind = [this](std::initializer_list<ClickLabel*> controls, const std::function<void()>& operation) {
        for (ClickLabel* control : controls) {
            connect(control, &ClickLabel::Clicked, this, operation);
            connect(control, &ClickLabel::Triggered, this, [this, operation] { KeepingFocus(operation); });
        }
    };
    // Push buttons always act through KeepingFocus, as a keyboard command does.
    const auto press = [this](QPushButton* button, const std::function<void()>& operation) {
        connect(button, &QPushButton::clicked, this, [this, operation] { KeepingFocus(operation); });
    };

    // The command bar: "Conexión", "Ayuda", "Info", "Salir".
    bind({Image5, Label7}, [this] { ToggleConnection(); });
    bind({Image4, Label9}, [this] { LlamaAyuda(); });
    bind({Image2, Label5}, [this] { ShowAboutBox(); });
    bind({Image3, Label6}, [this] { ConfirmExit(); });

    // Local pane.
    LocalPane* local = m_localPane.get();
    // A drive change goes straight to LocalPane, without KeepingFocus.
    connect(Drive1, &QComboBox::currentIndexChanged, local, &LocalPane::OnDriveChanged);
    press(LoAnterior, [local] { local->OnAnteriorClick(); });
    press(LocalCD, [local] { local->OnChangeDirectoryClick(); });
    press(LocalMD, [local] { local->OnMakeDirectoryClick(); });
    press(LocalRD, [local] { local->OnRemoveDirectoryClick(); });
    connect(LocalDirectories, &PaneList::DoubleClicked, local, &LocalPane::OnDirectoryDoubleClick);
    // Return on the directory list acts like a double click, but it goes through KeepingFocus.
    connect(LocalDirectories, &PaneList::ReturnPressed, this,
            [this, local] { KeepingFocus([local] { local->OnDirectoryDoubleClick(); }); });
    bind({BorrarLocal}, [this] { DeleteLocalFiles(); });

    // Remote pane.
    RemotePane* remote = m_remotePane.get();
    press(ReAnterior, [remote] { remote->OnAnteriorClick(); });
    press(RemoteCD, [remote] { remote->OnChangeDirectoryClick(); });
    press(RemoteMD, [remote] { remote->OnMakeDirectoryClick(); });
    press(RemoteRD, [remote] { remote->OnRemoveDirectoryClick(); });
    connect(RemoteDirectories, &PaneList::DoubleClicked, remote, &RemotePane::OnDirectoryDoubleClick);
    connect(RemoteDirectories, &PaneList::ReturnPressed, this,
            [this, remote] { KeepingFocus([remote] { remote->OnDirectoryDoubleClick(); }); });
    bind({BorrarRemoto}, [this] { DeleteRemoteFiles(); });

    // The transfer arrows; dragging the selected files of a file list onto the
    // other list, or onto the trash under their own, transfers or deletes them
    // (the actions given to DragAndDrop when it is made).
    bind({HaciaRemoto}, [this] { UploadSelected(); });
    bind({HaciaLocal}, [this] { DownloadSelected(); });
    DragAndDrop* drag = m_dragAndDrop.get();
    // Only the file lists take part in dragging. The directory lists get no drag connections.
    for (PaneList* list : {LocalFiles, RemoteFiles}) {
        connect(list, &PaneList::Pressed, drag, [drag, list] { drag->OnListPressed(*list); });
        connect(list, &PaneList::DragMoved, drag, &DragAndDrop::DragOver);
        connect(list, &PaneList::Released, drag,
                [drag, list](QPoint position) { drag->OnListReleased(*list, position); });
        connect(list, &PaneList::DragAbandoned, drag, &DragAndDrop::FinishDrag);
    }

    // Cancel of the running transfer.
    ProgressDisplay* progress = m_progress.get();
    // Both a click and a keyboard or screen-reader trigger cancel directly. Neither goes through
    // KeepingFocus.
    connect(CancelBtn, &ClickLabel::Clicked, progress, &ProgressDisplay::Cancel);
    connect(CancelBtn, &ClickLabel::Triggered, progress, &ProgressDisplay::Cancel);

    WireLooks();

    // The component's events.
    // Guarded: the session control goes before the component does.
    const QPointer<SessionControl> session(m_session.get());
    m_ftp->OnFtpError = [this, session](std::int16_t code, const std::string&, const std::string&) {
        // Every code is recorded, not only failures. CallFailed clears the value before its call
        // and compares it with FtpError::FirstFailure afterwards.
        m_lastFtpError = code;
        if (code == FtpError::NotConnected && session)
            session->WatchForLostSession();
    };
    // The byte counts are ignored. The percentage goes both to the progress display and to the
    // gauge.
    m_ftp->OnFtpProgress = [this, progress](std::int64_t, std::int64_t, std::int16_t percent) {
        progress->OnFtpProgress(percent);
        Gauge->SetPercent(percent);
    };
    // The callable that ShowReconnection returns is kept inside this lambda by init-capture. When
    // reconnection ends, the session starts watching for a lost connection again.
    m_ftp->OnFtpReconnecting = [shown = ShowReconnection(*EstadoFTP), session](bool reconnecting) {
        shown(reconnecting);
        if (!reconnecting && session)
            session->WatchForLostSession();
    };
}

void Main::WireLooks()
{
    // A yellow frame follows the pointer over the command bar and the pane pictures.
    const std::pair<ClickLabel*, RectShape*> highlights[] = {
        {Image5, Cuadro8},      {Label7, Cuadro8},     {Image4, Cuadro7},      {Label9, Cuadro7},
        {Image2, Cuadro5},      {Label5, Cuadro5},     {Image3, Cuadro6},      {Label6, Cuadro6},
        {BorrarLocal, Cuadro1}, {HaciaLocal, Cuadro2}, {HaciaRemoto, Cuadro3}, {BorrarRemoto, Cuadro4},
    };
    // Structured bindings cannot be captured directly in a C++17 lambda, so frame is copied into
    // the capture.
    for (const auto& [control, frame] : highlights)
        connect(control, &ClickLabel::PointerMoved, this, [this, frame = frame] { ShowOnlyFrame(frame); });
    // The lists and the pane frames' own background clear it (the frames through eventFilter).
    for (PaneList* list : {LocalDirectories, LocalFiles, RemoteDirectories, RemoteFiles})
        connect(list, &PaneList::PointerMoved, this, &Main::BorraCuadros);
    // The Local and Remote group boxes are handled by eventFilter, which clears the frames.
    Local->installEventFilter(this);
    Remote->installEventFilter(this);
    // Every other control leaves the frames as they are: its pointer movement
    // must not reach the window or pane frame behind it.
    for (const ControlPlace& place : kMainLayout) {
        QWidget* control = findChild<QWidget*>(QString::fromLatin1(place.name));
        if (!qobject_cast<ClickLabel*>(control) && !qobject_cast<PaneList*>(control)
            && !qobject_cast<QGroupBox*>(control))
            control->setAttribute(Qt::WA_NoMousePropagation);
    }

    // While a mouse button is held on a command-bar item (picture or caption),
    // a pane picture or the cancel button, it looks pressed.
    const std::vector<std::vector<ClickLabel*>> pressable = {
        {Image5, Label7}, {Image4, Label9}, {Image2, Label5}, {Image3, Label6}, {HaciaLocal},
        {HaciaRemoto},    {BorrarLocal},    {BorrarRemoto},   {CancelBtn},
    };
    for (const std::vector<ClickLabel*>& item : pressable) {
        for (ClickLabel* control : item) {
            connect(control, &ClickLabel::Pressed, this, [item] {
                for (ClickLabel* part : item)
                    part->SetBorder(true);
            });
            connect(control, &ClickLabel::Released, this, [item] {
                for (ClickLabel* part : item)
                    part->SetBorder(false);
            });
        }
    }
}

void Main::ShowOnlyFrame(RectShape* frame)
{
    // BorraCuadros hides all eight frames first, so at most one frame is shown at a time.
    BorraCuadros();
    if (frame->isHidden())
        frame->show();
}

bool Main::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove && (watched == Local || watched == Remote))
        BorraCuadros();
    // The base result is returned, so mouse moves are never consumed by this filter.
    return QWidget::eventFilter(watched, event);
}

void Main::BuildTopStrip()
{
    Image1 = MakePicture(this, "Image1", ":/images/banner.svg");
    lblVersion = MakeLabel(this, "lblVersion", QString(), kWhite);
    lblVersion->setFont(SansFont(9.75, true));
    Pct = MakeLabel(this, "Pct", QStringLiteral("0%"), kWhite);
    Pct->setFont(SansFont(8.25, true));
    Pct->setAlignment(Qt::AlignCenter);
    Gauge = Make<ProgressGauge>(this, "Gauge", QColor(Qt::black));
    Meter = Make<RectShape>(this, "Meter", QColor(), kYellow);
    Drop = MakePicture(this, "Drop", ":/images/drop.svg");
    // Drop and Drag start hidden, as do Gauge, Meter and Pct in Load.
    Drop->hide();
    Drag = MakePicture(this, "Drag", ":/images/drag.svg");
    Drag->hide();
    BinaryMode = Make<QRadioButton>(this, "BinaryMode", QStringLiteral("Transferencia Binaria"));
    ASCIIMode = Make<QRadioButton>(this, "ASCIIMode", QStringLiteral("Transferencia en texto"));
    Minus = Make<QCheckBox>(this, "Minus", QStringLiteral("Nombres en minúsculas"));
    for (QWidget* option :
         {static_cast<QWidget*>(BinaryMode), static_cast<QWidget*>(ASCIIMode), static_cast<QWidget*>(Minus)})
        SetTextColour(*option, kWhite);
    // The defaults are binary transfer and lower-case names. Load sets the component's
    // BinaryTransfer to match the binary choice.
    BinaryMode->setChecked(true);
    Minus->setChecked(true);
}

void Main::BuildCommandBar()
{
    // Frames first, so that icons and captions are drawn over their outlines.
    Cuadro8 = MakeHighlight(this, "Cuadro8");
    Cuadro7 = MakeHighlight(this, "Cuadro7");
    Cuadro5 = MakeHighlight(this, "Cuadro5");
    Cuadro6 = MakeHighlight(this, "Cuadro6");
    Image5 = MakePicture(this, "Image5", ":/images/bolt.svg");
    Label7 = MakeCaption(this, "Label7", QStringLiteral("Conexión"));
    Image4 = MakePicture(this, "Image4", ":/images/help.svg");
    Label9 = MakeCaption(this, "Label9", QStringLiteral("Ayuda"));
    Image2 = MakePicture(this, "Image2", ":/images/info.svg");
    Label5 = MakeCaption(this, "Label5", QStringLiteral("Info"));
    Image3 = MakePicture(this, "Image3", ":/images/exit.svg");
    Label6 = MakeCaption(this, "Label6", QStringLiteral("Salir"));
}

void Main::BuildLocalPane()
{
    Local = MakePaneFrame(this, "Local", QStringLiteral("Tu Ordenador"));
    // A copy of the application font. The listed controls get it explicitly, because otherwise
    // they would inherit the group box's bold 8.25-point font.
    const QFont plain = QApplication::font();
    Drive1 = Make<QComboBox>(Local, "Drive1");
    // Before the drives are added: screen readers take the control's kind from then on.
    SetSpokenCaption(*Drive1, MainTexts::kNameDrive);
    Label1 = MakeLabel(Local, "Label1", QStringLiteral("Directorios/Carpetas"), kWhite);
    lblAnterior[1] = MakeLabel(Local, "lblAnterior1", QStringLiteral("Directorio Anterior >>"), kYellow);
    LoAnterior = MakeButton(Local, "LoAnterior", QStringLiteral("..."));
    LocalDirectories = Make<PaneList>(Local, "LocalDirectories", PaneList::Selection::Single);
    LocalRD = MakeButton(Local, "LocalRD", QStringLiteral("Borrar"));
    LocalMD = MakeButton(Local, "LocalMD", QStringLiteral("Crear"));
    LocalCD = MakeButton(Local, "LocalCD", QStringLiteral("CD"));
    Label2 = MakeLabel(Local, "Label2", QStringLiteral("Archivos"), kWhite);
    LocalFiles = Make<PaneList>(Local, "LocalFiles", PaneList::Selection::Toggle);
    BorrarLocal = MakePicture(Local, "BorrarLocal", ":/images/recycle_local.svg");
    Cuadro1 = MakeHighlight(Local, "Cuadro1");
    for (QWidget* w :
         {static_cast<QWidget*>(Drive1), static_cast<QWidget*>(Label1), static_cast<QWidget*>(lblAnterior[1]),
          static_cast<QWidget*>(LocalRD), static_cast<QWidget*>(LocalMD), static_cast<QWidget*>(LocalCD),
          static_cast<QWidget*>(Label2), static_cast<QWidget*>(LocalFiles)})
        w->setFont(plain);
    LoAnterior->setFont(SansFont(9.75, true));
    LocalDirectories->setFont(SansFont(9.75));
}

void Main::BuildRemotePane()
{
    Remote = MakePaneFrame(this, "Remote", QStringLiteral("Servidor de FTP"));
    // The badge is parented to Remote, so Qt deletes it along with Remote. It reads m_ftp, which
    // the initializer list has already set.
    new EncryptionBadge(Remote, Remote->title(), *m_ftp);
    const QFont plain = QApplication::font();
    Label3 = MakeLabel(Remote, "Label3", QStringLiteral("Directorios/Carpetas"), kWhite);
    lblAnterior[0] = MakeLabel(Remote, "lblAnterior0", QStringLiteral("Directorio Anterior >>"), kYellow);
    ReAnterior = MakeButton(Remote, "ReAnterior", QStringLiteral("..."));
    RemoteDirectories = Make<PaneList>(Remote, "RemoteDirectories", PaneList::Selection::Single);
    RemoteRD = MakeButton(Remote, "RemoteRD", QStringLiteral("Borrar"));
    RemoteMD = MakeButton(Remote, "RemoteMD", QStringLiteral("Crear"));
    RemoteCD = MakeButton(Remote, "RemoteCD", QStringLiteral("CD"));
    Label4 = MakeLabel(Remote, "Label4", QStringLiteral("Archivos"), kWhite);
    RemoteFiles = Make<PaneList>(Remote, "RemoteFiles", PaneList::Selection::Toggle);
    BorrarRemoto = MakePicture(Remote, "BorrarRemoto", ":/images/recycle_remote.svg");
    Cuadro4 = MakeHighlight(Remote, "Cuadro4");
    for (QWidget* w :
         {static_cast<QWidget*>(Label3), static_cast<QWidget*>(lblAnterior[0]), static_cast<QWidget*>(RemoteRD),
          static_cast<QWidget*>(RemoteMD), static_cast<QWidget*>(RemoteCD), static_cast<QWidget*>(Label4),
          static_cast<QWidget*>(RemoteFiles)})
        w->setFont(plain);
    ReAnterior->setFont(SansFont(9.75, true));
    RemoteDirectories->setFont(SansFont(9.75));
}

void Main::BuildBottom()
{
    HaciaLocal = MakePicture(this, "HaciaLocal", ":/images/arrow_left.svg");
    Cuadro2 = MakeHighlight(this, "Cuadro2");
    HaciaRemoto = MakePicture(this, "HaciaRemoto", ":/images/arrow_right.svg");
    Cuadro3 = MakeHighlight(this, "Cuadro3");
    CancelBtn = MakePicture(this, "CancelBtn", ":/images/stop.svg");
    CancelBtn->setAutoFillBackground(true);
    QPalette white = CancelBtn->palette();
    white.setColor(QPalette::Window, kWhite);
    CancelBtn->setPalette(white);
    // The cancel button starts hidden and disabled, with a white background that shows once it is
    // visible.
    CancelBtn->hide();
    CancelBtn->setEnabled(false);
    LocalPWD = MakePathLabel(this, "LocalPWD");
    RemotePWD = MakePathLabel(this, "RemotePWD");
    EstadoFTP = MakeLabel(this, "EstadoFTP", QString(), QColor(Qt::black));
    EstadoFTP->setFont(SansFont(9.75, true));
    EstadoFTP->setAlignment(Qt::AlignCenter);
    EstadoFTP->setAutoFillBackground(true);
    QPalette control = EstadoFTP->palette();
    // The status line's background takes the application's button colour, so it stands apart from
    // the dark red window.
    control.setColor(QPalette::Window, QApplication::palette().color(QPalette::Button));
    EstadoFTP->setPalette(control);
}

void Main::Load()
{
    // Centring is applied at the first showing, not here.
    CentreAtFirstShowing(*this, CentringRule::ByDifference);
    PaceRepaints(*this);
    m_ftp->BinaryTransfer = true;
    Gauge->hide();
    Meter->hide();
    Pct->hide();
    lblVersion->setText(VersionText());
}

void Main::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows, such as a restore after minimising, do not run Activate again.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The first activation opens the login dialog, so it runs once the window is up.
    QTimer::singleShot(0, this, &Main::Activate);
}

void Main::Activate()
{
    // Every call clears the frames. This includes the call after each modal window, which is the
    // only part that runs once m_activated is true.
    BorraCuadros();
    if (m_activated)
        return;
    // The local pane starts on the drive that holds the program's own directory.
    m_localPane->SelectDriveOf(QCoreApplication::applicationDirPath().toStdString());
    // Set before the login dialog opens, so that the activations around it do not start over.
    m_activated = true;
    m_session->RunStartupSequence();
}

void Main::ToggleConnection()
{
    m_session->ToggleConnection();
}

void Main::RefreshAll()
{
    m_session->RefreshAll();
}

void Main::RefreshLocal()
{
    m_localPane->RefreshLocal();
}

bool Main::SelLocal()
{
    // True when at least one local file is selected. The remote version below is the same.
    return LocalFiles->AnySelected();
}

void Main::DeleteLocalFiles()
{
    m_localPane->DeleteLocalFiles();
}

void Main::RefreshRemote()
{
    m_remoteListing->Refresh();
}

bool Main::RefreshingRemote() const
{
    // Reports whether the remote listing is still being read.
    return m_remoteListing->Reading();
}

bool Main::SelRemote()
{
    return RemoteFiles->AnySelected();
}

void Main::DeleteRemoteFiles()
{
    m_remotePane->DeleteRemoteFiles();
}

void Main::UploadSelected()
{
    m_transfers->UploadSelected();
}

void Main::DownloadSelected()
{
    m_transfers->DownloadSelected();
}

std::array<RectShape*, 8> Main::Cuadros() const
{
    // The order is fixed from 1 to 8. BorraCuadros depends only on the array holding all eight
    // frames.
    return {Cuadro1, Cuadro2, Cuadro3, Cuadro4, Cuadro5, Cuadro6, Cuadro7, Cuadro8};
}

void Main::BorraCuadros()
{
    for (RectShape* frame : Cuadros()) {
        // The check skips hide on frames that are already hidden.
        if (!frame->isHidden())
            frame->hide();
    }
}

void Main::SetControlsEnabled(bool enabled)
{
    // Image5 and Label7 are locked, so the connection cannot be toggled during a batch. Help, info
    // and exit stay enabled.
    const std::array<QWidget*, 21> locked{
        LocalDirectories, LocalFiles, RemoteDirectories, RemoteFiles, HaciaLocal, HaciaRemoto, BorrarLocal,
        BorrarRemoto,     RemoteRD,   LocalRD,           RemoteMD,    LocalMD,    RemoteCD,    LocalCD,
        ReAnterior,       LoAnterior, ASCIIMode,         BinaryMode,  Minus,      Image5,      Label7};
    // Park runs while the controls are still enabled, and Unpark runs only after they are enabled
    // again.
    if (!enabled)
        m_focusParking->Park(locked);
    for (QWidget* control : locked)
        control->setEnabled(enabled);
    if (enabled)
        m_focusParking->Unpark();
    // A disabled control shows no highlight frame: the arrow just clicked would keep it for the whole batch.
    if (!enabled) {
        // Cuadro5, Cuadro6 and Cuadro7 are left alone, because their help, info and exit controls
        // stay enabled.
        for (RectShape* frame : {Cuadro1, Cuadro2, Cuadro3, Cuadro4, Cuadro8})
            if (!frame->isHidden())
                frame->hide();
    }
}

bool Main::CallFailed(const std::function<bool()>& call)
{
    // Clearing the value first stops an error from an earlier call from counting. Example: the
    // call returns true, but during it OnFtpError reports a code at or above FirstFailure, so the
    // result is true, meaning it failed.
    m_lastFtpError = 0;
    const bool called = call();
    return !called || m_lastFtpError >= FtpError::FirstFailure;
}

bool Main::BinaryChosen() const
{
    return BinaryMode->isChecked();
}

bool Main::LowerCaseNames() const
{
    return Minus->isChecked();
}

void Main::EmptyPanes()
{
    for (PaneList* list : {LocalDirectories, LocalFiles, RemoteDirectories, RemoteFiles})
        list->Clear();
    LocalPWD->clear();
    RemotePWD->clear();
}

void Main::ConfirmExit()
{
    const bool connected = m_ftp->IsConnected();
    const MessageAnswer answer = platform().ShowMessage(
        MessageIcon::Question, connected ? MainTexts::kExitConnected : MainTexts::kExitIdle, MainTexts::kExitTitle);
    if (answer == MessageAnswer::Yes)
        close();
}

void Main::closeEvent(QCloseEvent* event)
{
    // The session is closed before the close is accepted, and then the program ends through the
    // platform layer.
    if (m_ftp->IsConnected())
        m_ftp->Disconnect();
    event->accept();
    platform().EndProgram();
}

void Main::LlamaAyuda()
{
    const QString page = HelpPagePath();
    // No shell: the viewer gets the path as its one argument, spaces and all. Without a web
    // browser it only complains on standard error, so the user is told where the page is.
    platform().StartProgram(MainTexts::kHelpViewer, {page}, [page] {
        // The callback runs when the viewer cannot be started, and its message names the path that
        // was tried.
        platform().ShowMessage(MessageIcon::Exclamation, MainTexts::kHelpNotOpened.arg(page), kAppTitle);
    });
}

void Main::ShowModalWindow(QDialog& dialog)
{
    platform().ShowModal(dialog);
    // After the modal window returns, Activate clears any frame left lit from before it opened.
    Activate();
}

void Main::ShowAboutBox()
{
    // The box lives on the stack and is destroyed when this returns, so each showing uses a new
    // dialog.
    AboutBox box(this);
    ShowModalWindow(box);
}

void Main::mouseMoveEvent(QMouseEvent* event)
{
    // Movement over the window's own background clears the frames. Controls marked with
    // WA_NoMousePropagation do not pass their movement here.
    BorraCuadros();
    QWidget::mouseMoveEvent(event);
}

}  // namespace quindo
