// What the main window offers beyond the mouse: names and roles for screen
// readers, the pictures in the Tab order, the keys of two-pane file managers,
// and the focus kept across an operation started from the keyboard. Each key
// acts as the control it stands for, and only while that control is enabled,
// so the busy lock covers the keys too.

#include <functional>
#include <tuple>
#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

#include "app/Main.h"
#include "app/MainTexts.h"
#include "panes/PaneList.h"
#include "ui/Accessibility.h"
#include "ui/ClickLabel.h"

namespace quindo {

void Main::MakeAccessible()
{
    using namespace MainTexts;
    const std::pair<ClickLabel*, QString> pictures[] = {
        {HaciaLocal, kNameDownload},
        {HaciaRemoto, kNameUpload},
        {BorrarLocal, kNameDeleteLocal},
        {BorrarRemoto, kNameDeleteRemote},
        {CancelBtn, kNameCancel},
        {Image5, kNameConnect},
        {Image4, kNameHelp},
        {Image2, kNameInfo},
        {Image3, kNameExit},
    };
    for (const auto& [picture, name] : pictures) {
        picture->MakeCommand(ClickLabel::KeyFocus::Tab);
        picture->setAccessibleName(name);
    }
    // A caption is the same command as its picture, reached by Tab once, through the picture.
    for (ClickLabel* caption : {Label7, Label9, Label5, Label6})
        caption->MakeCommand(ClickLabel::KeyFocus::None);
    Image1->setAccessibleName(kNameBanner);
    Drag->setAccessibleName(kNameDragPicture);
    Drop->setAccessibleName(kNameDropPicture);
    Gauge->setAccessibleName(kNameProgress);

    const std::pair<QPushButton*, QString> buttons[] = {
        {LoAnterior, kNameParent + kLocalPlace},       {LocalRD, kNameRemoveDirectory + kLocalPlace},
        {LocalMD, kNameMakeDirectory + kLocalPlace},   {LocalCD, kNameChangeDirectory + kLocalPlace},
        {ReAnterior, kNameParent + kRemotePlace},      {RemoteRD, kNameRemoveDirectory + kRemotePlace},
        {RemoteMD, kNameMakeDirectory + kRemotePlace}, {RemoteCD, kNameChangeDirectory + kRemotePlace},
    };
    for (const auto& [button, name] : buttons)
        button->setAccessibleName(name);

    // The same labels stand over both panes' lists: the pane's name tells them apart.
    const std::tuple<QLabel*, PaneList*, QString> lists[] = {
        {Label1, LocalDirectories, kNameDirectories + kLocalSuffix},
        {Label2, LocalFiles, kNameFiles + kLocalSuffix},
        {Label3, RemoteDirectories, kNameDirectories + kRemoteSuffix},
        {Label4, RemoteFiles, kNameFiles + kRemoteSuffix},
    };
    for (const auto& [label, list, name] : lists) {
        label->setBuddy(list);
        list->setAccessibleName(name);
    }
    SetSpokenCaption(*LocalPWD, kNameDirectory + kLocalSuffix);
    SetSpokenCaption(*RemotePWD, kNameDirectory + kRemoteSuffix);
    SetSpokenCaption(*EstadoFTP, kNameStatus, LabelKind::StatusLine);

    // The pictures come after the described order, which runs to RemoteFiles.
    QWidget* previous = RemoteFiles;
    for (QWidget* picture : std::initializer_list<QWidget*>{BorrarLocal, HaciaLocal, HaciaRemoto, BorrarRemoto,
                                                            CancelBtn, Image5, Image4, Image2, Image3}) {
        setTabOrder(previous, picture);
        previous = picture;
    }

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && Local->isAncestorOf(now))
            m_remoteSideActive = false;
        else if (now && Remote->isAncestorOf(now))
            m_remoteSideActive = true;
    });
}

void Main::changeEvent(QEvent* event)
{
    // The caption changes with the connection: the "Conexión" picture says what
    // it would do now. The first caption is set before the controls are made.
    if (event->type() == QEvent::WindowTitleChange && m_session)
        Image5->setAccessibleName(m_ftp->IsConnected() ? MainTexts::kNameDisconnect : MainTexts::kNameConnect);
    QWidget::changeEvent(event);
}

void Main::KeepingFocus(const std::function<void()>& operation)
{
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (focus && focus->window() != this)
        focus = nullptr;
    QPointer<PaneList> list = qobject_cast<PaneList*>(focus.data());
    const int row = list ? list->CurrentRow() : -1;
    const QString text = row >= 0 ? list->Text(row) : QString();
    operation();
    if (!focus || !focus->isEnabled() || !focus->isVisible())
        return;
    if (QApplication::focusWidget() != focus)
        focus->setFocus(Qt::OtherFocusReason);
    if (list && row >= 0)
        list->SetCurrentNear(row, text);
}

void Main::WireKeys()
{
    const auto key = [this](Qt::Key key, const std::function<void()>& action) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    const auto side = [this](auto* local, auto* remote) { return RemoteSideActive() ? remote : local; };

    key(Qt::Key_F1, [this] { LlamaAyuda(); });
    // To the other pane: from the local pane an upload, from the remote one a download.
    key(Qt::Key_F5, [this, side] { side(HaciaRemoto, HaciaLocal)->Trigger(); });
    key(Qt::Key_Delete, [this, side] { side(BorrarLocal, BorrarRemoto)->Trigger(); });
    key(Qt::Key_F7, [side, this] { side(LocalMD, RemoteMD)->click(); });
    key(Qt::Key_Backspace, [side, this] { side(LoAnterior, ReAnterior)->click(); });
    key(Qt::Key_F6, [this] {
        PaneList* other = RemoteSideActive() ? LocalFiles : RemoteFiles;
        other->setFocus(Qt::ShortcutFocusReason);
    });
    // The cancel button is shown and enabled exactly while a transfer can be stopped.
    key(Qt::Key_Escape, [this] {
        if (CancelBtn->isVisible())
            CancelBtn->Trigger();
    });
}

}  // namespace quindo
