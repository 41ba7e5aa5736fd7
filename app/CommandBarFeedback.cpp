/*
 * Gives the main window's command-bar pictures, captions and pane pictures their pointer feedback.
 * Each ClickLabel is tied to one yellow frame (a Cuadro). Moving the pointer over it hides every
 * frame through Main::BorraCuadros and then shows its own frame. Moving over the four lists, or
 * over the Local and Remote frames themselves (through this object's event filter), clears all
 * frames. Every other placed control is kept from passing its pointer movement up. A picture and
 * its caption get a border together while a mouse button is held on either of them. The help, info
 * and exit pairs are connected to Main's actions. All of Main's controls must already exist when
 * this is built.
 */
#include "app/CommandBarFeedback.h"

#include "app/Main.h"
#include "app/MainLayout.h"
#include "panes/PaneList.h"
#include "ui/ClickLabel.h"
#include "ui/RectShape.h"

#include <QEvent>
#include <QGroupBox>

namespace quindo {

CommandBarFeedback::CommandBarFeedback(Main& main) : m_main(main)
{
    // A picture and its caption share one frame, so pointing at either lights the same frame.
    Highlight(main.Image5, main.Cuadro8);
    Highlight(main.Label7, main.Cuadro8);
    Highlight(main.Image4, main.Cuadro7);
    Highlight(main.Label9, main.Cuadro7);
    Highlight(main.Image2, main.Cuadro5);
    Highlight(main.Label5, main.Cuadro5);
    Highlight(main.Image3, main.Cuadro6);
    Highlight(main.Label6, main.Cuadro6);
    Highlight(main.BorrarLocal, main.Cuadro1);
    Highlight(main.HaciaLocal, main.Cuadro2);
    Highlight(main.HaciaRemoto, main.Cuadro3);
    Highlight(main.BorrarRemoto, main.Cuadro4);

    // The lists clear the frames through their own PointerMoved signal. This is why the loop below
    // leaves them with normal propagation.
    for (PaneList* list : {main.LocalDirectories, main.LocalFiles, main.RemoteDirectories, main.RemoteFiles})
        connect(list, &PaneList::PointerMoved, &main, &Main::BorraCuadros);
    // The filter sees only events delivered to the group boxes themselves. Movement over their
    // children reaches them only when a child lets it propagate.
    main.Local->installEventFilter(this);
    main.Remote->installEventFilter(this);
    // Every other control leaves the frames as they are: its pointer movement
    // must not reach the window or pane frame behind it.
    for (const ControlPlace& place : kMainLayout) {
        // Each name in kMainLayout must belong to a child of main, because the result is used
        // without a check.
        QWidget* control = main.findChild<QWidget*>(QString::fromLatin1(place.name));
        // ClickLabels, lists and group boxes are left out because they handle the frames
        // themselves, either by lighting one or by clearing them all.
        if (!qobject_cast<ClickLabel*>(control) && !qobject_cast<PaneList*>(control)
            && !qobject_cast<QGroupBox*>(control))
            control->setAttribute(Qt::WA_NoMousePropagation);
    }

    PressLook(main.Image5, main.Label7);
    PressLook(main.Image4, main.Label9);
    PressLook(main.Image2, main.Label5);
    PressLook(main.Image3, main.Label6);

    // Only help, info and exit get click actions here. The connection pair (Image5, Label7) gets
    // its highlight and pressed look from this class but no click action.
    for (ClickLabel* control : {main.Image4, main.Label9})
        connect(control, &ClickLabel::Clicked, &main, &Main::LlamaAyuda);
    for (ClickLabel* control : {main.Image2, main.Label5})
        connect(control, &ClickLabel::Clicked, &main, &Main::ShowAboutBox);
    for (ClickLabel* control : {main.Image3, main.Label6})
        connect(control, &ClickLabel::Clicked, &main, &Main::ConfirmExit);
}

void CommandBarFeedback::Highlight(ClickLabel* control, RectShape* frame)
{
    // The connection's context is this object, so the lambda stops being called once this object
    // is destroyed.
    connect(control, &ClickLabel::PointerMoved, this, [this, frame] {
        m_main.BorraCuadros();
        // BorraCuadros has just hidden all eight frames, so at most one frame is visible after
        // this.
        if (frame->isHidden())
            frame->show();
    });
}

void CommandBarFeedback::PressLook(ClickLabel* icon, ClickLabel* caption)
{
    for (ClickLabel* control : {icon, caption}) {
        // Pressing or releasing either part changes both borders, so the picture and the caption
        // always look pressed or released together.
        connect(control, &ClickLabel::Pressed, this, [icon, caption] {
            icon->SetBorder(true);
            caption->SetBorder(true);
        });
        connect(control, &ClickLabel::Released, this, [icon, caption] {
            icon->SetBorder(false);
            caption->SetBorder(false);
        });
    }
}

bool CommandBarFeedback::eventFilter(QObject* watched, QEvent* event)
{
    // The pane frames' own background clears the highlight.
    if (event->type() == QEvent::MouseMove && (watched == m_main.Local || watched == m_main.Remote))
        m_main.BorraCuadros();
    // The base result is returned, so the mouse move is never consumed and the group box still
    // handles it.
    return QObject::eventFilter(watched, event);
}

}  // namespace quindo
